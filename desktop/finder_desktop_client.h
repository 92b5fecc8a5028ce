// The Finder client: the only part of the system that talks to the desktop, by running one
// script of the protocol per operation through a script runner.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/layout_coordinator.h"
#include "desktop/finder_desktop_error.h"

namespace tessary {

class FinderScriptRunning {
 public:
  virtual ~FinderScriptRunning() = default;
  FinderScriptRunning() = default;
  FinderScriptRunning(const FinderScriptRunning&) = delete;
  FinderScriptRunning& operator=(const FinderScriptRunning&) = delete;

  // Runs one script and returns its result as text (empty when it has none). Throws
  // FinderDesktopError invalidScript or scriptFailed. Blocks the calling thread.
  virtual std::string runScript(std::string_view source) = 0;
};

// What executes script text on Linux: the desktop host. Same contract as runScript.
class ScriptEngine {
 public:
  virtual ~ScriptEngine() = default;
  ScriptEngine() = default;
  ScriptEngine(const ScriptEngine&) = delete;
  ScriptEngine& operator=(const ScriptEngine&) = delete;

  // Throws FinderDesktopError invalidScript or scriptFailed.
  virtual std::string execute(std::string_view source) = 0;
};

// The runner the application uses: hands the text to the script engine of the desktop
// backend.
class AppleScriptRunner final : public FinderScriptRunning {
 public:
  explicit AppleScriptRunner(std::shared_ptr<ScriptEngine> engine) : engine_(std::move(engine)) {}
  std::string runScript(std::string_view source) override { return engine_->execute(source); }

 private:
  std::shared_ptr<ScriptEngine> engine_;
};

class DesktopItemEnumerating {
 public:
  virtual ~DesktopItemEnumerating() = default;
  DesktopItemEnumerating() = default;
  DesktopItemEnumerating(const DesktopItemEnumerating&) = delete;
  DesktopItemEnumerating& operator=(const DesktopItemEnumerating&) = delete;

  // The file URLs of the items the desktop shows, in its order. Throws what the runner throws.
  virtual std::vector<URL> desktopItemURLs() = 0;
};

struct FinderDesktopConfiguration {
  double gridSpacing = 0;

  friend bool operator==(const FinderDesktopConfiguration&,
                         const FinderDesktopConfiguration&) = default;
};

class FinderDesktopClient final : public DesktopItemEnumerating, public DesktopPositioning {
 public:
  FinderDesktopClient(FinderDesktopConfiguration configuration,
                      std::shared_ptr<FinderScriptRunning> runner)
      : configuration_(configuration), runner_(std::move(runner)) {}

  std::vector<URL> desktopItemURLs() override;
  PositionMap currentPositions(const std::vector<URL>& urls) override;
  void applyPlacements(const std::vector<DesktopPlacement>& placements) override;

  const FinderDesktopConfiguration& configuration() const { return configuration_; }

 private:
  FinderDesktopConfiguration configuration_;
  std::shared_ptr<FinderScriptRunning> runner_;
};

}  // namespace tessary
