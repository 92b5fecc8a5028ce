// FileDescriptor: the one owner of an open file descriptor, closed when the value goes.
// Movable, not copyable. One thread at a time.
#pragma once

#include <unistd.h>

#include <utility>

namespace tessary {

class FileDescriptor {
 public:
  FileDescriptor() = default;
  // Takes fd (may be negative: then nothing is owned).
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() { close(); }
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

  // Closes now; false when close reports an error (written data may not have reached the
  // file). Closing nothing succeeds.
  bool close() {
    if (fd_ < 0) return true;
    return ::close(std::exchange(fd_, -1)) == 0;
  }

 private:
  int fd_ = -1;
};

}  // namespace tessary
