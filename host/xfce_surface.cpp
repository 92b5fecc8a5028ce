// Xfce's traits, grid, settings, the switch of its file icons and the composition of its
// surface.
#include "host/xfce_surface.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "base/session_bus.h"
#include "desktop/finder_desktop_error.h"
#include "host/x11_display.h"
#include "host/xfdesktop_icons.h"

namespace tessary::host {
namespace {

constexpr const char* kTitle = "Xfce's desktop (xfdesktop)";
constexpr const char* kChannel = "xfce4-desktop";
constexpr const char* kStyle = "/desktop-icons/style";
// The values of kStyle: no icons, window icons, file icons (the default).
constexpr std::int32_t kNoIcons = 0;
constexpr std::int32_t kFileIcons = 2;
constexpr std::chrono::seconds kBusPatience{5};

// xfdesktop's margin inside its area, and its cell: the label 1.9 icon sizes wide with
// 6 pixels of padding on each side (the defaults of its style properties).
constexpr double kMargin = 8;
constexpr double kTextWidthPerIcon = 1.9;
constexpr double kCellPadding = 6;

// The cells along one side of xfdesktop's area: how many, the first one's offset into the
// area and the spacing between two, in whole pixels as xfdesktop counts them.
struct Axis {
  std::int64_t count = 0;
  double offset = 0;
  double spacing = 0;
};

Axis axisOf(double extent, double cell) {
  Axis axis;
  axis.count = static_cast<std::int64_t>(std::max((extent - 2 * kMargin) / cell, 0.0));
  if (axis.count < 1) return axis;
  const auto rest = static_cast<std::int64_t>(extent - static_cast<double>(axis.count) * cell);
  const std::int64_t spacing =
      axis.count > 1 ? (rest - static_cast<std::int64_t>(2 * kMargin)) / (axis.count - 1) : 1;
  axis.spacing = static_cast<double>(spacing);
  axis.offset = static_cast<double>((rest - (axis.count - 1) * spacing) / 2);
  return axis;
}

// The run of an axis's cells that lie wholly between low and high, as xfdesktop tells (whole
// pixels, a cell as wide as its whole pixels): the first of them and how many; none when no
// cell does. start: where the axis's area begins.
struct CellRun {
  std::int64_t first = 0;
  std::int64_t count = 0;
};

CellRun cellsWithin(const Axis& axis, double start, double cell, double low, double high) {
  CellRun run;
  for (std::int64_t i = 0; i < axis.count; ++i) {
    const double begin =
        std::trunc(start + axis.offset + static_cast<double>(i) * (cell + axis.spacing));
    if (begin < low || begin + std::trunc(cell) > high) continue;
    if (run.count == 0) run.first = i;
    run.count = i - run.first + 1;
  }
  return run;
}

// The display, shared by the surface and the file's name.
class SharedDisplay final : public DisplayLayoutReading {
 public:
  explicit SharedDisplay(std::shared_ptr<DisplayLayoutReading> display)
      : display_(std::move(display)) {}
  DisplayLayout displayLayout() override { return display_->displayLayout(); }

 private:
  std::shared_ptr<DisplayLayoutReading> display_;
};

FinderDesktopError busFailure(const char* what, const BusError& error) {
  return FinderDesktopError::scriptFailed(
      std::string("cannot ") + what + ": " +
      (error.name.empty() ? "the session bus failed" : error.name));
}

class SessionXfdesktopSettings final : public XfdesktopSettings {
 public:
  std::optional<std::int64_t> number(const std::string& channel,
                                     const std::string& property) override {
    try {
      SessionBus bus = SessionBus::connect();
      const BusMessage reply = bus.callMethod(
          {"org.xfce.Xfconf", "/org/xfce/Xfconf", "org.xfce.Xfconf", "GetProperty"},
          kBusPatience, "ss", channel.c_str(), property.c_str());
      char type = 0;
      const char* contents = nullptr;
      busCheck(sd_bus_message_peek_type(reply.get(), &type, &contents));
      if (type != SD_BUS_TYPE_VARIANT || contents == nullptr) return std::nullopt;
      const std::string_view inner(contents);
      busCheck(sd_bus_message_enter_container(reply.get(), SD_BUS_TYPE_VARIANT, contents));
      if (inner == "i") {
        std::int32_t value = 0;
        busRead(reply, "i", &value);
        return value;
      }
      if (inner == "u") {
        std::uint32_t value = 0;
        busRead(reply, "u", &value);
        return value;
      }
      if (inner == "b") {
        int value = 0;
        busRead(reply, "b", &value);
        return value != 0 ? 1 : 0;
      }
      return std::nullopt;
    } catch (const BusError& error) {
      if (error.name == "org.xfce.Xfconf.Error.PropertyNotFound") return std::nullopt;
      throw busFailure("read Xfce's desktop settings", error);
    }
  }

