// The localized standard comparison of file names: the user's collation locale, runs of
// digits compared by value, case-insensitive.
#pragma once

#include <string>
#include <string_view>

namespace tessary {

// Returns <0, 0 or >0 as a orders before, the same as, or after b. Names are UTF-8. The
// collator is created once per process and never changes afterwards; safe on any thread.
int localizedStandardCompare(std::string_view a, std::string_view b);

// The collation key of a name: comparing two keys bytewise orders their names as
// localizedStandardCompare does (equal keys for names it finds equal). For sorting many names,
// where making each key once is cheaper than comparing the names again and again.
std::string localizedSortKey(std::string_view name);

// The collation locale the values of LC_ALL, LC_COLLATE and LANG name (the first one set and
// not empty), with any codeset (".UTF-8") and modifier ("@euro") removed; "root" when none is
// set or the choice is "C" or "POSIX". Each argument is what getenv returned (may be null).
std::string collationLocaleName(const char* lcAll, const char* lcCollate, const char* lang);

}  // namespace tessary
