// The program `tessary`: without a command the tray application, with one the command line.
// GNU-style options (--name VALUE or --name=VALUE, anywhere before "--"), --help for the
// program and for each command. Exit status: 0 when the command did what was asked, 1 when it
// did not (its message on stderr), 2 for a command line that cannot be read.
//
// The controller's commands (arrange, restore, status, settings, grant, login) are carried
// out by the one process that owns the settings: the running instance of this user (the tray
// application or a `tessary watch`, which owns the name org.tessary.Tessary on the session
// bus) through its bus object (app/tessary_bus.h), else, when nobody owns the name or there
// is no session bus, this process. Main thread.
//
// The tray application and the PNG pictures (`show --png`, `demo`) need Qt: they are the
// program `tessary-tray` beside this one (app/tray_program.h), which is run only for them,
// so the command line itself links no Qt.
#pragma once

#include <optional>

#include "app/user_language.h"
#include "host/backend_choice.h"

namespace tessary::cli {

struct ProgramOptions {
  // Nothing: the desktop that runs in this session, else the simulated one.
  std::optional<host::DesktopBackend> backend;
  bool verbose = false;
  // The language of the status messages printed (the command line's own texts are English).
  Language language = Language::english;
};

// The whole program; returns the process's exit status.
int runProgram(int argc, char** argv);

}  // namespace tessary::cli
