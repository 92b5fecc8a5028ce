// The text of a KDE configuration file (KConfig's INI dialect), read and changed in place:
// groups named by a path of names ("[Containments][1][General]"), "key=value" lines, values
// with KConfig's escapes (\\, \s, \t, \n, \r, \xHH). A change rewrites only the line of its
// key (or adds one), so everything else in the file stays as its program wrote it. A plain
// value; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::host {

using ConfigGroupPath = std::vector<std::string>;

class KConfigText {
 public:
  explicit KConfigText(std::string text);

  // The value of key in group, unescaped; nothing when the group has no such key. A key
  // written with options ("key[$i]") counts as the key.
  std::optional<std::string> value(const ConfigGroupPath& group, std::string_view key) const;
  // The names of the groups one level below parent, in the order they appear.
  std::vector<std::string> subgroups(const ConfigGroupPath& parent) const;
  // Sets key in group to value: its line is replaced, or a line is added at the end of the
  // group, or the group is added at the end of the text.
  void set(const ConfigGroupPath& group, std::string_view key, std::string_view value);

  const std::string& text() const { return text_; }

 private:
  struct Line {
    std::size_t begin = 0;  // offsets in text_; end excludes the line break
    std::size_t end = 0;
  };
  std::vector<Line> lines() const;

  std::string text_;
};

// A value as KConfig writes it: "\" doubled, control bytes and spaces at either end escaped.
std::string escapedConfigValue(std::string_view value);

}  // namespace tessary::host
