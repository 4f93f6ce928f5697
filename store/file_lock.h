#pragma once
// Advisory locks on the question file. Commands that find and write hold the
// exclusive lock, so that two programs on one bank cannot both append the
// same key or overwrite each other's new records; commands that read records
// hold the shared one, so that none reads a record half-way through its
// rewrite. flock belongs to the open file description: closing another
// descriptor of the same file (as reopening the same prefix does) does not
// drop it, unlike a classic fcntl lock.
//
// A lock is held only around finding, reading and writing records: never
// while a message box waits for OK (the boxes shown meanwhile come after the
// unlock) and never while input is awaited. Another program that keeps the
// lock longer than LockPatience() makes the command give up.

#include <chrono>
#include <cstdint>
#include <string_view>

#include "form/problem.h"
#include "platform/window_api.h"

namespace store {

enum class Lock { kShared, kExclusive };

// How long a lock is waited for: about five seconds, then the command gives up.
std::chrono::milliseconds& LockPatience();

// Why a command gave up waiting.
inline constexpr char kLockTaken[] = "La dosiero estas uzata de alia programo";

// The lock for as long as it is not released: 0, or EWOULDBLOCK when another
// program kept it past the patience. Nested locks of the same or a weaker
// kind, and FileLocks, are covered by it. For a descriptor that holds its
// lock for its whole life; ReleaseLock before closing it.
int HoldLock(int fd, Lock kind);
void ReleaseLock(int fd);

// A number that stays the same while this program holds the lock on fd
// without a break, and changes whenever the lock is taken anew or converted;
// 0 when fd is not locked (or its file system has no locks). What was learnt
// of the file under one number still holds under it.
std::uint64_t LockEpoch(int fd);

// Whether this program holds a lock on fd (also on a file system without
// locks, where it only counts).
bool LockHeld(int fd);

// Whether the lock this program holds on fd is the exclusive one (and taken,
// not only counted on a file system without locks).
bool LockExclusive(int fd);

class FileLock {
 public:
  // Takes the lock on fd, waiting at most LockPatience(). A lock already held
  // on fd by this program covers a nested one of the same or a weaker kind.
  // fd < 0 locks nothing and is held. A file system without locks is used
  // without them, as before there were any.
  FileLock(int fd, Lock kind);
  // The same; when the lock is not had in time, shows "Mi ne povas legi" (a
  // shared lock) or "skribi" (an exclusive one) with the file named as typed.
  FileLock(int fd, Lock kind, HWINDOW hw, std::string_view name);
  // A lock that was not had: the file could not be opened to take it.
  struct Refused {};
  explicit FileLock(Refused) : held_(false) {}
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // False when another program kept the lock past the patience.
  bool held() const { return held_; }

 private:
  ProblemojPoste later_;  // destroyed last: its boxes come after the unlock
  int fd_ = -1;           // what the destructor undoes, or -1
  bool upgraded_ = false;
  bool held_ = true;
};

}  // namespace store
