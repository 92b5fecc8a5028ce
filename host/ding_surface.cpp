// The extension's keys, cells, process and pick-up of new positions, and the composition of
// its surface.
#include "host/ding_surface.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cmath>
#include <utility>

#include "base/file_descriptor.h"
#include "desktop/finder_desktop_error.h"
#include "host/desktop_process.h"
#include "host/gio_metadata.h"
#include "host/x11_display.h"

namespace tessary::host {
namespace {

constexpr const char* kSchema = "org.gnome.shell.extensions.ding";
constexpr std::string_view kProgram = "/ding@rastersoft.com/ding.js";

// The extension's icon boxes by its "icon-size" setting, and the spacing it leaves around each
// (twice its element spacing on both sides) when it counts the cells that fit.
struct IconBox {
  std::string_view name;
  double width;
  double height;
};
constexpr std::array<IconBox, 4> kIconBoxes{{
    {"tiny", 70, 80}, {"small", 90, 90}, {"standard", 120, 106}, {"large", 130, 138}}};
constexpr double kBoxSpacing = 8;
// How far into its cell the extension puts (and stores) an icon.
constexpr double kCellInset = 2;

std::optional<Rect> intersection(const Rect& a, const Rect& b) {
  const double minX = std::max(a.minX(), b.minX());
  const double minY = std::max(a.minY(), b.minY());
  const double maxX = std::min(a.maxX(), b.maxX());
  const double maxY = std::min(a.maxY(), b.maxY());
  if (!(maxX > minX) || !(maxY > minY)) return std::nullopt;
  return Rect{{minX, minY}, {maxX - minX, maxY - minY}};
}

// The desktop of the extension runs as its own gjs program; the shell relaunches it when it
// ends. It is never quit or started from here: it picks up stored positions while it runs.
class DingProcess final : public DesktopProcessControlling {
 public:
  DingProcess(DesktopSession session, std::filesystem::path procRoot)
      : session_(std::move(session)), procRoot_(std::move(procRoot)) {}

  bool isRunning() override {
    for (const ProcessEntry& process : listProcesses(procRoot_)) {
      if (isDingProcess(process) && belongsTo(process, session_)) return true;
    }
    return false;
  }
  void stop() override {
    throw FinderDesktopError::scriptFailed("the desktop icons extension is not restarted");
  }
  void start() override { stop(); }

 private:
  DesktopSession session_;
  std::filesystem::path procRoot_;
};

bool keepsItselfArranged() {
  return gsettingsBoolean(kSchema, "keep-arranged", false) ||
         gsettingsBoolean(kSchema, "keep-stacked", false);
}

}  // namespace

MetadataDesktopTraits dingTraits() {
  MetadataDesktopTraits traits;
  traits.name = "gnome";
  traits.title = "GNOME's desktop icons extension (Desktop Icons NG)";
  traits.positionKey = "nautilus-icon-position";
  traits.enableAdvice =
      "turn off \"Keep Arranged...\" and \"Keep Stacked by type...\" under \"Arrange By...\" "
      "in the desktop's context menu";
  traits.cellInset = kCellInset;
  return traits;
}

std::optional<CellGrid> dingCells(const DisplayLayout& layout, std::string_view iconSize) {
  if (layout.monitors.empty()) return std::nullopt;
  const std::size_t primary = layout.primary < layout.monitors.size() ? layout.primary : 0;
  const Rect& monitor = layout.monitors[primary];
  Rect area = monitor;
  if (layout.workArea) area = intersection(monitor, *layout.workArea).value_or(monitor);
  IconBox box = kIconBoxes[2];
  for (const IconBox& known : kIconBoxes) {
    if (known.name == iconSize) box = known;
  }
  // The extension works in whole pixels: the area's size, the cells that fit, their size.
  const double width = std::floor(area.size.width);
  const double height = std::floor(area.size.height);
  const double columns = std::floor(width / (box.width + kBoxSpacing));
  const double rows = std::floor(height / (box.height + kBoxSpacing));
  if (!(columns >= 1) || !(rows >= 1) || !(columns < 1e6) || !(rows < 1e6)) return std::nullopt;
  CellGrid cells;
  cells.origin = {area.minX() - monitor.minX(), area.minY() - monitor.minY()};
  cells.cellSize = {std::floor(width / columns), std::floor(height / rows)};
  cells.columns = static_cast<std::int64_t>(columns);
  cells.rows = static_cast<std::int64_t>(rows);
  return cells;
}

bool isDingProcess(const ProcessEntry& process) {
  return process.name.starts_with("gjs") && process.script.ends_with(kProgram);
}

bool announceAttributeChange(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    // Opened as a path only, never followed: a link put in the entry's place is left alone.
    const std::string entry(itemKey(path));
    FileDescriptor fd(::open(entry.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) continue;
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0 || S_ISLNK(status.st_mode)) continue;
    const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
    if (::chmod(self.c_str(), status.st_mode & 07777) == 0) return true;
  }
  return false;
}

std::unique_ptr<DesktopSurface> makeDingSurface(const RealDesktopEnvironment& environment) {
  MetadataDesktopParts parts;
  parts.desktopFolder = environment.desktopFolder;
  parts.volumesVisible = false;
  parts.files = std::make_unique<GioFileMetadata>();
  parts.process = std::make_unique<DingProcess>(environment.session, "/proc");
  parts.display = std::make_unique<X11Display>();
  parts.now = [] { return 0LL; };
  parts.cells = [](const DisplayLayout& layout) {
    return dingCells(layout, gsettingsString(kSchema, "icon-size", "standard"));
  };
  parts.showStored = [](const std::vector<std::string>& storedPaths) {
    if (!announceAttributeChange(storedPaths)) {
      throw FinderDesktopError::scriptFailed(
          "stored the icon positions, but the desktop icons extension cannot be made to show "
          "them: no entry could be marked as changed");
    }
  };
  parts.arrangesItself = keepsItselfArranged;
  return std::make_unique<MetadataDesktopSurface>(dingTraits(), std::move(parts));
}

}  // namespace tessary::host
