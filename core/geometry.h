// Points and rectangles of the layout engine.
//
// A Point in desktop coordinates has its origin at the top-left corner of the primary
// display, x to the right and y downwards. Display rectangles from the window system
// (Screen::frame, Screen::visibleFrame) have their origin at the bottom left with y
// upwards; only the grid converts between the two.
#pragma once

namespace tessary {

struct Point {
  double x = 0;
  double y = 0;

  // Exact floating-point equality of both coordinates.
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  double width = 0;
  double height = 0;

  friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
  Point origin;
  Size size;

  double minX() const { return origin.x; }
  double minY() const { return origin.y; }
  double maxX() const { return origin.x + size.width; }
  double maxY() const { return origin.y + size.height; }

  // The minimum edges belong to the rectangle, the maximum edges do not; a rectangle of
  // zero (or negative, or NaN) width or height contains nothing.
  bool contains(Point p) const {
    if (!(size.width > 0) || !(size.height > 0)) return false;
    return origin.x <= p.x && p.x < maxX() && origin.y <= p.y && p.y < maxY();
  }

  friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace tessary
