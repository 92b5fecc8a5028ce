// The PNG picture: an SVG document rendered by Qt's SVG renderer into a QImage of the
// document's size.
#include "ui/scene_picture.h"

#include <unistd.h>

#include <cmath>

#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSizeF>
#include <QString>
#include <QSvgRenderer>

namespace tessary {

OffscreenGui::OffscreenGui() {
  // argc_ and argv_ are declared before application_, so they are initialized before it and
  // outlive it.
  application_ = std::make_unique<QGuiApplication>(argc_, argv_);
}

// Defined here, where QGuiApplication is a complete type that unique_ptr can delete.
OffscreenGui::~OffscreenGui() = default;

TrayPngStatus writeSvgPng(std::string_view svg, const char* path) {
  QSvgRenderer renderer(QByteArray(svg.data(), static_cast<qsizetype>(svg.size())));
  if (!renderer.isValid()) return TrayPngStatus::notDrawn;
  const QSizeF size = renderer.viewBoxF().size();
  // Rounded up so that a fractional size is not cut: 100.2 becomes 101 pixels. An empty size makes
  // a null image, caught below.
  QImage image(static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height())),
               QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return TrayPngStatus::notDrawn;
  image.fill(Qt::transparent);
  {
    // The scope ends the painter before the image is saved.
    QPainter painter(&image);
    renderer.render(&painter);
  }
  QFile out;
  const bool opened = std::string_view(path) == "-"
                          ? out.open(STDOUT_FILENO, QIODevice::WriteOnly)
                          : (out.setFileName(QString::fromUtf8(path)), out.open(QIODevice::WriteOnly));
  // flush() reports a write error that save() left in the file's buffer.
  return opened && image.save(&out, "PNG") && out.flush() ? TrayPngStatus::written
                                                           : TrayPngStatus::notWritten;
}

}  // namespace tessary
