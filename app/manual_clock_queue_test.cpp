// Tests of the manual-clock main queue that the controller's tests run on.
#include "app/testing/manual_clock_queue.h"

#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tessary {
namespace {

using ::testing::ElementsAre;
using namespace std::chrono_literals;

TEST(ManualClockQueueTest, AdvanceRunsDueTasksInTimeOrderAtTheirTime) {
  ManualClockQueue queue;
  std::vector<std::string> ran;
  // Makes a task that records its name and the clock's time when it runs, not when it is queued.
  // The name is copied because the parameter is gone by then.
  auto note = [&](std::string name) {
    return [&ran, &queue, name] {
      ran.push_back(name + "@" + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(queue.now()).count()));
    };
  };
  // Queued before the earlier ones to show that due time decides the order; "a" and "a2" share a
  // time and keep their posting order.
  queue.postAfter(300ms, note("c"));
  queue.postAfter(100ms, note("a"));
  queue.postAfter(100ms, note("a2"));
  // Queues more work while advance is running. The new delay counts from 200 ms, so it falls due
  // at 250 ms, within the same advance.
  queue.postAfter(200ms, [&] {
    note("b")();
    queue.post(note("posted by b"));
    queue.postAfter(50ms, note("b+50"));
  });
  queue.post(note("posted"));

  // The posted task runs before the clock moves, hence its time of 0; the four delayed ones are
  // still waiting.
  EXPECT_EQ(queue.advance(99ms), 1u);
  EXPECT_THAT(ran, ElementsAre("posted@0"));
  EXPECT_EQ(queue.pendingDelayedCount(), 4u);

  // 99 + 201 = 300, and a task due exactly at the end still runs. The six are a, a2, b, the two
  // that b queued, and c.
  EXPECT_EQ(queue.advance(201ms), 6u);  // to 300 ms
  EXPECT_THAT(ran, ElementsAre("posted@0", "a@100", "a2@100", "b@200", "posted by b@200",
                               "b+50@250", "c@300"));
  EXPECT_EQ(queue.now(), 300ms);
  EXPECT_EQ(queue.pendingDelayedCount(), 0u);
  EXPECT_EQ(queue.pendingPostedCount(), 0u);
}

TEST(ManualClockQueueTest, CancelledTasksNeverRunAndRunPendingKeepsTheClock) {
  ManualClockQueue queue;
  std::vector<std::string> ran;
  const auto first = queue.postAfter(400ms, [&] { ran.push_back("first"); });
  queue.advance(100ms);
  queue.cancel(first);
  queue.cancel(999);
  // Due at 500 ms, since the clock already stands at 100.
  const auto second = queue.postAfter(400ms, [&] { ran.push_back("second"); });
  queue.postAfter(0ms, [&] { ran.push_back("now"); });

  // Runs the task with no delay, which is due at once, and leaves the clock alone.
  EXPECT_EQ(queue.runPending(), 1u);
  EXPECT_EQ(queue.now(), 100ms);
  // Stops at 499 ms, one short of the second task; the next step reaches it.
  queue.advance(399ms);
  EXPECT_THAT(ran, ElementsAre("now"));
  queue.advance(1ms);
  EXPECT_THAT(ran, ElementsAre("now", "second"));
  queue.cancel(second);  // already ran: no effect
  EXPECT_EQ(queue.pendingDelayedCount(), 0u);
}

TEST(ManualClockQueueTest, PostsFromAnotherThreadAreWaitedForAndRunOnTheTestThread) {
  ManualClockQueue queue;
  // Starts as the id of no thread, so the comparison below fails if the task never ran.
  std::thread::id ranOn;
  std::thread poster([&] { queue.post([&] { ranOn = std::this_thread::get_id(); }); });
  ASSERT_TRUE(queue.waitForPosted(1, 10s));
  poster.join();
  // Waiting only watches for the task; it neither runs it nor takes it off the queue.
  EXPECT_EQ(queue.pendingPostedCount(), 1u);
  queue.runPending();
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  // The queue is empty again, so the wait runs out and answers false.
  EXPECT_FALSE(queue.waitForPosted(1, 1ms));
}

}  // namespace
}  // namespace tessary
