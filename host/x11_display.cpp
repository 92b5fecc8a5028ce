// Reads the monitors and the work area of an X server with Xlib and XRandR. On a server
// without the RandR extension the whole screen is the one monitor. Each reading opens its
// own connection, owned by a unique_ptr, so nothing is shared between calls or threads.
#include "host/x11_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/extensions/Xrandr.h>

#include <cstdlib>
#include <memory>
#include <type_traits>

namespace tessary::host {
namespace {

// The CARDINAL values of a root-window property; empty when it is missing.
std::vector<long> cardinals(Display* display, Window root,
                            const char* name) {
  // With True the name is only looked up, not created: a name that no client has interned yet
  // gives None, and so an empty result.
  const Atom atom = XInternAtom(display, name, True);
  if (atom == None) return {};
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* raw = nullptr;
  // Reads at most 1024 values from the start of the property; what lies beyond is left unread and
  // only counted in after.
  if (XGetWindowProperty(display, root, atom, 0, 1024, False, XA_CARDINAL, &type, &format,
                          &count, &after, &raw) != Success) {
    return {};
  }
  std::unique_ptr<unsigned char, decltype(&XFree)> data(raw, XFree);
  // The call also succeeds for a property that is missing or of another type, so the returned type
  // and format tell whether there are values. The buffer already has its owner here, so this
  // return frees it too.
  if (type != XA_CARDINAL || format != 32 || data == nullptr) return {};
  // Xlib hands 32-bit properties over as an array of long.
  const long* values = reinterpret_cast<const long*>(data.get());
  return std::vector<long>(values, values + count);
}

// The property holds four values per virtual desktop: x, y, width and height. The current
// desktop's four are taken, or the first desktop's when the current one is unknown or has none.
std::optional<Rect> workArea(Display* display, Window root) {
  const std::vector<long> area = cardinals(display, root, "_NET_WORKAREA");
  if (area.size() < 4) return std::nullopt;
  std::size_t desktop = 0;
  const std::vector<long> current = cardinals(display, root, "_NET_CURRENT_DESKTOP");
  // The sign is tested before the cast, as a negative number would become a huge index. Desktop 1
  // needs 1 * 4 + 4 = 8 values; with only 4 listed, desktop 0 stays chosen.
  if (!current.empty() && current[0] >= 0 &&
      static_cast<std::size_t>(current[0]) * 4 + 4 <= area.size()) {
    desktop = static_cast<std::size_t>(current[0]);
  }
  const long* r = area.data() + desktop * 4;
  return Rect{{static_cast<double>(r[0]), static_cast<double>(r[1])},
              {static_cast<double>(r[2]), static_cast<double>(r[3])}};
}

// Leaves layout as it was when there is no extension or no monitor list, which displayLayout()
// detects by the empty list.
void addRandRMonitors(Display* display, Window root,
                      DisplayLayout& layout) {
  int eventBase = 0;
  int errorBase = 0;
  if (!XRRQueryExtension(display, &eventBase, &errorBase)) return;
  int count = 0;
  std::unique_ptr<XRRMonitorInfo, decltype(&XRRFreeMonitors)> monitors(
      XRRGetMonitors(display, root, True, &count), XRRFreeMonitors);
  for (int i = 0; monitors != nullptr && i < count; ++i) {
    const XRRMonitorInfo& m = monitors.get()[i];
    layout.monitors.push_back({{static_cast<double>(m.x), static_cast<double>(m.y)},
                               {static_cast<double>(m.width), static_cast<double>(m.height)}});
    // The index i fits layout.monitors only because the list is empty on entry and each pass
    // appends exactly one monitor.
    if (m.primary) layout.primary = static_cast<std::size_t>(i);
  }
}

}  // namespace

bool x11DisplayOpens(const std::string& displayName) {
  const std::unique_ptr<Display, decltype(&XCloseDisplay)> display(
      XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str()), XCloseDisplay);
  return display != nullptr;
}

DisplayLayout X11Display::displayLayout() {
  DisplayLayout layout;
  std::unique_ptr<Display, decltype(&XCloseDisplay)> display(
      XOpenDisplay(displayName_.empty() ? nullptr : displayName_.c_str()), XCloseDisplay);
  if (display == nullptr) return layout;
  const Window root = DefaultRootWindow(display.get());
  addRandRMonitors(display.get(), root, layout);
  if (layout.monitors.empty()) {
    // Without RandR monitors the whole screen is the one monitor.
    const int screen = DefaultScreen(display.get());
    layout.monitors.push_back({{0, 0},
                               {static_cast<double>(DisplayWidth(display.get(), screen)),
                                static_cast<double>(DisplayHeight(display.get(), screen))}});
  }
  layout.workArea = workArea(display.get(), root);
  return layout;
}

std::optional<double> x11FontDpi(const std::string& displayName) {
  std::unique_ptr<Display, decltype(&XCloseDisplay)> display(
      XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str()), XCloseDisplay);
  if (display == nullptr) return std::nullopt;
  // The string belongs to the display connection, so it is not freed here.
  if (const char* resources = XResourceManagerString(display.get())) {
    XrmInitialize();
    std::unique_ptr<std::remove_pointer_t<XrmDatabase>, decltype(&XrmDestroyDatabase)> database(
        XrmGetStringDatabase(resources), XrmDestroyDatabase);
    char* type = nullptr;
    XrmValue value{};
    if (database != nullptr &&
        XrmGetResource(database.get(), "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
      // value.addr points into the database, so it is parsed while that is still alive. Text that
      // is no number gives 0 and falls through to the screen's size.
      const double dpi = std::atof(value.addr);
      if (dpi > 0 && dpi < 10000) return dpi;
    }
  }
  const int screen = DefaultScreen(display.get());
  const int millimetres = DisplayHeightMM(display.get(), screen);
  if (millimetres <= 0) return std::nullopt;
  // A screen 1080 pixels and 286 mm high gives 25.4 * 1080 / 286, about 95.9. The factor 25.4
  // comes first, so the division is not done in integers.
  return 25.4 * DisplayHeight(display.get(), screen) / millimetres;
}

}  // namespace tessary::host
