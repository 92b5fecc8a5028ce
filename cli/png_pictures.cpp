// The scene's SVG document handed to the module's renderer; its result as PictureError.
#include "cli/png_pictures.h"

#include <string>

#include "cli/scene_drawing.h"

namespace tessary::cli {

PngPictures::PngPictures(const QtParts& parts) : parts_(parts), pictures_(parts.openPictures()) {
  if (pictures_ == nullptr) throw PictureError::notDrawn;
}

PngPictures::~PngPictures() { parts_.closePictures(pictures_); }

void PngPictures::write(const DesktopScene& scene, const std::filesystem::path& file) const {
  const std::string svg = svgOf(drawingOf(scene));
  switch (parts_.writeSvgPng(svg.data(), svg.size(), file.c_str())) {
    case PngResult::written:
      return;
    case PngResult::notDrawn:
      throw PictureError::notDrawn;
    case PngResult::notWritten:
      break;
  }
  throw PictureError::notWritten;
}

}  // namespace tessary::cli
