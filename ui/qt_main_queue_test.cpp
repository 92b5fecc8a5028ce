/*
 * Runs a QtMainQueue on the test thread's own event loop and checks order, thread, cancellation
 * and destruction. Tasks write to locals by reference, so the tests that expect runs turn the loop
 * with waitUntil() until the expected number is reached. drainEvents() then gives a task that must
 * not run the chance to show itself.
 */
#include "ui/qt_main_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "ui/testing/qt_wait.h"

namespace tessary {
namespace {

using namespace std::chrono_literals;
using testing::drainEvents;
using testing::waitUntil;

TEST(QtMainQueueTest, PostedTasksRunLaterInOrderOnTheMainThread) {
  QtMainQueue queue;
  std::vector<int> ran;
  std::vector<std::thread::id> threads;
  queue.post([&] { ran.push_back(1); });
  std::thread other([&] {
    queue.post([&] {
      ran.push_back(2);
      threads.push_back(std::this_thread::get_id());
    });
  });
  // Joined before the third post, so the posting order across the two threads is fixed at 1, 2, 3.
  other.join();
  queue.post([&] { ran.push_back(3); });
  EXPECT_TRUE(ran.empty());
  ASSERT_TRUE(waitUntil([&] { return ran.size() == 3; }));
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(threads.front(), std::this_thread::get_id());
}

TEST(QtMainQueueTest, DelayedTasksRunOnceAndCancelledOnesNever) {
  QtMainQueue queue;
  std::vector<int> ran;
  const auto cancelled = queue.postAfter(1ms, [&] { ran.push_back(1); });
  queue.postAfter(5ms, [&] { ran.push_back(2); });
  queue.postAfter(-5s, [&] { ran.push_back(3); });
  queue.cancel(cancelled);
  queue.cancel(12345);
  ASSERT_TRUE(waitUntil([&] { return ran.size() == 2; }));
  drainEvents();
  // Task 3 counts as due at once and task 2 after 5 ms; sorting keeps the check independent of
  // their order.
  std::sort(ran.begin(), ran.end());
  EXPECT_EQ(ran, (std::vector<int>{2, 3}));
}

TEST(QtMainQueueTest, DelayedTaskMayCancelItselfAndPostAgain) {
  QtMainQueue queue;
  int runs = 0;
  MainQueue::TaskId id = 0;
  id = queue.postAfter(0ms, [&] {
    ++runs;
    queue.cancel(id);
    queue.postAfter(0ms, [&] { ++runs; });
  });
  ASSERT_TRUE(waitUntil([&] { return runs == 2; }));
  drainEvents();
  EXPECT_EQ(runs, 2);
}

TEST(QtMainQueueTest, TasksPendingWhenTheQueueGoesNeverRun) {
  bool ran = false;
  {
    QtMainQueue queue;
    queue.post([&] { ran = true; });
    queue.postAfter(0ms, [&] { ran = true; });
  }
  drainEvents();
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace tessary
