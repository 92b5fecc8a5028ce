// xfdesktop's file of icon positions (Xfce 4.18): per size of the work area,
// $XDG_CONFIG_HOME/xfce4/desktop/icons.screen0-WxH.rc, and the symbolic link
// icons.screen.latest.rc to the one it wrote last. A key file (host/key_file_text.h) with a
// version group "[xfdesktop-version-4.10.3+-rcfile_format]" and one group per placed icon,
// named by the full path of the icon's file (by its name in a file without the version
// group), keys "row" and "col": the icon's cell of the desktop's grid, counted from the top
// left from 0. Read strictly, as pcmanfm's file is, so a file xfdesktop would read otherwise
// is never rewritten. Plain values; any thread.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cell_grid.h"
#include "host/display_layout.h"
#include "host/gio_metadata.h"
#include "host/key_file_text.h"

namespace tessary::host {

class XfdesktopIcons {
 public:
  // Nothing when the text is not a key file of the form above.
  static std::optional<XfdesktopIcons> parse(std::string_view text);

  // Whether path can be an icon's group in the file: not empty and free of control characters
  // (which would end the line). A header's name runs to its last "]", so xfdesktop writes and
  // reads names holding "[" and "]" as they are, and so does this file.
  static bool canName(std::string_view path);

  // The cell stored for the icon of the file at path: the group of its path where the file
  // has the version group and that group, else the group of its name, as xfdesktop looks
  // them up; nothing when that group lacks row or col or they are not whole numbers of 0 and
  // more.
  std::optional<Cell> cell(std::string_view path) const;
  // Sets row and col in the group of path and makes sure the version group is there.
  // REQUIRES: canName(path).
  void setCell(std::string_view path, Cell cell);

  // The text of the file, every line the change did not touch as it was read.
  std::string text() const;

 private:
  explicit XfdesktopIcons(KeyFileText file) : file_(std::move(file)) {}

  KeyFileText file_;
};

// The name of the file xfdesktop keeps the positions of a display layout in:
// "icons.screen0-WxH.rc", WxH the work area less its 8-pixel margins on each side, or the
// primary monitor's size where there is no work area; nothing without a monitor.
std::optional<std::string> xfdesktopIconsFileName(const DisplayLayout& layout);

// The positions in xfdesktop's files as metadata: subjects are the paths of Desktop entries
// (without a final "/"), one attribute "cell" = "column,row". They are read from the file of
// the current layout, or, while it is missing, from the ones xfdesktop falls back on
// (icons.screen0.rc, then icons.screen.latest.rc); they are written into the file of the
// current layout (starting from what was read), replaced atomically. A missing file has no
// positions; an unreadable one fails reading and writing, and so does a folder where Xfce 4.20
// or later keeps its positions (icons.screen0.yaml, newer than the file that would be read),
// which is no file of this form. A path that cannot be a group reads as unplaced and writing it
// stores nothing.
class XfdesktopIconsFile final : public MetadataStoring {
 public:
  static constexpr const char* kCellKey = "cell";

  // folder: $XDG_CONFIG_HOME/xfce4/desktop; fileName: xfdesktopIconsFileName of the display
  // now, asked on every read and write.
  XfdesktopIconsFile(std::filesystem::path folder,
                     std::function<std::optional<std::string>()> fileName)
      : folder_(std::move(folder)), fileName_(std::move(fileName)) {}

  std::map<std::string, std::string> read(const std::string& path,
                                          const std::vector<std::string>& names) override;
  void write(const std::string& path, const MetadataAttributes& attributes) override;
  // Creates the folder when missing; fails when it cannot, when there is no display to name
  // the file by, or when the file to be read cannot be read as xfdesktop's.
  void requireWritable(const std::string& path) override;

 private:
  // The file positions are read from now, or nothing when there is none.
  std::optional<std::filesystem::path> fileToRead(const std::optional<std::string>& name) const;
  // The icons of that file; an empty file's when there is none. Throws
  // FinderDesktopError::scriptFailed when it cannot be read.
  XfdesktopIcons load(const std::optional<std::string>& name) const;

  std::filesystem::path folder_;
  std::function<std::optional<std::string>()> fileName_;
};

}  // namespace tessary::host
