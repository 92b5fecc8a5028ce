// The text of a key file as GLib and Xfce write them ("[group]" headers, "key=value" lines,
// "#" comments), read strictly and changed in place. Any line that is not blank, a comment, a
// group header or "key=value" inside a group, any control character, a group named twice or
// a group name the caller refuses makes the text unreadable, so that a file its program would
// read otherwise is never rewritten. A change rewrites only the line of its key (or adds one),
// every other line stays as it was read. A plain value; any thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_fields.h"

namespace tessary::host {

// Whether text holds a byte below 0x20 or 0x7f.
bool hasControlCharacter(std::string_view text);

class KeyFileText {
 public:
  // Decides whether a group header's name (the text between its brackets) can stand.
  using GroupNameCheck = bool (*)(std::string_view name);

  // Nothing when the text is not a key file of the form above.
  static std::optional<KeyFileText> parse(std::string_view text, GroupNameCheck canName);

  bool hasGroup(std::string_view group) const;
  // The names of the groups, in the order they stand.
  std::vector<std::string> groupNames() const;
  // The value of key in group, without the blanks around it; the last line of the key counts,
  // as GLib reads it. Nothing when the group has no such key.
  std::optional<std::string> value(std::string_view group, std::string_view key) const;
  // value() as a decimal whole number; nothing when it is not one or does not fit.
  std::optional<long long> number(std::string_view group, std::string_view key) const;

  // Where a group that is missing is added.
  enum class NewGroup { atEnd, atStart };
  void addGroup(std::string_view group, NewGroup where = NewGroup::atEnd);
  // Sets key in group to value: the key's last line is replaced, or a line is added after the
  // group's last line that is not blank; a missing group is added at the end. REQUIRES: group
  // and value free of line breaks, key free of "=".
  void set(std::string_view group, std::string_view key, std::string_view value);

  // The text, every line no change touched as it was read; a blank line between two groups.
  std::string text() const;

 private:
  struct Group {
    std::string name;
    std::vector<std::string> lines;  // after the header, as read
  };
  KeyFileText() = default;
  Group* groupNamed(std::string_view name);
  const Group* groupNamed(std::string_view name) const;

  std::vector<std::string> preamble_;  // blank and comment lines before the first group
  std::vector<Group> groups_;
};

// The text of a desktop's key file at path, read through the bounded small-file reader (at
// most limit bytes); empty when there is no file. Throws FinderDesktopError::scriptFailed,
// naming the file and the reason, when it cannot be read.
std::string readDesktopKeyFile(const std::filesystem::path& path, std::size_t limit);

// Replaces the desktop's key file at path with text at once (mode 0644). Throws
// FinderDesktopError::scriptFailed, naming the file and the reason, when it cannot.
void storeDesktopKeyFile(const std::filesystem::path& path, const std::string& text);

}  // namespace tessary::host
