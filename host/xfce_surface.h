// Xfce's desktop (xfdesktop 4.18) as a desktop surface. xfdesktop rounds every icon to a cell
// of its grid over the work area and keeps each icon's cell in its icon positions file
// (host/xfdesktop_icons.h), which it reads when its file icons are set up and rewrites from
// memory about a second after any icon moved, and again when its file icons go while such a
// write is pending. So positions are stored while its file icons are off: the icon style in
// xfconf (channel "xfce4-desktop", "/desktop-icons/style") is set to none, the file written,
// and the style set back to file icons, which shows them without restarting xfdesktop (the
// icons vanish for a moment). It never arranges icons by itself. Its own Home, File System,
// Trash and volume icons are not managed. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/desktop_process.h"
#include "host/desktop_surface.h"
#include "host/display_layout.h"
#include "host/metadata_desktop.h"
#include "host/real_desktop_environment.h"

namespace tessary::host {

inline constexpr const char* kXfdesktopProcessName = "xfdesktop";

MetadataDesktopTraits xfceTraits();

// What of xfdesktop's settings shapes its grid.
struct XfdesktopGridSettings {
  std::int64_t iconSize = 48;  // "/desktop-icons/icon-size", in pixels
  bool onPrimary = false;      // "/desktop-icons/primary": icons on the primary monitor only
  // xsettings "/Gdk/WindowScalingFactor": the device pixels of one of xfdesktop's (1 to 8).
  std::int64_t scale = 1;

  friend bool operator==(const XfdesktopGridSettings&, const XfdesktopGridSettings&) = default;
};

// The layout in xfdesktop's own pixels, each a square of scale device pixels (every
// coordinate divided by scale, rounded down, as xfdesktop divides the work area).
DisplayLayout inXfdesktopPixels(const DisplayLayout& layout, std::int64_t scale);

// xfdesktop's cells for a layout, in desktop coordinates (device pixels; laid out in
// xfdesktop's own pixels of settings.scale), as it lays them out: square cells
// of 1.9 icon sizes and 12 pixels, as many as fit in its area (the work area inside 8 pixels
// on each side, or the primary monitor's usable area with onPrimary, or the whole screen
// without a work area) less 8 pixels on each side, the rest shared out between them in whole
// pixels. With more than one monitor, only the cells wholly on the primary one, numbered from
// the corner of xfdesktop's grid (firstCell). Nothing when not one cell fits.
std::optional<DesktopCells> xfdesktopCells(const DisplayLayout& layout,
                                           const XfdesktopGridSettings& settings);

// xfdesktop's settings in xfconf, over the session bus.
class XfdesktopSettings {
 public:
  virtual ~XfdesktopSettings() = default;
  XfdesktopSettings() = default;
  XfdesktopSettings(const XfdesktopSettings&) = delete;
  XfdesktopSettings& operator=(const XfdesktopSettings&) = delete;

  // The value of a property of an xfconf channel ("xfce4-desktop", "xsettings") as a number
  // (a boolean as 0 or 1); nothing when it is not set or holds no number. Throws
  // FinderDesktopError::scriptFailed when xfconf cannot be asked. Main thread.
  virtual std::optional<std::int64_t> number(const std::string& channel,
                                             const std::string& property) = 0;
  // Sets the property of channel "xfce4-desktop" to an integer. Throws FinderDesktopError::scriptFailed when xfconf does
  // not take it. Main thread.
  virtual void setInteger(const std::string& property, std::int32_t value) = 0;
  // Returns once the running xfdesktop has handled every change of its settings made before.
  // Throws FinderDesktopError::scriptFailed when it does not answer. Main thread.
  virtual void awaitDesktop() = 0;
};

// The settings of this session's xfconf and xfdesktop.
std::unique_ptr<XfdesktopSettings> makeSessionXfdesktopSettings();

// The grid settings as xfconf holds them (defaults for what is not set).
XfdesktopGridSettings xfdesktopGridSettings(XfdesktopSettings& settings);

// xfdesktop's file icons, turned off while their positions are stored (stop) and on again to
// show them (start); xfdesktop itself keeps running. stop() refuses, turning nothing off, when
// xfdesktop shows no file icons (the user's choice of no icons or window icons), and turns them
// on again when xfdesktop does not answer once they are off.
class XfdesktopFileIcons final : public DesktopProcessControlling {
 public:
  XfdesktopFileIcons(DesktopSession session, std::shared_ptr<XfdesktopSettings> settings,
                     std::filesystem::path procRoot = "/proc")
      : session_(std::move(session)), settings_(std::move(settings)),
        procRoot_(std::move(procRoot)) {}

  bool isRunning() override;
  void stop() override;
  void start() override;

 private:
  DesktopSession session_;
  std::shared_ptr<XfdesktopSettings> settings_;
  std::filesystem::path procRoot_;
};

// The parts of the surface over the icon positions in configHome, with the given settings
// and display.
MetadataDesktopParts xfceParts(const std::filesystem::path& desktopFolder,
                               const std::filesystem::path& configHome,
                               std::shared_ptr<XfdesktopSettings> settings,
                               std::unique_ptr<DesktopProcessControlling> process,
                               std::shared_ptr<DisplayLayoutReading> display);

// The surface over the running xfdesktop of this user, with xfconf, /proc and X11.
std::unique_ptr<DesktopSurface> makeXfceSurface(const RealDesktopEnvironment& environment);

}  // namespace tessary::host
