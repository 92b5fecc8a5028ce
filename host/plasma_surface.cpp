// The Plasma surface: the folder view's positions through plasmashell's scripts.
#include "host/plasma_surface.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/small_file.h"
#include "base/system_error.h"
#include "core/desktop_model.h"
#include "desktop/finder_desktop_error.h"
#include "host/folder_entries.h"
#include "host/x11_display.h"

namespace tessary::host {
namespace {

// Reads and changes the icon positions of Plasma's desktop, through scripts while plasmashell runs
// and through its configuration files while it does not. view() chooses the way and returns the
// state, the grid and, for the files only, the group to write back to. positions, setPositions and
// screens each fetch a fresh view, so nothing is cached between calls. setPositions merges the new
// places into the stored list and writes it back the way the view was read.
constexpr const char* kTitle = "Plasma's desktop (plasmashell)";

// The desktop of screen 0 in the current activity, with its configuration group "General".
constexpr const char* kFindDesktop =
    "var d = desktopForScreen(0);\n"
    "if (!d || d.type !== \"org.kde.plasma.folder\") d = null;\n"
    "if (d) d.currentConfigGroup = [\"General\"];\n";

// filename() is empty for a path that ends in "/", as itemPaths gives for folders, so the name is
// taken from the item's key.
std::string itemName(const std::string& path) {
  return std::filesystem::path(std::string(itemKey(path))).filename().string();
}

// The configuration files are small; a file far larger is not one plasmashell wrote.
constexpr std::size_t kMaxConfigBytes = 16 << 20;

// Shared by view() and viewFromFiles(), so that a missing folder view reads the same to the user
// whether plasmashell runs or not.
FinderDesktopError noFolderView() {
  return FinderDesktopError::scriptFailed(
      std::string(kTitle) + " shows no desktop icons on the primary screen: choose the "
                            "\"Folder View\" layout in the desktop's settings");
}

FinderDesktopError noRoom() {
  return FinderDesktopError::scriptFailed(std::string(kTitle) +
                                          " has no room for a single icon on the screen");
}

// Stores value as the positions of group in the configuration file, every other line kept,
// the file replaced at once with its mode kept.
void storeInFile(const std::filesystem::path& file, const ConfigGroupPath& group,
                 const std::string& value) {
  int error = 0;
  // Read afresh just before writing, so the text being changed is the file's present one and not
  // what viewFromFiles saw earlier.
  const auto text = readSmallRegularFile(file, kMaxConfigBytes, error);
  if (!text) throwSystemError(error, file.string());
  struct stat status {};
  // The mode is fetched before the replacement, which needs it for the new file; the mask below
  // drops the file type and keeps the permission bits.
  if (::stat(file.c_str(), &status) != 0) throwSystemError(errno, file.string());
  KConfigText config(*text);
  config.set(group, "positions", value);
  replaceFileAtomically(file, config.text(), status.st_mode & 07777);
}

// Quotes at most the first 200 bytes, since a reply can carry the whole positions value.
FinderDesktopError unexpectedReply(const std::string& reply) {
  return FinderDesktopError::scriptFailed(std::string(kTitle) +
                                          " answered in an unexpected way: " +
                                          reply.substr(0, 200));
}

}  // namespace

// Prints either "nodesktop" or one JSON object whose keys are those parseFolderViewState reads;
// the two have to change together. The available area starts as the whole screen and loses the
// thickness of each panel of screen 0 that never hides: a 44 px panel at the bottom turns
// [0,0,1440,900] into [0,0,1440,856]. The thickness is the panel's height property, for upright
// panels too.
std::string folderViewStateScript() {
  return std::string(kFindDesktop) +
         "if (!d) {\n"
         "  print(\"nodesktop\");\n"
         "} else {\n"
         "  var g = screenGeometry(0);\n"
         "  var a = [g.x, g.y, g.width, g.height];\n"
         "  var ps = panels();\n"
         "  for (var i = 0; i < ps.length; ++i) {\n"
         "    var p = ps[i];\n"
         "    if (p.screen !== 0 || p.hiding !== \"none\") continue;\n"
         "    var t = p.height;\n"
         "    if (p.location === \"top\") { a[1] += t; a[3] -= t; }\n"
         "    else if (p.location === \"bottom\") { a[3] -= t; }\n"
         "    else if (p.location === \"left\") { a[0] += t; a[2] -= t; }\n"
         "    else if (p.location === \"right\") { a[2] -= t; }\n"
         "  }\n"
         "  print(JSON.stringify({screen: [g.x, g.y, g.width, g.height], available: a,\n"
         "    sortMode: d.readConfig(\"sortMode\"), arrangement: d.readConfig(\"arrangement\"),\n"
         "    alignment: d.readConfig(\"alignment\"), iconSize: d.readConfig(\"iconSize\"),\n"
         "    labelWidth: d.readConfig(\"labelWidth\"), textLines: d.readConfig(\"textLines\"),\n"
         "    url: d.readConfig(\"url\"), positions: d.readConfig(\"positions\")}));\n"
         "}\n";
}

// positionsText is JSON already and is encoded once more as a string, so {"a":1} enters the script
// as "{\"a\":1}". Quotes, backslashes and line breaks in file names therefore cannot end the
// literal early.
std::string folderViewWriteScript(const std::string& positionsText) {
  // A JSON string of ASCII only is a JavaScript string literal of the same text.
  const std::string literal =
      nlohmann::json(positionsText).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  // Prints "nodesktop", "sorted" or "ok", the three answers setPositions tells apart. The sort
  // mode is checked again within the script that writes, because it may have changed since view()
  // read it. String() makes the number -1 and the text "-1" compare alike.
  return std::string(kFindDesktop) +
         "if (!d) {\n"
         "  print(\"nodesktop\");\n"
         "} else if (String(d.readConfig(\"sortMode\")) !== \"-1\") {\n"
         "  print(\"sorted\");\n"
         "} else {\n"
         "  d.writeConfig(\"positions\", [" + literal + "]);\n"
         "  print(\"ok\");\n"
         "}\n";
}

// parts_.shell must be set, since view() uses it without a check; parts_.display is used only when
// plasmashell is not running.
PlasmaSurface::PlasmaSurface(PlasmaSurfaceParts parts) : parts_(std::move(parts)) {}

// Both viewFromFiles and the write in setPositions take the path from here, so they work on the
// same file.
std::filesystem::path PlasmaSurface::appletsFile() const {
  return parts_.configHome / "plasma-org.kde.plasma.desktop-appletsrc";
}

std::vector<std::string> PlasmaSurface::itemPaths() {
  std::vector<std::string> paths;
  for (const auto& entry : visibleFolderEntries(parts_.desktopFolder)) {
    std::error_code error;
    // A folder gets a trailing "/". With the error code passed, an entry that cannot be examined
    // counts as a plain file instead of throwing.
    paths.push_back(entry.path().string() + (entry.is_directory(error) ? "/" : ""));
  }
  return paths;
}

PlasmaSurface::View PlasmaSurface::view() {
  // The files are used only when the shell is absent. Once it is found running, a failing script
  // throws and does not fall back to them.
  if (!parts_.shell->isRunning()) return viewFromFiles();
  const std::string reply = parts_.shell->evaluateScript(folderViewStateScript());
  // Has to come before the parser, which would refuse this word as malformed and hide the real
  // reason.
  if (reply == "nodesktop") throw noFolderView();
  auto state = parseFolderViewState(reply);
  if (!state) throw unexpectedReply(reply);
  auto grid = folderViewGrid(*state);
  if (!grid) throw noRoom();
  // The empty last member tells setPositions to write through a script.
  return {std::move(*state), *grid, std::nullopt};
}

PlasmaSurface::View PlasmaSurface::viewFromFiles() {
  const auto text = readSmallRegularFile(appletsFile(), kMaxConfigBytes);
  if (!text) {
    throw FinderDesktopError::scriptFailed(std::string(kTitle) +
                                           " is not running and has no configuration yet");
  }
  const KConfigText applets(*text);
  // These two files may be missing: an empty text then stands in, and the lookups below find
  // nothing.
  const KConfigText shell(readSmallRegularFile(parts_.configHome / "plasmashellrc",
                                               kMaxConfigBytes).value_or(""));
  const KConfigText activities(
      readSmallRegularFile(parts_.configHome / "kactivitymanagerdrc", kMaxConfigBytes)
          .value_or(""));
  const auto currentActivity = activities.value({"main"}, "currentActivity");
  const auto value = [&](const std::string& id, const char* key) {
    return applets.value({"Containments", id}, key).value_or("");
  };

  // The folder view of screen 0, in the current activity when more than one would do.
  std::optional<std::string> desktop;
  for (const std::string& id : applets.subgroups({"Containments"})) {
    if (value(id, "plugin") != "org.kde.plasma.folder" || value(id, "lastScreen") != "0") {
      continue;
    }
    // The first match is taken, and a later one replaces it only if it belongs to the current
    // activity. If the activity is unknown, the first stays.
    if (!desktop || (currentActivity && value(id, "activityId") == *currentActivity)) {
      desktop = id;
    }
  }
  if (!desktop) throw noFolderView();

  const std::vector<Screen> screens = screensOf(parts_.display->displayLayout());
  if (screens.empty()) {
    throw FinderDesktopError::scriptFailed(std::string(kTitle) +
                                           " is not running and there is no display");
  }
  // The first screen is taken as screen 0. Only its size is used, so screen and area both start at
  // 0,0.
  const Rect& frame = screens.front().frame;
  double available[4] = {0, 0, frame.size.width, frame.size.height};
  // The panels that are always shown take their thickness off the area.
  for (const std::string& id : applets.subgroups({"Containments"})) {
    if (value(id, "plugin") != "org.kde.panel" || value(id, "lastScreen") != "0") continue;
    const ConfigGroupPath view{"PlasmaViews", "Panel " + id};
    // An unset visibility counts as "0", always shown; panels with another value take no room, as
    // with the script's test for hiding "none".
    if (shell.value(view, "panelVisibility").value_or("0") != "0") continue;
    const std::string thickness = shell.value({"PlasmaViews", "Panel " + id, "Defaults"},
                                              "thickness").value_or("44");
    const double t = std::strtod(thickness.c_str(), nullptr);
    // Text that is no number gives 0 from strtod and is skipped here, as are thicknesses of 1000
    // and more.
    if (!(t > 0 && t < 1000)) continue;
    const std::string location = value(id, "location");
    // The codes take the same sides off as the script does by name: 3 the top, 4 the bottom, 5 the
    // left and 6 the right.
    if (location == "3") {
      available[1] += t;
      available[3] -= t;
    } else if (location == "4") {
      available[3] -= t;
    } else if (location == "5") {
      available[0] += t;
      available[2] -= t;
    } else if (location == "6") {
      available[2] -= t;
    }
  }
  const ConfigGroupPath general{"Containments", *desktop, "General"};
  // nlohmann makes an object of a list of pairs that start with a string, while the inner list
  // starts with a number and stays an array.
  nlohmann::json report{{"screen", {0, 0, frame.size.width, frame.size.height}},
                        {"available", available}};
  for (const char* key : {"sortMode", "arrangement", "alignment", "iconSize", "labelWidth",
                          "textLines", "url", "positions"}) {
    // A missing key becomes "", which the parser reads as the default, just as for a setting
    // reported by the shell.
    report[key] = applets.value(general, key).value_or("");
  }
  // Going through the same parser gives file values the same defaults and range checks as a live
  // report. Invalid UTF-8 is replaced here so that dump does not throw; the positions are then
  // taken unaltered from the file.
  auto state = parseFolderViewState(report.dump(-1, ' ', false,
                                                nlohmann::json::error_handler_t::replace));
  if (!state) {
    throw FinderDesktopError::scriptFailed(std::string(kTitle) +
                                           " has settings it does not write in " +
                                           appletsFile().string());
  }
  // The value read from the file is the list value the scripts report.
  state->positions = applets.value(general, "positions").value_or("");
  auto grid = folderViewGrid(*state);
  if (!grid) throw noRoom();
  // Returning the group marks the view as read from the files, and setPositions stores into that
  // same group.
  return {std::move(*state), *grid, general};
}

std::optional<Point> PlasmaSurface::position(const std::string& path) {
  // The result has one entry for each path asked for, so front() exists here.
  return positions({path}).front();
}

std::vector<std::optional<Point>> PlasmaSurface::positions(
    const std::vector<std::string>& paths) {
  // Matches paths by key, so a folder is found whether or not the caller's spelling equals that of
  // itemPaths.
  std::map<std::string, std::string, std::less<>> namesByKey;
  for (const std::string& item : itemPaths()) {
    namesByKey.emplace(std::string(itemKey(item)), itemName(item));
  }
  std::vector<std::optional<Point>> out(paths.size());
  bool anyItem = false;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    anyItem = anyItem || namesByKey.count(itemKey(paths[i])) > 0;
  }
  // Returns before view(), so asking only about paths that are not on the desktop neither runs a
  // script nor fails for lack of a folder view.
  if (!anyItem) return out;

