/*
 * Times a stretch of work on a second thread. Start sets a deadline under the mutex and wakes
 * Watch, which runs the callback unless Stop, a newer Start or the destructor changes the shared
 * state first.
 */
#include "platform/busy_watch.h"

#include <utility>

namespace platform {

BusyWatch::BusyWatch(std::function<void()> late)
    : late_(std::move(late)), thread_([this] { Watch(); }) {}

BusyWatch::~BusyWatch() {
  {
    const std::lock_guard<std::mutex> hold(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void BusyWatch::Start(std::chrono::steady_clock::duration moment) {
  {
    const std::lock_guard<std::mutex> hold(mutex_);
    ++stretch_;
    armed_ = true;
    fired_ = false;
    due_ = std::chrono::steady_clock::now() + moment;
  }
  wake_.notify_all();
}

bool BusyWatch::Stop() {
  // Taking the lock waits for a `late` that is running: it runs under it.
  const std::lock_guard<std::mutex> hold(mutex_);
  armed_ = false;
  return std::exchange(fired_, false);
}

void BusyWatch::Watch() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return quit_ || armed_; });
    if (quit_) return;
    const std::uint64_t stretch = stretch_;
    // After a quick Stop and Start armed_ is true again; only the changed count shows that due_ is
    // a new deadline.
    const bool changed = wake_.wait_until(
        lock, due_, [this, stretch] { return quit_ || !armed_ || stretch_ != stretch; });
    if (changed) continue;
    armed_ = false;
    fired_ = true;
    // Runs with the mutex held, so it must not call Start or Stop.
    late_();
  }
}

}  // namespace platform
