#include "lists/list_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace lists {

namespace {

int SysOpen(const char* path, int flags, int mode) {
  int fd;
  do fd = ::open(path, flags, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}
ssize_t SysRead(int fd, void* buf, std::size_t n) {
  ssize_t got;
  do got = ::read(fd, buf, n);
  while (got < 0 && errno == EINTR);
  return got;
}
ssize_t SysWrite(int fd, const void* buf, std::size_t n) {
  ssize_t put;
  do put = ::write(fd, buf, n);
  while (put < 0 && errno == EINTR);
  return put;
}
int SysFsync(int fd) {
  int rc;
  do rc = ::fsync(fd);
  while (rc != 0 && errno == EINTR);
  return rc;
}
// close is not retried: after EINTR the descriptor is already gone on Linux.
int SysClose(int fd) {
  return ::close(fd);
}

constexpr ListFileOps kSystem{SysOpen, SysRead, SysWrite, SysFsync, SysClose};

}  // namespace

ListFileOps& ListOps() {
  static ListFileOps ops = kSystem;
  return ops;
}

const ListFileOps& SystemListOps() {
  return kSystem;
}

}  // namespace lists
