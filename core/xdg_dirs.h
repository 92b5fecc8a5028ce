// The XDG base directories, from the values of the environment. Pure: the caller passes in
// what getenv returned, so the rules can be tested without touching the process.
#pragma once

#include <filesystem>
#include <string_view>

namespace tessary {

// The variable's value when it is an absolute path, else home joined with the fallback
// (".config" for XDG_CONFIG_HOME, ".local/state" for XDG_STATE_HOME).
// REQUIRES: home is absolute.
inline std::filesystem::path xdgBaseDirectory(const char* value, const std::filesystem::path& home,
                                              std::string_view fallback) {
  if (value != nullptr && value[0] == '/') return std::filesystem::path(value);
  return home / std::filesystem::path(fallback);
}

inline std::filesystem::path xdgConfigHome(const char* value, const std::filesystem::path& home) {
  return xdgBaseDirectory(value, home, ".config");
}

inline std::filesystem::path xdgStateHome(const char* value, const std::filesystem::path& home) {
  return xdgBaseDirectory(value, home, ".local/state");
}

}  // namespace tessary
