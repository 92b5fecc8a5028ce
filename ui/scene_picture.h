// The PNG picture of a desktop scene's drawing (cli/scene_drawing.h): its shapes painted with
// QPainter into a QImage, so it shows what the SVG picture shows. Drawing text needs a
// QGuiApplication; OffscreenGui makes one on the "offscreen" platform, which needs no
// display. Part of the Qt module (cli/qt_parts.h). Main thread.
#pragma once

#include <memory>

#include "cli/qt_parts.h"
#include "cli/scene_drawing.h"

class QGuiApplication;

namespace tessary {

// The GUI application of a process that only draws pictures. One per process, made before
// any picture is drawn, on the main thread.
class OffscreenGui {
 public:
  OffscreenGui();
  ~OffscreenGui();
  OffscreenGui(const OffscreenGui&) = delete;
  OffscreenGui& operator=(const OffscreenGui&) = delete;

 private:
  // QGuiApplication keeps argc and argv for its whole life.
  char program_[8] = "tessary";
  char platformOption_[10] = "-platform";
  char platform_[10] = "offscreen";
  int argc_ = 3;
  char* argv_[4] = {program_, platformOption_, platform_, nullptr};
  std::unique_ptr<QGuiApplication> application_;
};

// Writes the PNG picture of the drawing to the file at path (UTF-8). REQUIRES: an
// OffscreenGui (or another QGuiApplication) exists.
cli::PngResult writeDrawingPng(const cli::Drawing& drawing, const char* path);

}  // namespace tessary
