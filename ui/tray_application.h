// The tray application's entry: `tessary` without a command runs it.
#pragma once

namespace tessary {

// Runs the tray application until "Quit" and returns the process's exit status. When
// another instance of the user's already runs, asks it to open its settings window and
// returns at once.
int runTrayApplication(int argc, char** argv);

}  // namespace tessary
