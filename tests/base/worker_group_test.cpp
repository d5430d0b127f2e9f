#include "base/worker_group.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>

namespace kestrova {
namespace {

TEST(WorkerGroup, EveryWorkerRunsAndTheLastOneFinishesOnce) {
  for (int count : {1, 5, 16}) {
    SCOPED_TRACE(count);
    std::mutex mutex;
    std::multiset<int> ran;
    std::atomic<int> last_calls{0};
    int finished_before_last = -1;
    int last_worker = 0;
    WorkerGroup group;
    group.start(
        count,
        [&](int w) {
          std::lock_guard lock(mutex);
          ran.insert(w);
        },
        [&](int w) {
          ++last_calls;
          finished_before_last = group.finished();
          last_worker = w;
        });
    group.join();
    EXPECT_TRUE(group.ended());
    std::multiset<int> want;
    for (int w = 1; w <= count; ++w) want.insert(w);
    EXPECT_EQ(ran, want);
    EXPECT_EQ(last_calls.load(), 1);
    EXPECT_EQ(finished_before_last, count);  // every other worker had left its work
    EXPECT_GE(last_worker, 1);
    EXPECT_LE(last_worker, count);
    group.join();  // a second join does nothing
  }
}

TEST(WorkerGroup, WaitsUntilTheFinishingStepIsDone) {
  std::mutex mutex;
  std::condition_variable cv;
  bool release = false;
  bool finishing_done = false;
  WorkerGroup group;
  group.start(
      3,
      [&](int) {
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return release; });
      },
      [&](int) { finishing_done = true; });
  EXPECT_FALSE(group.ended());
  EXPECT_FALSE(group.wait_for(std::chrono::milliseconds(1)));
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  cv.notify_all();
  group.wait();
  EXPECT_TRUE(group.ended());
  EXPECT_TRUE(finishing_done);
  EXPECT_EQ(group.finished(), 3);
}

TEST(WorkerGroup, DestroyingTheGroupJoinsItsWorkers) {
  std::atomic<int> done{0};
  {
    WorkerGroup group;
    group.start(4, [&](int) { ++done; });
  }
  EXPECT_EQ(done.load(), 4);
}

}  // namespace
}  // namespace kestrova
