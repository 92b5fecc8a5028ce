// The preferences domain on Linux: one JSON file (format in preferences_file_format.h), by
// default $XDG_CONFIG_HOME/tessary/org.tessary.Tessary.json, mode 0600 in a folder of mode
// 0700.
//
// Every read reads the file afresh, so a value another process wrote is seen at once. Every
// write holds an advisory lock (flock on "<file>.lock" beside the file), re-reads the file,
// changes the one key and replaces the file whole: a temporary file in the same folder,
// fsync, rename over the old one, fsync of the folder. Two processes writing different keys
// lose neither, and a process killed at any moment leaves either the old file or the new.
// A write that would not change the key's stored value leaves the file untouched.
// A file that is not a preferences file reads as empty and is renamed aside
// ("<file>.corrupt-<UTC time>") by the next write, never overwritten. Something in the
// file's place that can never be read as it (no permission, a folder, a FIFO, a socket) also
// reads as empty and is renamed aside ("<file>.unreadable-<UTC time>") by the next write.
// A read that fails in a way that may pass (an I/O error, no descriptor left) reads as
// empty too, but the write is dropped and the file left as it is. A write that cannot be
// carried out (the rename aside or the replacement fails) is dropped and leaves the
// previous file whole.
//
// Threading: an instance may be used from one thread at a time; any number of instances and
// processes may share one file.
#pragma once

#include <filesystem>
#include <optional>

#include "persistence/preference_value.h"
#include "persistence/preferences_domain.h"

namespace tessary {

// The default file: xdgConfigHome (the value of $XDG_CONFIG_HOME, possibly null) when it is
// absolute, else home/.config, followed by "tessary/org.tessary.Tessary.json".
// REQUIRES: home is absolute.
std::filesystem::path defaultPreferencesPath(const char* xdgConfigHome,
                                             const std::filesystem::path& home);

class FilePreferencesDomain final : public PreferencesDomain {
 public:
  // REQUIRES: file is an absolute path whose last component is a file name.
  explicit FilePreferencesDomain(std::filesystem::path file) : file_(std::move(file)) {}

  const std::filesystem::path& file() const { return file_; }

  bool hasObject(std::string_view key) override;
  bool boolForKey(std::string_view key) override;
  double doubleForKey(std::string_view key) override;
  std::optional<std::string> stringForKey(std::string_view key) override;
  std::optional<Bytes> dataForKey(std::string_view key) override;

  // A key or string that is not valid UTF-8 cannot be kept in the file; such a write is
  // dropped like any other that cannot be carried out.
  void setString(std::string_view key, std::string_view value) override;
  void setBool(std::string_view key, bool value) override;
  void setDouble(std::string_view key, double value) override;
  void setData(std::string_view key, const Bytes& value) override;

 private:
  void write(std::string_view key, const PreferenceValue& value);

  std::filesystem::path file_;
};

}  // namespace tessary
