/*
 * Reads a whole regular file into a string of at most maxBytes and reports a failure as an errno
 * value. Type and size are checked on the open descriptor, so they belong to the very file that is
 * then read.
 */
#include "desktop/small_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "desktop/file_descriptor.h"

namespace tessary {

std::optional<std::string> readSmallRegularFile(const std::filesystem::path& file,
                                                std::size_t maxBytes) {
  int ignored = 0;
  return readSmallRegularFile(file, maxBytes, ignored);
}

// error is written on failure only; on success it keeps the caller's value.
std::optional<std::string> readSmallRegularFile(const std::filesystem::path& file,
                                                std::size_t maxBytes, int& error) {
  const auto failed = [&error](int why) -> std::optional<std::string> {
    error = why;
    return std::nullopt;
  };
  // O_NONBLOCK keeps the open itself from waiting on a FIFO; the type check below then
  // refuses it.
  FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) return failed(errno);
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) return failed(errno);
  if (S_ISDIR(status.st_mode)) return failed(EISDIR);
  if (!S_ISREG(status.st_mode)) return failed(EINVAL);
  if (status.st_size < 0 || static_cast<std::size_t>(status.st_size) > maxBytes) {
    return failed(EFBIG);
  }
  std::string text;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return failed(errno);
    }
    if (n == 0) break;
    // Checked again because the file may grow after fstat. With maxBytes 20000, a first read of
    // 16384 leaves room for 3616 more bytes; 3617 give EFBIG.
    if (text.size() + static_cast<std::size_t>(n) > maxBytes) return failed(EFBIG);
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

}  // namespace tessary
