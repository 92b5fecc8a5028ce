// The picture of a desktop scene as a short list of shapes (rectangles, circles, texts), so
// that the SVG document and the PNG image show exactly the same: the SVG is written from the
// list here, and the PNG rendered from the SVG by Qt (ui/scene_picture.h). Pure; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/desktop_scene.h"

namespace tessary::cli {

// A colour as 0xRRGGBB.
using Colour = std::uint32_t;
inline constexpr Colour kNoColour = 0xFFFFFFFF;

struct Shape {
  enum class Kind { rect, circle, text, line };
  Kind kind = Kind::rect;
  double x = 0, y = 0;           // rect: top left; circle: centre; text: anchor on the baseline;
                                 // line: its start
  double endX = 0, endY = 0;     // line only: its end
  double width = 0, height = 0;  // rect only; a circle's radius is width
  double cornerRadius = 0;       // rect only
  Colour fill = kNoColour;
  Colour stroke = kNoColour;
  bool dashed = false;
  double fontSize = 0;           // text only
  bool bold = false;
  bool centred = false;          // text: x is the middle instead of the start
  std::string text;              // UTF-8, as shown (already shortened)
  std::string title;             // SVG tooltip of the shape, UTF-8; may be empty
};

struct Drawing {
  double width = 0;
  double height = 0;
  std::vector<Shape> shapes;  // painted in order
};

// Every display side by side as they stand, each with its usable area and the slots of its
// grid (when it has one) with their numbers, each icon with its name and rank, the scene's plan
// (when it has one) as an arrow from each icon a display shows to its new place and a dashed
// ring at the new place of each other, and a legend of the numbers. Icons no display shows
// (never placed, or placed outside every frame) are drawn below them, in queue order, in strips
// that wrap at the displays' width: the canvas grows so that every icon is in it.
Drawing drawingOf(const DesktopScene& scene);

// The drawing as an SVG document; every text is escaped for XML.
std::string svgOf(const Drawing& drawing);

}  // namespace tessary::cli