  void setInteger(const std::string& property, std::int32_t value) override {
    try {
      SessionBus bus = SessionBus::connect();
      bus.callMethod({"org.xfce.Xfconf", "/org/xfce/Xfconf", "org.xfce.Xfconf", "SetProperty"},
                     kBusPatience, "ssv", kChannel, property.c_str(), "i", value);
    } catch (const BusError& error) {
      throw busFailure("change Xfce's desktop settings", error);
    }
  }

  void awaitDesktop() override {
    // xfconf sends its change to xfdesktop before it answers the change, and xfdesktop
    // handles what reaches it in order on its main loop: once it answers a call made after
    // the answer, it has handled the change.
    try {
      SessionBus bus = SessionBus::connect();
      bus.callMethod({"org.xfce.xfdesktop", "/org/xfce/xfdesktop", "org.gtk.Actions",
                      "List"},
                     kBusPatience, "");
    } catch (const BusError& error) {
      throw busFailure("reach xfdesktop", error);
    }
  }
};

}  // namespace

MetadataDesktopTraits xfceTraits() {
  MetadataDesktopTraits traits;
  traits.name = "xfce";
  traits.title = kTitle;
  traits.positionKey = XfdesktopIconsFile::kCellKey;
  traits.storesCells = true;
  return traits;
}

DisplayLayout inXfdesktopPixels(const DisplayLayout& layout, std::int64_t scale) {
  if (scale <= 1) return layout;
  const double s = static_cast<double>(scale);
  const auto scaled = [s](const Rect& r) {
    return Rect{{std::floor(r.minX() / s), std::floor(r.minY() / s)},
                {std::floor(r.size.width / s), std::floor(r.size.height / s)}};
  };
  DisplayLayout out = layout;
  for (Rect& monitor : out.monitors) monitor = scaled(monitor);
  if (out.workArea) out.workArea = scaled(*out.workArea);
  for (Rect& area : out.usableAreas) area = scaled(area);
  return out;
}

std::optional<DesktopCells> xfdesktopCells(const DisplayLayout& device,
                                           const XfdesktopGridSettings& settings) {
  if (device.monitors.empty() || !(settings.scale >= 1 && settings.scale <= 8)) {
    return std::nullopt;
  }
  const DisplayLayout layout = inXfdesktopPixels(device, settings.scale);
  const std::size_t primary = primaryIndexOf(layout);
  const Rect& monitor = layout.monitors[primary];
  // xfdesktop's area in whole pixels of the screen.
  Rect area;
  if (settings.onPrimary) {
    area = usableAreaOf(layout, primary);
  } else if (layout.workArea) {
    const Rect& work = *layout.workArea;
    area = {{work.minX() + kMargin, work.minY() + kMargin},
            {work.size.width - 2 * kMargin, work.size.height - 2 * kMargin}};
  } else {
    double width = 0;
    double height = 0;
    for (const Rect& each : layout.monitors) {
      width = std::max(width, each.maxX());
      height = std::max(height, each.maxY());
    }
    area = {{0, 0}, {width, height}};
  }
  area = {{std::trunc(area.minX()), std::trunc(area.minY())},
          {std::trunc(area.size.width), std::trunc(area.size.height)}};
  if (!(settings.iconSize >= 8 && settings.iconSize <= 192)) return std::nullopt;
  const double cell =
      kTextWidthPerIcon * static_cast<double>(settings.iconSize) + 2 * kCellPadding;
  const Axis across = axisOf(area.size.width, cell);
  const Axis down = axisOf(area.size.height, cell);
  if (across.count < 1 || down.count < 1) return std::nullopt;
  // With more than one monitor xfdesktop's grid may reach beyond the primary one, and it puts
  // no icon in a cell that crosses a monitor's edge: the cells wholly on the primary monitor
  // are the grid.
  CellRun columns{0, across.count};
  CellRun rows{0, down.count};
  if (layout.monitors.size() > 1) {
    columns = cellsWithin(across, area.minX(), cell, monitor.minX(), monitor.maxX());
    rows = cellsWithin(down, area.minY(), cell, monitor.minY(), monitor.maxY());
    if (columns.count < 1 || rows.count < 1) return std::nullopt;
  }
  DesktopCells cells;
  cells.grid.origin = {area.minX() + across.offset +
                           static_cast<double>(columns.first) * (cell + across.spacing) -
                           monitor.minX(),
                       area.minY() + down.offset +
                           static_cast<double>(rows.first) * (cell + down.spacing) -
                           monitor.minY()};
  cells.grid.cellSize = {cell + across.spacing, cell + down.spacing};
  cells.grid.columns = columns.count;
  cells.grid.rows = rows.count;
  cells.firstCell = {columns.first, rows.first};
  const double scale = static_cast<double>(settings.scale);
  cells.grid.origin = {cells.grid.origin.x * scale, cells.grid.origin.y * scale};
  cells.grid.cellSize = {cells.grid.cellSize.width * scale, cells.grid.cellSize.height * scale};
  return cells;
}

std::unique_ptr<XfdesktopSettings> makeSessionXfdesktopSettings() {
  return std::make_unique<SessionXfdesktopSettings>();
}

XfdesktopGridSettings xfdesktopGridSettings(XfdesktopSettings& settings) {
  XfdesktopGridSettings grid;
  grid.iconSize = settings.number(kChannel, "/desktop-icons/icon-size").value_or(grid.iconSize);
  grid.onPrimary = settings.number(kChannel, "/desktop-icons/primary").value_or(0) != 0;
  const auto scale = settings.number("xsettings", "/Gdk/WindowScalingFactor");
  if (scale && *scale >= 1 && *scale <= 8) grid.scale = *scale;
  return grid;
}

bool XfdesktopFileIcons::isRunning() {
  return runsIn(listProcesses(procRoot_), kXfdesktopProcessName, session_);
}

void XfdesktopFileIcons::stop() {
  if (settings_->number(kChannel, kStyle).value_or(kFileIcons) != kFileIcons) {
    throw FinderDesktopError::scriptFailed(
        std::string(kTitle) +
        " shows no file icons: choose \"File/launcher icons\" as the icon type on the Icons "
        "page of the Desktop settings");
  }
  settings_->setInteger(kStyle, kNoIcons);
  try {
    settings_->awaitDesktop();
  } catch (const FinderDesktopError&) {
    // Nothing is stored then: the file icons come back as they were.
    try {
      settings_->setInteger(kStyle, kFileIcons);
    } catch (const FinderDesktopError&) {
    }
    throw;
  }
}

void XfdesktopFileIcons::start() {
  settings_->setInteger(kStyle, kFileIcons);
  settings_->awaitDesktop();
}

MetadataDesktopParts xfceParts(const std::filesystem::path& desktopFolder,
                               const std::filesystem::path& configHome,
                               std::shared_ptr<XfdesktopSettings> settings,
                               std::unique_ptr<DesktopProcessControlling> process,
                               std::shared_ptr<DisplayLayoutReading> display) {
  MetadataDesktopParts parts;
  parts.desktopFolder = desktopFolder;
  parts.files = std::make_unique<XfdesktopIconsFile>(
      configHome / "xfce4" / "desktop",
      [display, settings] {
        return xfdesktopIconsFileName(
            inXfdesktopPixels(display->displayLayout(), xfdesktopGridSettings(*settings).scale));
      });
  parts.process = std::move(process);
  parts.display = std::make_unique<SharedDisplay>(display);
  parts.now = [] { return 0LL; };
  parts.cells = [settings](const DisplayLayout& layout) {
    return xfdesktopCells(layout, xfdesktopGridSettings(*settings));
  };
  parts.arrangesItself = [] { return false; };
  return parts;
}

std::unique_ptr<DesktopSurface> makeXfceSurface(const RealDesktopEnvironment& environment) {
  std::shared_ptr<XfdesktopSettings> settings = makeSessionXfdesktopSettings();
  auto process = std::make_unique<XfdesktopFileIcons>(environment.session, settings);
  return std::make_unique<MetadataDesktopSurface>(
      xfceTraits(), xfceParts(environment.desktopFolder, environment.configHome, settings,
                              std::move(process), std::make_shared<X11Display>()));
}

}  // namespace tessary::host
