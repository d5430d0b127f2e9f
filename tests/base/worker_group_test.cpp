/*
 * Tests two classes. WorkerGroup runs workers numbered from 1, plus a finishing step called once
 * by the last worker to end. WorkerCrew runs rounds of helpers on threads it keeps between rounds.
 * The callbacks run on other threads, so the state they share is guarded by a mutex or kept in
 * atomics.
 */
#include "base/worker_group.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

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
          // Read inside the finishing step, finished() already counts every worker, this one
          // included.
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
  // Every worker is blocked on the condition, so a 1 ms wait must time out and return false.
  EXPECT_FALSE(group.wait_for(std::chrono::milliseconds(1)));
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  cv.notify_all();
  // wait returns only after the finishing step, so finishing_done can be read without a lock.
  group.wait();
  EXPECT_TRUE(group.ended());
  EXPECT_TRUE(finishing_done);
  EXPECT_EQ(group.finished(), 3);
}

TEST(WorkerGroup, DestroyingTheGroupJoinsItsWorkers) {
  std::atomic<int> done{0};
  {
    WorkerGroup group;
    // There is no join here, so only the destructor's join can make done reach 4.
    group.start(4, [&](int) { ++done; });
  }
  EXPECT_EQ(done.load(), 4);
}

// Round after round on the same threads: each helper of a round runs once, on a thread of its own,
// and the round returns only when all have returned; a smaller round leaves the others idle.
TEST(WorkerCrew, RoundsRunOnTheSameThreads) {
  WorkerCrew crew;
  std::mutex mutex;
  std::map<int, std::set<std::thread::id>> threads_of;  // helper number -> threads it ran on
  for (int helpers : {3, 1, 3, 0, 2}) {
    SCOPED_TRACE(helpers);
    std::vector<int> ran(4, 0);
    std::atomic<int> returned{0};
    crew.run(helpers, [&](int helper) {
      // Numbered helpers sleep briefly, so a round that returned early would leave a count short.
      std::this_thread::sleep_for(std::chrono::milliseconds(helper == 0 ? 0 : 5));
      std::lock_guard lock(mutex);
      ++ran[static_cast<size_t>(helper)];
      threads_of[helper].insert(std::this_thread::get_id());
      ++returned;
    });
    // Helper 0 also runs, on the calling thread, so a round of n helpers makes n + 1 calls.
    EXPECT_EQ(returned.load(), helpers + 1);
    for (int h = 0; h <= 3; ++h) EXPECT_EQ(ran[static_cast<size_t>(h)], h <= helpers ? 1 : 0) << h;
  }
  // After rounds of 3, 1, 0 and 2, the crew keeps three threads, the size of the largest round.
  EXPECT_EQ(crew.threads(), 3);
  std::set<std::thread::id> all;
  for (const auto& [helper, ids] : threads_of) {
    EXPECT_EQ(ids.size(), 1u) << helper;
    all.insert(ids.begin(), ids.end());
  }
  EXPECT_EQ(all.size(), 4u);
  // Helper 0 ran on the test's own thread every time.
  EXPECT_EQ(*threads_of[0].begin(), std::this_thread::get_id());
}

}  // namespace
}  // namespace kestrova
