// The tray application's entry: `tessary` without a command runs it.
#pragma once

#include <optional>

#include "host/backend_choice.h"

namespace tessary {

struct TrayOptions {
  // Nothing: the desktop that runs in this session, else the simulated one.
  std::optional<host::DesktopBackend> backend;
  // Mirror the log to stderr.
  bool verbose = false;
};

// Runs the tray application until "Quit" and returns the process's exit status. When
// another instance of the user's already runs, asks it to open its settings window and
// returns at once. While it runs it answers the command line's requests (arrange, restore,
// status, settings, grant, login) through the instance channel.
int runTrayApplication(int argc, char** argv, const TrayOptions& options = {});

}  // namespace tessary