  const View current = view();
  const std::string resolution = current.state.resolution();
  const auto stored =
      FolderViewPositionsDocument::read(current.state.positions, resolution).at(resolution);
  // The cell of each name; the first record of a name counts, as in the folder view.
  std::map<std::string, Point> points;
  if (stored) {
    for (const FolderViewRecord& record : stored->records) {
      const auto name = desktopItemName(record.url);
      if (!name || points.count(*name) > 0) continue;
      // A place beyond the grid shows in the nearest cell of it.
      const CellGrid& cells = current.grid.cells;
      // The way through the centre point brings outlying cells back: in a grid of 13 columns,
      // column 14 becomes column 12, and a mirrored column of -2 becomes column 0.
      const auto cell =
          cells.clampedCellAt(cells.centreOf(current.grid.cellOf(record.stripe, record.place)));
      if (cell) points.emplace(*name, cells.centreOf(*cell));
    }
  }
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const auto item = namesByKey.find(itemKey(paths[i]));
    if (item == namesByKey.end()) continue;
    const auto point = points.find(item->second);
    // Two kinds of absence differ here: a path that is no desktop item keeps an empty entry, while
    // an item without a usable record gets unplacedPosition.
    out[i] = point == points.end() ? unplacedPosition : point->second;
  }
  return out;
}

