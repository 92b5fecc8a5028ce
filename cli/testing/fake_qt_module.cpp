// A stand-in for tessary-qt.so for the loader's tests, built in variants: the table of this
// build (FAKE_INTERFACE and FAKE_VERSION as the program's), of another interface or version,
// or no table at all (FAKE_NO_TABLE). Its tray entry returns 42 and draws nothing.
#include "cli/qt_parts.h"

#ifndef FAKE_NO_TABLE
extern "C" __attribute__((visibility("default"))) const tessary::cli::QtParts* tessary_qt_parts() {
  using tessary::cli::PngResult;
  static constexpr tessary::cli::QtParts parts{
      .interface = FAKE_INTERFACE,
      .version = FAKE_VERSION,
      .runTray = [](int, char**, const tessary::cli::ProgramOptions&) { return 42; },
      .openPictures = []() -> void* { return nullptr; },
      .closePictures = [](void*) {},
      .writeSvgPng = [](const char*, std::size_t, const char*) {
        return PngResult::notDrawn;
      },
  };
  return &parts;
}
#else
extern "C" __attribute__((visibility("default"))) int tessary_something_else() { return 0; }
#endif
