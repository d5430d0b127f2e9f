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

}  // namespace kestrova
