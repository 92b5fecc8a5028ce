// The file-backed preferences domain; see file_preferences_domain.h.
#include "persistence/file_preferences_domain.h"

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

#include "base/atomic_file.h"
#include "base/file_descriptor.h"
#include "base/small_file.h"
#include "base/system_error.h"
#include "core/utc_timestamp.h"
#include "core/xdg_dirs.h"
#include "persistence/preferences_file_format.h"

namespace tessary {
namespace fs = std::filesystem;
namespace {

// The exclusive advisory lock on an open lock file, held as long as the object lives.
class FileLock {
 public:
  static std::optional<FileLock> acquire(const fs::path& lockFile) {
    FileDescriptor fd(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid()) return std::nullopt;
    int result = 0;
    do {
      result = ::flock(fd.get(), LOCK_EX);
    } while (result != 0 && errno == EINTR);
    if (result != 0) return std::nullopt;
    return FileLock(std::move(fd));
  }

 private:
  explicit FileLock(FileDescriptor fd) : fd_(std::move(fd)) {}
  FileDescriptor fd_;  // closing the descriptor releases the lock
};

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
      contents.state = Contents::State::failed;
      contents.error = error;
      return contents;
  }
}

FileIdentity identityOf(const struct stat& status) {
  return FileIdentity{status.st_dev,          status.st_ino,           status.st_size,
                      status.st_mtim.tv_sec,  status.st_mtim.tv_nsec,  status.st_ctim.tv_sec,
                      status.st_ctim.tv_nsec};
}

Contents readContents(const fs::path& file) {
  int error = 0;
  struct stat opened {};
  std::optional<std::string> text =
      readSmallRegularFile(file, kMaxPreferencesFileBytes, error, &opened);
  Contents contents;
  if (!text) {
    if (opened.st_mode == 0) return stateForError(error);  // not opened
    if (!S_ISREG(opened.st_mode)) {
      contents.state = Contents::State::unreadable;
      return contents;
    }
    if (error != EFBIG) return stateForError(error);
    contents.state = Contents::State::tooLarge;
    contents.identity = identityOf(opened);
    return contents;
  }
  contents.identity = identityOf(opened);
  std::optional<nlohmann::json> object = parsePreferencesText(*text);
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

[[noreturn]] void throwWriteError(int error, const fs::path& path) {
  throwFileSystemError(error, "cannot store the preference", path);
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
  try {
    replaceFileAtomically(file_, *text, 0600);
  } catch (const std::system_error& error) {
    throwWriteError(error.code().value(), file_);
  }
}

}  // namespace tessary
