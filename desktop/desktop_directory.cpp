/*
 * Finds the Desktop folder by parsing the text of user-dirs.dirs line by line, with a fixed
 * fallback under the home directory. Control runs from the process-level function, which picks a
 * home and a configuration directory, to the one that reads the file, and from there to the
 * parser. The line helpers pass string views into the file's text and copy only when a value is
 * built, so that text must outlive the parse. Nothing is kept between calls.
 */
#include "desktop/desktop_directory.h"

#include <cstdlib>
#include <string>

#include "core/xdg_dirs.h"
#include "desktop/desktop_inventory.h"
#include "base/small_file.h"

namespace tessary {
namespace {

constexpr std::string_view kDesktopKey = "XDG_DESKTOP_DIR";
constexpr std::string_view kHomeVariable = "$HOME";
constexpr std::size_t kMaxUserDirsBytes = 64 << 10;

std::string_view skipBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return text;
}

// The contents of a double-quoted shell word at the start of text (after the opening quote),
// and what follows the closing quote; nothing when the quote is not closed.
std::optional<std::pair<std::string, std::string_view>> unquote(std::string_view text) {
  std::string value;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') return std::pair{std::move(value), text.substr(i + 1)};
    // A backslash disappears only before one of the four characters below. Before anything else
    // both characters stay, so a written \n yields a backslash and an n.
    if (c == '\\' && i + 1 < text.size()) {
      const char next = text[i + 1];
      if (next == '$' || next == '`' || next == '"' || next == '\\') {
        value.push_back(next);
        // Steps over the escaped character; otherwise an escaped quote would be seen again and end
        // the value.
        ++i;
        continue;
      }
    }
    value.push_back(c);
  }
  return std::nullopt;
}

// The root "/" becomes an empty string, so appending "/Desktop" to it gives "/Desktop" and not
// "//Desktop".
std::string withoutFinalSlashes(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  return std::string(path);
}

// The path that one line sets, or nothing when it is not a valid XDG_DESKTOP_DIR line.
std::optional<std::string> desktopPathOfLine(std::string_view line, std::string_view home) {
  line = skipBlanks(line);
  if (!line.starts_with(kDesktopKey)) return std::nullopt;
  line = skipBlanks(line.substr(kDesktopKey.size()));
  // Also turns away longer names that share the prefix: for XDG_DESKTOP_DIRS the rest begins with
  // "S" here.
  if (!line.starts_with('=')) return std::nullopt;
  line = skipBlanks(line.substr(1));
  if (!line.starts_with('"')) return std::nullopt;
  line.remove_prefix(1);

  // "$HOME" counts only as written, unescaped, at the very start of the value.
  std::string base;
  if (line.starts_with(kHomeVariable) &&
      (line.size() == kHomeVariable.size() || line[kHomeVariable.size()] == '/' ||
       line[kHomeVariable.size()] == '"')) {
    // The home path is kept apart from the text given to unquote, so a backslash or quote in it is
    // taken literally.
    base = withoutFinalSlashes(home);
    line.remove_prefix(kHomeVariable.size());
  } else if (!line.starts_with('/')) {
    return std::nullopt;
  }
  auto unquoted = unquote(line);
  if (!unquoted) return std::nullopt;
  const std::string_view after = skipBlanks(unquoted->second);
  if (!after.empty() && !after.starts_with('#')) return std::nullopt;
  std::string path = base + unquoted->first;
  if (path.find('\0') != std::string::npos) return std::nullopt;
  path = withoutFinalSlashes(path);
  // A value made only of slashes, or "$HOME" when home is "/", was stripped to nothing and means
  // the root.
  return path.empty() ? std::string("/") : path;
}

}  // namespace

std::optional<URL> desktopDirectoryFromUserDirs(std::string_view userDirs, std::string_view home) {
  std::optional<std::string> found;
  while (!userDirs.empty()) {
    const std::size_t newline = userDirs.find('\n');
    std::string_view line = userDirs.substr(0, newline);
    userDirs =
        newline == std::string_view::npos ? std::string_view() : userDirs.substr(newline + 1);
    // skipBlanks does not skip "\r", so one left after the closing quote would void the line.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (std::optional<std::string> path = desktopPathOfLine(line, home)) found = std::move(path);
  }
  if (!found) return std::nullopt;
  return URL::fileURL(*found, true);
}

URL userDesktopDirectoryURL(const std::filesystem::path& configHome, std::string_view home) {
  if (const std::optional<std::string> text =
          readSmallRegularFile(configHome / "user-dirs.dirs", kMaxUserDirsBytes)) {
    if (std::optional<URL> desktop = desktopDirectoryFromUserDirs(*text, home)) return *desktop;
  }
  return URL::fileURL(withoutFinalSlashes(home) + "/Desktop", true);
}

std::optional<URL> firstUserDesktopDirectoryURL() {
  std::string home;
  if (const char* variable = std::getenv("HOME"); variable != nullptr && variable[0] == '/') {
    home = variable;
  } else if (const std::optional<URL> user = userHomeDirectoryURL()) {
    home = user->path();
  } else {
    return std::nullopt;
  }
  return userDesktopDirectoryURL(xdgConfigHome(std::getenv("XDG_CONFIG_HOME"), home), home);
}

}  // namespace tessary
