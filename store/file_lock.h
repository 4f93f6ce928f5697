#pragma once
// An exclusive advisory lock on the question file for the span of a command
// that finds and writes, so that two programs on one bank cannot both append
// the same key or overwrite each other's new records. flock belongs to the
// open file description: closing another descriptor of the same file (as
// reopening the same prefix does) does not drop it, unlike a classic fcntl lock.

#include <sys/file.h>

#include "store/file_io.h"

namespace store {

class FileLock {
 public:
  explicit FileLock(int fd) : fd_(fd) {
    if (fd_ >= 0 && Ops().flock(fd_, LOCK_EX) != 0) fd_ = -1;
  }
  ~FileLock() {
    if (fd_ >= 0) Ops().flock(fd_, LOCK_UN);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_;
};

}  // namespace store
