// Reading a small text file that lives among the user's files (a folder's ".hidden", the
// user-dirs file, the date-added record). Only a regular file is read, and only up to a size
// limit, so that a FIFO, a device or a huge file put in its place cannot block or exhaust the
// program. Any thread.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace tessary {

// The file's bytes; nothing when it is missing, unreadable, not a regular file (after
// following symbolic links) or larger than maxBytes.
std::optional<std::string> readSmallRegularFile(const std::filesystem::path& file,
                                                std::size_t maxBytes);
// The same; when nothing is read, error says why: the errno of the failed open, fstat or
// read (ENOENT: missing), EISDIR for a folder, EINVAL for another file that is not regular (a
// FIFO, a device, a socket), EFBIG for a file larger than maxBytes. opened, when given,
// receives the status of what was opened (st_mode 0 when nothing was), so that a caller can
// tell the state it read from a later one.
std::optional<std::string> readSmallRegularFile(const std::filesystem::path& file,
                                                std::size_t maxBytes, int& error,
                                                struct stat* opened = nullptr);

}  // namespace tessary
