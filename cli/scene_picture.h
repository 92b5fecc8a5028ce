// The scene's picture as PNG: the shapes of scene_drawing.h painted with QPainter into a
// QImage, so it shows what the SVG picture shows. Drawing text needs a
// QGuiApplication; OffscreenGui makes one on the "offscreen" platform, which needs no
// display. Main thread.
#pragma once

#include <filesystem>
#include <memory>

#include "cli/desktop_scene.h"

class QGuiApplication;

namespace tessary::cli {

enum class PictureError { notDrawn, notWritten };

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

// Writes the PNG picture of the scene to file. Throws PictureError. REQUIRES: an
// OffscreenGui (or another QGuiApplication) exists.
void writeScenePng(const DesktopScene& scene, const std::filesystem::path& file);

}  // namespace tessary::cli
