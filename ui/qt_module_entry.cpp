// The table of the module tessary-qt.so (cli/qt_parts.h): the tray application and the PNG
// pictures behind the one exported C function. No exception leaves an entry: the program
// that calls it holds other copies of the libraries, and knows only the table's results.
#include <cstdio>
#include <exception>
#include <string_view>

#include "cli/qt_parts.h"
#include "ui/scene_picture.h"
#include "ui/tray_application.h"

namespace tessary {
namespace {

int runTray(int argc, char** argv, const cli::ProgramOptions& options) {
  try {
    return runTrayApplication(argc, argv, TrayOptions{options.backend, options.verbose});
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tessary: the tray application failed: %s\n", error.what());
  } catch (...) {
    std::fputs("tessary: the tray application failed\n", stderr);
  }
  return 1;
}

void* openPictures() {
  try {
    return new OffscreenGui();
  } catch (...) {
    return nullptr;
  }
}

void closePictures(void* pictures) { delete static_cast<OffscreenGui*>(pictures); }

cli::PngResult writePng(const char* svg, std::size_t size, const char* path) {
  try {
    return writeSvgPng(std::string_view(svg, size), path);
  } catch (...) {
    return cli::PngResult::notDrawn;
  }
}

}  // namespace
}  // namespace tessary

extern "C" __attribute__((visibility("default"))) const tessary::cli::QtParts* tessary_qt_parts() {
  static constexpr tessary::cli::QtParts parts{
      .interface = tessary::cli::kQtPartsInterface,
      .version = TESSARY_VERSION,
      .runTray = &tessary::runTray,
      .openPictures = &tessary::openPictures,
      .closePictures = &tessary::closePictures,
      .writeSvgPng = &tessary::writePng,
  };
  return &parts;
}
