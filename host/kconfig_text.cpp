// KConfig's file dialect: groups, keys and escaped values, changed line by line.
#include "host/kconfig_text.h"

#include <algorithm>
#include <utility>

#include "base/text_fields.h"

namespace tessary::host {
namespace {

// A line of a file written on Windows keeps its carriage return.
constexpr std::string_view kBlanks = " \t\r";

// Accepts both letter cases; -1 lets the caller tell a non-digit from the digit 0.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Undoes the escapes in one pass from left to right, so the second half of a doubled backslash
// can't start another escape: the four characters \\,a become \,a.
std::string unescaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A backslash that ends the text has nothing to escape and is kept as it stands.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out.push_back(text[i]);
      continue;
    }
    const char next = text[++i];
    switch (next) {
      case '\\': out.push_back('\\'); break;
      case 's': out.push_back(' '); break;
      case 't': out.push_back('\t'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 'x':
        // Here i is at the x, so both digits must lie within the text. \x41 gives "A"; an
        // incomplete \x4 falls through and keeps its backslash.
        if (i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 && hexDigit(text[i + 2]) >= 0) {
          out.push_back(static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2])));
          i += 2;
          break;
        }
        [[fallthrough]];
      default:  // kept for the reader of the value (a list's "\,")
        out.push_back('\\');
        out.push_back(next);
    }
  }
  return out;
}

// The group path of a header line "[a][b]"; nothing when the line is no header.
std::optional<ConfigGroupPath> headerPath(std::string_view line) {
  line = trimmed(line, kBlanks);
  if (line.empty() || line.front() != '[') return std::nullopt;
  ConfigGroupPath path;
  while (!line.empty() && line.front() == '[') {
    // The scan for the closing bracket steps over a backslash together with the character after
    // it, so an escaped bracket doesn't end the name. That step can pass the end of the line,
    // hence the test with >= below.
    std::size_t close = 1;
    while (close < line.size() && line[close] != ']') close += line[close] == '\\' ? 2 : 1;
    if (close >= line.size()) return std::nullopt;
    path.push_back(unescaped(line.substr(1, close - 1)));
    line.remove_prefix(close + 1);
  }
  // "[$i]" after the names marks the whole group immutable; it names no group.
  if (!path.empty() && !path.back().empty() && path.back().front() == '$') path.pop_back();
  // Text left after the last bracket makes the line no header, so a caller stays in the group it
  // was in.
  if (!trimmed(line, kBlanks).empty()) return std::nullopt;
  return path;
}

// The key of a "key=value" line (without options such as "[$i]") and its raw value.
std::optional<std::pair<std::string_view, std::string_view>> entryOf(std::string_view line) {
  line = trimmed(line, kBlanks);
  if (line.empty() || line.front() == '#' || line.front() == '[') return std::nullopt;
  // The first "=" splits the line, so a value may contain more of them: "k=[x]=y" has the key "k"
  // and the value "[x]=y".
  const auto equals = line.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  std::string_view key = trimmed(line.substr(0, equals), kBlanks);
  const auto options = key.find('[');
  if (options != std::string_view::npos) key = trimmed(key.substr(0, options), kBlanks);
  return std::pair{key, trimmed(line.substr(equals + 1), kBlanks)};
}

// Writes brackets, backslashes and control bytes as hex so that headerPath finds the right closing
// bracket and unescaped restores the name: "a]b" becomes a\x5db.
std::string escapedGroupName(std::string_view name) {
  std::string out;
  for (const char c : name) {
    if (c == '[' || c == ']' || c == '\\' || static_cast<unsigned char>(c) < 0x20) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out.push_back(kHex[static_cast<unsigned char>(c) >> 4]);
      out.push_back(kHex[static_cast<unsigned char>(c) & 0xf]);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

std::string escapedConfigValue(std::string_view value) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    // Unsigned, because a UTF-8 byte such as 0xc3 would be negative in a signed char and be taken
    // for a control byte below.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      // Only a space at either end needs an escape, since entryOf trims the raw value when it is
      // read back; " two words " becomes \stwo words\s.
      out += "\\r";
    } else if (c == ' ' && (i == 0 || i + 1 == value.size())) {
      out += "\\s";
    } else if (byte < 0x20 || byte == 0x7f) {
      out += "\\x";
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xf]);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

