// `tessary demo`: the whole job, from a terminal, on a throw-away simulated desktop. In a
// fresh HOME (its XDG folders and runtime folder too, for this process only) it fills a
// Desktop folder with about thirty entries added at staggered dates, grants it, confirms the
// desktop's own sorting is off, arranges, deletes three entries, arranges keeping the gaps
// and then closing them, and restores; each step prints its status message and the queue as
// on screen, and draws the desktop as PNG and SVG into the output folder. It never touches
// the user's own files or a running Tessary. Main thread; must run before any other thread
// starts (it sets environment variables).
#pragma once

#include <filesystem>
#include <optional>

#include "cli/command_line.h"

namespace tessary::cli {

// Returns the exit status: 0 when every step did what it should. The PNG pictures are
// rendered by the tray program at trayProgram.
int runDemo(const ProgramOptions& options, std::optional<std::filesystem::path> outputFolder,
            const std::filesystem::path& trayProgram);

}  // namespace tessary::cli