void PlasmaSurface::setPositions(const std::vector<std::pair<std::string, Point>>& placements) {
  if (placements.empty()) return;
  std::map<std::string, std::string, std::less<>> namesByKey;
  for (const std::string& item : itemPaths()) {
    namesByKey.emplace(std::string(itemKey(item)), itemName(item));
  }
  const View current = view();
  // Checked before anything is built, since stored places only hold while the view is unsorted.
  // This is the only such check when writing to the file.
  if (current.state.sortMode != -1) {
    throw FinderDesktopError::scriptFailed(std::string(kTitle) +
                                           " sorts its icons by itself; " +
                                           kPlasmaUnsortedAdvice);
  }
  const std::string resolution = current.state.resolution();
  auto document = FolderViewPositionsDocument::read(current.state.positions, resolution);
  // When nothing usable is stored for this resolution, the list starts with no records and holds
  // just the icons placed now.
  FolderViewPositions positions = document.at(resolution).value_or(FolderViewPositions{});

  // The records of names placed now are replaced; the folder view's own spelling of a
  // name's URL is kept.
  std::map<std::string, std::string> urlsByName;
  std::vector<FolderViewRecord> kept;
  std::map<std::string, std::pair<std::int64_t, std::int64_t>> placed;
  for (const auto& [path, point] : placements) {
    const auto item = namesByKey.find(itemKey(path));
    const auto cell = current.grid.cells.clampedCellAt(point);
    // Unknown paths and points that give no cell are passed over without an error, and the other
    // placements still go through.
    if (item == namesByKey.end() || !cell) continue;
    // Assignment lets the last placement of an item win when it is given twice.
    placed[item->second] = current.grid.placeOf(*cell);
  }
  // Without this, a call that matched no item would still rewrite the stored value.
  if (placed.empty()) return;
  for (FolderViewRecord& record : positions.records) {
    const auto name = desktopItemName(record.url);
    if (name && placed.count(*name) > 0) {
      // Every old record of a placed name is dropped, duplicates included, because positions()
      // goes by the first record and a leftover would hide the new place. The first URL found is
      // the one reused.
      urlsByName.emplace(*name, record.url);
    } else {
      // Records of names no longer in the folder, and those whose URL cannot be read, are carried
      // over too.
      kept.push_back(std::move(record));
    }
  }
  for (const auto& [name, place] : placed) {
    const auto url = urlsByName.find(name);
    kept.push_back({url == urlsByName.end() ? desktopItemURL(name) : url->second, place.first,
                    place.second});
  }
  positions.records = std::move(kept);
  positions.perStripe = current.grid.perStripe();
  std::int64_t stripes = 0;
  // Stripes count from 0, so the number in use is the highest one plus 1: records in stripes 0 and
  // 3 give 4.
  for (const FolderViewRecord& record : positions.records) {
    stripes = std::max(stripes, record.stripe + 1);
  }
  positions.stripes = stripes;
  document.set(resolution, positions);

  if (current.fileGroup) {
    // The file takes the raw list form, so the JSON is escaped as a single item here. The script
    // is given the unescaped text as a one-item array instead.
    storeInFile(appletsFile(), *current.fileGroup, configListValue({document.text()}));
    return;
  }
  const std::string reply =
      parts_.shell->evaluateScript(folderViewWriteScript(document.text()));
  if (reply == "sorted") {
    throw FinderDesktopError::scriptFailed(std::string(kTitle) +
                                           " sorts its icons by itself; " +
                                           kPlasmaUnsortedAdvice);
  }
  if (reply == "nodesktop") {
    throw FinderDesktopError::scriptFailed(std::string(kTitle) +
                                           " no longer shows desktop icons on the primary screen");
  }
  // Anything but "ok" means the write is not confirmed, so it must not pass as success.
  if (reply != "ok") throw unexpectedReply(reply);
}

