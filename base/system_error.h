// The one conversion of an errno value into the exception a failed system call throws:
// std::system_error in the generic category, so callers compare code() with std::errc.
// Any thread.
#pragma once

#include <string_view>

namespace tessary {

// Throws std::system_error(error, std::generic_category()); what(), when not empty, names
// the operation that failed and comes first in the exception's what().
[[noreturn]] void throwSystemError(int error, std::string_view what = {});

}  // namespace tessary
