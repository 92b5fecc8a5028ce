// The localized standard comparison of file names: the user's collation locale, runs of
// digits compared by value, case-insensitive.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace tessary {

// The comparison under one collation locale. A value: copies share the one immutable ICU
// collator, whose const operations are safe to call from several threads at once.
class NameCollation {
 public:
  // The collation of locale, an ICU locale name ("de_DE"; "root" for the root collation);
  // the root collation where that locale cannot be opened; bytewise where ICU has no
  // collation data at all.
  explicit NameCollation(const std::string& locale);

  // Returns <0, 0 or >0 as a orders before, the same as, or after b. Names are UTF-8.
  int compare(std::string_view a, std::string_view b) const;

  // The collation key of a name: comparing two keys bytewise orders their names as compare
  // does (equal keys for names it finds equal). For sorting many names, where making each
  // key once is cheaper than comparing the names again and again.
  std::string sortKey(std::string_view name) const;

 private:
  struct Collator;
  std::shared_ptr<const Collator> collator_;  // null: bytewise
};

// The user's collation: the locale collationLocaleName finds in the environment.
NameCollation userNameCollation();

// The collation locale the values of LC_ALL, LC_COLLATE and LANG name (the first one set and
// not empty), with any codeset (".UTF-8") and modifier ("@euro") removed; "root" when none is
// set or the choice is "C" or "POSIX". Each argument is what getenv returned (may be null).
std::string collationLocaleName(const char* lcAll, const char* lcCollate, const char* lang);

}  // namespace tessary
