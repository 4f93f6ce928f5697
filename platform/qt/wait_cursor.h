#pragma once
// The wait cursor over the program's windows while the main thread works on
// one input and runs no event loop. Qt cannot show it then, so on X it is put
// on the windows from the model's watcher thread through Qt's connection to
// the display (an X connection may be used from any thread; no Qt object is
// touched there), and Qt's own cursor is put back on the main thread. Where
// the display is not X (offscreen, Wayland) only the state is kept.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

struct xcb_connection_t;

namespace platform {

class WaitCursor {
 public:
  WaitCursor();  // needs the QGuiApplication
  ~WaitCursor();
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

  // Main thread: the windows shown now are the ones Show covers.
  void Note();
  // Main thread: a window goes; Show covers none any more until the next Note.
  void Forget();
  // The watcher thread, after Note.
  void Show();
  // Main thread, after Show has returned: every window's cursor as Qt has it.
  void Restore();
  bool shown() const { return shown_.load(); }
  int timesShown() const { return timesShown_.load(); }

 private:
  xcb_connection_t* connection_ = nullptr;  // null where the display is not X
  std::uint32_t cursor_ = 0;
  std::mutex mutex_;
  std::vector<std::uint32_t> windows_;
  std::atomic<bool> shown_{false};
  std::atomic<int> timesShown_{0};
};

}  // namespace platform
