// Tests of RunLoop: ordering, wake-ups from other threads, delays, cancellation, stopping.
#include "app/run_loop.h"

#include <csignal>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tessary {
namespace {

using ::testing::ElementsAre;
using namespace std::chrono_literals;

TEST(RunLoopTest, RunsPostedTasksInOrderOnTheCallingThreadUntilStopped) {
  RunLoop loop;
  std::vector<std::string> ran;
  std::vector<std::thread::id> threads;
  loop.post([&] { ran.push_back("a"); threads.push_back(std::this_thread::get_id()); });
  loop.post([&] {
    ran.push_back("b");
    loop.post([&] { ran.push_back("posted by b"); });
  });
  // The turn counted four tasks before it began. The stop leaves the fourth, "after stop", queued,
  // and the task that b posted sits behind it, outside that count.
  loop.post([&] {
    ran.push_back("c");
    loop.stop();
  });
  loop.post([&] { ran.push_back("after stop"); });

  loop.run();
  EXPECT_THAT(ran, ElementsAre("a", "b", "c"));
  EXPECT_THAT(threads, ElementsAre(std::this_thread::get_id()));

  // What was left runs on the next turn of the loop, in order.
  loop.post([&] { loop.stop(); });
  loop.run();
  EXPECT_THAT(ran, ElementsAre("a", "b", "c", "after stop", "posted by b"));
}

TEST(RunLoopTest, PostAndStopFromOtherThreadsWakeTheIdleLoop) {
  RunLoop loop;
  std::thread::id ranOn;
  std::thread poster([&] {
    loop.post([&] { ranOn = std::this_thread::get_id(); });
    loop.stop();
  });
  // If both calls land before run() starts, its first check consumes the stop and returns with the
  // task still queued.
  loop.run();
  poster.join();
  // The stop may come before the posted task has run; it then runs on the next run.
  if (ranOn == std::thread::id{}) loop.runUntilIdle();
  EXPECT_EQ(ranOn, std::this_thread::get_id());

  std::thread stopper([&] {
    std::this_thread::sleep_for(20ms);  // lets run() go to sleep first
    loop.stop();
  });
  loop.run();  // returns only because of the stop
  stopper.join();
}

TEST(RunLoopTest, StopBeforeRunReturnsAtOnceAndEndsOneRun) {
  RunLoop loop;
  loop.stop();
  // Returns on the first check, which also clears the flag; otherwise the second run() would
  // return with ran still false.
  loop.run();
  bool ran = false;
  loop.post([&] {
    ran = true;
    loop.stop();
  });
  loop.run();
  EXPECT_TRUE(ran);
}

TEST(RunLoopTest, DelayedTasksRunInTimeOrderAndNotBeforeTheirTime) {
  RunLoop loop;
  std::vector<std::string> ran;
  // Taken before the first postAfter, so the 60 ms task is due no earlier than start + 60 ms and
  // the lower bound on lateAt holds on a slow machine too.
  const auto start = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration lateAt{};
  loop.postAfter(60ms, [&] {
    ran.push_back("60");
    lateAt = std::chrono::steady_clock::now() - start;
    loop.stop();
  });
  loop.postAfter(20ms, [&] { ran.push_back("20"); });
  loop.postAfter(40ms, [&] { ran.push_back("40"); });
  loop.postAfter(20ms, [&] { ran.push_back("20 again"); });
  // The delay is clamped to zero, so the task is due when it is posted and sorts ahead of the 20
  // ms ones.
  loop.postAfter(-5ms, [&] { ran.push_back("negative"); });
  loop.run();
  EXPECT_THAT(ran, ElementsAre("negative", "20", "20 again", "40", "60"));
  EXPECT_GE(lateAt, 60ms);
}

TEST(RunLoopTest, CancelDropsAWaitingTaskOnly) {
  RunLoop loop;
  std::vector<std::string> ran;
  const auto dropped = loop.postAfter(10ms, [&] { ran.push_back("dropped"); });
  const auto done = loop.postAfter(0ms, [&] { ran.push_back("done"); });
  // Stops past the dropped task's 10 ms, so a cancel that did nothing would show up in ran.
  loop.postAfter(30ms, [&] { loop.stop(); });
  loop.cancel(dropped);
  loop.cancel(12345);  // unknown: no effect
  loop.run();
  loop.cancel(done);  // already ran: no effect
  EXPECT_THAT(ran, ElementsAre("done"));
}

TEST(RunLoopTest, TheLongestDelaysWaitAndCanBeCancelled) {
  RunLoop loop;
  std::vector<std::string> ran;
  // Both long delays are cut to INT_MAX milliseconds before they are added to the clock; adding
  // this one uncut would overflow the time point.
  loop.postAfter(MainQueue::Duration::max(), [&] { ran.push_back("max"); });
  const auto cancelled =
      loop.postAfter(MainQueue::Duration::max() / 2, [&] { ran.push_back("cancelled"); });
  loop.postAfter(5ms, [&] {
    ran.push_back("5ms");
    loop.stop();
  });
  loop.cancel(cancelled);
  loop.run();
  EXPECT_THAT(ran, ElementsAre("5ms"));
  EXPECT_EQ(loop.runUntilIdle(), 0u);
}

TEST(RunLoopTest, RunUntilIdleRunsWhatIsReadyWithoutWaiting) {
  RunLoop loop;
  std::vector<std::string> ran;
  loop.post([&] {
    ran.push_back("posted");
    loop.post([&] { ran.push_back("chained"); });
  });
  loop.postAfter(0ms, [&] { ran.push_back("due now"); });
  loop.postAfter(1h, [&] { ran.push_back("later"); });
  // The first pass runs "posted" and the due task, because "chained" was posted after the count
  // was taken; the second runs "chained" and the third finds nothing: 2 + 1 + 0 = 3.
  EXPECT_EQ(loop.runUntilIdle(), 3u);
  EXPECT_THAT(ran, ElementsAre("posted", "due now", "chained"));
  EXPECT_EQ(loop.runUntilIdle(), 0u);
}

TEST(RunLoopTest, StopsOnAQueuedSignal) {
  sigset_t previous;
  ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, nullptr, &previous), 0);
  {
    RunLoop loop;
    loop.stopOnSignals({SIGTERM, SIGINT});
    bool ranBefore = false;
    loop.post([&] {
      ranBefore = true;
      ::raise(SIGTERM);  // blocked, so it waits in the signalfd instead of ending the test
    });
    // No task calls stop(): the pending SIGTERM makes the signalfd readable, and reading it sets
    // the stop flag that the next turn checks first.
    loop.run();
    EXPECT_TRUE(ranBefore);
  }
  // The mask goes back only after the loop has consumed SIGTERM; unblocking it while still pending
  // would deliver it.
  ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, &previous, nullptr), 0);
}

}  // namespace
}  // namespace tessary
