// The localized standard comparison of file names: the user's collation locale, runs of
// digits compared by value, case-insensitive.
#pragma once

#include <string_view>

namespace tessary {

// Returns <0, 0 or >0 as a orders before, the same as, or after b. Names are UTF-8. The
// collator is created once per process and never changes afterwards; safe on any thread.
int localizedStandardCompare(std::string_view a, std::string_view b);

}  // namespace tessary
