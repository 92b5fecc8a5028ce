// The GLib, GObject and GIO functions the real desktops' surfaces use (file metadata, key
// files, GSettings, spawning the desktop), reached through libgio-2.0.so.0 loaded on first
// use: a program that never drives a real desktop does not map GLib at all. The table is
// built once per process and never changes after that, so any thread may use it.
#pragma once

#include <gio/gio.h>

namespace tessary::host {

// Every function taken from the library, by its own name.
#define TESSARY_GIO_FUNCTIONS(F)                                                          \
  F(g_error_free) F(g_error_matches) F(g_file_error_quark) F(g_free) F(g_object_unref)    \
  F(g_file_new_for_path) F(g_file_query_info) F(g_file_info_get_attribute_type)           \
  F(g_file_info_get_attribute_string) F(g_file_set_attribute_string)                      \
  F(g_file_query_writable_namespaces) F(g_file_attribute_info_list_unref)                 \
  F(g_key_file_new) F(g_key_file_free) F(g_key_file_load_from_file)                       \
  F(g_key_file_get_string) F(g_key_file_set_string) F(g_key_file_save_to_file)            \
  F(g_settings_schema_source_get_default) F(g_settings_schema_source_lookup)              \
  F(g_settings_schema_has_key) F(g_settings_schema_unref) F(g_settings_new_full)          \
  F(g_settings_get_boolean) F(g_settings_get_string) F(g_spawn_sync) F(g_spawn_async)

// Pointers typed from GLib's headers; all set once the table is handed out.
struct GioFunctions {
#define TESSARY_GIO_POINTER(name) decltype(&::name) name = nullptr;
  TESSARY_GIO_FUNCTIONS(TESSARY_GIO_POINTER)
#undef TESSARY_GIO_POINTER
};

// The functions, loading the library on the first call. Throws
// FinderDesktopError::scriptFailed, with the loader's reason, when the library cannot be
// loaded or lacks one of them (then every call throws the same). Any thread.
const GioFunctions& gioFunctions();

}  // namespace tessary::host
