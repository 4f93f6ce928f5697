/*
 * Stands between the store and the system: it replaces the table of file operations with wrappers
 * that count each call and can fail it, shorten it or run a hook before it. A test adds faults to
 * a FaultInjector, whose constructor saves the table in use in a shared State and whose destructor
 * puts it back. Each wrapper asks Decide what its call is to do and, apart from Close, lets Carry
 * do it. Fired faults also go into a tally that outlives the injectors and is printed once the
 * tests have run.
 */
#include "tests/support/fault_injector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

namespace testsupport {

namespace {

// matched counts the calls this row applies to since it was added; done retires a row that fires
// once.
struct Row {
  Fault fault;
  int matched = 0;
  bool done = false;
};

struct State {
  store::FileOps inner;
  std::vector<Row> rows;
  int calls[kOps] = {};
  int fired = 0;
  std::mutex mutex;
};

State* gState = nullptr;

// Every fault fired in this program, by operation and error number (0: a
// short transfer).
std::map<std::pair<int, int>, int>& Tally() {
  static std::map<std::pair<int, int>, int> tally;
  return tally;
}

// What one call is to do.
struct Decision {
  int error = 0;
  std::size_t n = 0;
  std::function<void()> before;
};

Decision Decide(Op op, std::size_t n, off_t offset = -1) {
  Decision d;
  d.n = n;
  State& s = *gState;
  std::lock_guard<std::mutex> hold(s.mutex);
  ++s.calls[static_cast<int>(op)];
  // Every row counts the call; the first that fires decides it.
  bool decided = false;
  for (Row& row : s.rows) {
    const Fault& f = row.fault;
    if (row.done || f.op != op) continue;
    // A row with from 866 passes over a 433-byte read at 433, which ends at 866, but counts one at
    // 434. Operations without an offset never match such a row.
    if (f.from >= 0 && (offset < 0 || offset + static_cast<off_t>(n) <= f.from)) continue;
    const int count = ++row.matched;
    const bool fires = f.repeat == kOnce ? count == f.nth : count >= f.nth;
    if (!fires) continue;
    // Spent even when an earlier row has already decided this call, so such a fault isn't carried
    // over to the next one.
    if (f.repeat == kOnce) row.done = true;
    if (decided) continue;
    decided = true;
    // The call begins before the bad range: asked for 1299 bytes at 0 with from 866, it gets 866
    // and no error. A caller that reads on then starts at 866 and meets the error, if the row
    // still fires.
    if (f.from >= 0 && offset < f.from) {
      d.n = static_cast<std::size_t>(f.from - offset);
      ++Tally()[{static_cast<int>(op), 0}];
    } else if (f.error != 0) {
      d.error = f.error;
      ++Tally()[{static_cast<int>(op), f.error}];
    } else {
      d.n = std::min(n, f.keep);
      ++Tally()[{static_cast<int>(op), 0}];
    }
    d.before = f.before;
    ++s.fired;
  }
  return d;
}

// Runs the row's hook, then fails or makes the call.
template <typename Call>
auto Carry(Decision d, Call call) -> decltype(call(std::size_t{})) {
  // The hook runs after Decide has let go of the mutex, so it may itself call the store; with the
  // lock still held, that call would block. errno is set after the hook, which could change it.
  if (d.before) d.before();
  if (d.error != 0) {
    errno = d.error;
    return -1;
  }
  return call(d.n);
}

const store::FileOps& Inner() {
  return gState->inner;
}

int Open(const char* path, int flags, mode_t mode) {
  return Carry(Decide(Op::kOpen, 0), [&](std::size_t) { return Inner().open(path, flags, mode); });
}
// Doesn't use Carry: the real close has to happen in either case, or an injected failure would
// leak the descriptor. errno is set last, after the real call.
int Close(int fd) {
  Decision d = Decide(Op::kClose, 0);
  if (d.before) d.before();
  // The descriptor is gone after a failed close too, as on Linux.
  const int rc = Inner().close(fd);
  if (d.error == 0) return rc;
  errno = d.error;
  return -1;
}
ssize_t Read(int fd, void* buf, std::size_t n) {
  return Carry(Decide(Op::kRead, n), [&](std::size_t k) { return Inner().read(fd, buf, k); });
}
ssize_t Pread(int fd, void* buf, std::size_t n, off_t offset) {
  return Carry(Decide(Op::kPread, n, offset),
               [&](std::size_t k) { return Inner().pread(fd, buf, k, offset); });
}
ssize_t Write(int fd, const void* buf, std::size_t n) {
  return Carry(Decide(Op::kWrite, n), [&](std::size_t k) { return Inner().write(fd, buf, k); });
}
// A shortened write really puts its first k bytes into the file, which is how a torn record comes
// about.
ssize_t Pwrite(int fd, const void* buf, std::size_t n, off_t offset) {
  return Carry(Decide(Op::kPwrite, n, offset),
               [&](std::size_t k) { return Inner().pwrite(fd, buf, k, offset); });
}
int Fsync(int fd) {
  return Carry(Decide(Op::kFsync, 0), [&](std::size_t) { return Inner().fsync(fd); });
}
int Fdatasync(int fd) {
  return Carry(Decide(Op::kFdatasync, 0), [&](std::size_t) { return Inner().fdatasync(fd); });
}
int Ftruncate(int fd, off_t length) {
  return Carry(Decide(Op::kFtruncate, 0),
               [&](std::size_t) { return Inner().ftruncate(fd, length); });
}
int Fstat(int fd, struct stat* st) {
  return Carry(Decide(Op::kFstat, 0), [&](std::size_t) { return Inner().fstat(fd, st); });
}
int Fchmod(int fd, mode_t mode) {
  return Carry(Decide(Op::kFchmod, 0), [&](std::size_t) { return Inner().fchmod(fd, mode); });
}
int Fchown(int fd, uid_t owner, gid_t group) {
  return Carry(Decide(Op::kFchown, 0),
               [&](std::size_t) { return Inner().fchown(fd, owner, group); });
}
int Flock(int fd, int operation) {
  return Carry(Decide(Op::kFlock, 0), [&](std::size_t) { return Inner().flock(fd, operation); });
}
int Mkostemp(char* pattern, int flags) {
  return Carry(Decide(Op::kMkostemp, 0),
               [&](std::size_t) { return Inner().mkostemp(pattern, flags); });
}
int Rename(const char* from, const char* to) {
  return Carry(Decide(Op::kRename, 0), [&](std::size_t) { return Inner().rename(from, to); });
}
int Unlink(const char* path) {
  return Carry(Decide(Op::kUnlink, 0), [&](std::size_t) { return Inner().unlink(path); });
}
ssize_t Readlink(const char* path, char* buf, std::size_t n) {
  return Carry(Decide(Op::kReadlink, 0),
               [&](std::size_t) { return Inner().readlink(path, buf, n); });
}
int Fcntl(int fd, int command, int argument) {
  return Carry(Decide(Op::kFcntl, 0),
               [&](std::size_t) { return Inner().fcntl(fd, command, argument); });
}

int Stat(const char* path, struct stat* st) {
  return Carry(Decide(Op::kStat, 0), [&](std::size_t) { return Inner().stat(path, st); });
}
ssize_t Fgetxattr(int fd, const char* name, void* value, std::size_t n) {
  return Carry(Decide(Op::kFgetxattr, 0),
               [&](std::size_t) { return Inner().fgetxattr(fd, name, value, n); });
}
int Fsetxattr(int fd, const char* name, const void* value, std::size_t n, int flags) {
  return Carry(Decide(Op::kFsetxattr, 0),
               [&](std::size_t) { return Inner().fsetxattr(fd, name, value, n, flags); });
}

int Tmpfile(const char* dir, int flags, mode_t mode) {
  return Carry(Decide(Op::kTmpfile, 0),
               [&](std::size_t) { return Inner().tmpfile(dir, flags, mode); });
}
int Linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
  return Carry(Decide(Op::kLinkat, 0),
               [&](std::size_t) { return Inner().linkat(fromDir, from, toDir, to, flags); });
}
int Renameat2(const char* from, const char* to, unsigned flags) {
  return Carry(Decide(Op::kRenameat2, 0),
               [&](std::size_t) { return Inner().renameat2(from, to, flags); });
}
int Fallocate(int fd, int mode, off_t offset, off_t length) {
  return Carry(Decide(Op::kFallocate, 0),
               [&](std::size_t) { return Inner().fallocate(fd, mode, offset, length); });
}
int SyncFileRange(int fd, off_t offset, off_t n, unsigned flags) {
  return Carry(Decide(Op::kSyncFileRange, 0),
               [&](std::size_t) { return Inner().syncFileRange(fd, offset, n, flags); });
}

// The order must be that of the members of FileOps. Close, Fsync and Fdatasync have one signature,
// so the compiler wouldn't notice two of them swapped.
constexpr store::FileOps kInjecting{
    Open,  Close,     Read,      Pread,   Write,    Pwrite,    Fsync,     Fdatasync,    Ftruncate,
    Fstat, Fchmod,    Fchown,    Flock,   Mkostemp, Rename,    Unlink,    Readlink,     Fcntl,
    Stat,  Fgetxattr, Fsetxattr, Tmpfile, Linkat,   Renameat2, Fallocate, SyncFileRange};

const char* ErrorName(int error) {
  switch (error) {
    case 0: return "short";
    case EIO: return "EIO";
    case ENOSPC: return "ENOSPC";
    case EFBIG: return "EFBIG";
    case EACCES: return "EACCES";
    case EPERM: return "EPERM";
    case EINTR: return "EINTR";
    case EWOULDBLOCK: return "EWOULDBLOCK";
    case EROFS: return "EROFS";
    case ENOENT: return "ENOENT";
    case EISDIR: return "EISDIR";
    case ENOLCK: return "ENOLCK";
    case ENOTSUP: return "ENOTSUP";
    case EINVAL: return "EINVAL";
    case EEXIST: return "EEXIST";
    default: return std::strerror(error);
  }
}

class PrintTally : public ::testing::Environment {
 public:
  void TearDown() override {
    if (Tally().empty()) return;
    std::string line = "[ faults   ]";
    // The map is sorted by operation and then by error, so one operation's entries lie together,
    // as in: pread short 1, EINTR 2; pwrite ENOSPC 3.
    int previous = -1;
    for (const auto& [key, count] : Tally()) {
      line += key.first == previous ? ", " : previous < 0 ? " " : "; ";
      if (key.first != previous) line += std::string(OpName(static_cast<Op>(key.first))) + " ";
      line += std::string(ErrorName(key.second)) + " " + std::to_string(count);
      previous = key.first;
    }
    std::printf("%s\n", line.c_str());
  }
};

// Registered during static initialization, before the tests run; googletest owns and deletes the
// object, and the pointer exists only for the call that sets it.
[[maybe_unused]] auto* const kPrintTally = ::testing::AddGlobalTestEnvironment(new PrintTally);

}  // namespace

