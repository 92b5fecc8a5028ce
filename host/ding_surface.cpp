// The extension's keys, cells, process and pick-up of new positions, and the composition of
// its surface.
#include "host/ding_surface.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <thread>
#include <utility>

#include "base/file_descriptor.h"
#include "base/session_bus.h"
#include "desktop/finder_desktop_error.h"
#include "host/desktop_process.h"
#include "host/gio_metadata.h"
#include "host/mutter_display_config.h"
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

// A monitor number sent as a double; -1 for one that is no such number.
long long indexOf(double value) {
  if (!(value >= 0 && value < 1024)) return -1;
  return static_cast<long long>(value);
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

// The monitors from Mutter, else from X11, each with the area the extension lays its grid in.
class DingDisplay final : public DisplayLayoutReading {
 public:
  DisplayLayout displayLayout() override {
    return withDingAreas(monitors_.displayLayout(), readDingGeometry());
  }

 private:
  FallbackDisplay monitors_{std::make_unique<MutterDisplayConfig>(), std::make_unique<X11Display>()};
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

DisplayLayout withDingAreas(DisplayLayout layout, const std::vector<DingDesktop>& geometry) {
  std::vector<Rect> areas;
  bool described = false;
  for (std::size_t i = 0; i < layout.monitors.size(); ++i) {
    const Rect& monitor = layout.monitors[i];
    const auto desktop = std::find_if(geometry.begin(), geometry.end(), [&](const DingDesktop& d) {
      return d.monitor == monitor;
    });
    if (desktop == geometry.end()) {
      areas.push_back(usableAreaOf(layout, i));
      continue;
    }
    described = true;
    const DingDesktop& d = *desktop;
    areas.push_back({{monitor.minX() + d.marginLeft, monitor.minY() + d.marginTop},
                     {monitor.size.width - d.marginLeft - d.marginRight,
                      monitor.size.height - d.marginTop - d.marginBottom}});
  }
  if (described) layout.usableAreas = std::move(areas);
  return layout;
}

std::optional<DesktopCells> dingCells(const DisplayLayout& layout,
                                      const std::vector<DingDesktop>& geometry,
                                      std::string_view iconSize) {
  if (layout.monitors.empty()) return std::nullopt;
  const std::size_t primary = primaryIndexOf(layout);
  const Rect& monitor = layout.monitors[primary];
  // The grid's area on the monitor, in the extension's own pixels, and their size.
  double scale = 1;
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;
  const auto described = std::find_if(geometry.begin(), geometry.end(), [](const DingDesktop& d) {
    return d.monitorIndex == d.primaryMonitor;
  });
  if (described != geometry.end() && described->zoom >= 1 && described->zoom < 16) {
    const DingDesktop& d = *described;
    scale = std::ceil(d.zoom);
    left = std::floor(d.marginLeft / scale);
    top = std::floor(d.marginTop / scale);
    width = std::floor((d.monitor.size.width - d.marginLeft - d.marginRight) / scale);
    height = std::floor((d.monitor.size.height - d.marginTop - d.marginBottom) / scale);
  } else {
    const Rect area = usableAreaOf(layout, primary);
    left = area.minX() - monitor.minX();
    top = area.minY() - monitor.minY();
    width = std::floor(area.size.width);
    height = std::floor(area.size.height);
  }
  IconBox box = kIconBoxes[2];
  for (const IconBox& known : kIconBoxes) {
    if (known.name == iconSize) box = known;
  }
  const double columns = std::floor(width / (box.width + kBoxSpacing));
  const double rows = std::floor(height / (box.height + kBoxSpacing));
  if (!(columns >= 1) || !(rows >= 1) || !(columns < 1e6) || !(rows < 1e6)) return std::nullopt;
  DesktopCells cells;
  cells.storageScale = scale;
  cells.grid.origin = {left * scale, top * scale};
  cells.grid.cellSize = {std::floor(width / columns) * scale, std::floor(height / rows) * scale};
  cells.grid.columns = static_cast<std::int64_t>(columns);
  cells.grid.rows = static_cast<std::int64_t>(rows);
  return cells;
}

std::vector<DingDesktop> readDingGeometry() {
  try {
    SessionBus bus = SessionBus::connect();
    const BusMessage reply = bus.callMethod(
        {"com.rastersoft.dingextension", "/com/rastersoft/dingextension/control",
         "org.gtk.Actions", "Describe"},
        std::chrono::seconds(2), "s", "desktopGeometry");
    sd_bus_message* m = reply.get();
    // (bgav): enabled, parameter type, state; the state is one av of a{sd}, one per monitor.
    busCheck(sd_bus_message_enter_container(m, SD_BUS_TYPE_STRUCT, "bgav"));
    int enabled = 0;
    const char* parameter = nullptr;
    busRead(reply, "bg", &enabled, &parameter);
    busCheck(sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "v"));
    std::vector<DingDesktop> desktops;
    if (busCheck(sd_bus_message_enter_container(m, SD_BUS_TYPE_VARIANT, "av")) == 0) return {};
    busCheck(sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "v"));
    while (busCheck(sd_bus_message_enter_container(m, SD_BUS_TYPE_VARIANT, "a{sd}")) > 0) {
      busCheck(sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "{sd}"));
      DingDesktop desktop;
      while (busCheck(sd_bus_message_enter_container(m, SD_BUS_TYPE_DICT_ENTRY, "sd")) > 0) {
        const char* key = nullptr;
        double value = 0;
        busRead(reply, "sd", &key, &value);
        busCheck(sd_bus_message_exit_container(m));
        const std::string_view name(key);
        if (name == "x") desktop.monitor.origin.x = value;
        if (name == "y") desktop.monitor.origin.y = value;
        if (name == "width") desktop.monitor.size.width = value;
        if (name == "height") desktop.monitor.size.height = value;
        if (name == "zoom") desktop.zoom = value;
        if (name == "marginTop") desktop.marginTop = value;
        if (name == "marginBottom") desktop.marginBottom = value;
        if (name == "marginLeft") desktop.marginLeft = value;
        if (name == "marginRight") desktop.marginRight = value;
        if (name == "monitorIndex") desktop.monitorIndex = indexOf(value);
        if (name == "primaryMonitor") desktop.primaryMonitor = indexOf(value);
      }
      busCheck(sd_bus_message_exit_container(m));
      busCheck(sd_bus_message_exit_container(m));
      desktops.push_back(desktop);
    }
    return desktops;
  } catch (const BusError&) {
    return {};
  }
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
  parts.display = std::make_unique<DingDisplay>();
  parts.now = [] { return 0LL; };
  parts.cells = [](const DisplayLayout& layout) {
    return dingCells(layout, readDingGeometry(), gsettingsString(kSchema, "icon-size", "standard"));
  };
  parts.showStored = [](const std::vector<std::string>& storedPaths) {
    if (!announceAttributeChange(storedPaths)) {
      throw FinderDesktopError::scriptFailed(
          "stored the icon positions, but the desktop icons extension cannot be made to show "
          "them: no entry could be marked as changed");
    }
  };
  parts.arrangesItself = keepsItselfArranged;
  // The extension stores a free cell for a file it sees for the first time; when it sees the
  // file only after our position was stored, its cell wins. Measured under load: a second or
  // two after the file appeared.
  parts.newcomerWatch = std::chrono::seconds(5);
  parts.sleep = [](std::chrono::milliseconds time) { std::this_thread::sleep_for(time); };
  return std::make_unique<MetadataDesktopSurface>(dingTraits(), std::move(parts));
}

}  // namespace tessary::host
