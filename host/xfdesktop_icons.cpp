// xfdesktop's icon positions file: the strict reader, the change of one icon's cell, the
// file's name and the file behind the metadata interface.
#include "host/xfdesktop_icons.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "desktop/finder_desktop_error.h"
#include "host/icon_position.h"
#include "host/path_existence.h"

namespace tessary::host {
namespace {

// One small group per icon; far below this.
constexpr std::size_t kIconsFileLimit = 4 * 1024 * 1024;

constexpr std::string_view kVersionGroup = "xfdesktop-version-4.10.3+-rcfile_format";
constexpr std::string_view kVersionKey = "4.10.3+";
// The margin xfdesktop leaves inside the work area on each side.
constexpr double kMargin = 8;
// The file Xfce 4.20 and later keep their positions in instead.
constexpr const char* kYamlFile = "icons.screen0.yaml";

bool canHead(std::string_view name) { return XfdesktopIcons::canName(name); }

// Whether a is newer than b (by modification time), b counting as old when it is missing.
bool newerThan(const std::filesystem::path& a, const std::optional<std::filesystem::path>& b) {
  struct stat sa {};
  struct stat sb {};
  if (::stat(a.c_str(), &sa) != 0) return false;
  if (!b || ::stat(b->c_str(), &sb) != 0) return true;
  return sa.st_mtim.tv_sec > sb.st_mtim.tv_sec ||
         (sa.st_mtim.tv_sec == sb.st_mtim.tv_sec && sa.st_mtim.tv_nsec > sb.st_mtim.tv_nsec);
}

std::optional<long long> pixels(double value) {
  // Written as a negation so that NaN is refused too. The upper bound keeps the conversion to an
  // integer defined, and the conversion drops any fraction.
  if (!(value >= 0 && value < 1e9)) return std::nullopt;
  return static_cast<long long>(value);
}

}  // namespace

bool XfdesktopIcons::canName(std::string_view path) {
  return !path.empty() && !hasControlCharacter(path);
}

std::optional<XfdesktopIcons> XfdesktopIcons::parse(std::string_view text) {
  auto file = KeyFileText::parse(text, canHead);
  if (!file) return std::nullopt;
  return XfdesktopIcons(std::move(*file));
}

// With the version group, "/d/b.txt" is looked up under its full path and, if that has no group,
// under "b.txt". Without the version group the name is used even where a group of the full path
// exists. A path group that lacks a key gives nothing and does not fall back to the name.
std::optional<Cell> XfdesktopIcons::cell(std::string_view path) const {
  std::string_view group = path;
  if (!file_.hasGroup(kVersionGroup) || !file_.hasGroup(path)) {
    const auto slash = path.rfind('/');
    group = slash == std::string_view::npos ? path : path.substr(slash + 1);
  }
  const auto row = file_.number(group, "row");
  const auto column = file_.number(group, "col");
  if (!row || !column || *row < 0 || *column < 0) return std::nullopt;
  return Cell{*column, *row};
}

// The version group has to be present, or cell() would pass over the path's group and look for the
// name. Icons an older file lists by name stay readable, since cell() falls back to the name when
// the path has no group.
void XfdesktopIcons::setCell(std::string_view path, Cell cell) {
  if (!file_.hasGroup(kVersionGroup)) {
    file_.addGroup(kVersionGroup, KeyFileText::NewGroup::atStart);
    file_.set(kVersionGroup, kVersionKey, "true");
  }
  file_.set(path, "row", std::to_string(cell.row));
  file_.set(path, "col", std::to_string(cell.column));
}

std::string XfdesktopIcons::text() const { return file_.text(); }

std::optional<std::string> xfdesktopIconsFileName(const DisplayLayout& layout) {
  if (layout.monitors.empty()) return std::nullopt;
  Size area;
  if (layout.workArea) {
    // A 1440x900 work area gives 1424x884. One narrower than 16 pixels gives a negative width,
    // which pixels() refuses, so there is no name.
    area = {layout.workArea->size.width - 2 * kMargin, layout.workArea->size.height - 2 * kMargin};
  } else {
    area = layout.monitors[primaryIndexOf(layout)].size;
  }
  const auto width = pixels(area.width);
  const auto height = pixels(area.height);
  if (!width || !height) return std::nullopt;
  return "icons.screen0-" + std::to_string(*width) + "x" + std::to_string(*height) + ".rc";
}

std::optional<std::filesystem::path> XfdesktopIconsFile::fileToRead(
    const std::optional<std::string>& name) const {
  // Without a name the search goes straight to the fallback files, so positions can be read even
  // when there is no display.
  if (name && pathExists((folder_ / *name).string())) return folder_ / *name;
  for (const char* fallback : {"icons.screen0.rc", "icons.screen.latest.rc"}) {
    if (pathExists((folder_ / fallback).string())) return folder_ / fallback;
  }
  return std::nullopt;
}

XfdesktopIcons XfdesktopIconsFile::load(const std::optional<std::string>& name) const {
  const auto file = fileToRead(name);
  // Compared with the file that would be read, fallbacks included, and before that file is parsed.
  // With no such file, the YAML file alone is enough to refuse.
  if (newerThan(folder_ / kYamlFile, file)) {
    throw FinderDesktopError::scriptFailed(
        "Xfce's desktop keeps its icon positions in " + (folder_ / kYamlFile).string() +
        " (Xfce 4.20 or later), which Tessary cannot write; it arranges xfdesktop 4.18");
  }
  // Empty text parses as a file without groups, so the result can be dereferenced.
  if (!file) return *XfdesktopIcons::parse("");
  auto icons = XfdesktopIcons::parse(readDesktopKeyFile(*file, kIconsFileLimit));
  if (!icons) {
    throw FinderDesktopError::scriptFailed(file->string() +
                                           " is not an icon positions file of xfdesktop");
  }
  return std::move(*icons);
}

std::map<std::string, std::string> XfdesktopIconsFile::read(const std::string& path,
                                                            const std::vector<std::string>& names) {
  std::map<std::string, std::string> values;
  // Both early returns come before the load, so a request without the cell attribute, or for a
  // path that cannot be a group, succeeds even when the file is unreadable.
  if (std::find(names.begin(), names.end(), kCellKey) == names.end()) return values;
  if (!XfdesktopIcons::canName(path)) return values;
  if (const auto cell = load(fileName_()).cell(path)) {
    values[kCellKey] = formatIconPosition({cell->column, cell->row});
  }
  return values;
}

// The value "12,0" is column 12 and row 0 and ends up as row=0 and col=12. All attributes are
// applied in memory first, so one that fails throws before the file on disk changes.
void XfdesktopIconsFile::write(const std::string& path, const MetadataAttributes& attributes) {
  if (!XfdesktopIcons::canName(path)) return;
  const auto name = fileName_();
  if (!name) {
    throw FinderDesktopError::scriptFailed("cannot store the icon position of " + path +
                                           ": there is no display to name xfdesktop's file by");
  }
  XfdesktopIcons icons = load(name);
  bool changed = false;
  for (const auto& [key, value] : attributes) {
    const auto cell = key == kCellKey ? parseIconPosition(value) : std::nullopt;
    // An attribute other than the cell arrives here without a value and fails like a malformed
    // one. Each coordinate has to lie between 0 and 32767.
    if (!cell || cell->x < 0 || cell->y < 0 ||
        cell->x > std::numeric_limits<std::int16_t>::max() ||
        cell->y > std::numeric_limits<std::int16_t>::max()) {
      throw FinderDesktopError::scriptFailed("cannot store " + key + " of " + path + " in " +
                                             (folder_ / *name).string());
    }
    icons.setCell(path, {cell->x, cell->y});
    changed = true;
  }
  // Stored under the current layout's name even when the positions came from a fallback file,
  // which is left as it was.
  if (changed) storeDesktopKeyFile(folder_ / *name, icons.text());
}

// The path plays no part, as one file serves all icons. Loading at the end is done only for its
// errors, so an unreadable file is reported before any position is written.
void XfdesktopIconsFile::requireWritable(const std::string&) {
  const auto name = fileName_();
  if (!name) {
    throw FinderDesktopError::scriptFailed(
        "cannot store icon positions: there is no display to name xfdesktop's file by");
  }
  // A folder that already exists sets no error.
  std::error_code error;
  std::filesystem::create_directories(folder_, error);
  if (error) {
    throw FinderDesktopError::scriptFailed("cannot create " + folder_.string() + ": " +
                                           error.message());
  }
  (void)load(name);
}

}  // namespace tessary::host
