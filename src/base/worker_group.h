#pragma once
// A fixed group of worker threads running one function, each with its worker number. The worker
// that finishes last is told so and runs the finishing step on its own thread, after every other
// worker has left its function; the group is joined once, by its owner.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrova {

class WorkerGroup {
 public:
  using Work = std::function<void(int worker_number)>;

  WorkerGroup() = default;
  // Joins every thread still running.
  ~WorkerGroup();
  WorkerGroup(const WorkerGroup&) = delete;
  WorkerGroup& operator=(const WorkerGroup&) = delete;

  // Starts `count` threads with worker numbers 1..count, in that order; call once. Each runs
  // `work`; the one whose return completes the count of finished workers then runs `last`. A
  // thread that cannot be started counts as finished at once, its share left to the others
  // (when it completes the count, `last` runs on the calling thread).
  void start(int count, Work work, Work last = {});

  // Workers whose `work` has returned.
  int finished() const;
  // True once every worker is past its work and the finishing step.
  bool ended() const;
  // Waits until ended(); with a time-out, false when it ran out first.
  void wait() const;
  bool wait_for(std::chrono::milliseconds timeout) const;
  // Waits until ended() and joins the threads; later calls do nothing.
  void join();

 private:
  void leave(int worker_number);

  Work work_;
  Work last_;
  int count_ = 0;
  std::vector<std::thread> threads_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  int finished_ = 0;
  int ended_ = 0;
};

// Threads kept for round after round of one owner's short work, where starting threads every time
// would cost more than the work. A round runs `task` on the caller (helper number 0) and on up to
// `helpers` of the crew's threads (1..helpers) and returns when all have returned. Threads are
// started as rounds first need them; one that cannot be started leaves its share to the others.
// Rounds come from one thread at a time.
class WorkerCrew {
 public:
  using Task = std::function<void(int helper)>;

  WorkerCrew() = default;
  // Ends and joins the threads.
  ~WorkerCrew();
  WorkerCrew(const WorkerCrew&) = delete;
  WorkerCrew& operator=(const WorkerCrew&) = delete;

  void run(int helpers, const Task& task);
  int threads() const { return static_cast<int>(threads_.size()); }

 private:
  void serve(int helper, unsigned seen_round);

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable start_;
  std::condition_variable done_;
  const Task* task_ = nullptr;
  int wanted_ = 0;  // helpers taking part in the current round
  int busy_ = 0;    // of those, the ones still in the task
  unsigned round_ = 0;
  bool closing_ = false;
};

}  // namespace kestrova
