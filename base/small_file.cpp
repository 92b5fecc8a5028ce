#include "base/small_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "base/file_descriptor.h"

namespace tessary {

std::optional<std::string> readSmallRegularFile(const std::filesystem::path& file,
                                                std::size_t maxBytes) {
  int ignored = 0;
  return readSmallRegularFile(file, maxBytes, ignored);
}

std::optional<std::string> readSmallRegularFile(const std::filesystem::path& file,
                                                std::size_t maxBytes, int& error,
                                                struct stat* opened) {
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
  if (opened != nullptr) *opened = status;
  if (S_ISDIR(status.st_mode)) return failed(EISDIR);
  if (!S_ISREG(status.st_mode)) return failed(EINVAL);
  if (status.st_size < 0 || static_cast<std::size_t>(status.st_size) > maxBytes) {
    return failed(EFBIG);
  }
  // Read straight into a string of the size the file has now; a file that grows meanwhile
  // is read on to its end, within maxBytes.
  // One byte more than the size shows the end without a second read.
  const std::size_t limit = maxBytes < SIZE_MAX ? maxBytes + 1 : maxBytes;
  std::string text(std::min(static_cast<std::size_t>(status.st_size) + 1, limit), '\0');
  std::size_t filled = 0;
  for (;;) {
    if (filled == text.size()) {
      if (text.size() >= limit) return failed(EFBIG);
      text.resize(text.size() < limit / 2 ? text.size() * 2 : limit);
    }
    const ssize_t n = ::read(fd.get(), text.data() + filled, text.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      return failed(errno);
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
    if (filled > maxBytes) return failed(EFBIG);
  }
  text.resize(filled);
  return text;
}

}  // namespace tessary
