// The PNG picture of a desktop scene: its SVG document (cli/scene_drawing.h) rendered by
// Qt's SVG renderer, so it shows what the SVG picture shows. Drawing text needs a
// QGuiApplication; OffscreenGui makes one on the "offscreen" platform, which needs no
// display. Part of the tray program (app/tray_program.h). Main thread.
#pragma once

#include <memory>
#include <string_view>

#include "app/tray_program.h"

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
  char program_[13] = "tessary-tray";
  char platformOption_[10] = "-platform";
  char platform_[10] = "offscreen";
  int argc_ = 3;
  char* argv_[4] = {program_, platformOption_, platform_, nullptr};
  std::unique_ptr<QGuiApplication> application_;
};

// Renders the SVG document svg into a PNG picture of its size in the file at path (UTF-8),
// or on stdout when path is "-".
// REQUIRES: an OffscreenGui (or another QGuiApplication) exists.
TrayPngStatus writeSvgPng(std::string_view svg, const char* path);

}  // namespace tessary
