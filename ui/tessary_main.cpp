// The program `tessary`: the tray application without a command, the command line with one.
#include "cli/command_line.h"
#include "ui/tray_application.h"

int main(int argc, char** argv) {
  return tessary::cli::runProgram(
      argc, argv, [](int trayArgc, char** trayArgv, const tessary::cli::ProgramOptions& options) {
        return tessary::runTrayApplication(
            trayArgc, trayArgv, tessary::TrayOptions{options.backend, options.verbose});
      });
}
