// Where the user's Desktop folder is: XDG_DESKTOP_DIR of $XDG_CONFIG_HOME/user-dirs.dirs, the
// file that xdg-user-dirs keeps, else $HOME/Desktop. The parser of that file is pure and
// separate from reading it. Any thread.
//
// The file is shell-like, one assignment a line:
//   XDG_DESKTOP_DIR="$HOME/Desktop"    (relative to the home directory)
//   XDG_DESKTOP_DIR="/srv/desk"        (absolute)
// Lines starting with "#" are comments. The value is double-quoted; inside, a backslash
// escapes $, `, " and \. A value that is neither "$HOME" (alone or followed by "/...") nor an
// absolute path, an unterminated quote or anything but a comment after the closing quote
// makes the line count as absent; of the valid lines the last one wins.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "core/url.h"

namespace tessary {

// The Desktop directory that userDirs (the file's text) sets, as a directory URL; nothing
// when it sets none validly. REQUIRES: home is absolute.
std::optional<URL> desktopDirectoryFromUserDirs(std::string_view userDirs, std::string_view home);

// The Desktop directory from configHome/user-dirs.dirs, else home/Desktop. A missing or
// unreadable file, or one that is not a regular file of at most 64 KiB, counts as giving none.
// REQUIRES: home is absolute.
URL userDesktopDirectoryURL(const std::filesystem::path& configHome, std::string_view home);

// userDesktopDirectoryURL for this process: home is $HOME when absolute, else the user
// database's; the configuration home is $XDG_CONFIG_HOME when absolute, else home/.config.
// Nothing when there is no home directory at all.
std::optional<URL> firstUserDesktopDirectoryURL();

}  // namespace tessary
