// The localized standard comparison of file names, on ICU: one collator of the user's
// collation locale with numeric ordering of digit runs and secondary strength (case does not
// count; accents count as the locale says).
//
// Threading: only the collator's const operations are called once it is built. ICU makes
// const operations of a service object safe to call from several threads at once, so the
// copies of one NameCollation share its collator without a lock.
#include "core/localized_compare.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <utility>

namespace tessary {

struct NameCollation::Collator {
  std::unique_ptr<const icu::Collator> icu;
};

namespace {

std::unique_ptr<icu::Collator> openCollator(const icu::Locale& locale) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
  if (U_FAILURE(status) || collator == nullptr) return nullptr;
  collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
  collator->setAttribute(UCOL_STRENGTH, UCOL_SECONDARY, status);
  if (U_FAILURE(status)) return nullptr;
  return collator;
}

int byteCompare(std::string_view a, std::string_view b) {
  const int order = a.compare(b);
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

}  // namespace

std::string collationLocaleName(const char* lcAll, const char* lcCollate, const char* lang) {
  const char* chosen = nullptr;
  for (const char* value : {lcAll, lcCollate, lang}) {
    if (value != nullptr && value[0] != '\0') {
      chosen = value;
      break;
    }
  }
  if (chosen == nullptr) return "root";
  std::string name(chosen);
  name = name.substr(0, name.find_first_of(".@"));
  if (name.empty() || name == "C" || name == "POSIX") return "root";
  return name;
}

NameCollation::NameCollation(const std::string& locale) {
  std::unique_ptr<icu::Collator> collator =
      locale == "root" ? nullptr : openCollator(icu::Locale(locale.c_str()));
  if (collator == nullptr) collator = openCollator(icu::Locale::getRoot());
  if (collator != nullptr) collator_ = std::make_shared<const Collator>(Collator{std::move(collator)});
}

NameCollation userNameCollation() {
  return NameCollation(collationLocaleName(std::getenv("LC_ALL"), std::getenv("LC_COLLATE"),
                                           std::getenv("LANG")));
}

int NameCollation::compare(std::string_view a, std::string_view b) const {
  const icu::Collator* collator = collator_ ? collator_->icu.get() : nullptr;
  constexpr std::size_t kMaxLength = std::numeric_limits<std::int32_t>::max();
  if (collator == nullptr || a.size() > kMaxLength || b.size() > kMaxLength) {
    return byteCompare(a, b);
  }
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult result =
      collator->compareUTF8(icu::StringPiece(a.data(), static_cast<std::int32_t>(a.size())),
                            icu::StringPiece(b.data(), static_cast<std::int32_t>(b.size())),
                            status);
  if (U_FAILURE(status)) return byteCompare(a, b);
  return result == UCOL_LESS ? -1 : (result == UCOL_GREATER ? 1 : 0);
}

std::string NameCollation::sortKey(std::string_view name) const {
  const icu::Collator* collator = collator_ ? collator_->icu.get() : nullptr;
  constexpr std::size_t kMaxLength = std::numeric_limits<std::int32_t>::max();
  // Without a collator the comparison is bytewise, and so the key is the name itself.
  if (collator == nullptr || name.size() > kMaxLength) return std::string(name);
  // Ill-formed sequences become U+FFFD here as they do in compareUTF8.
  const icu::UnicodeString text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(name.data(), static_cast<std::int32_t>(name.size())));
  std::string key(64, '\0');
  for (;;) {
    const std::int32_t needed = collator->getSortKey(
        text, reinterpret_cast<std::uint8_t*>(key.data()), static_cast<std::int32_t>(key.size()));
    if (needed <= 0) return std::string(name);
    if (static_cast<std::size_t>(needed) <= key.size()) {
      key.resize(static_cast<std::size_t>(needed) - 1);  // without the terminating zero byte
      return key;
    }
    key.resize(static_cast<std::size_t>(needed));
  }
}

}  // namespace tessary
