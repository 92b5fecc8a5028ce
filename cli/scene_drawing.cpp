// The shapes of a scene's picture, and their SVG form.
#include "cli/scene_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cli/display_text.h"

namespace tessary::cli {
namespace {

// Turns a desktop scene into a flat list of shapes with canvas coordinates, and that list into
// SVG. drawingOf brings all displays into desktop points, puts a box around them, decides which
// icons need a strip and fixes the canvas size before it adds a shape. The add functions append to
// drawing.shapes, where later shapes cover earlier ones, so the background and displays come
// before icons, and icons before the arrows of planned moves. svgOf writes the shapes in list
// order and does no layout.
constexpr double kMargin = 20;
constexpr double kIconSide = 48;
constexpr double kSlotSide = 80;
// The strips below the display: a caption line, then rows of icons.
constexpr double kStripCaptionHeight = 24;
// Measured from centre to centre. A label's baseline lies 40 below its icon's centre and the next
// row's badge starts 70 below it, so the rows do not touch.
constexpr double kStripRowHeight = 106;
constexpr double kStripSpacing = 110;
constexpr double kStripFirstCentre = 60;
constexpr double kLegendHeight = 44;
constexpr std::size_t kNameCharacters = 16;

constexpr Colour kBackground = 0x1D2430;
constexpr Colour kDisplay = 0x2F4F72;
constexpr Colour kUsableArea = 0x3B6690;
constexpr Colour kUsableEdge = 0x9CC3E6;
constexpr Colour kSlotEdge = 0x6F95BA;
constexpr Colour kSlotNumber = 0x9CC3E6;
constexpr Colour kFolder = 0xF2C14E;
constexpr Colour kFile = 0xEEF2F7;
constexpr Colour kIconEdge = 0x1D2430;
constexpr Colour kRank = 0xD9534F;
constexpr Colour kLabel = 0xFFFFFF;
constexpr Colour kCaption = 0xC8D3DF;
constexpr Colour kMove = 0xF28C28;
constexpr double kArrowHead = 12;

// The name cut to at most `limit` characters, with "…" where it was cut.
std::string shortened(std::string_view name, std::size_t limit) {
  // Counting and cutting work on code points, so no UTF-8 sequence is split. The ellipsis takes
  // the last place: with a limit of 16, a name of 20 characters keeps 15. The limit must be at
  // least 1.
  std::u32string text = decodeLossy(name);
  if (text.size() > limit) {
    text.resize(limit - 1);
    text.push_back(U'\u2026');
  }
  std::string out;
  for (const char32_t c : text) appendUtf8(out, c);
  return out;
}

// Sets no kind and so relies on rect being the default of Shape; text and line set theirs.
Shape rect(double x, double y, double width, double height, Colour fill, Colour stroke) {
  Shape shape;
  shape.x = x;
  shape.y = y;
  shape.width = width;
  shape.height = height;
  shape.fill = fill;
  shape.stroke = stroke;
  return shape;
}

Shape text(double x, double y, double size, Colour fill, std::string content) {
  Shape shape;
  shape.kind = Shape::Kind::text;
  shape.x = x;
  shape.y = y;
  shape.fontSize = size;
  shape.fill = fill;
  shape.text = std::move(content);
  return shape;
}

Shape line(Point from, Point to, Colour stroke) {
  Shape shape;
  shape.kind = Shape::Kind::line;
  shape.x = from.x;
  shape.y = from.y;
  shape.endX = to.x;
  shape.endY = to.y;
  shape.stroke = stroke;
  return shape;
}

// An arrow from one desktop point to another, its head two short strokes at the end.
void addArrow(Drawing& drawing, Point from, Point to, const std::string& title) {
  Shape shaft = line(from, to, kMove);
  shaft.title = title;
  drawing.shapes.push_back(std::move(shaft));
  // The head strokes run back from the tip at this angle plus and minus kSpread. For an arrow from
  // (0, 0) to (100, 0) the angle is 0 and they end near (89.2, -5.2) and (89.2, 5.2).
  const double angle = std::atan2(to.y - from.y, to.x - from.x);
  constexpr double kSpread = 0.45;  // radians either side of the shaft
  for (const double side : {angle + kSpread, angle - kSpread}) {
    drawing.shapes.push_back(line(
        to, Point{to.x - kArrowHead * std::cos(side), to.y - kArrowHead * std::sin(side)},
        kMove));
  }
}

std::string colour(Colour value) {
  if (value == kNoColour) return "none";
  char buffer[8];
  // The mask limits the value to six digits, so "#", the digits and the terminating null exactly
  // fill the buffer. It would also hide kNoColour, which is therefore tested first.
  std::snprintf(buffer, sizeof buffer, "#%06X", static_cast<unsigned>(value & 0xFFFFFF));
  return buffer;
}

// p is the centre of the icon on the canvas, not a desktop point; callers convert it first. The
// badge follows the square in the list so that it lies over its top right corner, and an item
// without a rank gets none.
void addIcon(Drawing& drawing, const SceneItem& item, Point p) {
  Shape icon = rect(p.x - kIconSide / 2, p.y - kIconSide / 2, kIconSide, kIconSide,
                    item.path.ends_with('/') ? kFolder : kFile, kIconEdge);
  icon.cornerRadius = 6;
  // Holds the whole path even where the label is cut. Slots and display areas have no title, so a
  // titled rect is an icon.
  icon.title = item.path;
  drawing.shapes.push_back(std::move(icon));
  if (item.rank) {
    Shape badge;
    badge.kind = Shape::Kind::circle;
    badge.x = p.x + kIconSide / 2;
    badge.y = p.y - kIconSide / 2;
    // For a circle, width holds the radius.
    badge.width = 12;
    badge.fill = kRank;
    drawing.shapes.push_back(badge);
    Shape rank = text(badge.x, badge.y + 4, 12, kLabel, std::to_string(*item.rank));
    rank.bold = true;
    rank.centred = true;
    drawing.shapes.push_back(std::move(rank));
  }
  Shape label = text(p.x, p.y + kIconSide / 2 + 16, 12, kLabel, shortened(item.name, kNameCharacters));
  label.centred = true;
  drawing.shapes.push_back(std::move(label));
}

// The number's baseline is 28 above the centre, while an icon in the slot reaches up only 24, so
// the number stays readable above it.
void addSlot(Drawing& drawing, Point centre, std::string number) {
  Shape frame = rect(centre.x - kSlotSide / 2, centre.y - kSlotSide / 2, kSlotSide, kSlotSide,
                     kNoColour, kSlotEdge);
  frame.cornerRadius = 8;
  drawing.shapes.push_back(std::move(frame));
  drawing.shapes.push_back(text(centre.x - kSlotSide / 2 + 4, centre.y - kSlotSide / 2 + 12, 10,
                                kSlotNumber, std::move(number)));
}

// How many icons a strip row holds on a display this wide (at least one).
std::size_t stripColumns(double displayWidth) {
  // The first centre needs 60 and each further one 110: a width of 300 gives floor(240 / 110) + 1
  // = 3 columns. Below 60 the result is under 1 and one column is used, as for a NaN or infinite
  // width. The cap of 1e4 keeps the cast in range.
  const double fitting = std::floor((displayWidth - kStripFirstCentre) / kStripSpacing) + 1;
  return fitting >= 1 && std::isfinite(fitting) ? static_cast<std::size_t>(std::min(fitting, 1e4))
                                                : 1;
}

// The icons in rows of perRow under their caption, from top (a canvas y); returns the y below
// the strip. An empty list draws nothing.
double addStrip(Drawing& drawing, const std::vector<const SceneItem*>& items,
                std::string caption, std::size_t perRow, double top) {
  if (items.empty()) return top;
  drawing.shapes.push_back(text(kMargin + 10, top + 18, 13, kCaption,
                                std::move(caption) + " (in queue order)"));
  // The extra 14 makes room for the badges: with top at 0 the centres are at 62 and the badges
  // start at 26, just under the caption's 24.
  const double firstRow = top + kStripCaptionHeight + kIconSide / 2 + 14;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const double column = static_cast<double>(i % perRow);
    const double row = static_cast<double>(i / perRow);
    addIcon(drawing, *items[i],
            Point{kMargin + kStripFirstCentre + kStripSpacing * column,
                  firstRow + kStripRowHeight * row});
  }
  // Rounds up, so 21 icons at 13 per row take 2 rows. This and the returned height must agree with
  // stripHeight in drawingOf, which has already sized the canvas.
  const std::size_t rows = (items.size() + perRow - 1) / perRow;
  return top + kStripCaptionHeight + kStripRowHeight * static_cast<double>(rows);
}

// What the numbers mean, in one line at top.
void addLegend(Drawing& drawing, bool strips, double top) {
  const double middle = top + kLegendHeight / 2;
  Shape sample = rect(kMargin + 10, middle - 12, 24, 24, kNoColour, kSlotEdge);
  sample.cornerRadius = 4;
  drawing.shapes.push_back(std::move(sample));
  drawing.shapes.push_back(text(kMargin + 13, middle - 2, 10, kSlotNumber, "0"));
  drawing.shapes.push_back(text(kMargin + 44, middle + 5, 13, kCaption, "slot, numbered from 0"));
  Shape badge;
  badge.kind = Shape::Kind::circle;
  badge.x = kMargin + 224;
  badge.y = middle;
  badge.width = 12;
  badge.fill = kRank;
  drawing.shapes.push_back(badge);
  Shape rank = text(badge.x, badge.y + 4, 12, kLabel, "1");
  rank.bold = true;
  rank.centred = true;
  drawing.shapes.push_back(std::move(rank));
  drawing.shapes.push_back(
      text(kMargin + 244, middle + 5, 13, kCaption, "place in the queue, from 1 at the top right"));
  if (strips) {
    drawing.shapes.push_back(text(kMargin + 580, middle + 5, 13, kCaption,
                                  "below the display: icons it does not show"));
  }
}

}  // namespace