KConfigText::KConfigText(std::string text) : text_(std::move(text)) {}

// Gives offsets instead of views so that set can edit text_ by them after its scan; any edit makes
// them stale. A final line break starts no further line, while an empty line inside the text has
// begin == end: "a\n\nb" gives {0,1}, {2,2}, {3,4}.
std::vector<KConfigText::Line> KConfigText::lines() const {
  std::vector<Line> out;
  std::size_t begin = 0;
  while (begin < text_.size()) {
    std::size_t end = text_.find('\n', begin);
    if (end == std::string::npos) end = text_.size();
    out.push_back({begin, end});
    begin = end + 1;
  }
  return out;
}

std::optional<std::string> KConfigText::value(const ConfigGroupPath& group,
                                              std::string_view key) const {
  // The empty path stands for the lines before the first header, so value({}, key) reads those.
  // The scan runs to the end of the text, because a group's header may appear again later.
  ConfigGroupPath current;
  std::optional<std::string> found;
  for (const Line& line : lines()) {
    const std::string_view content(text_.data() + line.begin, line.end - line.begin);
    if (auto path = headerPath(content)) {
      current = std::move(*path);
      continue;
    }
    if (current != group) continue;
    const auto entry = entryOf(content);
    // As KConfig reads a file, a later line of a key wins.
    if (entry && entry->first == key) found = unescaped(entry->second);
  }
  return found;
}

// Deeper headers count too: "[Containments][2][Applets][14]" yields "2" for the parent
// {"Containments"}, even without a header of its own for that group. The size test comes before
// std::equal, which would otherwise read past the end of a shorter path.
std::vector<std::string> KConfigText::subgroups(const ConfigGroupPath& parent) const {
  std::vector<std::string> names;
  for (const Line& line : lines()) {
    const auto path =
        headerPath(std::string_view(text_.data() + line.begin, line.end - line.begin));
    if (!path || path->size() <= parent.size() ||
        !std::equal(parent.begin(), parent.end(), path->begin())) {
      continue;
    }
    const std::string& name = (*path)[parent.size()];
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

// Scans the whole text first and edits once afterwards, because the offsets and the views of each
// line hold only while text_ is unchanged.
void KConfigText::set(const ConfigGroupPath& group, std::string_view key,
                      std::string_view value) {
  const std::string entry = std::string(key) + "=" + escapedConfigValue(value);
  ConfigGroupPath current;
  std::optional<std::size_t> keyLine;     // offset range of the key's last line
  std::size_t keyEnd = 0;
  std::optional<std::size_t> groupEnd;    // end of the group's last line that is not blank
  for (const Line& line : lines()) {
    const std::string_view content(text_.data() + line.begin, line.end - line.begin);
    if (auto path = headerPath(content)) {
      current = std::move(*path);
      // The header itself is the first candidate for the group's end, so a group without entries
      // gets its new line right below the header.
      if (current == group && !groupEnd) groupEnd = line.end;
      continue;
    }
    if (current != group) continue;
    // Blank lines don't move the end, so a new key lands before the blank line that separates the
    // next group.
    if (!trimmed(content, kBlanks).empty()) groupEnd = line.end;
    const auto parsed = entryOf(content);
    if (parsed && parsed->first == key) {
      keyLine = line.begin;
      keyEnd = line.end;
    }
  }
  if (keyLine) {
    // Replaces the last line of the key, the one that value reads; replacing an earlier one would
    // leave the old value in force.
    text_.replace(*keyLine, keyEnd - *keyLine, entry);
  } else if (groupEnd) {
    // Goes in before the line break that ends the group's last line, and that break then ends the
    // new entry: "[G]\n" becomes "[G]\nk=1\n".
    text_.insert(*groupEnd, "\n" + entry);
  } else {
    // The first push completes an unfinished last line, the second adds a blank line: "a=1"
    // becomes "a=1\n\n" before the new header. An empty text gets neither.
    if (!text_.empty() && text_.back() != '\n') text_.push_back('\n');
    if (!text_.empty()) text_.push_back('\n');
    for (const std::string& name : group) text_ += "[" + escapedGroupName(name) + "]";
    text_ += "\n" + entry + "\n";
  }
}

}  // namespace tessary::host
