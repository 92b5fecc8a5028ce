// Failures that no terminal waits for reach the notifier, from a command run through
// runNoticingFailure (the tray menu's) and from an automatic arrangement; success and an
// arrangement that did not happen tell nothing.
#include "app/failure_notice.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "app/status_texts.h"
#include "app/tessary_controller.h"
#include "app/testing/controller_fixture.h"

namespace tessary {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class RecordingNotifier final : public FailureNotifying {
 public:
  void commandFailed(const std::string& statusMessage) override { told.push_back(statusMessage); }
  std::vector<std::string> told;
};

class FailureNoticeTest : public ::testing::Test, public testing::ControllerFixture {
 protected:
  void arrangeFromMenu() {
    runNoticingFailure(*controller, notifier.get(), [this] { controller->arrangeNow(); },
                       status_text::arranged);
  }
  std::shared_ptr<RecordingNotifier> notifier = std::make_shared<RecordingNotifier>();
};

TEST_F(FailureNoticeTest, AFailedCommandTellsItsMessageAndSuccessStaysQuiet) {
  start();
  arrangeFromMenu();  // no grant yet
  EXPECT_THAT(notifier->told, ElementsAre(status_text::grantRequired));

  addEntry("a.txt", 100);
  storeGrant();
  start();
  controller->setFinderLayoutConfirmed(true);
  notifier->told.clear();
  arrangeFromMenu();
  EXPECT_EQ(controller->statusMessage(), status_text::arranged);
  EXPECT_THAT(notifier->told, IsEmpty());

  // The same failure twice is told twice: each is a new outcome.
  controller->setFinderLayoutConfirmed(false);
  arrangeFromMenu();
  arrangeFromMenu();
  EXPECT_THAT(notifier->told, ElementsAre(status_text::confirmationRequired,
                                          status_text::confirmationRequired));
  // No notifier: nothing to tell, nothing breaks.
  runNoticingFailure(*controller, nullptr, [this] { controller->arrangeNow(); }, status_text::arranged);
}

TEST_F(FailureNoticeTest, AnArrangementAskedForWhileOneRunsTellsNothing) {
  addEntry("a.txt", 100);
  storeGrant();
  start();
  controller->setFinderLayoutConfirmed(true);
  bool nestedRan = false;
  engine->beforeEach = [&] {
    if (nestedRan) return;
    nestedRan = true;
    arrangeFromMenu();  // writes no status message: it did not arrange
  };
  arrangeFromMenu();
  EXPECT_TRUE(nestedRan);
  EXPECT_THAT(notifier->told, IsEmpty());
}

TEST_F(FailureNoticeTest, AFailedAutomaticArrangementIsToldAndASuccessfulOneIsNot) {
  storeGrant();
  start();
  controller->setFailureNotifier(notifier);
  controller->setAutomaticallyArrange(true);  // but not confirmed: the arrangement is refused
  const auto changeFolder = [&](const char* name) {
    std::ofstream(desktop / name) << "x";
    ASSERT_TRUE(queue->waitForPosted(1, 10s));
    queue->runPending();
    queue->advance(1s);
  };
  changeFolder("one.txt");
  EXPECT_THAT(notifier->told, ElementsAre(status_text::confirmationRequired));

  controller->setFinderLayoutConfirmed(true);
  changeFolder("two.txt");
  EXPECT_EQ(controller->statusMessage(), status_text::arranged);
  EXPECT_THAT(notifier->told, ElementsAre(status_text::confirmationRequired));

  // A notifier that is gone is not told.
  controller->setFinderLayoutConfirmed(false);
  notifier.reset();
  changeFolder("three.txt");
  EXPECT_EQ(controller->statusMessage(), status_text::confirmationRequired);
}

}  // namespace
}  // namespace tessary
