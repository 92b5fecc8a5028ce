// The PNG picture: the drawing's shapes painted with QPainter into a QImage of the drawing's
// size.
#include "ui/scene_picture.h"

#include <cmath>

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QString>

namespace tessary {
namespace {

using cli::Colour;
using cli::Drawing;
using cli::kNoColour;
using cli::PngResult;
using cli::Shape;

QColor qtColour(Colour colour) {
  return QColor(static_cast<int>((colour >> 16) & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                static_cast<int>(colour & 0xFF));
}

void paintShape(QPainter& painter, const Shape& shape) {
  if (shape.kind == Shape::Kind::text) {
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(static_cast<int>(std::lround(shape.fontSize)));
    font.setBold(shape.bold);
    painter.setFont(font);
    painter.setPen(qtColour(shape.fill));
    const QString text = QString::fromUtf8(shape.text.data(), static_cast<qsizetype>(shape.text.size()));
    double x = shape.x;
    if (shape.centred) x -= QFontMetricsF(font).horizontalAdvance(text) / 2;
    painter.drawText(QPointF(x, shape.y), text);
    return;
  }
  if (shape.stroke == kNoColour) {
    painter.setPen(Qt::NoPen);
  } else {
    QPen pen(qtColour(shape.stroke));
    pen.setWidthF(1);
    if (shape.dashed) pen.setDashPattern({6, 4});
    painter.setPen(pen);
  }
  painter.setBrush(shape.fill == kNoColour ? QBrush(Qt::NoBrush) : QBrush(qtColour(shape.fill)));
  if (shape.kind == Shape::Kind::circle) {
    painter.drawEllipse(QPointF(shape.x, shape.y), shape.width, shape.width);
  } else {
    painter.drawRoundedRect(QRectF(shape.x, shape.y, shape.width, shape.height),
                            shape.cornerRadius, shape.cornerRadius);
  }
}

}  // namespace

OffscreenGui::OffscreenGui() {
  application_ = std::make_unique<QGuiApplication>(argc_, argv_);
}

OffscreenGui::~OffscreenGui() = default;

PngResult writeDrawingPng(const Drawing& drawing, const char* path) {
  QImage image(static_cast<int>(std::ceil(drawing.width)), static_cast<int>(std::ceil(drawing.height)),
               QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return PngResult::notDrawn;
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (const Shape& shape : drawing.shapes) paintShape(painter, shape);
  }
  return image.save(QString::fromUtf8(path), "PNG") ? PngResult::written : PngResult::notWritten;
}

}  // namespace tessary
