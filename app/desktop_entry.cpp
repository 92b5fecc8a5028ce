// Desktop Entry reading and writing, following freedesktop.org's Desktop Entry format
// (basic format, string values, the Exec key).
#include "app/desktop_entry.h"

#include <set>

#include "base/text_fields.h"
#include "base/utf8.h"

namespace tessary {
namespace {

// Any of these in an argument forces double quotes. Carriage return is not in the set, so
// desktopEntryExecArgument tests for it separately.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
// Shared by the writer, which puts a backslash before these, and splitDesktopEntryExec, which
// accepts a backslash before nothing else inside quotes; changing one side alone would break the
// round trip.
constexpr std::string_view kEscapedInQuotes = "\"`$\\";

bool isControl(char c) {
  // Plain char may be signed: without the cast the bytes of a non-ASCII UTF-8 character would be
  // negative, count as below 0x20 and be refused.
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

// Spaces need no escape: an argument that holds one is quoted, so the value never begins or ends
// with a space that parseDesktopEntryGroup would trim.
std::string escapeStringValue(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// Carriage return counts as a blank so that lines ending in \r\n parse like those ending in \n.
constexpr std::string_view kBlanks = " \t\r";

bool isKeyCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// A key, optionally with a locale: Name, Name[de_DE@euro].
bool isValidKey(std::string_view key) {
  const auto bracket = key.find('[');
  const std::string_view name = key.substr(0, bracket);
  if (name.empty()) return false;
  for (const char c : name) {
    if (!isKeyCharacter(c)) return false;
  }
  if (bracket == std::string_view::npos) return true;
  const std::string_view locale = key.substr(bracket + 1);
  // At least one character must stand before the closing bracket: Name[de] passes, Name[] and
  // Name[a]b] do not.
  return locale.size() >= 2 && locale.back() == ']' &&
         locale.substr(0, locale.size() - 1).find_first_of("[]") == std::string_view::npos;
}

bool isValidGroupName(std::string_view name) {
  for (const char c : name) {
    if (c == '[' || c == ']' || isControl(c)) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> desktopEntryExecArgument(std::string_view argument) {
  if (!isValidUtf8(argument)) return std::nullopt;
  // An empty argument needs quotes, or the split would see nothing between the spaces and drop it.
  bool quote = argument.empty() || argument.find('=') != std::string_view::npos;
  for (const char c : argument) {
    if (isControl(c) && c != '\t' && c != '\n' && c != '\r') return std::nullopt;
    if (c == '\r' || kReserved.find(c) != std::string_view::npos) quote = true;
  }
  std::string out;
  if (quote) out.push_back('"');
  for (const char c : argument) {
    // Quoting comes first and escapeStringValue last, so $ becomes \$ here and \\$ in the file.
    // Readers must undo them in reverse: unescapeDesktopEntryString, then splitDesktopEntryExec.
    if (quote && kEscapedInQuotes.find(c) != std::string_view::npos) out.push_back('\\');
    if (c == '%') out.push_back('%');
    out.push_back(c);
  }
  if (quote) out.push_back('"');
  return escapeStringValue(out);
}

std::string unescapeDesktopEntryString(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      out.push_back(value[i]);
      continue;
    }
    // Taking the escaped character in the same step keeps \\n as a backslash and an n, not a
    // newline.
    switch (value[++i]) {
      case 's': out.push_back(' '); break;
      case 'n': out.push_back('\n'); break;
      case 't': out.push_back('\t'); break;
      case 'r': out.push_back('\r'); break;
      case '\\': out.push_back('\\'); break;
      default:
        out.push_back('\\');
        out.push_back(value[i]);
    }
  }
  return out;
}

std::optional<std::vector<std::string>> splitDesktopEntryExec(std::string_view value) {
  std::vector<std::string> arguments;
  std::size_t i = 0;
  while (i < value.size()) {
    if (value[i] == ' ') {
      ++i;
      continue;
    }
    std::string argument;
    if (value[i] == '"') {
      for (++i;; ++i) {
        if (i == value.size()) return std::nullopt;
        const char c = value[i];
        if (c == '"') break;
        if (c == '\\') {
          if (i + 1 == value.size() || kEscapedInQuotes.find(value[i + 1]) == std::string_view::npos) {
            return std::nullopt;
          }
          argument.push_back(value[++i]);
        } else if (c == '%' && i + 1 < value.size() && value[i + 1] == '%') {
          // %% gives one percent sign; a single one, as in %f, stays as it is.
          argument.push_back(value[++i]);
        } else {
          argument.push_back(c);
        }
      }
      ++i;  // the closing quote
    } else {
      for (; i < value.size() && value[i] != ' '; ++i) {
        if (value[i] == '%' && i + 1 < value.size() && value[i + 1] == '%') ++i;
        argument.push_back(value[i]);
      }
    }
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

std::optional<std::map<std::string, std::string>> parseDesktopEntryGroup(std::string_view text) {
  std::map<std::string, std::string> entries;
  std::set<std::string, std::less<>> groups;
  std::string_view group;
  bool seenGroup = false;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = trimmed(text.substr(0, end), kBlanks);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      // This also refuses a lone [, whose last character is the [ itself, so the size minus 2
      // below cannot wrap.
      if (line.back() != ']') return std::nullopt;
      group = line.substr(1, line.size() - 2);
      if (!isValidGroupName(group) || !groups.emplace(group).second) return std::nullopt;
      seenGroup = true;
      continue;
    }
    // Only the first = separates, so a value may contain more of them.
    const auto equals = line.find('=');
    if (equals == std::string_view::npos || !seenGroup) return std::nullopt;
    const std::string_view key = trimmed(line.substr(0, equals), kBlanks);
    if (!isValidKey(key)) return std::nullopt;
    if (group == "Desktop Entry") {
      entries[std::string(key)] = std::string(trimmed(line.substr(equals + 1), kBlanks));
    }
  }
  // The set of names, not the map, decides this: a group without keys is valid and gives an empty
  // map.
  if (groups.find(std::string_view("Desktop Entry")) == groups.end()) return std::nullopt;
  return entries;
}

}  // namespace tessary