Drawing drawingOf(const DesktopScene& scene) {
  const Screen display =
      scene.display.value_or(Screen{{{0, 0}, {1440, 900}}, {{0, 0}, {1440, 900}}});
  const DesktopRects rects = desktopRects(display);
  // Every display in desktop points: the primary one first.
  struct Shown {
    Rect frame;
    Rect visible;
    std::optional<DesktopGrid> grid;
  };
  std::vector<Shown> displays{Shown{rects.frame, rects.visible, scene.grid}};
  for (const SceneDisplay& other : scene.otherDisplays) {
    // Other displays are placed relative to the primary frame, with y growing downwards. One of
    // 1280 x 1024 at (1440, 0) beside a primary 900 high gets y = 900 - 1024 = -124.
    displays.push_back(Shown{desktopRectOf(other.screen.frame, display.frame),
                             desktopRectOf(other.screen.visibleFrame, display.frame), other.grid});
  }
  const auto onADisplay = [&](Point p) {
    // Tests each display and not the box around them, since displays of unequal size leave gaps in
    // the box where an icon would not show.
    return std::any_of(displays.begin(), displays.end(),
                       [&](const Shown& d) { return d.frame.contains(p); });
  };
  // The box around them all.
  double minX = rects.frame.minX(), minY = rects.frame.minY();
  double maxX = rects.frame.maxX(), maxY = rects.frame.maxY();
  for (const Shown& d : displays) {
    minX = std::min(minX, d.frame.minX());
    minY = std::min(minY, d.frame.minY());
    maxX = std::max(maxX, d.frame.maxX());
    maxY = std::max(maxY, d.frame.maxY());
  }
  const double displaysWidth = maxX - minX;
  const double displaysHeight = maxY - minY;

  // Icons that would not show on a display are drawn in strips below them, in queue order.
  std::vector<const SceneItem*> neverPlaced;
  std::vector<const SceneItem*> offDisplay;
  for (const SceneItem* item : inQueueOrder(scene.items)) {
    // Asked before the position is used, because the marker for "never placed" is itself a point
    // that might fall on another display.
    if (!isPlaced(*item)) {
      neverPlaced.push_back(item);
    } else if (!onADisplay(item->position)) {
      offDisplay.push_back(item);
    }
  }
  const std::size_t perRow = stripColumns(displaysWidth);
  const auto stripHeight = [&](const std::vector<const SceneItem*>& items) {
    if (items.empty()) return 0.0;
    const std::size_t rows = (items.size() + perRow - 1) / perRow;
    return kStripCaptionHeight + kStripRowHeight * static_cast<double>(rows);
  };

  Drawing drawing;
  drawing.width = displaysWidth + 2 * kMargin;
  // For a 1440 x 900 display with 21 icons never placed, the strip takes 24 + 2 * 106 = 236 and
  // the height is 900 + 40 + 236 + 44 = 1220.
  drawing.height = displaysHeight + 2 * kMargin + stripHeight(neverPlaced) +
                   stripHeight(offDisplay) + kLegendHeight;
  // Everything below is in desktop points, moved so that the box starts at the margin.
  const auto at = [&](Point p) { return Point{p.x - minX + kMargin, p.y - minY + kMargin}; };

  drawing.shapes.push_back(rect(0, 0, drawing.width, drawing.height, kBackground, kNoColour));
  for (const Shown& d : displays) {
    const Point corner = at(d.frame.origin);
    drawing.shapes.push_back(
        rect(corner.x, corner.y, d.frame.size.width, d.frame.size.height, kDisplay, kNoColour));
    const Point visible = at(d.visible.origin);
    Shape usable = rect(visible.x, visible.y, d.visible.size.width, d.visible.size.height,
                        kUsableArea, kUsableEdge);
    usable.dashed = true;
    drawing.shapes.push_back(std::move(usable));
    if (d.grid) {
      const std::int64_t slots = gridColumns(*d.grid, d.visible) * d.grid->rows;
      for (std::int64_t slot = 0; slot < slots; ++slot) {
        addSlot(drawing, at(d.grid->slotPoint(slot)), std::to_string(slot));
      }
    }
  }
  for (const SceneItem& item : scene.items) {
    // The opposite of the two tests that fill the strips, so no icon is drawn both in place and in
    // a strip.
    if (isPlaced(item) && onADisplay(item.position)) addIcon(drawing, item, at(item.position));
  }
  if (scene.plan) {
    for (const PlannedMove& move : *scene.plan) {
      const Point to = at(move.to);
      // An arrow needs a start that shows on a display. Otherwise a dashed ring marks the target
      // alone, its radius of 30 passing 6 outside the icon's sides.
      if (!(move.from == unplacedPosition) && onADisplay(move.from)) {
        addArrow(drawing, at(move.from), to, move.name);
      } else {
        Shape ring;
        ring.kind = Shape::Kind::circle;
        ring.x = to.x;
        ring.y = to.y;
        ring.width = kIconSide / 2 + 6;
        ring.stroke = kMove;
        ring.dashed = true;
        ring.title = move.name;
        drawing.shapes.push_back(std::move(ring));
      }
    }
  }
  // The bottom edge of the box on the canvas. In the example above top goes from 920 to 1156, and
  // the legend ends at 1200, which leaves the lower margin of 20.
  double top = displaysHeight + kMargin;
  top = addStrip(drawing, neverPlaced, "never placed", perRow, top);
  top = addStrip(drawing, offDisplay, "placed off the display", perRow, top);
  addLegend(drawing, !neverPlaced.empty() || !offDisplay.empty(), top);
  return drawing;
}

