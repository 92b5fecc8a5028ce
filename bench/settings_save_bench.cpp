// Cost of saving the settings to the preferences file: a slider step (one value of eight
// changes, the other seven are rewritten with what they hold) against a save in which every
// value changes. Each changed key is a locked, fsynced replacement of the file; an unchanged
// one is only a locked read.
//
// Prints "settings save: slider step/all changed".
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "base/testing/temporary_directory.h"
#include "bench/bench_ratios.h"
#include "persistence/file_preferences_domain.h"
#include "persistence/linux_file_bookmarks.h"
#include "persistence/settings_store.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;

// A preferences file in a fresh folder, removed at the end.
class Scratch {
 public:
  SettingsStore store() const {
    return SettingsStore(std::make_shared<FilePreferencesDomain>(folder_ / "prefs.json"),
                         std::make_shared<LinuxFileBookmarks>());
  }

 private:
  tessary::testing::TemporaryDirectory temporary_;  // removed when the value goes
  fs::path folder_ = temporary_.path();
};

void BM_SliderStep(benchmark::State& state) {
  Scratch scratch;
  const SettingsStore store = scratch.store();
  AppSettings settings;
  store.saveSettings(settings);
  int step = 0;
  for (auto _ : state) {
    settings.gridSpacing = 112 + 4 * (step++ % 20);
    store.saveSettings(settings);
  }
}
BENCHMARK(BM_SliderStep)->UseRealTime();

void BM_AllChanged(benchmark::State& state) {
  Scratch scratch;
  const SettingsStore store = scratch.store();
  AppSettings settings;
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    // The two enumerations have one member each: their keys always hold the same text.
    settings.fillGaps = flip;
    settings.automaticallyArrange = flip;
    settings.finderLayoutConfirmed = flip;
    settings.arrangeMountedVolumes = flip;
    settings.gridSpacing = flip ? 116 : 120;
    settings.columnSpacing = flip ? 134 : 138;
    store.saveSettings(settings);
  }
}
BENCHMARK(BM_AllChanged)->UseRealTime();

}  // namespace
}  // namespace tessary

int main(int argc, char** argv) {
  return tessary::bench::runAndReport(
      argc, argv, {{"settings save: slider step/all changed", "BM_SliderStep/real_time",
                    "BM_AllChanged/real_time"}});
}
