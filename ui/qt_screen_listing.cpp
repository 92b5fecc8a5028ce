// QtScreenListing: QGuiApplication's primary screen first, then the others in Qt's order.
#include "ui/qt_screen_listing.h"

#include <QGuiApplication>
#include <QScreen>

namespace tessary {
namespace {

Rect convert(const QRect& r, const QRect& primary) {
  const double x = r.x() - primary.x();
  // The primary's bottom edge minus that of r, as y grows upwards in the result: a work area at y
  // 25, 805 high, in a 900-high primary at 0 gives 900 - 830 = 70.
  const double y = (static_cast<double>(primary.y()) + primary.height()) -
                   (static_cast<double>(r.y()) + r.height());
  return Rect{{x, y}, {static_cast<double>(r.width()), static_cast<double>(r.height())}};
}

}  // namespace

std::vector<Screen> screensFromQt(const std::vector<QtScreenGeometry>& primaryFirst) {
  std::vector<Screen> screens;
  if (primaryFirst.empty()) return screens;
  // Frames and work areas are both measured from the primary's full geometry, so its own frame
  // starts at (0, 0).
  const QRect primary = primaryFirst.front().geometry;
  for (const QtScreenGeometry& screen : primaryFirst) {
    screens.push_back(
        Screen{convert(screen.geometry, primary), convert(screen.availableGeometry, primary)});
  }
  return screens;
}

std::vector<Screen> QtScreenListing::screens() {
  std::vector<QtScreenGeometry> list;
  QScreen* primary = QGuiApplication::primaryScreen();
  // Without a primary there is no origin to convert from.
  if (primary == nullptr) return {};
  list.push_back({primary->geometry(), primary->availableGeometry()});
  for (QScreen* screen : QGuiApplication::screens()) {
    if (screen != primary) list.push_back({screen->geometry(), screen->availableGeometry()});
  }
  return screensFromQt(list);
}

}  // namespace tessary
