// PngPictures: the PNG pictures of desktop scenes, rendered by the Qt module (cli/qt_parts.h)
// from the SVG pictures (cli/scene_drawing.h). While a PngPictures lives,
// the module's offscreen GUI application exists; one per process. Main thread.
#pragma once

#include <filesystem>

#include "cli/desktop_scene.h"
#include "cli/qt_parts.h"

namespace tessary::cli {

enum class PictureError { notDrawn, notWritten };

class PngPictures {
 public:
  // Opens the module's GUI application; throws PictureError::notDrawn when it cannot be
  // made. parts must outlive this object.
  explicit PngPictures(const QtParts& parts);
  ~PngPictures();
  PngPictures(const PngPictures&) = delete;
  PngPictures& operator=(const PngPictures&) = delete;

  // Writes the PNG picture of the scene to file. Throws PictureError.
  void write(const DesktopScene& scene, const std::filesystem::path& file) const;

 private:
  const QtParts& parts_;
  void* pictures_;
};

}  // namespace tessary::cli
