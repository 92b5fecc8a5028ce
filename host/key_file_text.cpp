// The strict reader of key files and the change of one key's line.
#include "host/key_file_text.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <system_error>

#include "base/atomic_file.h"
#include "base/small_file.h"
#include "desktop/finder_desktop_error.h"

namespace tessary::host {
namespace {

// The key of a "key=value" line; nothing when the line is not one.
std::optional<std::string_view> keyOf(std::string_view line) {
  // The key ends at the first "=", so "a=b=c" has the key "a"; a line such as "=b" has an empty
  // key and counts as no entry.
  line = trimmed(line);
  const auto equals = line.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  const std::string_view key = trimmed(line.substr(0, equals));
  if (key.empty()) return std::nullopt;
  return key;
}

// REQUIRES: a line for which keyOf found a key. Without an "=", npos + 1 wraps to 0 and the whole
// line would come back as the value.
std::string_view valueOf(std::string_view line) {
  line = trimmed(line);
  return trimmed(line.substr(line.find('=') + 1));
}

}  // namespace

bool hasControlCharacter(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    // Unsigned, so that UTF-8 bytes from 0x80 up don't compare as negative and count as control
    // characters.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
}

// Takes one line at a time off the front of text and files it under the latest group; the first
// line that doesn't fit ends the reading with nothing. An empty text is a valid file without
// groups.
std::optional<KeyFileText> KeyFileText::parse(std::string_view text, GroupNameCheck canName) {
  KeyFileText file;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line may lack a line break. Then end is npos, and end + 1 would wrap to 0 and read
    // the same text again without end.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string_view bare = trimmed(line);
    // Comes before the lines are sorted by kind, so a control character in a comment refuses the
    // file as well.
    if (hasControlCharacter(bare)) return std::nullopt;
    if (bare.empty() || bare.front() == '#') {
      if (file.groups_.empty()) {
        file.preamble_.emplace_back(line);
      } else {
        file.groups_.back().lines.emplace_back(line);
      }
      continue;
    }
    if (bare.front() == '[') {
      // The length test keeps size() - 2 from wrapping below zero. "[]" passes it with an empty
      // name, which canName then judges.
      if (bare.size() < 2 || bare.back() != ']') return std::nullopt;
      const std::string_view name = bare.substr(1, bare.size() - 2);
      // Refusing a repeated name keeps group names unique, so groupNamed has at most one match;
      // addGroup keeps the same rule.
      if (!canName(name) || file.groupNamed(name) != nullptr) return std::nullopt;
      file.groups_.push_back({std::string(name), {}});
      continue;
    }
    // An entry before the first header belongs to no group and makes the text unreadable.
    if (file.groups_.empty() || !keyOf(bare)) return std::nullopt;
    file.groups_.back().lines.emplace_back(line);
  }
  return file;
}

// The pointer leads into groups_ and is valid only until a group is added, which may move or shift
// the elements.
KeyFileText::Group* KeyFileText::groupNamed(std::string_view name) {
  const auto found = std::find_if(groups_.begin(), groups_.end(),
                                  [&](const Group& group) { return group.name == name; });
  return found == groups_.end() ? nullptr : &*found;
}

const KeyFileText::Group* KeyFileText::groupNamed(std::string_view name) const {
  // The cast lets both overloads share one search; the search changes nothing, and the result is
  // const again.
  return const_cast<KeyFileText*>(this)->groupNamed(name);
}

bool KeyFileText::hasGroup(std::string_view group) const { return groupNamed(group) != nullptr; }

std::vector<std::string> KeyFileText::groupNames() const {
  std::vector<std::string> names;
  names.reserve(groups_.size());
  for (const Group& group : groups_) names.push_back(group.name);
  return names;
}

std::optional<std::string> KeyFileText::value(std::string_view group, std::string_view key) const {
  const Group* found = groupNamed(group);
  if (found == nullptr) return std::nullopt;
  std::optional<std::string> value;
  // Blank and comment lines are kept among these lines too. keyOf gives nothing for a blank one,
  // which never equals a key. The loop doesn't stop at a match, so a later line of the key wins.
  for (const std::string& line : found->lines) {
    if (keyOf(line) == key) value = std::string(valueOf(line));
  }
  return value;
}

std::optional<long long> KeyFileText::number(std::string_view group, std::string_view key) const {
  const auto text = value(group, key);
  if (!text) return std::nullopt;
  return wholeNumberOf<long long>(*text);
}

void KeyFileText::addGroup(std::string_view group, NewGroup where) {
  // A group that exists stays where it is, whatever the wanted place.
  if (groupNamed(group) != nullptr) return;
  Group added{std::string(group), {}};
  if (where == NewGroup::atStart) {
    // First among the groups, yet still below the opening comments, because text() writes
    // preamble_ before them.
    groups_.insert(groups_.begin(), std::move(added));
  } else {
    groups_.push_back(std::move(added));
  }
}

void KeyFileText::set(std::string_view group, std::string_view key, std::string_view value) {
  // Must come before the lookup: it ensures that groupNamed finds a group, and adding one
  // afterwards would invalidate the reference.
  addGroup(group);
  Group& target = *groupNamed(group);
  const std::string entry = std::string(key) + "=" + std::string(value);
  std::string* last = nullptr;
  for (std::string& line : target.lines) {
    if (keyOf(line) == key) last = &line;
  }
  if (last != nullptr) {
    *last = entry;
    return;
  }
  // Steps back over the blank lines at the group's end, so that the lines "a=1", "" become "a=1",
  // "b=2", "" and the gap before the next group remains.
  auto at = target.lines.end();
  while (at != target.lines.begin() && trimmed(*(at - 1)).empty()) --at;
  target.lines.insert(at, entry);
}

// Each line gets a line break, also a last one that was read without it. A group that already ends
// in an empty line gets no second one before the next header.
std::string KeyFileText::text() const {
  std::string out;
  for (const std::string& line : preamble_) out += line + "\n";
  for (const Group& group : groups_) {
    // A blank line between groups, as GLib writes them, unless one is there already.
    if (!out.empty() && !out.ends_with("\n\n")) out += "\n";
    out += "[" + group.name + "]\n";
    for (const std::string& line : group.lines) out += line + "\n";
  }
  return out;
}

std::string readDesktopKeyFile(const std::filesystem::path& path, std::size_t limit) {
  int error = 0;
  auto text = readSmallRegularFile(path, limit, error);
  if (text) return std::move(*text);
  // A missing file is no failure: the empty text parses as a file without groups, to which set can
  // add the first.
  if (error == ENOENT) return {};
  throw FinderDesktopError::scriptFailed("cannot read " + path.string() + ": " +
                                         std::generic_category().message(error));
}

void storeDesktopKeyFile(const std::filesystem::path& path, const std::string& text) {
  try {
    replaceFileAtomically(path, text, S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH);
  } catch (const std::system_error& error) {
    // Turns the system error into the error type that reading throws as well, so a caller can
    // handle both in one place.
    throw FinderDesktopError::scriptFailed("cannot store the icon positions in " +
                                           path.string() + ": " + error.code().message());
  }
}

}  // namespace tessary::host
