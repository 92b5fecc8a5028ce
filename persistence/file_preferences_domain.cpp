// The file-backed preferences domain; see file_preferences_domain.h.
#include "persistence/file_preferences_domain.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <system_error>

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

// What tells one state of the file from another without reading it.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t mtimeSeconds = 0;
  std::int64_t mtimeNanoseconds = 0;
  std::int64_t ctimeSeconds = 0;
  std::int64_t ctimeNanoseconds = 0;

  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// What the file holds.
struct Contents {
  // corrupt: a regular file that is not a preferences file. unreadable: something that can
  // never be read as the file (no permission, not a regular file). tooLarge: a regular file
  // beyond kMaxPreferencesFileBytes. failed: the attempt to read failed in a way that may
  // pass (an I/O error, no descriptor or memory left).
  enum class State { missing, parsed, corrupt, unreadable, tooLarge, failed };
  State state = State::missing;
  nlohmann::json object;  // when parsed
  int error = 0;          // the errno when failed
  std::optional<FileIdentity> identity;  // of the regular file read
};

Contents failedWith(int error) {
  Contents contents;
  contents.state = Contents::State::failed;
  contents.error = error;
  return contents;
}

// How a failed open or read of the file counts.
Contents stateForError(int error) {
  Contents contents;
  switch (error) {
    case ENOENT:
      contents.state = Contents::State::missing;
      return contents;
    case EACCES:
    case EPERM:
    case ELOOP:   // a symbolic link loop in the file's place
    case ENXIO:   // a socket or a device without its driver
    case ENODEV:
    case EISDIR:
      contents.state = Contents::State::unreadable;
      return contents;
    default:
      return failedWith(error);
  }
}

FileIdentity identityOf(const struct stat& status) {
  return FileIdentity{status.st_dev,          status.st_ino,           status.st_size,
                      status.st_mtim.tv_sec,  status.st_mtim.tv_nsec,  status.st_ctim.tv_sec,
                      status.st_ctim.tv_nsec};
}

Contents readContents(const fs::path& file) {
  // O_NONBLOCK: a FIFO in the file's place must not hang the program.
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return stateForError(errno);
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) return failedWith(errno);
  Contents contents;
  if (!S_ISREG(status.st_mode)) {
    contents.state = Contents::State::unreadable;
    return contents;
  }
  contents.identity = identityOf(status);
  std::string text;
  char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return stateForError(errno);
    }
    if (got == 0) break;
    // Checked while reading too: the file may grow after the fstat.
    if (text.size() + static_cast<std::size_t>(got) > kMaxPreferencesFileBytes) {
      contents.state = Contents::State::tooLarge;
      return contents;
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
  std::optional<nlohmann::json> object = parsePreferencesText(text);
  contents.state = object ? Contents::State::parsed : Contents::State::corrupt;
  if (object) contents.object = std::move(*object);
  return contents;
}

