// Each writer holds an exclusive flock on its temporary file from the moment the file has
// its name until it is renamed; a temporary file nobody holds belongs to a writer that died,
// and any writer of the same file may remove it.
#include "base/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "base/file_descriptor.h"
#include "base/system_error.h"

namespace tessary {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kTemporaryMark = ".tmp-";
constexpr std::size_t kRandomLetters = 6;  // the XXXXXX of mkostemp

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool lockRetrying(int fd, int operation) {
  int result = 0;
  do {
    result = ::flock(fd, operation);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

// Removes the temporary file at path when no writer holds it. Best effort.
void removeIfAbandoned(const fs::path& path) {
  const FileDescriptor fd(
      ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  struct stat opened {};
  if (!fd.valid() || ::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) return;
  if (!lockRetrying(fd.get(), LOCK_EX | LOCK_NB)) return;  // a live writer's
  // The name may have been renamed into place (or taken anew) since it was opened.
  struct stat named {};
  if (::lstat(path.c_str(), &named) == 0 && sameFile(opened, named)) ::unlink(path.c_str());
}

void removeAbandonedTemporaries(const fs::path& file) {
  const std::string prefix = file.filename().string() + std::string(kTemporaryMark);
  const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  const FolderListing listing(folder.c_str());
  if (listing.get() == nullptr) return;
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::string_view name = entry->d_name;
    if (name.size() == prefix.size() + kRandomLetters && name.starts_with(prefix)) {
      removeIfAbandoned(folder / name);
    }
  }
}

// A named temporary file in file's folder, created and locked; removed when the value goes
// unless it was renamed into place.
class TemporaryFile {
 public:
  explicit TemporaryFile(const fs::path& file) {
    // A writer cleaning up may remove a fresh file in the moment before it is locked; the
    // check after the lock sees that, and a new file is made.
    for (int attempt = 0; attempt < 100; ++attempt) {
      name_ = file.string() + std::string(kTemporaryMark) + std::string(kRandomLetters, 'X');
      fd_ = FileDescriptor(::mkostemp(name_.data(), O_CLOEXEC));
      if (!fd_.valid()) throwSystemError(errno, "cannot create a temporary file");
      if (!lockRetrying(fd_.get(), LOCK_EX)) {
        const int error = errno;
        ::unlink(name_.c_str());
        throwSystemError(error, "cannot lock a temporary file");
      }
      struct stat opened {}, named {};
      if (::fstat(fd_.get(), &opened) == 0 && ::lstat(name_.c_str(), &named) == 0 &&
          sameFile(opened, named)) {
        return;
      }
    }
    throwSystemError(EAGAIN, "cannot keep a temporary file");
  }
  ~TemporaryFile() {
    if (!renamed_) ::unlink(name_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  int fd() const { return fd_.get(); }
  void renameTo(const fs::path& file) {
    if (::rename(name_.c_str(), file.c_str()) != 0) throwSystemError(errno, "cannot rename");
    renamed_ = true;
  }

 private:
  std::string name_;
  FileDescriptor fd_;  // closing it releases the lock
  bool renamed_ = false;
};

}  // namespace

void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      throwSystemError(errno, "cannot write");
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

void writeFileInPlace(const std::filesystem::path& file, std::string_view text) {
  FileDescriptor fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666));
  if (!fd.valid()) throwSystemError(errno, "cannot open");
  writeAll(fd.get(), text);
  if (::close(fd.release()) != 0) throwSystemError(errno, "cannot close");
}

bool syncRetrying(int fd) {
  int result = 0;
  do {
    result = ::fsync(fd);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

void replaceFileAtomically(const fs::path& file, std::string_view text, mode_t mode) {
  removeAbandonedTemporaries(file);
  TemporaryFile temporary(file);
  if (::fchmod(temporary.fd(), mode) != 0) throwSystemError(errno, "cannot set the mode");
  writeAll(temporary.fd(), text);
  if (!syncRetrying(temporary.fd())) throwSystemError(errno, "cannot sync");
  // Renamed while still locked, so no other writer takes it for abandoned.
  temporary.renameTo(file);
  // The rename is in place; the folder's sync makes it last across a power loss.
  const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  const FileDescriptor folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folderFd.valid()) syncRetrying(folderFd.get());
}

}  // namespace tessary
