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

// Like fsync, but retried while a signal interrupts it; false (errno set) on failure.
bool syncRetrying(int fd);

}  // namespace tessary
