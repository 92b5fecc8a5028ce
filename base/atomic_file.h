// Replacing a small file atomically: a reader (or a crash) sees the old contents or the new,
// never a mix or an empty file. Any thread; writers of one file may run at once in several
// threads or processes (the last rename wins).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string_view>

namespace tessary {

// Writes text to a temporary file "<file>.tmp-XXXXXX" in file's folder, gives it mode (not
// changed by the umask), syncs it, renames it over file and syncs the folder. Temporary files
// of this form that no live writer holds (a killed writer's) are removed first.
// Throws std::system_error with the errno of the first failing step; file is then unchanged
// and no temporary file of this call is left. REQUIRES: file's folder exists.
void replaceFileAtomically(const std::filesystem::path& file, std::string_view text,
                           mode_t mode);

// Writes all of text to fd, retrying short and interrupted writes. Throws std::system_error
// with the errno of the failing write.
void writeAll(int fd, std::string_view text);

// Writes text over file in place, as a shell's redirection does: created with mode 0666 less
// the umask when missing, truncated otherwise; a symbolic link, a device or /dev/stdout is
// written through. For the files a person names on the command line. Throws
// std::system_error with the errno of the failing open, write or close.
void writeFileInPlace(const std::filesystem::path& file, std::string_view text);

// Like fsync, but retried while a signal interrupts it; false (errno set) on failure.
bool syncRetrying(int fd);

}  // namespace tessary
