// pcmanfm-qt's desktop items file (~/.config/pcmanfm-qt/<profile>/desktop-items-<screen>.conf)
// and its settings file (settings.conf beside it): Qt's INI settings format, read strictly as
// a key file (host/key_file_text.h). A group name stands escaped in its header as Qt writes it:
// "/" as "\", bytes other than letters, digits, "_", "-" and "." as "%XX", characters beyond
// U+00FF as "%UXXXX" per UTF-16 unit; Qt reads any other byte of a header as a Latin-1
// character. The items file has one group per placed icon, named by the file's name in the
// Desktop folder, key "pos" = "@Point(x y)": the top-left corner of the icon's cell in pixels
// of the screen's desktop window. Changing a position rewrites only that group's "pos" line.
// Plain values; any thread.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "host/desktop_items_file.h"
#include "host/icon_position.h"
#include "host/key_file_text.h"

namespace tessary::host {

// A group name as Qt's INI settings write it, and the name Qt reads from a header; nothing
// when the escaped name is not UTF-16 that makes well-formed UTF-8.
std::string qtSettingsEscaped(std::string_view name);
std::optional<std::string> qtSettingsUnescaped(std::string_view header);

class PcmanfmQtItems {
 public:
  static constexpr const char* kProgram = "pcmanfm-qt";

  // Nothing when the text is not a file of the form above, or two headers name one group.
  static std::optional<PcmanfmQtItems> parse(std::string_view text);

  // Whether name can be an icon's group: not empty, well-formed UTF-8 free of control
  // characters, and not "General" in any case (Qt's name for the keys outside any group).
  static bool canName(std::string_view name);

  // The corner stored for the icon of the named file; nothing when its group lacks "pos" or
  // it is not a point of whole numbers.
  std::optional<StoredIconPosition> position(std::string_view name) const;
  // Sets "pos" of the named group (added at the end when missing). REQUIRES: canName(name).
  void setPosition(std::string_view name, StoredIconPosition corner);
  // The value of key in the named group, as written; nothing when it has no such key.
  std::optional<std::string> value(std::string_view group, std::string_view key) const;

  // The text of the file, every line the change did not touch as it was read.
  std::string text() const { return file_.text(); }

 private:
  PcmanfmQtItems(KeyFileText file, std::map<std::string, std::string, std::less<>> headers)
      : file_(std::move(file)), headers_(std::move(headers)) {}
  // The header of the named group as the file writes it; nothing when it has none.
  const std::string* headerOf(std::string_view name) const;

  KeyFileText file_;
  std::map<std::string, std::string, std::less<>> headers_;  // group name -> header
};

// The positions of pcmanfm-qt's desktop as metadata (host/desktop_items_file.h).
using PcmanfmQtItemsFile = DesktopItemsFile<PcmanfmQtItems>;

}  // namespace tessary::host
