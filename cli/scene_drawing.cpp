// The shapes of a scene's picture, and their SVG form.
#include "cli/scene_drawing.h"

#include <algorithm>
#include <cstdio>

#include "cli/display_text.h"

namespace tessary::cli {
namespace {

constexpr double kMargin = 20;
constexpr double kIconSide = 48;
constexpr double kSlotSide = 80;
constexpr double kUnplacedRowHeight = 130;
constexpr double kUnplacedSpacing = 110;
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

// The name cut to at most `limit` characters, with "…" where it was cut.
std::string shortened(std::string_view name, std::size_t limit) {
  std::u32string text = decodeLossy(name);
  if (text.size() > limit) {
    text.resize(limit - 1);
    text.push_back(U'\u2026');
  }
  std::string out;
  for (const char32_t c : text) appendUtf8(out, c);
  return out;
}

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

std::string colour(Colour value) {
  if (value == kNoColour) return "none";
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "#%06X", static_cast<unsigned>(value & 0xFFFFFF));
  return buffer;
}

void addIcon(Drawing& drawing, const SceneItem& item, Point p) {
  Shape icon = rect(p.x - kIconSide / 2, p.y - kIconSide / 2, kIconSide, kIconSide,
                    item.path.ends_with('/') ? kFolder : kFile, kIconEdge);
  icon.cornerRadius = 6;
  icon.title = item.path;
  drawing.shapes.push_back(std::move(icon));
  if (item.rank) {
    Shape badge;
    badge.kind = Shape::Kind::circle;
    badge.x = p.x + kIconSide / 2;
    badge.y = p.y - kIconSide / 2;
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

}  // namespace

Drawing drawingOf(const DesktopScene& scene) {
  const Screen display =
      scene.display.value_or(Screen{{{0, 0}, {1440, 900}}, {{0, 0}, {1440, 900}}});
  const DesktopRects rects = desktopRects(display);
  const bool anyUnplaced = std::any_of(scene.items.begin(), scene.items.end(),
                                       [](const SceneItem& item) { return !isPlaced(item); });
  Drawing drawing;
  drawing.width = rects.frame.size.width + 2 * kMargin;
  drawing.height = rects.frame.size.height + 2 * kMargin + (anyUnplaced ? kUnplacedRowHeight : 0);
  // Everything below is in desktop points, moved by the margin.
  const auto at = [](double value) { return value + kMargin; };

  drawing.shapes.push_back(rect(0, 0, drawing.width, drawing.height, kBackground, kNoColour));
  drawing.shapes.push_back(rect(at(0), at(0), rects.frame.size.width, rects.frame.size.height,
                                kDisplay, kNoColour));
  Shape usable = rect(at(rects.visible.minX()), at(rects.visible.minY()),
                      rects.visible.size.width, rects.visible.size.height, kUsableArea,
                      kUsableEdge);
  usable.dashed = true;
  drawing.shapes.push_back(std::move(usable));
  if (scene.grid) {
    const std::int64_t slots = gridColumns(scene) * scene.grid->rows;
    for (std::int64_t slot = 0; slot < slots; ++slot) {
      const Point p = scene.grid->slotPoint(slot);
      Shape frame = rect(at(p.x - kSlotSide / 2), at(p.y - kSlotSide / 2), kSlotSide, kSlotSide,
                         kNoColour, kSlotEdge);
      frame.cornerRadius = 8;
      drawing.shapes.push_back(std::move(frame));
      drawing.shapes.push_back(text(at(p.x - kSlotSide / 2 + 4), at(p.y - kSlotSide / 2 + 12), 10,
                                    kSlotNumber, std::to_string(slot)));
    }
  }
  std::size_t unplaced = 0;
  for (const SceneItem& item : scene.items) {
    Point p = item.position;
    if (!isPlaced(item)) {
      p = Point{60 + kUnplacedSpacing * static_cast<double>(unplaced++),
                rects.frame.size.height + kUnplacedRowHeight / 2};
    }
    addIcon(drawing, item, Point{at(p.x), at(p.y)});
  }
  if (anyUnplaced) {
    drawing.shapes.push_back(
        text(at(10), at(rects.frame.size.height + 18), 13, kCaption, "never placed"));
  }
  return drawing;
}

std::string svgOf(const Drawing& drawing) {
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + shortNumberText(drawing.width) +
         "\" height=\"" + shortNumberText(drawing.height) + "\" viewBox=\"0 0 " + shortNumberText(drawing.width) +
         " " + shortNumberText(drawing.height) +
         "\" font-family=\"Noto Sans CJK SC, DejaVu Sans, Noto Color Emoji, sans-serif\">\n";
  for (const Shape& shape : drawing.shapes) {
    const std::string paint = " fill=\"" + colour(shape.fill) + "\"" +
                              (shape.stroke == kNoColour
                                   ? std::string()
                                   : " stroke=\"" + colour(shape.stroke) + "\"") +
                              (shape.dashed ? " stroke-dasharray=\"6 4\"" : "");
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
