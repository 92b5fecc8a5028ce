// Stand-ins for a desktop's process and its display, for the tests of the surfaces that write
// a desktop's file while the desktop is off. One thread.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/small_file.h"
#include "host/desktop_process.h"
#include "host/display_layout.h"

namespace tessary::host::testing {

using Events = std::vector<std::string>;

// Records each stop and start; a start records what the desktop would find in its file
// ("start with TEXT"), so that a test can see the file was complete before the desktop read it.
class FileReadingProcess final : public DesktopProcessControlling {
 public:
  FileReadingProcess(Events& events, std::filesystem::path file)
      : events_(events), file_(std::move(file)) {}
  bool isRunning() override { return running; }
  void stop() override { events_.push_back("stop"); }
  void start() override {
    events_.push_back("start with " + readSmallRegularFile(file_, 1 << 20).value_or(""));
  }
  bool running = true;

 private:
  Events& events_;
  std::filesystem::path file_;
};

// One layout, always the same: by default one 1440x900 monitor.
class FixedDisplay final : public DisplayLayoutReading {
 public:
  FixedDisplay() : FixedDisplay(DisplayLayout{{{{0, 0}, {1440, 900}}}, 0, {}, {}}) {}
  explicit FixedDisplay(DisplayLayout layout) : layout_(std::move(layout)) {}
  DisplayLayout displayLayout() override { return layout_; }

 private:
  DisplayLayout layout_;
};

}  // namespace tessary::host::testing
