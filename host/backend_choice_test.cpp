#include "host/backend_choice.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace tessary::host {
namespace {

TEST(ProcStatusTest, ReadsNameAndRealUid) {
  const auto entry = parseProcStatus(
      42, "Name:\tnemo-desktop\nUmask:\t0002\nState:\tS (sleeping)\nUid:\t1000\t1001\t1000\t1000\n");
  ASSERT_TRUE(entry);
  EXPECT_EQ(*entry, (ProcessEntry{42, 1000, "nemo-desktop"}));
}

TEST(ProcStatusTest, RefusesMissingOrMalformedFields) {
  for (const char* text : {"", "Name:\tcaja\n", "Uid:\t1000\t1000\t1000\t1000\n",
                           "Name:\tcaja\nUid:\tx\t1\n", "Name:\t\nUid:\t1\n",
                           "Name:\tcaja\nUid:\t-1\t1\n"}) {
    EXPECT_FALSE(parseProcStatus(1, text)) << text;
  }
}

class FakeProcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("tessary-proc-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  void process(const std::string& dir, const std::string& status) {
    std::filesystem::create_directories(root_ / dir);
    std::ofstream(root_ / dir / "status") << status;
  }
  std::filesystem::path root_;
};

TEST_F(FakeProcTest, ListsNumericEntriesWithReadableStatus) {
  process("1", "Name:\tsystemd\nUid:\t0\t0\t0\t0\n");
  process("812", "Name:\tnemo-desktop\nUid:\t1000\t1000\t1000\t1000\n");
  process("self", "Name:\tnemo-desktop\nUid:\t0\t0\t0\t0\n");
  process("913", "garbage");
  std::filesystem::create_directories(root_ / "914");  // gone before its status was read
  auto processes = listProcesses(root_);
  std::sort(processes.begin(), processes.end(),
            [](const auto& a, const auto& b) { return a.pid < b.pid; });
  EXPECT_EQ(processes, (std::vector<ProcessEntry>{{1, 0, "systemd"}, {812, 1000, "nemo-desktop"}}));
  EXPECT_TRUE(listProcesses(root_ / "missing").empty());
}

TEST(BackendChoiceTest, RunningDesktopOfThisUserDecides) {
  const std::vector<ProcessEntry> nemoOfOther{{5, 1001, "nemo-desktop"}, {6, 1000, "bash"}};
  const std::vector<ProcessEntry> nemo{{5, 1000, "nemo-desktop"}};
  const std::vector<ProcessEntry> caja{{5, 1000, "caja"}};
  const std::vector<ProcessEntry> both{{5, 1000, "caja"}, {6, 1000, "nemo-desktop"}};
  struct Case {
    const std::vector<ProcessEntry>* processes;
    const char* xdg;
    DesktopBackend expected;
  };
  const Case cases[] = {
      {&nemoOfOther, "X-Cinnamon", DesktopBackend::simulated},
      {&nemo, nullptr, DesktopBackend::nemo},
      {&nemo, "MATE", DesktopBackend::nemo},
      {&caja, nullptr, DesktopBackend::caja},
      {&caja, "X-Cinnamon", DesktopBackend::caja},
      {&both, "X-Cinnamon", DesktopBackend::nemo},
      {&both, "ubuntu:MATE", DesktopBackend::caja},
      {&both, "MATEX", DesktopBackend::nemo},
      {&both, nullptr, DesktopBackend::nemo},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(chooseBackend(*c.processes, 1000, c.xdg), c.expected)
        << (c.xdg ? c.xdg : "(unset)") << " with " << c.processes->size() << " processes";
  }
}

TEST(BackendChoiceTest, NamesRoundTrip) {
  for (auto backend : {DesktopBackend::simulated, DesktopBackend::nemo, DesktopBackend::caja}) {
    EXPECT_EQ(backendNamed(backendName(backend)), backend);
  }
  EXPECT_FALSE(backendNamed("Nemo"));
  EXPECT_FALSE(backendNamed(""));
}

TEST(BackendChoiceTest, SimulatedSurfaceComesFromTheCallersFactory) {
  bool called = false;
  auto surface = makeSurface(DesktopBackend::simulated, {}, [&] {
    called = true;
    return std::unique_ptr<DesktopSurface>();
  });
  EXPECT_TRUE(called);
  EXPECT_EQ(surface, nullptr);
}

}  // namespace
}  // namespace tessary::host
