// FileDescriptor: the one owner of an open file descriptor, closed when the value goes.
// FolderListing: the one owner of an open directory stream, likewise. Neither is copyable;
// one thread at a time.
#pragma once

#include <dirent.h>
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
  // Gives the descriptor up to the caller, who closes it from now on.
  int release() { return std::exchange(fd_, -1); }

  // Closes now; false when close reports an error (written data may not have reached the
  // file). Closing nothing succeeds.
  bool close() {
    if (fd_ < 0) return true;
    return ::close(std::exchange(fd_, -1)) == 0;
  }

 private:
  int fd_ = -1;
};

// An open directory stream of a folder, for one readdir pass; closed when the value goes.
class FolderListing {
 public:
  // get() is null when the folder cannot be opened (errno says why).
  explicit FolderListing(const char* folder) : dir_(::opendir(folder)) {}
  ~FolderListing() {
    if (dir_ != nullptr) ::closedir(dir_);
  }
  FolderListing(const FolderListing&) = delete;
  FolderListing& operator=(const FolderListing&) = delete;

  DIR* get() const { return dir_; }

 private:
  DIR* dir_;
};

}  // namespace tessary
