#include "base/worker_group.h"

#include <system_error>
#include <utility>

namespace kestrova {

WorkerGroup::~WorkerGroup() { join(); }

void WorkerGroup::start(int count, Work work, Work last) {
  work_ = std::move(work);
  last_ = std::move(last);
  {
    std::lock_guard lock(mutex_);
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

}  // namespace kestrova