const char* OpName(Op op) {
  static const char* const kNames[kOps] = {
      "open",      "close",           "read",      "pread",   "write",    "pwrite",
      "fsync",     "fdatasync",       "ftruncate", "fstat",   "fchmod",   "fchown",
      "flock",     "mkostemp",        "rename",    "unlink",  "readlink", "fcntl",
      "stat",      "fgetxattr",       "fsetxattr", "tmpfile", "linkat",   "renameat2",
      "fallocate", "sync_file_range",
  };
  return kNames[static_cast<int>(op)];
}

// One injector may live at a time. They share one State, and a second would save the wrappers as
// the inner table, so that each would call itself without end. gState is set before the table is
// replaced because the wrappers read it.
FaultInjector::FaultInjector() {
  static State state;
  {
    std::lock_guard<std::mutex> hold(state.mutex);
    state.inner = store::Ops();
    state.rows.clear();
    std::fill(std::begin(state.calls), std::end(state.calls), 0);
    state.fired = 0;
  }
  gState = &state;
  store::Ops() = kInjecting;
}

FaultInjector::~FaultInjector() {
  // The guard puts the table back; nothing reaches the state after that.
  store::Ops() = gState->inner;
}

// nth counts from here: calls made before the fault was added don't count towards it. Returning
// the injector lets calls be chained.
FaultInjector& FaultInjector::Add(Fault fault) {
  std::lock_guard<std::mutex> hold(gState->mutex);
  gState->rows.push_back({std::move(fault)});
  return *this;
}

// The wrappers stay in place, so counting starts again from 0 at once; the printed tally keeps
// what has fired.
void FaultInjector::Clear() {
  std::lock_guard<std::mutex> hold(gState->mutex);
  gState->rows.clear();
  std::fill(std::begin(gState->calls), std::end(gState->calls), 0);
  gState->fired = 0;
}

int FaultInjector::Calls(Op op) const {
  std::lock_guard<std::mutex> hold(gState->mutex);
  return gState->calls[static_cast<int>(op)];
}

// Counts the calls that a row decided: one met by two firing rows counts once, and a row that
// fires from then on counts at each call it decides.
int FaultInjector::Fired() const {
  std::lock_guard<std::mutex> hold(gState->mutex);
  return gState->fired;
}

}  // namespace testsupport
