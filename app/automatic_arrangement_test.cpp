// Automatic arrangement: real changes of a watched temporary Desktop folder reach the
// controller through the monitor's thread and the main queue; the debounce runs on the
// manual clock, so the 400 ms are counted exactly.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "app/tessary_controller.h"
#include "app/testing/controller_fixture.h"

namespace tessary {
namespace {

using namespace std::chrono_literals;
using testing::ControllerFixture;

class AutomaticArrangementTest : public ::testing::Test, public ControllerFixture {
 protected:
  TessaryController& watching(bool automatic) {
    storeGrant();
    TessaryController& c = *start();
    c.setFinderLayoutConfirmed(true);
    c.setAutomaticallyArrange(automatic);
    return c;
  }

  // Creates a file in the watched folder and runs the hop the monitor posts for it.
  void changeFolder() {
    std::ofstream(desktop / ("new-" + std::to_string(changes_++)));
    ASSERT_TRUE(queue->waitForPosted(1, 10s));
    queue->runPending();
  }

  std::size_t arrangements() const { return log->count("Arrangement requested"); }
  std::size_t events() const { return log->count("Automatic desktop event received"); }

 private:
  int changes_ = 0;
};

TEST_F(AutomaticArrangementTest, OffMeansNoEntryAndNoArrangement) {
  watching(false);
  changeFolder();
  queue->advance(1s);
  EXPECT_EQ(events(), 0u);
  EXPECT_EQ(arrangements(), 0u);
  EXPECT_GE(log->count("Desktop directory changed"), 1u);  // the monitor runs all the same
}

TEST_F(AutomaticArrangementTest, EventsCloserThanTheDelayGiveOneArrangementAfterTheLast) {
  watching(true);
  changeFolder();
  queue->advance(100ms);
  changeFolder();
  queue->advance(100ms);
  changeFolder();
  EXPECT_EQ(events(), 3u);
  queue->advance(399ms);
  EXPECT_EQ(arrangements(), 0u);
  queue->advance(1ms);
  EXPECT_EQ(arrangements(), 1u);
  queue->advance(2s);
  EXPECT_EQ(arrangements(), 1u);
}

TEST_F(AutomaticArrangementTest, AChangeOfTheDisplaysArrangesOnceWhenTheSettingIsOn) {
  TessaryController& off = watching(false);
  off.handleDisplayChange();
  queue->advance(1s);
  EXPECT_EQ(arrangements(), 0u);

  off.setAutomaticallyArrange(true);
  // A monitor plugged in: Qt tells of the screen added, then of the geometries moving.
  off.handleDisplayChange();
  queue->advance(100ms);
  off.handleDisplayChange();
  queue->advance(399ms);
  EXPECT_EQ(arrangements(), 0u);
  queue->advance(1ms);
  EXPECT_EQ(arrangements(), 1u);
  EXPECT_EQ(log->count("Display change received"), 2u);
}

TEST_F(AutomaticArrangementTest, ABurstOfCreationsArrangesExactlyOnce) {
  TessaryController& c = watching(true);
  for (int i = 0; i < 1000; ++i) std::ofstream(desktop / ("burst-" + std::to_string(i)));
  // Every creation must have been delivered before the clock moves: wait until the folder's
  // last change has been seen (deliveries may group changes in any way).
  ASSERT_TRUE(log->waitFor("Desktop directory changed", 10s));
  for (int settled = 0; settled < 20;) {
    if (queue->waitForPosted(1, 200ms)) {
      queue->runPending();
      settled = 0;
    } else {
      ++settled;
    }
  }
  EXPECT_GE(events(), 1u);
  queue->advance(400ms);
  EXPECT_EQ(arrangements(), 1u);
  EXPECT_EQ(c.statusMessage(), "已按加入日期整理主屏幕桌面");
  queue->advance(2s);
  EXPECT_EQ(arrangements(), 1u);
}

TEST_F(AutomaticArrangementTest, TurningTheSettingOffDoesNotCancelAWaitingArrangement) {
  TessaryController& c = watching(true);
  changeFolder();
  c.setAutomaticallyArrange(false);
  queue->advance(400ms);
  EXPECT_EQ(arrangements(), 1u);
}

TEST_F(AutomaticArrangementTest, NewGrantReplacesTheMonitorButKeepsTheWaitingArrangement) {
  TessaryController& c = watching(true);
  changeFolder();
  std::filesystem::create_directory_symlink(desktop, root / "link");
  chooser->answer = URL::fileURL((root / "link").string(), true);
  c.authorizeDesktopFolder();
  EXPECT_EQ(log->count("Starting desktop monitor for " + (root / "link").string()), 1u);
  queue->advance(400ms);
  EXPECT_EQ(arrangements(), 1u);
  changeFolder();  // the new monitor delivers
  queue->advance(400ms);
  EXPECT_EQ(arrangements(), 2u);
}

TEST_F(AutomaticArrangementTest, AReleasedControllerIgnoresHopsStillQueued) {
  watching(true);
  std::ofstream(desktop / "late");
  ASSERT_TRUE(queue->waitForPosted(1, 10s));
  controller.reset();
  EXPECT_NO_FATAL_FAILURE(queue->runPending());
  queue->advance(1s);
  EXPECT_EQ(events(), 0u);
}

}  // namespace
}  // namespace tessary
