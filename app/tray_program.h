// The tray program `tessary-tray`: the Qt part of Tessary, its own executable beside
// `tessary`. Without arguments it runs the tray application; `tessary-tray --png FILE` renders
// the SVG document it reads on stdin into a PNG picture at FILE (on stdout for "-") and exits
// with a TrayPngStatus. The command line, the menu entry and the autostart entry start it by path.
#pragma once

#include <filesystem>
#include <string_view>

namespace tessary {

inline constexpr std::string_view kTrayProgramName = "tessary-tray";

enum class TrayPngStatus : int { written = 0, notDrawn = 3, notWritten = 4 };

// The tray program in the folder of program (a path of `tessary` or of the tray program).
inline std::filesystem::path trayProgramBeside(const std::filesystem::path& program) {
  return program.parent_path() / kTrayProgramName;
}

}  // namespace tessary