// Creates each missing folder of the path with mode 0700; false with errno set on failure.
bool makeFolders(const fs::path& folder) {
  fs::path partial;
  for (const fs::path& component : folder) {
    partial /= component;
    struct stat status {};
    if (::stat(partial.c_str(), &status) == 0) {
      if (!S_ISDIR(status.st_mode)) {
        errno = ENOTDIR;
        return false;
      }
      continue;
    }
    if (errno != ENOENT) return false;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// Moves what is in the file's place aside, to "<file><suffix><UTC time>" under a name no
// other entry has; returns that name, or nothing with errno set. REQUIRES: the lock is held.
std::optional<std::string> renameAside(const fs::path& file, std::string_view suffix) {
  const std::string base = file.string() + std::string(suffix) + utcTimestamp();
  for (int attempt = 1; attempt <= 100; ++attempt) {
    const std::string name = attempt == 1 ? base : base + "-" + std::to_string(attempt);
    struct stat status {};
    if (::lstat(name.c_str(), &status) == 0) continue;
    if (errno != ENOENT) return std::nullopt;
    if (::rename(file.c_str(), name.c_str()) != 0) return std::nullopt;
    return name;
  }
  errno = EEXIST;
  return std::nullopt;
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

// 0 when the file was replaced, else the errno of the step that failed.
int replaceFile(const fs::path& file, std::string_view text) {
  std::optional<TemporaryFile> temporary = TemporaryFile::create(file);
  if (!temporary) return errno;
  if (::fchmod(temporary->fd().get(), 0600) != 0 || !writeAll(temporary->fd().get(), text) ||
      !fsyncRetrying(temporary->fd().get()) || !temporary->fd().close()) {
    return errno;
  }
  if (!temporary->renameTo(file)) return errno;
  // The rename is in place; the folder's fsync makes it last across a power loss.
  UniqueFd folder(::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.valid()) fsyncRetrying(folder.get());
  return 0;
}

[[noreturn]] void throwWriteError(int error, const fs::path& path) {
  throw fs::filesystem_error("cannot store the preference", path,
                             std::error_code(error, std::generic_category()));
}

}  // namespace

// What the last read found, kept while the file stays the same.
struct FilePreferencesDomain::Cache {
  FileIdentity identity;
  std::chrono::system_clock::time_point readStart;
  nlohmann::json object;  // empty unless the file parsed
};

FilePreferencesDomain::FilePreferencesDomain(fs::path file, std::shared_ptr<LogSink> log)
    : file_(std::move(file)), log_(std::move(log)) {}

FilePreferencesDomain::~FilePreferencesDomain() = default;

const nlohmann::json* FilePreferencesDomain::currentObject() {
  struct stat status {};
  if (cache_ && ::stat(file_.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
      identityOf(status) == cache_->identity) {
    // A change within the timestamps' granularity of the read may have left the identity as
    // it was (the inode of a replaced file can be used again at once, with the same size),
    // so only a file that had not changed for a while before the read is taken as unchanged.
    const auto changed = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(cache_->identity.ctimeSeconds) +
            std::chrono::nanoseconds(cache_->identity.ctimeNanoseconds)));
    if (changed + kSettledAfter < cache_->readStart) {
      return cache_->object.is_object() ? &cache_->object : nullptr;
    }
  }
  cache_.reset();
  const auto readStart = std::chrono::system_clock::now();
  Contents contents = readContents(file_);
  if (!contents.identity) return nullptr;
  cache_ = std::make_unique<Cache>(Cache{*contents.identity, readStart,
                                         contents.state == Contents::State::parsed
                                             ? std::move(contents.object)
                                             : nlohmann::json()});
  return cache_->object.is_object() ? &cache_->object : nullptr;
}

namespace {

// What a key holds: nothing, a value of no known type, or a typed value.
struct Lookup {
  bool present = false;
  std::optional<PreferenceValue> value;

  const PreferenceValue* typed() const { return value ? &*value : nullptr; }
};

Lookup lookup(const nlohmann::json* object, std::string_view key) {
  if (object == nullptr) return {};
  const auto it = object->find(key);
  if (it == object->end()) return {};
  return {true, decodePreferenceValue(*it)};
}

}  // namespace

fs::path defaultPreferencesPath(const char* xdgConfigHomeValue, const fs::path& home) {
  return xdgConfigHome(xdgConfigHomeValue, home) / "tessary" / "org.tessary.Tessary.json";
}

bool FilePreferencesDomain::hasObject(std::string_view key) { return lookup(currentObject(), key).present; }

bool FilePreferencesDomain::boolForKey(std::string_view key) {
  return preferenceBool(lookup(currentObject(), key).typed());
}

double FilePreferencesDomain::doubleForKey(std::string_view key) {
  return preferenceDouble(lookup(currentObject(), key).typed());
}

std::optional<std::string> FilePreferencesDomain::stringForKey(std::string_view key) {
  return preferenceString(lookup(currentObject(), key).typed());
}

std::optional<Bytes> FilePreferencesDomain::dataForKey(std::string_view key) {
  return preferenceData(lookup(currentObject(), key).typed());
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

void FilePreferencesDomain::moveAside(std::string_view suffix, std::string_view reason) {
  const std::optional<std::string> aside = renameAside(file_, suffix);
  if (!aside) throwWriteError(errno, file_);
  if (log_) {
    log_->write(LogLevel::error, "preferences",
                "Moved the preferences file aside to " + *aside + ": " + std::string(reason));
  }
}

void FilePreferencesDomain::write(std::string_view key, const PreferenceValue& value) {
  cache_.reset();
  if (!makeFolders(file_.parent_path())) throwWriteError(errno, file_.parent_path());
  const fs::path lockFile = file_.string() + ".lock";
  const std::optional<FileLock> lock = FileLock::acquire(lockFile);
  if (!lock) throwWriteError(errno, lockFile);

  Contents contents = readContents(file_);
  nlohmann::json encoded = encodePreferenceValue(value);
  switch (contents.state) {
    case Contents::State::failed:
      // Never replace what could not be read; the failure may pass.
      throwWriteError(contents.error, file_);
    case Contents::State::unreadable:
      moveAside(".unreadable-", "it cannot be read as a file");
      contents.object = nlohmann::json::object();
      break;
    case Contents::State::tooLarge:
      moveAside(".unreadable-", "it is larger than " +
                                    std::to_string(kMaxPreferencesFileBytes >> 20) + " MB");
      contents.object = nlohmann::json::object();
      break;
    case Contents::State::corrupt:
      moveAside(".corrupt-", "it is not a preferences file");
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
  if (!text) throwWriteError(EILSEQ, file_);
  removeLeftoverTemporaries(file_);
  if (const int error = replaceFile(file_, *text); error != 0) throwWriteError(error, file_);
}

}  // namespace tessary
