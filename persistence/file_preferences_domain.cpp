// The file-backed preferences domain; see file_preferences_domain.h.
#include "persistence/file_preferences_domain.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include "core/utc_timestamp.h"
#include "core/xdg_dirs.h"
#include "persistence/preferences_file_format.h"

namespace tessary {
namespace fs = std::filesystem;
namespace {

// The one owner of a file descriptor.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.release();
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  bool valid() const { return fd_ >= 0; }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  // Closes now and tells whether the close reported no error.
  bool close() {
    const int fd = release();
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_ = -1;
};

// The exclusive advisory lock on an open lock file, held as long as the object lives.
class FileLock {
 public:
  static std::optional<FileLock> acquire(const fs::path& lockFile) {
    UniqueFd fd(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid()) return std::nullopt;
    int result = 0;
    do {
      result = ::flock(fd.get(), LOCK_EX);
    } while (result != 0 && errno == EINTR);
    if (result != 0) return std::nullopt;
    return FileLock(std::move(fd));
  }

 private:
  explicit FileLock(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;  // closing the descriptor releases the lock
};

// A temporary file that is removed unless it was renamed into place.
class TemporaryFile {
 public:
  static std::optional<TemporaryFile> create(const fs::path& target) {
    std::string name = target.string() + ".tmp-XXXXXX";
    UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
    if (!fd.valid()) return std::nullopt;
    return TemporaryFile(std::move(name), std::move(fd));
  }
  TemporaryFile(TemporaryFile&& other) noexcept
      : name_(std::move(other.name_)), fd_(std::move(other.fd_)),
        renamed_(std::exchange(other.renamed_, true)) {}
  TemporaryFile& operator=(TemporaryFile&&) = delete;
  ~TemporaryFile() {
    if (!renamed_) ::unlink(name_.c_str());
  }

  UniqueFd& fd() { return fd_; }
  bool renameTo(const fs::path& target) {
    renamed_ = ::rename(name_.c_str(), target.c_str()) == 0;
    return renamed_;
  }

