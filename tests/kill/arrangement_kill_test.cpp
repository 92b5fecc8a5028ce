// `tessary arrange` killed (SIGKILL) at random moments, 200 times, on a Desktop folder of
// 2,000 entries whose oldest entry is replaced by a new one before each run, so that every run
// moves every icon and changes the date-added record. Afterwards nothing has been moved aside
// as unusable, the record and the desktop's positions read, and the next arrangement
// succeeds with every icon placed.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "desktop/date_added_record.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kEntries = 2000;
constexpr int kKills = 200;

class KillTest : public ::testing::Test {
 protected:
  KillTest() {
    std::string pattern = (fs::temp_directory_path() / "tessary-kill-test.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    home_ = pattern;
    fs::create_directories(home_ / "Desktop");
    fs::create_directories(home_ / ".config");
    fs::create_directories(home_ / ".local/state");
    fs::create_directory(home_ / "run");
    fs::permissions(home_ / "run", fs::perms::owner_all, fs::perm_options::replace);
  }
  ~KillTest() override {
    std::error_code ignored;
    fs::remove_all(home_, ignored);
  }

  // Starts `tessary --backend simulated ARGUMENTS...`, its output into out (or /dev/null).
  pid_t start(const std::vector<std::string>& arguments, const fs::path& out = "/dev/null") const {
    std::vector<std::string> words = {TESSARY_BINARY, "--backend", "simulated"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<std::string> variables = {
        "HOME=" + home_.string(),
        "XDG_CONFIG_HOME=" + (home_ / ".config").string(),
        "XDG_STATE_HOME=" + (home_ / ".local/state").string(),
        "XDG_RUNTIME_DIR=" + (home_ / "run").string(),
        "LANG=C.UTF-8",
        "PATH=/usr/bin:/bin",
    };
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
  }

  // The exit status of a run to its end; -1 when it did not exit normally.
  int run(const std::vector<std::string>& arguments, const fs::path& out = "/dev/null") const {
    const pid_t pid = start(arguments, out);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }

  fs::path entry(int number) const {
    return home_ / "Desktop" / ("entry " + std::to_string(number) + ".txt");
  }

  fs::path home_;
};

TEST_F(KillTest, ArrangementsKilledAtRandomMomentsLeaveTheStateReadable) {
  for (int i = 0; i < kEntries; ++i) std::ofstream(entry(i)) << i;
  ASSERT_EQ(run({"grant", (home_ / "Desktop").string()}), 0);
  ASSERT_EQ(run({"settings", "finderLayoutConfirmed", "on"}), 0);
  ASSERT_EQ(run({"settings", "fillGaps", "on"}), 0);
  ASSERT_EQ(run({"arrange"}), 0);

  // The moments are spread over the time a whole arrangement takes now, measured again every
  // 20 rounds (an arrangement that is not killed).
  std::mt19937 random(20261218);
  std::chrono::microseconds whole{0};
  int oldest = 0;
  int next = kEntries;
  int killed = 0;
  for (int round = 0; round < kKills; ++round) {
    fs::remove(entry(oldest++));
    std::ofstream(entry(next++)) << next;
    if (round % 20 == 0) {
      const auto begun = std::chrono::steady_clock::now();
      ASSERT_EQ(run({"arrange"}), 0);
      whole = std::chrono::duration_cast<std::chrono::microseconds>(
          std::chrono::steady_clock::now() - begun);
      fs::remove(entry(oldest++));
      std::ofstream(entry(next++)) << next;
    }
    const pid_t pid = start({"arrange"});
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(
        std::uniform_int_distribution<long>(0, whole.count())(random)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    if (WIFSIGNALED(status)) ++killed;
  }
  // Runs were killed on the way (the others had finished already).
  EXPECT_GT(killed, 0);
  std::printf("%d of %d arrangements killed on the way\n", killed, kKills);

  // Nothing was found unusable and moved aside.
  for (const auto& file : fs::directory_iterator(home_ / ".local/state/tessary")) {
    const std::string name = file.path().filename().string();
    EXPECT_EQ(name.find(".corrupt-"), std::string::npos) << name;
    EXPECT_EQ(name.find(".unreadable-"), std::string::npos) << name;
  }
  ASSERT_EQ(run({"show", "--json"}, home_ / "before.json"), 0);
  EXPECT_GT(tessary::DateAddedRecord(home_ / ".local/state/tessary/date-added.db").size(), 0u);

  ASSERT_EQ(run({"arrange"}), 0);
  ASSERT_EQ(run({"show", "--json"}, home_ / "after.json"), 0);
  std::ifstream in(home_ / "after.json");
  std::stringstream text;
  text << in.rdbuf();
  const nlohmann::json shown = nlohmann::json::parse(text.str(), nullptr, false);
  ASSERT_TRUE(shown.is_object() && shown.contains("items"));
  for (const auto& item : shown["items"]) {
    ASSERT_TRUE(item["x"].is_number() && item["y"].is_number()) << item.dump();
    EXPECT_NE(std::make_pair(item["x"].get<double>(), item["y"].get<double>()),
              std::make_pair(-1.0, -1.0))
        << item.dump();
  }
  EXPECT_EQ(shown["items"].size(), static_cast<std::size_t>(kEntries));
  // The record holds exactly the entries there are now.
  EXPECT_EQ(tessary::DateAddedRecord(home_ / ".local/state/tessary/date-added.db").size(),
            static_cast<std::size_t>(kEntries));
}

}  // namespace
