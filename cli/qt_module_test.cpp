// Finding and loading the Qt module: where the program looks, which file it takes, and that
// only a module of this build is used; against stand-in modules built for the purpose.
#include "cli/qt_module.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "app/testing/memory_log.h"

namespace tessary::cli {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(QtModuleTest, IsLookedForNextToTheProgramThenInTheInstalledModuleFolder) {
  EXPECT_THAT(qtModuleCandidates("/usr/bin"),
              ElementsAre(fs::path("/usr/bin/tessary-qt.so"),
                          fs::path("/usr/lib/tessary/tessary-qt.so")));
  EXPECT_THAT(qtModuleCandidates("/opt/t/build/ui"),
              ElementsAre(fs::path("/opt/t/build/ui/tessary-qt.so"),
                          fs::path("/opt/t/build/lib/tessary/tessary-qt.so")));
}

class QtModuleLoadTest : public ::testing::Test {
 protected:
  QtModuleLoadTest() {
    char pattern[] = "/tmp/tessary-qt-module-XXXXXX";
    folder = ::mkdtemp(pattern);
    std::ofstream(garbage) << "not a shared object";
  }
  ~QtModuleLoadTest() override {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }

  fs::path folder;
  fs::path garbage = folder / "garbage.so";
  fs::path missing = folder / "missing.so";
  MemoryLog log;
};

TEST_F(QtModuleLoadTest, OnlyAModuleOfThisBuildIsTakenAndTheFirstThatExistsDecides) {
  const fs::path good = TESSARY_FAKE_QT_MODULE_GOOD;
  struct Case {
    const char* what;
    std::vector<fs::path> candidates;
    std::optional<QtModuleError> error;  // nothing: `good` is loaded
    const char* logged;                  // a part of the one log entry, or nothing logged
  };
  const Case cases[] = {
      {"nothing there", {missing, missing}, QtModuleError::notFound, nullptr},
      {"no candidates", {}, QtModuleError::notFound, nullptr},
      {"not a shared object", {garbage}, QtModuleError::notLoadable, "Cannot load "},
      // A broken module next to the program is not passed over for an installed one.
      {"first existing is broken", {missing, garbage, good}, QtModuleError::notLoadable,
       "garbage.so"},
      {"no table", {TESSARY_FAKE_QT_MODULE_NO_TABLE}, QtModuleError::incompatible,
       "another build"},
      {"older interface", {TESSARY_FAKE_QT_MODULE_OLD_INTERFACE}, QtModuleError::incompatible,
       "another build"},
      {"other version", {TESSARY_FAKE_QT_MODULE_OTHER_VERSION}, QtModuleError::incompatible,
       "another build"},
      {"the second candidate", {missing, good}, std::nullopt, nullptr},
  };
  for (const Case& k : cases) {
    log.clear();
    try {
      const QtModule module = QtModule::load(k.candidates, log);
      EXPECT_FALSE(k.error) << k.what;
      EXPECT_EQ(module.file(), good) << k.what;
      char program[] = "tessary";
      char* argv[] = {program, nullptr};
      EXPECT_EQ(module.parts().runTray(1, argv, ProgramOptions{}), 42) << k.what;
    } catch (QtModuleError error) {
      EXPECT_EQ(std::optional(error), k.error) << k.what;
    }
    if (k.logged) {
      ASSERT_EQ(log.entries().size(), 1u) << k.what;
      EXPECT_THAT(log.entries().front().message, HasSubstr(k.logged)) << k.what;
    } else {
      EXPECT_TRUE(log.entries().empty()) << k.what;
    }
  }
}

}  // namespace
}  // namespace tessary::cli