std::vector<Screen> PlasmaSurface::screens() {
  std::optional<View> current;
  try {
    current = view();
  } catch (const FinderDesktopError&) {
    // No usable desktop means no screens. Exceptions of other types are not caught and reach the
    // caller.
    return {};
  }
  // Window-system coordinates: origin at the bottom left of the primary screen, y upwards.
  const Rect& frame = current->state.screen;
  const Rect& available = current->state.available;
  Screen screen;
  screen.frame = {{0, 0}, frame.size};
  // Flips the y axis: with a 44 px panel at the bottom of a 900 px screen, the area ends at 856
  // and its lower edge is 900 - 856 = 44. With the panel on top it ends at 900, which gives 0.
  screen.visibleFrame = {{available.minX() - frame.minX(), frame.maxY() - available.maxY()},
                         available.size};
  // The cells stay in desktop coordinates, y downwards, unlike the two frames above.
  screen.cells = current->grid.cells;
  return {screen};
}

std::unique_ptr<DesktopSurface> makePlasmaSurface(const RealDesktopEnvironment& environment) {
  PlasmaSurfaceParts parts;
  parts.desktopFolder = environment.desktopFolder;
  parts.configHome = environment.configHome;
  parts.shell = makeSessionPlasmaShell();
  // Created even while plasmashell runs, because the shell may be gone by a later call and
  // viewFromFiles then needs the display.
  parts.display = std::make_unique<X11Display>();
  return std::make_unique<PlasmaSurface>(std::move(parts));
}

}  // namespace tessary::host
