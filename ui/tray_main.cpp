// The program `tessary-tray`: the tray application, or with `--png FILE` the PNG picture of
// the SVG document on stdin (app/tray_program.h). `tessary` without a command starts it with
// the options it was given.
#include <cstdio>
#include <exception>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "app/tray_program.h"
#include "host/backend_choice.h"
#include "app/display_check.h"
#include "ui/scene_picture.h"
#include "ui/tray_application.h"

namespace {

constexpr int kUsage = 2;

int usage(const std::string& problem) {
  std::fprintf(stderr,
               "tessary-tray: %s\nusage: tessary-tray [--backend NAME] [-v|--verbose]\n"
               "       tessary-tray --png FILE < PICTURE.svg\n",
               problem.c_str());
  return kUsage;
}

int writePng(const char* file) {
  const std::string svg{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
  try {
    const tessary::OffscreenGui gui;
    return static_cast<int>(tessary::writeSvgPng(svg, file));
  } catch (const std::exception&) {
    return static_cast<int>(tessary::TrayPngStatus::notDrawn);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--png") return writePng(argv[2]);
  tessary::TrayOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "-v" || argument == "--verbose") {
      options.verbose = true;
    } else if (argument == "--backend" && i + 1 < argc) {
      options.backend = tessary::host::backendNamed(argv[++i]);
      if (!options.backend) return usage("unknown backend '" + std::string(argv[i]) + "'");
    } else {
      return usage("unknown argument '" + std::string(argument) + "'");
    }
  }
  // Qt's platform plugin would abort without a display; say what to do instead.
  if (!tessary::graphicalDisplayFound(tessary::DisplayVariables::current(),
                                      tessary::systemDisplayProbes())) {
    std::fprintf(stderr, "%s\n", tessary::kNoDisplayMessage);
    return 1;
  }
  try {
    // The tray application sees only the program's name: the options are read here.
    return tessary::runTrayApplication(1, argv, options);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tessary-tray: the tray application failed: %s\n", error.what());
  }
  return 1;
}
