// Fuzzes the reader of the simulated desktop's state file of earlier versions (JSON), which a
// new state database imports: any text reads as nothing or as a state of finite numbers, and a
// desktop whose database is made from the text as that file holds exactly that state, or the
// default display without points when the text does not read.
#include <stdlib.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "base/testing/temporary_directory.h"
#include "host/simulated_desktop.h"

namespace {

namespace fs = std::filesystem;

// One folder for every input, removed when the process ends.
class StateFolder {
 public:
  StateFolder() {
    fs::create_directories(path_ / "Desktop");
  }
  // The database to open, with only the earlier version's file holding text beside it.
  fs::path holding(std::string_view text) const {
    std::error_code ignored;
    // Before the first input there is no state folder yet.
    for (const auto& entry : fs::directory_iterator(path_ / "state", ignored)) {
      fs::remove_all(entry.path(), ignored);
    }
    fs::create_directories(path_ / "state");
    std::ofstream(path_ / "state/simulated-desktop.json", std::ios::binary)
        .write(text.data(), std::streamsize(text.size()));
    return path_ / "state/simulated-desktop.db";
  }
  fs::path desktop() const { return path_ / "Desktop"; }

 private:
  tessary::testing::TemporaryDirectory temporary_;
  fs::path path_ = temporary_.path();
};

bool finite(const tessary::Rect& rect) {
  return std::isfinite(rect.origin.x) && std::isfinite(rect.origin.y) &&
         std::isfinite(rect.size.width) && std::isfinite(rect.size.height);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tessary::host::SimulatedDesktop;
  static StateFolder folder;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<SimulatedDesktop::State> read = SimulatedDesktop::readStateFile(text);
  if (read) {
    for (const tessary::Screen& screen : read->screens) {
      if (!finite(screen.frame) || !finite(screen.visibleFrame)) std::abort();
    }
    for (const auto& [key, point] : read->positions) {
      if (!std::isfinite(point.x) || !std::isfinite(point.y)) std::abort();
      if (key.size() > 1 && key.back() == '/') std::abort();
    }
  }
  SimulatedDesktop desktop(folder.desktop(), {}, folder.holding(text));
  const SimulatedDesktop::State expected =
      read ? *read : SimulatedDesktop::State{{SimulatedDesktop::defaultScreen()}, {}};
  if (desktop.storedState() != expected) std::abort();
  return 0;
}
