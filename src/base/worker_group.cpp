/*
 * Two thread pools. WorkerGroup starts a fixed set of threads once, and the last one to leave runs
 * the finishing step. WorkerCrew keeps helper threads waiting on a round counter, so one caller
 * can run short tasks again and again. Each class guards its counters with one mutex and signals
 * changes through condition variables.
 */
#include "base/worker_group.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace kestrova {

WorkerGroup::~WorkerGroup() { join(); }

void WorkerGroup::start(int count, Work work, Work last) {
  work_ = std::move(work);
  last_ = std::move(last);
  {
    std::lock_guard lock(mutex_);
    // count_ is set before any thread starts, so a worker that finishes early compares finished_
    // with the full count.
    count_ = count;
  }
  threads_.reserve(static_cast<size_t>(count));
  for (int w = 1; w <= count; ++w) {
    try {
      threads_.emplace_back([this, w] {
        work_(w);
        leave(w);
      });
    } catch (const std::system_error&) {
      // A thread that could not be made still counts as finished; otherwise finished_ would never
      // reach count_ and wait would block for ever.
      leave(w);
    }
  }
}

void WorkerGroup::leave(int worker_number) {
  bool is_last;
  {
    std::lock_guard lock(mutex_);
    is_last = ++finished_ == count_;
  }
  // last_ runs outside the lock, and ended_ is raised only after it, so wait returns once the
  // finishing step is done.
  if (is_last && last_) last_(worker_number);
  std::lock_guard lock(mutex_);
  ++ended_;
  changed_.notify_all();
}

int WorkerGroup::finished() const {
  std::lock_guard lock(mutex_);
  return finished_;
}

bool WorkerGroup::ended() const {
  std::lock_guard lock(mutex_);
  return ended_ == count_;
}

void WorkerGroup::wait() const {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return ended_ == count_; });
}

bool WorkerGroup::wait_for(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [this] { return ended_ == count_; });
}

void WorkerGroup::join() {
  for (std::thread& t : threads_) {
    if (t.joinable()) t.join();
  }
}

WorkerCrew::~WorkerCrew() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  start_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void WorkerCrew::run(int helpers, const Task& task) {
  while (threads() < helpers) {
    const int helper = threads() + 1;
    try {
      // The thread captures round_ before this round's increment, so it sees the new round as
      // unseen and takes part in it.
      threads_.emplace_back([this, helper, round = round_] { serve(helper, round); });
    } catch (const std::system_error&) {
      break;
    }
  }
  helpers = std::min(helpers, threads());
  {
    std::lock_guard lock(mutex_);
    task_ = &task;
    wanted_ = helpers;
    busy_ = helpers;
    ++round_;
  }
  start_.notify_all();
  task(0);
  std::unique_lock lock(mutex_);
  done_.wait(lock, [this] { return busy_ == 0; });
  task_ = nullptr;
}

void WorkerCrew::serve(int helper, unsigned seen_round) {
  for (;;) {
    const Task* task = nullptr;
    {
      std::unique_lock lock(mutex_);
      start_.wait(lock, [&] { return closing_ || (round_ != seen_round && helper <= wanted_); });
      if (closing_) return;
      seen_round = round_;
      task = task_;
    }
    (*task)(helper);
    std::lock_guard lock(mutex_);
    // The last helper to return wakes run, which has done its own share as helper 0 and waits for
    // busy_ to reach zero.
    if (--busy_ == 0) done_.notify_all();
  }
}

}  // namespace kestrova
