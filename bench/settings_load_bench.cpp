// Cost of loading the settings, as every command does once, from a preferences file made
// large by its snapshot (4 MB), against one read and parse of that file: loading reads eight
// keys and asks for six of them first, and the file is parsed once for all of them.
//
// Prints "settings load/one parse at 4 MB".
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "base/testing/temporary_directory.h"
#include "bench/bench_ratios.h"
#include "persistence/file_preferences_domain.h"
#include "persistence/linux_file_bookmarks.h"
#include "persistence/preferences_file_format.h"
#include "persistence/settings_store.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kSnapshotBytes = std::size_t{3} << 20;  // 4 MB once in base64

// A settled preferences file with the settings and a large snapshot, removed at the end.
class LargeFile {
 public:
  LargeFile() {
    FilePreferencesDomain domain(file());
    SettingsStore(std::make_shared<FilePreferencesDomain>(file()),
                  std::make_shared<LinuxFileBookmarks>())
        .saveSettings(AppSettings{});
    domain.setData("layoutSnapshot", Bytes(kSnapshotBytes, 'p'));
    // A file changed just now is parsed on every read; a command finds it settled.
    std::this_thread::sleep_for(FilePreferencesDomain::kSettledAfter + std::chrono::milliseconds(200));
  }
  LargeFile(const LargeFile&) = delete;
  LargeFile& operator=(const LargeFile&) = delete;
  fs::path file() const { return folder_ / "prefs.json"; }

 private:
  tessary::testing::TemporaryDirectory temporary_;  // removed when the value goes
  fs::path folder_ = temporary_.path();
};

const LargeFile& largeFile() {
  static const LargeFile file;
  return file;
}

void BM_LoadSettings(benchmark::State& state) {
  const fs::path file = largeFile().file();
  for (auto _ : state) {
    const SettingsStore store(std::make_shared<FilePreferencesDomain>(file),
                              std::make_shared<LinuxFileBookmarks>());
    benchmark::DoNotOptimize(store.loadSettings());
  }
}
BENCHMARK(BM_LoadSettings)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ParseOnce(benchmark::State& state) {
  const fs::path file = largeFile().file();
  for (auto _ : state) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    benchmark::DoNotOptimize(parsePreferencesText(text.str()));
  }
}
BENCHMARK(BM_ParseOnce)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tessary

int main(int argc, char** argv) {
  return tessary::bench::runAndReport(
      argc, argv, {{"settings load/one parse at 4 MB", "BM_LoadSettings/real_time",
                    "BM_ParseOnce/real_time"}});
}
