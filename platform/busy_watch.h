#pragma once
// Tells when the program has been busy for longer than a moment. The main
// thread starts and stops a stretch; a watcher thread of its own runs the
// callback once the stretch has lasted the moment, while the main thread is
// still inside it and can show nothing itself.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

class BusyWatch {
 public:
  // `late` runs on the watcher thread; Stop waits until it has returned.
  explicit BusyWatch(std::function<void()> late);
  ~BusyWatch();
  BusyWatch(const BusyWatch&) = delete;
  BusyWatch& operator=(const BusyWatch&) = delete;

  void Start(std::chrono::steady_clock::duration moment);
  // Ends the stretch; true when `late` ran for it. It does not run after this.
  bool Stop();

 private:
  void Watch();

  std::function<void()> late_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::uint64_t stretch_ = 0;  // counts the stretches started
  bool armed_ = false;
  bool fired_ = false;
  bool quit_ = false;
  std::chrono::steady_clock::time_point due_;
  std::thread thread_;  // last: it starts once everything above is made
};

}  // namespace platform
