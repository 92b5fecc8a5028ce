// The program `tessary`: the tray application without a command, the command line with one.
// The program links no Qt; the tray application comes from its Qt module (cli/qt_module.h).
#include "cli/command_line.h"

int main(int argc, char** argv) { return tessary::cli::runProgram(argc, argv); }
