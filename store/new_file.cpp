#include "store/new_file.h"

#include <fcntl.h>
#include <limits.h>  // PATH_MAX
#include <signal.h>
#include <stdio.h>  // RENAME_NOREPLACE
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <random>

#include "store/file_layer.h"

namespace store {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The named temporaries that a signal must not leave behind. A handler may
// only read what is there, so the names live in fixed slots, each published
// by its flag after its name is written.
struct Slot {
  std::atomic<bool> used{false};
  char path[PATH_MAX] = {};
};
std::array<Slot, 8> gSlots;
struct sigaction gPrevious[std::size(kSignals)];

extern "C" void RemoveTemporariesAndDie(int sig) {
  for (Slot& slot : gSlots)
    if (slot.used.load()) SystemOps().unlink(slot.path);
  // The program ends as the signal would have ended it.
  for (std::size_t i = 0; i < std::size(kSignals); ++i)
    if (kSignals[i] == sig) ::sigaction(sig, &gPrevious[i], nullptr);
  ::raise(sig);
}

// Takes over those signals that would end the program at once; one that is
// ignored (nohup) or handled elsewhere is left as it is.
void WatchSignals() {
  static const bool done = [] {
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
      struct sigaction now {};
      if (::sigaction(kSignals[i], nullptr, &now) != 0 || now.sa_handler != SIG_DFL) continue;
      struct sigaction remove {};
      remove.sa_handler = RemoveTemporariesAndDie;
      sigemptyset(&remove.sa_mask);
      for (int s : kSignals) sigaddset(&remove.sa_mask, s);
      gPrevious[i] = now;
      ::sigaction(kSignals[i], &remove, nullptr);
    }
    return true;
  }();
  (void)done;
}

int Register(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (std::size_t i = 0; i < gSlots.size(); ++i) {
    Slot& slot = gSlots[i];
    if (slot.used.load()) continue;
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    slot.used.store(true);
    return static_cast<int>(i);
  }
  return -1;
}

void Unregister(int& slot) {
  if (slot >= 0) gSlots[static_cast<std::size_t>(slot)].used.store(false);
  slot = -1;
}

// Holds off SIGINT, SIGTERM and SIGHUP while a name is made or moved, so
// that none lands between two steps: they are taken once it is done.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int s : kSignals) sigaddset(&held, s);
    ::pthread_sigmask(SIG_BLOCK, &held, &saved_);
  }
  ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t saved_;
};

bool NoUnnamedFiles(int error) {
  // EISDIR: a kernel that knows no O_TMPFILE takes it for a plain open.
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOSYS;
}

std::string ProcPath(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

std::string RandomSuffix() {
  static std::mt19937_64 random{std::random_device{}()};
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string s(6, 'x');
  for (char& c : s) c = kLetters[random() % (sizeof kLetters - 1)];
  return s;
}

}  // namespace

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

mode_t CopyMode(int fd) {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  struct stat st {};
  const mode_t bits = fd >= 0 && Fstat(fd, st) == 0 ? st.st_mode & 0666 : 0666;
  return bits & ~mask;
}

std::int64_t& LongestCopyOfADevice() {
  static std::int64_t longest = std::int64_t{1} << 30;
  return longest;
}

std::int64_t CopyLimit(int fd) {
  struct stat st {};
  if (Fstat(fd, st) == 0 && S_ISREG(st.st_mode)) return std::numeric_limits<std::int64_t>::max();
  return LongestCopyOfADevice();
}

NewFile::~NewFile() {
  if (fd_ >= 0) Close(fd_);
  if (!temp_.empty()) Unlink(temp_.c_str());
  Unregister(slot_);
}

bool NewFile::Create(const std::string& path, mode_t mode) {
  const std::string dir = DirectoryOf(path);
  fd_ = Tmpfile(dir.c_str(), O_RDWR | O_CLOEXEC, mode);
  if (fd_ >= 0) return true;
  if (!NoUnnamedFiles(errno)) return false;
  // Made and noted with the signals held, so that none finds it unnoted.
  WatchSignals();
  SignalsHeld held;
  std::string temp = path + ".tmp-XXXXXX";
  fd_ = Mkostemp(temp.data(), O_CLOEXEC);
  if (fd_ < 0) return false;
  temp_ = std::move(temp);
  slot_ = Register(temp_);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (Fchmod(fd_, mode & ~mask) == 0) return true;
  // Gone again, so that the object can make another.
  const int error = errno;
  Close(fd_);
  fd_ = -1;
  Unlink(temp_.c_str());
  temp_.clear();
  Unregister(slot_);
  errno = error;
  return false;
}

bool NewFile::Flush() {
  if (flushed_) return true;
  if (Fsync(fd_) != 0) return false;
  const int closing = fd_;
  // An unnamed file is linked through its descriptor: it stays open.
  if (!temp_.empty()) {
    fd_ = -1;
    if (Close(closing) != 0) return false;
  }
  flushed_ = true;
  return true;
}

bool NewFile::LinkAs(const std::string& path) {
  if (Linkat(AT_FDCWD, ProcPath(fd_).c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0)
    return true;
  // Without /proc, a descriptor links itself only with the right to read
  // any directory (root).
  if (errno != ENOENT) return false;
  return Linkat(fd_, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0;
}

bool NewFile::Publish(const std::string& path, Name how) {
  if (!Flush()) return false;
  {
    SignalsHeld held;
    if (temp_.empty()) {
      if (how == Name::kNever) {
        if (!LinkAs(path)) return false;
      } else {
        // An unnamed file cannot replace a name: it gets one of its own
        // first, for as long as the rename takes.
        std::string temp;
        for (int tries = 0;; ++tries) {
          temp = path + ".tmp-" + RandomSuffix();
          if (LinkAs(temp)) break;
          if (errno != EEXIST || tries == 100) return false;
        }
        if (Rename(temp.c_str(), path.c_str()) != 0) {
          const int error = errno;
          Unlink(temp.c_str());
          errno = error;
          return false;
        }
      }
    } else if (how == Name::kReplace) {
      if (Rename(temp_.c_str(), path.c_str()) != 0) return false;
      temp_.clear();
    } else if (Renameat2(temp_.c_str(), path.c_str(), RENAME_NOREPLACE) == 0) {
      temp_.clear();
    } else {
      if (errno != EINVAL && errno != ENOSYS) return false;
      // A file system without that rename: a second name, then the first goes.
      if (Linkat(AT_FDCWD, temp_.c_str(), AT_FDCWD, path.c_str(), 0) != 0) return false;
      Unlink(temp_.c_str());
      temp_.clear();
    }
    Unregister(slot_);
  }
  if (fd_ >= 0) {
    Close(fd_);
    fd_ = -1;
  }
  return true;
}

}  // namespace store
