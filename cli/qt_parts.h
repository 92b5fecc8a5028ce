// The parts of the program that need Qt: the tray application and the PNG pictures. They
// live in the module tessary-qt.so, which the program loads only for a command that uses
// them (cli/qt_module.h), so that every other command starts without loading Qt. The
// module hands out one table of entry functions through the one C function
// `tessary_qt_parts`; program and module come from the same build, so the table passes the
// program's own types. No entry lets an exception out. Main thread.
#pragma once

#include <cstdint>

#include <cstddef>

#include "cli/command_line.h"

namespace tessary::cli {

// Changes whenever the table or a type it passes changes.
inline constexpr std::uint32_t kQtPartsInterface = 2;

// The result of writeSvgPng.
enum class PngResult : int { written = 0, notDrawn = 1, notWritten = 2 };

struct QtParts {
  std::uint32_t interface;  // kQtPartsInterface of the module's build
  const char* version;      // the module's version, the program's when they belong together

  // Runs the tray application until "Quit"; returns the process's exit status. argv lives
  // as long as the process.
  int (*runTray)(int argc, char** argv, const ProgramOptions& options);

  // Makes the GUI application of a process that only draws pictures (the "offscreen"
  // platform, no display); nothing when it cannot be made. One per process, before any
  // picture; released with closePictures.
  void* (*openPictures)();
  void (*closePictures)(void* pictures);

  // Renders the SVG document of size bytes at svg into a PNG file at path (UTF-8,
  // NUL-terminated). REQUIRES: an openPictures handle is open.
  PngResult (*writeSvgPng)(const char* svg, std::size_t size, const char* path);
};

}  // namespace tessary::cli

// The module's one exported function: its table, valid for the life of the process.
extern "C" const tessary::cli::QtParts* tessary_qt_parts();
