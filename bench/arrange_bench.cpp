// `tessary arrange` from a terminal on a Desktop folder of 10,000 entries (the simulated
// desktop, a temporary HOME, the folder granted and the desktop's own sorting confirmed
// first) against, in the same run, `find DIR -maxdepth 1 -printf '%T@ %p\n'` on the same
// folder: one process that reads the folder and asks one stat per entry, the floor of any
// program that orders the entries by a date. Both are whole processes started the same way
// (posix_spawn, output to /dev/null) and timed on the wall clock.
//   BM_Arrange:           an arrangement with every icon already in its slot (the repeated
//                         case: automatic arrangement, a second arrange);
//   BM_ArrangeMovingAll:  the first arrangement of a desktop whose icons were never placed:
//                         every icon moves, the snapshot and the desktop's state are written.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/testing/temporary_directory.h"
#include "bench/bench_ratios.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kEntries = 10000;

// Runs a program with the environment given, its output going to /dev/null; its exit status.
int runProcess(std::vector<std::string> words, std::vector<std::string> environment) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A temporary home whose Desktop folder holds kEntries files and a few folders, granted and
// confirmed, arranged once; removed at exit.
class BenchHome {
 public:
  BenchHome() {
    desktop_ = home_ / "Desktop";
    fs::create_directories(desktop_);
    fs::create_directory(home_ / "run");
    fs::permissions(home_ / "run", fs::perms::owner_all, fs::perm_options::replace);
    for (int i = 0; i < kEntries; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, i % 100 == 0 ? "Folder %05d" : "file %05d.txt", i);
      if (i % 100 == 0) {
        fs::create_directory(desktop_ / name);
      } else {
        std::ofstream(desktop_ / name) << i;
      }
    }
    if (tessary({"grant", desktop_.string()}) != 0 ||
        tessary({"settings", "finderLayoutConfirmed", "on"}) != 0 || tessary({"arrange"}) != 0) {
      std::fputs("arrange_bench: the setup commands failed\n", stderr);
      std::abort();
    }
  }

  int tessary(std::vector<std::string> arguments) const {
    std::vector<std::string> words = {TESSARY_BINARY, "--backend", "simulated"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return runProcess(words, environment());
  }
  int find() const {
    return runProcess({"/usr/bin/find", desktop_.string(), "-maxdepth", "1", "-printf",
                       "%T@ %p\n"},
                      {"PATH=/usr/bin:/bin", "LANG=C.UTF-8"});
  }
  // Forgets every icon position, as on a desktop that was never arranged.
  void forgetPositions() const {
    std::error_code ignored;
    for (const char* suffix : {"", "-wal", "-shm"}) {
      fs::remove(home_ / (".local/state/tessary/simulated-desktop.db" + std::string(suffix)), ignored);
    }
  }

 private:
  std::vector<std::string> environment() const {
    return {"HOME=" + home_.string(), "XDG_CONFIG_HOME=" + (home_ / ".config").string(),
            "XDG_STATE_HOME=" + (home_ / ".local/state").string(),
            "XDG_RUNTIME_DIR=" + (home_ / "run").string(), "PATH=/usr/bin:/bin",
            "LANG=C.UTF-8"};
  }

  tessary::testing::TemporaryDirectory temporary_;  // removed when the value goes
  fs::path home_ = temporary_.path();
  fs::path desktop_;
};

const BenchHome& benchHome() {
  static const BenchHome home;
  return home;
}

void BM_Arrange(benchmark::State& state) {
  const BenchHome& home = benchHome();
  for (auto _ : state) {
    if (home.tessary({"arrange"}) != 0) state.SkipWithError("arrange failed");
  }
}

void BM_ArrangeMovingAll(benchmark::State& state) {
  const BenchHome& home = benchHome();
  for (auto _ : state) {
    state.PauseTiming();
    home.forgetPositions();
    state.ResumeTiming();
    if (home.tessary({"arrange"}) != 0) state.SkipWithError("arrange failed");
  }
}

void BM_Find(benchmark::State& state) {
  const BenchHome& home = benchHome();
  for (auto _ : state) {
    if (home.find() != 0) state.SkipWithError("find failed");
  }
}

// Whole processes vary by a few milliseconds from run to run: each is timed over at least
// this long, whatever --benchmark_min_time says.
constexpr double kMinSeconds = 1.5;

BENCHMARK(BM_Find)->Arg(kEntries)->UseRealTime()->MinTime(kMinSeconds)->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_Arrange)->Arg(kEntries)->UseRealTime()->MinTime(kMinSeconds)->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_ArrangeMovingAll)->Arg(kEntries)->UseRealTime()->MinTime(kMinSeconds)->Unit(
    benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Google Benchmark names each run after its argument and its minimum time.
  const auto run = [](const std::string& name) {
    return name + "/10000/min_time:1.500/real_time";
  };
  return tessary::bench::runAndReport(
      argc, argv,
      {{"arrange/find ratio at 10k", run("BM_Arrange"), run("BM_Find")},
       {"arrange moving every icon/find ratio at 10k", run("BM_ArrangeMovingAll"),
        run("BM_Find")}});
}
