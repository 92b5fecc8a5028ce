// Reads the monitors and the work area of an X server with Xlib and XRandR, both loaded on
// the first reading (libX11.so.6, libXrandr.so.2) into a table kept for the process and
// immutable afterwards. Without Xlib there is no display to read; without XRandR the whole
// screen is the one monitor, as on a server without the extension. Each reading opens its
// own connection, owned by a unique_ptr, so nothing is shared between calls or threads.
#include "host/x11_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <memory>

#include "host/shared_library.h"

namespace tessary::host {
namespace {

struct XlibFunctions {
  decltype(&XOpenDisplay) openDisplay = nullptr;
  decltype(&XCloseDisplay) closeDisplay = nullptr;
  decltype(&XInternAtom) internAtom = nullptr;
  decltype(&XGetWindowProperty) getWindowProperty = nullptr;
  decltype(&XFree) free = nullptr;
};

struct XRandRFunctions {
  decltype(&XRRQueryExtension) queryExtension = nullptr;
  decltype(&XRRGetMonitors) getMonitors = nullptr;
  decltype(&XRRFreeMonitors) freeMonitors = nullptr;
};

struct X11Functions {
  std::optional<XlibFunctions> xlib;      // nothing when libX11 cannot be loaded
  std::optional<XRandRFunctions> xrandr;  // nothing when libXrandr cannot be loaded
};

X11Functions loadX11() {
  X11Functions loaded;
  SharedLibrary xlibLibrary("libX11.so.6");
  XlibFunctions xlib;
  xlibLibrary.resolve(xlib.openDisplay, "XOpenDisplay");
  xlibLibrary.resolve(xlib.closeDisplay, "XCloseDisplay");
  xlibLibrary.resolve(xlib.internAtom, "XInternAtom");
  xlibLibrary.resolve(xlib.getWindowProperty, "XGetWindowProperty");
  xlibLibrary.resolve(xlib.free, "XFree");
  if (!xlibLibrary.failure().empty()) return loaded;
  loaded.xlib = xlib;
  SharedLibrary xrandrLibrary("libXrandr.so.2");
  XRandRFunctions xrandr;
  xrandrLibrary.resolve(xrandr.queryExtension, "XRRQueryExtension");
  xrandrLibrary.resolve(xrandr.getMonitors, "XRRGetMonitors");
  xrandrLibrary.resolve(xrandr.freeMonitors, "XRRFreeMonitors");
  if (xrandrLibrary.failure().empty()) loaded.xrandr = xrandr;
  return loaded;
}

const X11Functions& x11Functions() {
  static const X11Functions functions = loadX11();
  return functions;
}

// The CARDINAL values of a root-window property; empty when it is missing.
std::vector<long> cardinals(const XlibFunctions& x, Display* display, Window root,
                            const char* name) {
  const Atom atom = x.internAtom(display, name, True);
  if (atom == None) return {};
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* raw = nullptr;
  if (x.getWindowProperty(display, root, atom, 0, 1024, False, XA_CARDINAL, &type, &format,
                          &count, &after, &raw) != Success) {
    return {};
  }
  std::unique_ptr<unsigned char, decltype(&XFree)> data(raw, x.free);
  if (type != XA_CARDINAL || format != 32 || data == nullptr) return {};
  // Xlib hands 32-bit properties over as an array of long.
  const long* values = reinterpret_cast<const long*>(data.get());
  return std::vector<long>(values, values + count);
}

std::optional<Rect> workArea(const XlibFunctions& x, Display* display, Window root) {
  const std::vector<long> area = cardinals(x, display, root, "_NET_WORKAREA");
  if (area.size() < 4) return std::nullopt;
  std::size_t desktop = 0;
  const std::vector<long> current = cardinals(x, display, root, "_NET_CURRENT_DESKTOP");
  if (!current.empty() && current[0] >= 0 &&
      static_cast<std::size_t>(current[0]) * 4 + 4 <= area.size()) {
    desktop = static_cast<std::size_t>(current[0]);
  }
  const long* r = area.data() + desktop * 4;
  return Rect{{static_cast<double>(r[0]), static_cast<double>(r[1])},
              {static_cast<double>(r[2]), static_cast<double>(r[3])}};
}

void addRandRMonitors(const XRandRFunctions& xrandr, Display* display, Window root,
                      DisplayLayout& layout) {
  int eventBase = 0;
  int errorBase = 0;
  if (!xrandr.queryExtension(display, &eventBase, &errorBase)) return;
  int count = 0;
  std::unique_ptr<XRRMonitorInfo, decltype(&XRRFreeMonitors)> monitors(
      xrandr.getMonitors(display, root, True, &count), xrandr.freeMonitors);
  for (int i = 0; monitors != nullptr && i < count; ++i) {
    const XRRMonitorInfo& m = monitors.get()[i];
    layout.monitors.push_back({{static_cast<double>(m.x), static_cast<double>(m.y)},
                               {static_cast<double>(m.width), static_cast<double>(m.height)}});
    if (m.primary) layout.primary = static_cast<std::size_t>(i);
  }
}

}  // namespace

DisplayLayout X11Display::displayLayout() {
  DisplayLayout layout;
  const X11Functions& functions = x11Functions();
  if (!functions.xlib) return layout;
  const XlibFunctions& x = *functions.xlib;
  std::unique_ptr<Display, decltype(&XCloseDisplay)> display(
      x.openDisplay(displayName_.empty() ? nullptr : displayName_.c_str()), x.closeDisplay);
  if (display == nullptr) return layout;
  const Window root = DefaultRootWindow(display.get());
  if (functions.xrandr) addRandRMonitors(*functions.xrandr, display.get(), root, layout);
  if (layout.monitors.empty()) {
    // Without RandR monitors the whole screen is the one monitor.
    const int screen = DefaultScreen(display.get());
    layout.monitors.push_back({{0, 0},
                               {static_cast<double>(DisplayWidth(display.get(), screen)),
                                static_cast<double>(DisplayHeight(display.get(), screen))}});
  }
  layout.workArea = workArea(x, display.get(), root);
  return layout;
}

}  // namespace tessary::host
