#pragma once
// The list file's system calls, through one seam so that tests can make the
// export fail as a full disk, an I/O error or a refused open would.

#include <sys/types.h>

#include <cstddef>

namespace lists {

struct ListFileOps {
  int (*open)(const char* path, int flags, int mode);
  ssize_t (*read)(int fd, void* buf, std::size_t n);
  ssize_t (*write)(int fd, const void* buf, std::size_t n);
  int (*fsync)(int fd);
  int (*close)(int fd);
};

// The calls in use; tests replace members and restore them with ListOpsGuard.
ListFileOps& ListOps();
const ListFileOps& SystemListOps();

class ListOpsGuard {
 public:
  ListOpsGuard() : saved_(ListOps()) {}
  ~ListOpsGuard() { ListOps() = saved_; }
  ListOpsGuard(const ListOpsGuard&) = delete;
  ListOpsGuard& operator=(const ListOpsGuard&) = delete;

 private:
  ListFileOps saved_;
};

}  // namespace lists
