// GIO and GKeyFile access to desktop metadata.
// Every GLib object and error is owned by a unique_ptr with its matching free function, so
// each path releases what it took.
#include "host/gio_metadata.h"

#include <gio/gio.h>

#include <memory>
#include <thread>

#include "desktop/finder_desktop_error.h"

namespace tessary::host {
namespace {

// Reads and writes string attributes in two stores, GIO's file metadata and a key file, and reads,
// checks or toggles GSettings keys. The key-file side keeps nothing in memory between calls: a
// read loads the whole file, and a write loads it, changes it and saves it. Failures of either
// store leave as FinderDesktopError, whereas the GSettings functions go through withSettings,
// which returns a fallback for what is not installed. For a key file whose folder may be missing,
// requireWritable has to come before write, because it creates that folder.
template <typename T>
using GObjectPtr = std::unique_ptr<T, decltype(&g_object_unref)>;
using GErrorPtr = std::unique_ptr<GError, decltype(&g_error_free)>;
using GKeyFilePtr = std::unique_ptr<GKeyFile, decltype(&g_key_file_free)>;

// The one place where a GLib error becomes our error value.
FinderDesktopError gioError(const std::string& what, GError* raw) {
  // Takes ownership of raw, so callers must not free it. The message is copied into the exception
  // before the error is freed on return.
  GErrorPtr error(raw, g_error_free);
  return FinderDesktopError::scriptFailed(what + ": " +
                                          (error ? error->message : "unknown error"));
}

std::string prefixed(const std::string& name) { return "metadata::" + name; }

GObjectPtr<GFile> fileAt(const std::string& path) {
  return GObjectPtr<GFile>(g_file_new_for_path(path.c_str()), g_object_unref);
}

// The key file, empty when it does not exist yet.
GKeyFilePtr loadKeyFile(const std::filesystem::path& file) {
  GKeyFilePtr keys(g_key_file_new(), g_key_file_free);
  GError* raw = nullptr;
  // Comments are kept because write saves this same object back over the file.
  if (!g_key_file_load_from_file(keys.get(), file.c_str(), G_KEY_FILE_KEEP_COMMENTS, &raw)) {
    GErrorPtr error(raw, g_error_free);
    // Only a missing file counts as empty. Were a malformed or forbidden file treated so too, the
    // next write would replace its contents with the new group alone. The release hands the error
    // to gioError, which frees it.
    if (!g_error_matches(error.get(), g_file_error_quark(), G_FILE_ERROR_NOENT)) {
      throw gioError("cannot read " + file.string(), error.release());
    }
  }
  return keys;
}

}  // namespace

std::map<std::string, std::string> GioFileMetadata::read(const std::string& path,
                                                         const std::vector<std::string>& names) {
  std::string query;
  // Builds one comma-separated query for a single GIO call: the names a and b become
  // "metadata::a,metadata::b".
  for (const auto& name : names) query += (query.empty() ? "" : ",") + prefixed(name);
  GObjectPtr<GFile> file = fileAt(path);
  GError* raw = nullptr;
  GObjectPtr<GFileInfo> info(
      g_file_query_info(file.get(), query.c_str(), G_FILE_QUERY_INFO_NONE, nullptr, &raw),
      g_object_unref);
  if (!info) throw gioError("cannot read the metadata of " + path, raw);
  std::map<std::string, std::string> values;
  for (const auto& name : names) {
    const std::string attribute = prefixed(name);
    // An attribute that is absent or holds another type, such as a string list, is left out. The
    // check also ensures that the string assigned below is not null.
    if (g_file_info_get_attribute_type(info.get(), attribute.c_str()) ==
        G_FILE_ATTRIBUTE_TYPE_STRING) {
      values[name] = g_file_info_get_attribute_string(info.get(), attribute.c_str());
    }
  }
  return values;
}

void GioFileMetadata::write(const std::string& path, const MetadataAttributes& attributes) {
  GObjectPtr<GFile> file = fileAt(path);
  for (const auto& [name, value] : attributes) {
    GError* raw = nullptr;
    // The string made by prefixed lives until the end of this condition, long enough for the call.
    if (!g_file_set_attribute_string(file.get(), prefixed(name).c_str(), value.c_str(),
                                         G_FILE_QUERY_INFO_NONE, nullptr, &raw)) {
      throw gioError("cannot store " + prefixed(name) + " of " + path, raw);
    }
  }
}

void GioFileMetadata::requireWritable(const std::string& folder) {
  GObjectPtr<GFile> file = fileAt(folder);
  GError* raw = nullptr;
  std::unique_ptr<GFileAttributeInfoList, decltype(&g_file_attribute_info_list_unref)> spaces(
      g_file_query_writable_namespaces(file.get(), nullptr, &raw),
      g_file_attribute_info_list_unref);
  if (!spaces) throw gioError("cannot ask GIO about " + folder, raw);
  for (int i = 0; i < spaces->n_infos; ++i) {
    // Namespaces are listed without the "::". A list lacking this one is no GLib error, hence the
    // separate exception below.
    if (std::string_view(spaces->infos[i].name) == "metadata") return;
  }
  throw FinderDesktopError::scriptFailed(
      "GIO cannot store file metadata in " + folder +
      ": gvfs's metadata service (gvfsd-metadata, Debian package gvfs) is not available on "
      "the session D-Bus");
}

std::map<std::string, std::string> KeyFileMetadata::read(const std::string& group,
                                                         const std::vector<std::string>& names) {
  GKeyFilePtr keys = loadKeyFile(file_);
  std::map<std::string, std::string> values;
  for (const auto& name : names) {
    // A missing group or key gives null, and the name then stays out of the map; the reason is not
    // asked for.
    std::unique_ptr<gchar, decltype(&g_free)> value(
        g_key_file_get_string(keys.get(), group.c_str(), name.c_str(), nullptr), g_free);
    if (value) values[name] = value.get();
  }
  return values;
}

void KeyFileMetadata::write(const std::string& group, const MetadataAttributes& attributes) {
  // Starting from the current file is what preserves the other groups, since the save below writes
  // everything anew.
  GKeyFilePtr keys = loadKeyFile(file_);
  for (const auto& [name, value] : attributes) {
    g_key_file_set_string(keys.get(), group.c_str(), name.c_str(), value.c_str());
  }
  GError* raw = nullptr;
  // Saved once, after all attributes are set in memory, so a failed save leaves none of them half
  // stored.
  if (!g_key_file_save_to_file(keys.get(), file_.c_str(), &raw)) {
    throw gioError("cannot store the icon positions in " + file_.string(), raw);
  }
}

void KeyFileMetadata::requireWritable(const std::string&) {
  std::error_code error;
  std::filesystem::create_directories(file_.parent_path(), error);
  // An existing folder is no error, though create_directories then returns false; so the error
  // code is tested, not the result.
  if (error) {
    throw FinderDesktopError::scriptFailed("cannot create " + file_.parent_path().string() +
                                           ": " + error.message());
  }
}

namespace {

// Calls read with the settings of schema when the schema is installed with key, else returns
// fallback.
template <typename Value, typename Read>
Value withSettings(const char* schema, const char* key, Value fallback, Read read) {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();  // not owned
  if (source == nullptr) return fallback;
  std::unique_ptr<GSettingsSchema, decltype(&g_settings_schema_unref)> found(
      g_settings_schema_source_lookup(source, schema, TRUE), g_settings_schema_unref);
  // Must come before the settings are opened: GLib aborts the process for a missing schema or key
  // instead of reporting it.
  if (!found || !g_settings_schema_has_key(found.get(), key)) return fallback;
  // The null arguments choose the default backend and the schema's own path, so the schema must
  // have a fixed path.
  GObjectPtr<GSettings> settings(g_settings_new_full(found.get(), nullptr, nullptr),
                                 g_object_unref);
  // The settings are released on return, so read must not keep the pointer.
  return read(settings.get());
}

}  // namespace

bool gsettingsBoolean(const char* schema, const char* key, bool fallback) {
  return withSettings(schema, key, fallback, [key](GSettings* settings) {
    // The key must be of boolean type; withSettings checks only that it exists.
    return g_settings_get_boolean(settings, key) != FALSE;
  });
}

std::string gsettingsString(const char* schema, const char* key, const char* fallback) {
  // The fallback is wrapped so that Value becomes std::string and the result owns its text.
  return withSettings(schema, key, std::string(fallback), [key, fallback](GSettings* settings) {
    // Nothing only for a key that holds no string.
    std::unique_ptr<gchar, decltype(&g_free)> value(g_settings_get_string(settings, key), g_free);
    return std::string(value ? value.get() : fallback);
  });
}

bool gsettingsWritable(const char* schema, const char* key) {
  return withSettings(schema, key, false, [key](GSettings* settings) {
    return g_settings_is_writable(settings, key) != FALSE;
  });
}

bool flipGsettingsBoolean(const char* schema, const char* key, std::chrono::milliseconds pause) {
  return withSettings(schema, key, false, [key, pause](GSettings* settings) {
    const gboolean was = g_settings_get_boolean(settings, key);
    if (!g_settings_set_boolean(settings, key, !was)) return false;
    // Setting a key only queues the write. Waiting here gets the first change out before the
    // pause, rather than letting it meet the second one.
    g_settings_sync();
    std::this_thread::sleep_for(pause);
    // Restores the value saved in was: a key that was true goes to false and back to true. The
    // result is false if this second write is refused.
    const bool back = g_settings_set_boolean(settings, key, was) != FALSE;
    g_settings_sync();
    return back;
  });
}

}  // namespace tessary::host
