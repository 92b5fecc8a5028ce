// The tray application's entry: `tessary` without a command runs it.
#pragma once

#include <optional>

#include "app/user_language.h"
#include "host/backend_choice.h"

class QTranslator;

namespace tessary {

struct TrayOptions {
  // Nothing: the desktop that runs in this session, else the simulated one.
  std::optional<host::DesktopBackend> backend;
  // Mirror the log to stderr.
  bool verbose = false;
};

// Runs the tray application until "Quit" and returns the process's exit status. When
// another instance of the user's already owns the bus name, asks it to open its settings
// window and returns at once (1, with the reason on stderr, when it has none: `tessary
// watch`). While it runs it owns the name and serves the bus object (app/tessary_bus.h),
// which the command line's commands call.
int runTrayApplication(int argc, char** argv, const TrayOptions& options = {});

// Loads the window's and the menu's texts in language into translator and installs it in the
// running application: tessary_zh_CN holds the Chinese texts as they are, tessary_en their
// English. Looked for beside the installed program, then in the build folder; nothing
// happens when neither has them (the keys, which are the Chinese texts, show).
void installTranslations(QTranslator& translator, Language language);

}  // namespace tessary
