// pcmanfm's desktop items file (~/.config/pcmanfm/<profile>/desktop-items-<monitor>.conf):
// a GLib key file with one group per placed icon, named by the file's name in the Desktop
// folder, keys "x" and "y" the top-left corner of the icon's box in pixels of the monitor's
// desktop window, and a group "[*]" that pcmanfm needs (a file without it is read as empty
// and rewritten with nothing but "[*]"). Read strictly: any line that is not blank, a comment,
// a group header or "key=value" inside a group makes the file unreadable, so that a file
// pcmanfm would read otherwise is never rewritten. Changing a position rewrites only the
// lines of that group's x and y. Plain values; any thread.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/gio_metadata.h"
#include "host/desktop_items_file.h"
#include "host/icon_position.h"
#include "host/key_file_text.h"

namespace tessary::host {

class PcmanfmItems {
 public:
  // For messages: the program whose file this is.
  static constexpr const char* kProgram = "pcmanfm";

  // Nothing when the text is not a key file of the form above.
  static std::optional<PcmanfmItems> parse(std::string_view text);

  // Whether name can be an icon's group in the file: not empty, not "*" (pcmanfm's own
  // group), and free of "[", "]" and control characters (which would end the header or the
  // line).
  static bool canName(std::string_view name);

  // The corner stored for the icon of the named file; nothing when its group lacks x or y
  // or they are not whole numbers.
  std::optional<StoredIconPosition> position(std::string_view name) const;
  // Sets x and y of the named group (added at the end when missing) and makes sure "[*]"
  // is there. REQUIRES: canName(name).
  void setPosition(std::string_view name, StoredIconPosition corner);

  // The text of the file, every line the change did not touch as it was read.
  std::string text() const;

 private:
  explicit PcmanfmItems(KeyFileText file) : file_(std::move(file)) {}

  KeyFileText file_;
};

// The profile a pcmanfm process runs with, from its arguments (a /proc/PID/cmdline text:
// each argument ended by a NUL, the last may lack it): the value of "--profile NAME",
// "--profile=NAME" or "-p NAME"; "default" when none is given. Nothing when the name given
// cannot name a folder (empty, ".", "..", or with "/").
std::optional<std::string> pcmanfmProfileOf(std::string_view arguments);

// The positions of pcmanfm's desktop as metadata (host/desktop_items_file.h).
using PcmanfmItemsFile = DesktopItemsFile<PcmanfmItems>;

}  // namespace tessary::host