 private:
  TemporaryFile(std::string name, UniqueFd fd) : name_(std::move(name)), fd_(std::move(fd)) {}
  std::string name_;
  UniqueFd fd_;
  bool renamed_ = false;
};

bool writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool fsyncRetrying(int fd) {
  int result = 0;
  do {
    result = ::fsync(fd);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

// What the file holds.
struct Contents {
  // corrupt: a regular file that is not a preferences file. unreadable: something that can
  // never be read as the file (no permission, not a regular file). failed: the attempt to
  // read failed in a way that may pass (an I/O error, no descriptor or memory left).
  enum class State { missing, parsed, corrupt, unreadable, failed };
  State state = State::missing;
  nlohmann::json object;  // when parsed
};

// How a failed open or read of the file counts.
Contents::State stateForError(int error) {
  switch (error) {
    case ENOENT:
      return Contents::State::missing;
    case EACCES:
    case EPERM:
    case ELOOP:   // a symbolic link loop in the file's place
    case ENXIO:   // a socket or a device without its driver
    case ENODEV:
    case EISDIR:
      return Contents::State::unreadable;
    default:
      return Contents::State::failed;
  }
}

Contents readContents(const fs::path& file) {
  // O_NONBLOCK: a FIFO in the file's place must not hang the program.
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return {stateForError(errno), {}};
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) return {Contents::State::failed, {}};
  if (!S_ISREG(status.st_mode)) return {Contents::State::unreadable, {}};
  std::string text;
  char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return {stateForError(errno), {}};
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  std::optional<nlohmann::json> object = parsePreferencesText(text);
  if (!object) return {Contents::State::corrupt, {}};
  return {Contents::State::parsed, std::move(*object)};
}

// Creates each missing folder of the path with mode 0700.
bool makeFolders(const fs::path& folder) {
  fs::path partial;
  for (const fs::path& component : folder) {
    partial /= component;
    struct stat status {};
    if (::stat(partial.c_str(), &status) == 0) {
      if (!S_ISDIR(status.st_mode)) return false;
      continue;
    }
    if (errno != ENOENT) return false;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// Moves what is in the file's place aside, to "<file><suffix><UTC time>" under a name no
// other entry has. REQUIRES: the lock is held.
bool moveAside(const fs::path& file, std::string_view suffix) {
  const std::string base = file.string() + std::string(suffix) + utcTimestamp();
  for (int attempt = 1; attempt <= 100; ++attempt) {
    const std::string name = attempt == 1 ? base : base + "-" + std::to_string(attempt);
    struct stat status {};
    if (::lstat(name.c_str(), &status) == 0) continue;
    if (errno != ENOENT) return false;
    return ::rename(file.c_str(), name.c_str()) == 0;
  }
  return false;
}

// Removes the temporary files that writers killed before their rename left behind.
// REQUIRES: the lock is held, so no live writer has a temporary file.
void removeLeftoverTemporaries(const fs::path& file) {
  const std::string prefix = file.filename().string() + ".tmp-";
  std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(file.parent_path().c_str()), ::closedir);
  if (!folder) return;
  while (const dirent* entry = ::readdir(folder.get())) {
    const std::string_view name = entry->d_name;
    if (name.size() == prefix.size() + 6 && name.starts_with(prefix)) {
      ::unlink((file.parent_path() / name).c_str());
    }
  }
}

bool replaceFile(const fs::path& file, std::string_view text) {
  std::optional<TemporaryFile> temporary = TemporaryFile::create(file);
  if (!temporary) return false;
  if (::fchmod(temporary->fd().get(), 0600) != 0 || !writeAll(temporary->fd().get(), text) ||
      !fsyncRetrying(temporary->fd().get()) || !temporary->fd().close()) {
    return false;
  }
  if (!temporary->renameTo(file)) return false;
  // The rename is in place; the folder's fsync makes it last across a power loss.
  UniqueFd folder(::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.valid()) fsyncRetrying(folder.get());
  return true;
}

// What a key holds: nothing, a value of no known type, or a typed value.
struct Lookup {
  bool present = false;
  std::optional<PreferenceValue> value;

  const PreferenceValue* typed() const { return value ? &*value : nullptr; }
};

Lookup lookup(const fs::path& file, std::string_view key) {
  const Contents contents = readContents(file);
  if (contents.state != Contents::State::parsed) return {};
  const auto it = contents.object.find(key);
  if (it == contents.object.end()) return {};
  return {true, decodePreferenceValue(*it)};
}

}  // namespace

fs::path defaultPreferencesPath(const char* xdgConfigHomeValue, const fs::path& home) {
  return xdgConfigHome(xdgConfigHomeValue, home) / "tessary" / "org.tessary.Tessary.json";
}

bool FilePreferencesDomain::hasObject(std::string_view key) { return lookup(file_, key).present; }

bool FilePreferencesDomain::boolForKey(std::string_view key) {
  return preferenceBool(lookup(file_, key).typed());
}

double FilePreferencesDomain::doubleForKey(std::string_view key) {
  return preferenceDouble(lookup(file_, key).typed());
}

std::optional<std::string> FilePreferencesDomain::stringForKey(std::string_view key) {
  return preferenceString(lookup(file_, key).typed());
}

std::optional<Bytes> FilePreferencesDomain::dataForKey(std::string_view key) {
  return preferenceData(lookup(file_, key).typed());
}

void FilePreferencesDomain::setString(std::string_view key, std::string_view value) {
  write(key, PreferenceValue(std::string(value)));
}

void FilePreferencesDomain::setBool(std::string_view key, bool value) {
  write(key, PreferenceValue(value));
}

void FilePreferencesDomain::setDouble(std::string_view key, double value) {
  write(key, PreferenceValue(value));
}

void FilePreferencesDomain::setData(std::string_view key, const Bytes& value) {
  write(key, PreferenceValue(value));
}

void FilePreferencesDomain::write(std::string_view key, const PreferenceValue& value) {
  if (!makeFolders(file_.parent_path())) return;
  const std::optional<FileLock> lock = FileLock::acquire(file_.string() + ".lock");
  if (!lock) return;

  Contents contents = readContents(file_);
  nlohmann::json encoded = encodePreferenceValue(value);
  switch (contents.state) {
    case Contents::State::failed:
      return;  // never replace what could not be read; the failure may pass
    case Contents::State::unreadable:
      if (!moveAside(file_, ".unreadable-")) return;
      contents.object = nlohmann::json::object();
      break;
    case Contents::State::corrupt:
      if (!moveAside(file_, ".corrupt-")) return;
      contents.object = nlohmann::json::object();
      break;
    case Contents::State::missing:
      contents.object = nlohmann::json::object();
      break;
    case Contents::State::parsed:
      // The same value in the same form: replacing the file would change nothing a reader
      // sees. Numbers are compared by their texts because JSON equality takes -0 for 0 (and
      // 1 for 1.0); the other values (a large data value among them) need no text.
      if (const auto it = contents.object.find(key);
          it != contents.object.end() &&
          (it->is_number() || encoded.is_number() ? it->dump() == encoded.dump()
                                                  : *it == encoded)) {
        return;
      }
      break;
  }
  contents.object[std::string(key)] = std::move(encoded);
  const std::optional<std::string> text = preferencesText(contents.object);
  if (!text) return;
  removeLeftoverTemporaries(file_);
  replaceFile(file_, *text);
}

}  // namespace tessary
