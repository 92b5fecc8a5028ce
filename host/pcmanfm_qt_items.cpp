// pcmanfm-qt's files: Qt's escapes of group names, the strict reader and the change of one
// icon's position.
#include "host/pcmanfm_qt_items.h"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>

#include "base/hex.h"
#include "base/text_fields.h"
#include "base/utf8.h"

namespace tessary::host {
namespace {

// Gives access by plain group name to a file whose headers hold escaped names. parse unescapes
// each header once and keeps a map from the name to the header as written; position, value and
// setPosition look the name up there before they touch the key file. The map and the key file must
// therefore agree, and setPosition extends both when it adds a group. Escaping is used just for
// new groups, so existing headers keep their spelling.
constexpr std::string_view kPointPrefix = "@Point(";

// "@Point(x y)" of whole numbers; nothing otherwise.
std::optional<StoredIconPosition> qtPoint(std::string_view value) {
  value = trimmed(value);
  if (!value.starts_with(kPointPrefix) || !value.ends_with(')')) return std::nullopt;
  // "@Point(12 340)" leaves "12 340", split below at its first space.
  value = value.substr(kPointPrefix.size(), value.size() - kPointPrefix.size() - 1);
  const auto space = value.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const auto x = wholeNumberOf<long long>(value.substr(0, space));
  const auto y = wholeNumberOf<long long>(value.substr(space + 1));
  if (!x || !y) return std::nullopt;
  return StoredIconPosition{*x, *y};
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // tolower is undefined for negative values, which a plain char can hold for bytes above
           // 127.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// A header Qt reads as a group: not empty, no bracket (Qt ends the header at "]"), and a name
// that makes UTF-8.
bool canHead(std::string_view header) {
  return !header.empty() && header.find_first_of("[]") == std::string_view::npos &&
         qtSettingsUnescaped(header).has_value();
}

}  // namespace

// A space becomes "%20", U+00E9 "%E9", U+20AC "%U20AC", and U+1F600, which needs two UTF-16 units,
// "%UD83D%UDE00".
std::string qtSettingsEscaped(std::string_view name) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  const auto unit = [&out](std::uint32_t u) {
    out += "%U";
    for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[(u >> shift) & 0xF];
  };
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
  const auto length = static_cast<std::int32_t>(name.size());
  std::int32_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    // Moves i past the whole character and gives a negative c for malformed bytes.
    U8_NEXT(bytes, i, length, c);
    if (c < 0) c = 0xFFFD;  // as Qt reads a malformed byte
    // A backslash in the name itself is not confused with this one: it falls to the two-digit
    // branch as "%5C".
    if (c == '/') {
      out += '\\';
    } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-' || c == '.') {
      out += static_cast<char>(c);
    } else if (c <= 0xFF) {
      out += '%';
      out += kDigits[c / 16];
      out += kDigits[c % 16];
    } else if (c <= 0xFFFF) {
      unit(static_cast<std::uint32_t>(c));
    } else {
      unit(U16_LEAD(c));
      unit(U16_TRAIL(c));
    }
  }
  return out;
}

std::optional<std::string> qtSettingsUnescaped(std::string_view header) {
  // Qt reads the header into UTF-16 units: escapes as written, any other byte as Latin-1.
  std::u16string units;
  // No step in the loop header: each branch moves i by the length of what it consumed.
  for (std::size_t i = 0; i < header.size();) {
    const char c = header[i];
    if (c == '\\') {
      units += u'/';
      ++i;
      continue;
    }
    // "%U20AC" gives the bytes 20 and AC, joined to 0x20AC. When four hex digits do not follow,
    // the "%" falls through the tests below and is kept as an ordinary character.
    if (c == '%' && i + 5 < header.size() && header[i + 1] == 'U') {
      if (const auto hex = fromHex(header.substr(i + 2, 4))) {
        // Without the casts to unsigned char, a byte such as AC could be sign-extended and spoil
        // the high half of the unit.
        units += static_cast<char16_t>((static_cast<unsigned char>((*hex)[0]) << 8) |
                                       static_cast<unsigned char>((*hex)[1]));
        i += 6;
        continue;
      }
    }
    if (c == '%' && i + 2 < header.size()) {
      if (const auto hex = fromHex(header.substr(i + 1, 2))) {
        units += static_cast<char16_t>(static_cast<unsigned char>((*hex)[0]));
        i += 3;
        continue;
      }
    }
    units += static_cast<char16_t>(static_cast<unsigned char>(c));
    ++i;
  }
  std::string out;
  const auto length = static_cast<std::int32_t>(units.size());
  std::int32_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    U16_NEXT(units.data(), i, length, c);
    // U16_NEXT has already joined proper pairs, so a surrogate seen here stands alone and has no
    // UTF-8 form.
    if (U_IS_SURROGATE(c)) return std::nullopt;
    char bytes[U8_MAX_LENGTH];
    std::int32_t used = 0;
    UBool failed = false;
    U8_APPEND(bytes, used, U8_MAX_LENGTH, c, failed);
    if (failed) return std::nullopt;
    out.append(bytes, static_cast<std::size_t>(used));
  }
  return out;
}

std::optional<PcmanfmQtItems> PcmanfmQtItems::parse(std::string_view text) {
  auto file = KeyFileText::parse(text, canHead);
  if (!file) return std::nullopt;
  std::map<std::string, std::string, std::less<>> headers;
  for (std::string& header : file->groupNames()) {
    auto name = qtSettingsUnescaped(header);
    // Different spellings can name one group: "a b" and "a%20b" both read as "a b". Which one
    // holds the position would be unclear, so the whole file is refused.
    if (!name || !headers.emplace(std::move(*name), std::move(header)).second) return std::nullopt;
  }
  return PcmanfmQtItems(std::move(*file), std::move(headers));
}

bool PcmanfmQtItems::canName(std::string_view name) {
  // This limits icon names only; canHead lets a "General" header through when a file is read.
  return !name.empty() && !hasControlCharacter(name) && isValidUtf8(name) &&
         !equalsIgnoringCase(name, "general");
}

const std::string* PcmanfmQtItems::headerOf(std::string_view name) const {
  const auto found = headers_.find(name);
  // The pointer leads into the map's own entry, which stays in place when other groups are added.
  return found == headers_.end() ? nullptr : &found->second;
}

std::optional<StoredIconPosition> PcmanfmQtItems::position(std::string_view name) const {
  const auto value = this->value(name, "pos");
  return value ? qtPoint(*value) : std::nullopt;
}

void PcmanfmQtItems::setPosition(std::string_view name, StoredIconPosition corner) {
  const std::string* known = headerOf(name);
  // A known header is reused as written. Escaping the name anew could give another spelling,
  // adding a second group for the same name that parse would then refuse.
  const std::string header = known != nullptr ? *known : qtSettingsEscaped(name);
  // Lets position find the new group, and a second setPosition reuse its header.
  if (known == nullptr) headers_.emplace(std::string(name), header);
  file_.set(header, "pos",
            std::string(kPointPrefix) + std::to_string(corner.x) + " " + std::to_string(corner.y) +
                ")");
}

std::optional<std::string> PcmanfmQtItems::value(std::string_view group,
                                                 std::string_view key) const {
  const std::string* header = headerOf(group);
  // A missing group and a missing key give the same answer, nothing.
  return header != nullptr ? file_.value(*header, key) : std::nullopt;
}

}  // namespace tessary::host