std::string svgOf(const Drawing& drawing) {
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + shortNumberText(drawing.width) +
         "\" height=\"" + shortNumberText(drawing.height) + "\" viewBox=\"0 0 " + shortNumberText(drawing.width) +
         " " + shortNumberText(drawing.height) +
         "\" font-family=\"Noto Sans CJK SC, DejaVu Sans, Noto Color Emoji, sans-serif\">\n";
  for (const Shape& shape : drawing.shapes) {
    // The fill is written even when it is "none", because SVG paints a shape without the attribute
    // black. A missing stroke already means none.
    const std::string paint = " fill=\"" + colour(shape.fill) + "\"" +
                              (shape.stroke == kNoColour
                                   ? std::string()
                                   : " stroke=\"" + colour(shape.stroke) + "\"") +
                              (shape.dashed ? " stroke-dasharray=\"6 4\"" : "");
    // Paths can hold "&", "<" or bytes that are not UTF-8, which would break the document without
    // xmlText.
    const std::string title =
        shape.title.empty() ? "" : "<title>" + xmlText(shape.title) + "</title>";
    switch (shape.kind) {
      case Shape::Kind::rect:
        svg += "<rect x=\"" + shortNumberText(shape.x) + "\" y=\"" + shortNumberText(shape.y) + "\" width=\"" +
               shortNumberText(shape.width) + "\" height=\"" + shortNumberText(shape.height) + "\"" +
               (shape.cornerRadius > 0 ? " rx=\"" + shortNumberText(shape.cornerRadius) + "\"" : "") +
               paint + (title.empty() ? "/>\n" : ">" + title + "</rect>\n");
        break;
      case Shape::Kind::circle:
        svg += "<circle cx=\"" + shortNumberText(shape.x) + "\" cy=\"" + shortNumberText(shape.y) + "\" r=\"" +
               shortNumberText(shape.width) + "\"" + paint +
               (title.empty() ? "/>\n" : ">" + title + "</circle>\n");
        break;
      case Shape::Kind::line:
        svg += "<line x1=\"" + shortNumberText(shape.x) + "\" y1=\"" + shortNumberText(shape.y) +
               "\" x2=\"" + shortNumberText(shape.endX) + "\" y2=\"" + shortNumberText(shape.endY) +
               "\" stroke-width=\"3\" stroke-linecap=\"round\"" + paint +
               (title.empty() ? "/>\n" : ">" + title + "</line>\n");
        break;
      case Shape::Kind::text:
        svg += "<text x=\"" + shortNumberText(shape.x) + "\" y=\"" + shortNumberText(shape.y) +
               "\" font-size=\"" + shortNumberText(shape.fontSize) + "\"" +
               (shape.bold ? " font-weight=\"bold\"" : "") +
               (shape.centred ? " text-anchor=\"middle\"" : "") + paint + ">" +
               xmlText(shape.text) + title + "</text>\n";
        break;
    }
  }
  svg += "</svg>\n";
  return svg;
}

}  // namespace tessary::cli
