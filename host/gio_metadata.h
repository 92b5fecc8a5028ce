// Metadata attributes of files and of a desktop's own icons, as GTK desktops (Nemo, Caja)
// keep them: files through GIO's "metadata::" namespace, which gvfs's metadata service
// (gvfsd-metadata on the session bus) stores; the desktop's own icons (mounted volumes) in
// a key file of the desktop, one group per icon. Both behind one small interface so that the
// surfaces run against fakes in tests. Main thread.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tessary::host {

// Attribute names are given without the "metadata::" prefix.
using MetadataAttributes = std::vector<std::pair<std::string, std::string>>;

class MetadataStoring {
 public:
  virtual ~MetadataStoring() = default;
  MetadataStoring() = default;
  MetadataStoring(const MetadataStoring&) = delete;
  MetadataStoring& operator=(const MetadataStoring&) = delete;

  // The string values of the named attributes that subject has; an attribute it lacks is
  // absent from the map. Throws FinderDesktopError::scriptFailed when subject cannot be read.
  // Main thread.
  virtual std::map<std::string, std::string> read(const std::string& subject,
                                                  const std::vector<std::string>& names) = 0;

  // Sets the attributes of subject, in order. Throws FinderDesktopError::scriptFailed, saying
  // which attribute of which subject failed, when one cannot be stored; the attributes before
  // it stay set. Main thread.
  virtual void write(const std::string& subject, const MetadataAttributes& attributes) = 0;

  // Throws FinderDesktopError::scriptFailed, saying why, when no attribute of subject can be
  // stored at all; returns otherwise. Main thread.
  virtual void requireWritable(const std::string& subject) = 0;
};

// Subjects are file paths.
class GioFileMetadata final : public MetadataStoring {
 public:
  std::map<std::string, std::string> read(const std::string& path,
                                          const std::vector<std::string>& names) override;
  void write(const std::string& path, const MetadataAttributes& attributes) override;
  // Fails, naming gvfs's metadata service, unless GIO can store metadata of the file at path.
  void requireWritable(const std::string& path) override;
};

// Subjects are the groups of one key file (GLib's key-file format); a missing file has no
// groups. Writing replaces the file atomically.
class KeyFileMetadata final : public MetadataStoring {
 public:
  explicit KeyFileMetadata(std::filesystem::path file) : file_(std::move(file)) {}

  std::map<std::string, std::string> read(const std::string& group,
                                          const std::vector<std::string>& names) override;
  void write(const std::string& group, const MetadataAttributes& attributes) override;
  // Creates the key file's folder when it is missing; fails when that cannot be done.
  void requireWritable(const std::string& group) override;

 private:
  std::filesystem::path file_;
};

// The boolean key of an installed GSettings schema; fallback when the schema or the key is
// not installed.
bool gsettingsBoolean(const char* schema, const char* key, bool fallback);
// The string key of an installed GSettings schema, likewise.
std::string gsettingsString(const char* schema, const char* key, const char* fallback);
// Whether an installed GSettings schema has the key and this user may change it (it is not
// locked down).
bool gsettingsWritable(const char* schema, const char* key);
// Sets the boolean key of an installed schema to the opposite of its value and, after pause,
// back, each change handed to the settings backend at once, so that a program watching the
// key sees two changes and the key ends as it was. False when the schema or the key is not
// installed or a change cannot be written.
bool flipGsettingsBoolean(const char* schema, const char* key, std::chrono::milliseconds pause);

}  // namespace tessary::host
