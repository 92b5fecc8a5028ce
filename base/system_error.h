// The one conversion of an errno value into the exception a failed system call throws:
// std::system_error in the generic category, so callers compare code() with std::errc; for a
// failure that concerns one path, std::filesystem::filesystem_error (a system_error) naming it.
// Any thread.
#pragma once

#include <filesystem>
#include <string_view>

namespace tessary {

// Throws std::system_error(error, std::generic_category()); what(), when not empty, names
// the operation that failed and comes first in the exception's what().
[[noreturn]] void throwSystemError(int error, std::string_view what = {});

// Throws std::filesystem::filesystem_error(what, path, error in the generic category).
[[noreturn]] void throwFileSystemError(int error, std::string_view what,
                                       const std::filesystem::path& path);

}  // namespace tessary
