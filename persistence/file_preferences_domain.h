// The preferences domain on Linux: one JSON file (format in preferences_file_format.h), by
// default $XDG_CONFIG_HOME/tessary/org.tessary.Tessary.json, mode 0600 in a folder of mode
// 0700.
//
// A read sees at once what another process wrote: the file is parsed again whenever it has
// changed since the last read (its inode, size or times differ, or it changed within
// kSettledAfter before that read), and only then. A file larger than kMaxPreferencesFileBytes
// is not read. Every write holds an advisory lock (flock on "<file>.lock" beside the file),
// re-reads the file, changes the one key and replaces the file whole: a temporary file in the
// same folder, fsync, rename over the old one, fsync of the folder. Two processes writing different keys
// lose neither, and a process killed at any moment leaves either the old file or the new.
// A write that would not change the key's stored value leaves the file untouched.
// A file that is not a preferences file reads as empty and is renamed aside
// ("<file>.corrupt-<UTC time>") by the next write, never overwritten. Something in the
// file's place that can never be read as it (no permission, a folder, a FIFO, a socket, a
// file too large) also reads as empty and is renamed aside ("<file>.unreadable-<UTC time>")
// by the next write. Each renaming aside is logged. A read that fails in a way that may pass
// (an I/O error, no descriptor left) reads as empty too, but a write then fails and leaves
// the file as it is. A write that cannot be carried out (the folder, the lock, the rename
// aside or the replacement fails) throws and leaves the previous file whole.
//
// Threading: an instance may be used from one thread at a time; any number of instances and
// processes may share one file.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "core/log.h"

#include "persistence/preference_value.h"
#include "persistence/preferences_domain.h"

namespace tessary {

// The default file: xdgConfigHome (the value of $XDG_CONFIG_HOME, possibly null) when it is
// absolute, else home/.config, followed by "tessary/org.tessary.Tessary.json".
// REQUIRES: home is absolute.
std::filesystem::path defaultPreferencesPath(const char* xdgConfigHome,
                                             const std::filesystem::path& home);

// A preferences file beyond this size is not read: it is moved aside by the next write.
inline constexpr std::size_t kMaxPreferencesFileBytes = std::size_t{16} << 20;

class FilePreferencesDomain final : public PreferencesDomain {
 public:
  // A file changed this shortly before a read may change again without a trace in its inode,
  // size or times (they are as coarse as the file system's clock): it is parsed again.
  static constexpr std::chrono::seconds kSettledAfter{2};

  // REQUIRES: file is an absolute path whose last component is a file name. log, when
  // given, is told of every file moved aside.
  explicit FilePreferencesDomain(std::filesystem::path file, std::shared_ptr<LogSink> log = nullptr);
  ~FilePreferencesDomain() override;

  const std::filesystem::path& file() const { return file_; }

  bool hasObject(std::string_view key) override;
  bool boolForKey(std::string_view key) override;
  double doubleForKey(std::string_view key) override;
  std::optional<std::string> stringForKey(std::string_view key) override;
  std::optional<Bytes> dataForKey(std::string_view key) override;

  // Each throws std::filesystem::filesystem_error naming the path that failed (the file, its
  // folder or its lock file) with the system's error. A key or string that is not valid UTF-8
  // cannot be kept in the file (EILSEQ).
  void setString(std::string_view key, std::string_view value) override;
  void setBool(std::string_view key, bool value) override;
  void setDouble(std::string_view key, double value) override;
  void setData(std::string_view key, const Bytes& value) override;

 private:
  struct Cache;

  // The file's object, parsed again only when the file changed; null when the file is
  // missing or holds no preferences.
  const nlohmann::json* currentObject();
  void write(std::string_view key, const PreferenceValue& value);
  // Renames the file aside under "<file><suffix><UTC time>" and logs why; throws like write.
  void moveAside(std::string_view suffix, std::string_view reason);

  std::filesystem::path file_;
  std::shared_ptr<LogSink> log_;
  std::unique_ptr<Cache> cache_;
};

}  // namespace tessary
