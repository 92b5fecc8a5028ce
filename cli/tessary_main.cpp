// The program `tessary`: the command line; without a command it starts the tray program
// (app/tray_program.h). The program links no Qt.
#include "cli/command_line.h"

int main(int argc, char** argv) { return tessary::cli::runProgram(argc, argv); }
