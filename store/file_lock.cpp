#include "store/file_lock.h"

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <thread>
#include <vector>

#include "store/file_layer.h"

namespace store {

namespace {

// The locks this program holds, by descriptor. Locks are taken by the thread
// of the window layer only.
struct Held {
  int fd;
  Lock kind;
  int depth;
  bool locked;  // false on a file system without locks
  std::uint64_t epoch;
};
std::vector<Held> gHeld;

// Counts every taking and converting of a lock: while the count a lock got
// stands, no other program has written the file.
std::uint64_t gEpochs = 0;

Held* HeldOn(int fd) {
  for (Held& h : gHeld)
    if (h.fd == fd) return &h;
  return nullptr;
}

void Wake(int) {}

// A signal handler that only interrupts: installed once, and only where no
// one else handles SIGALRM.
bool WakeInstalled() {
  static const bool installed = [] {
    struct sigaction old {};
    if (::sigaction(SIGALRM, nullptr, &old) != 0) return false;
    if ((old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL) return false;
    struct sigaction wake {};
    wake.sa_handler = Wake;
    sigemptyset(&wake.sa_mask);
    wake.sa_flags = 0;  // no SA_RESTART: the wait must end
    return ::sigaction(SIGALRM, &wake, nullptr) == 0;
  }();
  return installed;
}

// Interrupts this thread's blocking calls once `after` has passed, and again
// every 20 ms, so that a wait entered just after a signal still ends.
class WakeTimer {
 public:
  explicit WakeTimer(std::chrono::milliseconds after) {
    if (!WakeInstalled()) return;
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = SIGALRM;
    event._sigev_un._tid = ::gettid();
    if (::timer_create(CLOCK_MONOTONIC, &event, &timer_) != 0) return;
    itimerspec when{};
    when.it_value.tv_sec = static_cast<time_t>(after.count() / 1000);
    when.it_value.tv_nsec = static_cast<long>(after.count() % 1000) * 1'000'000 + 1;
    when.it_interval.tv_nsec = 20'000'000;
    armed_ = ::timer_settime(timer_, 0, &when, nullptr) == 0;
    if (!armed_) ::timer_delete(timer_);
  }
  ~WakeTimer() {
    if (armed_) ::timer_delete(timer_);
  }
  WakeTimer(const WakeTimer&) = delete;
  WakeTimer& operator=(const WakeTimer&) = delete;
  bool armed() const { return armed_; }

 private:
  timer_t timer_{};
  bool armed_ = false;
};

// 0, EWOULDBLOCK when another program kept the lock past the patience, or
// the error of a file system that has no locks.
int TakeLock(int fd, int operation) {
  for (;;) {
    if (Ops().flock(fd, operation | LOCK_NB) == 0) return 0;
    if (errno != EINTR) break;
  }
  if (errno != EWOULDBLOCK) return errno;
  const auto patience = LockPatience();
  const auto deadline = std::chrono::steady_clock::now() + patience;
  // The kernel hands a dropped lock to a waiter at once; polling would let a
  // busy second program take it back first, time after time.
  WakeTimer timer(patience);
  for (;;) {
    const bool late = std::chrono::steady_clock::now() >= deadline;
    if (late) return Ops().flock(fd, operation | LOCK_NB) == 0 ? 0 : EWOULDBLOCK;
    if (timer.armed()) {
      if (Ops().flock(fd, operation) == 0) return 0;
      if (errno != EINTR) return errno;
    } else {
      if (Ops().flock(fd, operation | LOCK_NB) == 0) return 0;
      if (errno != EWOULDBLOCK && errno != EINTR) return errno;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
}

int Operation(Lock kind) {
  return kind == Lock::kShared ? LOCK_SH : LOCK_EX;
}

}  // namespace

std::chrono::milliseconds& LockPatience() {
  static std::chrono::milliseconds patience{5000};
  return patience;
}

int HoldLock(int fd, Lock kind) {
  if (fd < 0) return 0;
  if (Held* h = HeldOn(fd)) {
    ++h->depth;
    return 0;
  }
  const int error = TakeLock(fd, Operation(kind));
  if (error == EWOULDBLOCK) return error;
  // Without locks on this file system the file is used without them, as
  // before there were any; the depth is still counted.
  gHeld.push_back({fd, kind, 1, error == 0, ++gEpochs});
  return 0;
}

void ReleaseLock(int fd) {
  Held* h = HeldOn(fd);
  if (h == nullptr || --h->depth > 0) return;
  if (h->locked) Ops().flock(fd, LOCK_UN);
  gHeld.erase(gHeld.begin() + (h - gHeld.data()));
}

std::uint64_t LockEpoch(int fd) {
  const Held* h = HeldOn(fd);
  return h != nullptr && h->locked ? h->epoch : 0;
}

bool LockHeld(int fd) {
  return HeldOn(fd) != nullptr;
}

bool LockExclusive(int fd) {
  const Held* h = HeldOn(fd);
  return h != nullptr && h->locked && h->kind == Lock::kExclusive;
}

FileLock::FileLock(int fd, Lock kind) {
  if (fd < 0) return;
  Held* h = HeldOn(fd);
  if (h != nullptr && h->locked && h->kind == Lock::kShared && kind == Lock::kExclusive) {
    // A write inside a read: the lock is converted, and back at the end.
    const int error = TakeLock(fd, LOCK_EX);
    if (error == EWOULDBLOCK) {
      held_ = false;
      return;
    }
    if (error == 0) {
      // flock converts by dropping the lock first: another program may
      // have written in between.
      h->kind = Lock::kExclusive;
      h->epoch = ++gEpochs;
      upgraded_ = true;
    }
  }
  if (HoldLock(fd, kind) != 0) {
    held_ = false;
    return;
  }
  fd_ = fd;
}

FileLock::FileLock(int fd, Lock kind, HWINDOW hw, std::string_view name) : FileLock(fd, kind) {
  if (!held_) MONTRUPROBLEMON(hw, kind == Lock::kShared ? "legi" : "skribi", name, kLockTaken);
}

FileLock::~FileLock() {
  if (fd_ < 0) return;
  if (upgraded_) {
    if (Held* h = HeldOn(fd_)) {
      Ops().flock(fd_, LOCK_SH);
      h->kind = Lock::kShared;
      h->epoch = ++gEpochs;
    }
  }
  ReleaseLock(fd_);
}

}  // namespace store
