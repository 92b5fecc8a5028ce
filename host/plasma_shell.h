// plasmashell, KDE Plasma's shell, as the Plasma surface speaks to it: its scripting
// interface on the session bus (org.kde.plasmashell /PlasmaShell
// org.kde.PlasmaShell.evaluateScript), which runs a script in the shell and answers with
// what the script printed. Main thread.
#pragma once

#include <memory>
#include <string>

namespace tessary::host {

class PlasmaShell {
 public:
  virtual ~PlasmaShell() = default;
  PlasmaShell() = default;
  PlasmaShell(const PlasmaShell&) = delete;
  PlasmaShell& operator=(const PlasmaShell&) = delete;

  // Whether plasmashell serves its scripting interface now. Never fails.
  virtual bool isRunning() = 0;
  // Runs the script in plasmashell; what it printed. Throws FinderDesktopError::scriptFailed
  // when the shell cannot be reached or the script fails.
  virtual std::string evaluateScript(const std::string& script) = 0;
};

// The plasmashell of this session, over the session bus (connected on first use).
std::unique_ptr<PlasmaShell> makeSessionPlasmaShell();

}  // namespace tessary::host
