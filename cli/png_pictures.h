// PngPictures: the PNG pictures of desktop scenes, rendered from their SVG pictures
// (cli/scene_drawing.h) by the tray program (app/tray_program.h), one run of it per picture,
// so the command line itself never loads Qt. Main thread.
#pragma once

#include <filesystem>
#include <utility>

#include "cli/desktop_scene.h"

namespace tessary::cli {

enum class PictureError { notDrawn };

class PngPictures {
 public:
  // trayProgram: the path of the tray program.
  explicit PngPictures(std::filesystem::path trayProgram) : trayProgram_(std::move(trayProgram)) {}

  // Writes the PNG picture of the scene to file (writeFileInPlace). Throws PictureError::
  // notDrawn when the tray program cannot be run or cannot draw, std::system_error with the
  // system's reason when the file cannot be written.
  void write(const DesktopScene& scene, const std::filesystem::path& file) const;

 private:
  std::filesystem::path trayProgram_;
};

}  // namespace tessary::cli
