/*
 * Routes file calls through a replaceable table of function pointers and adds the retrying that
 * the raw calls lack. The wrappers look the table up through Ops() at each attempt, so a replaced
 * entry takes effect at once. Transfers of a whole buffer are built on the same retry and go on
 * from where a short one stopped. Failure comes back as a negative value or as false with errno
 * set, except from FsyncDirectoryOf, which returns the error number itself.
 */
#include "store/file_layer.h"

#include <fcntl.h>
#include <stdio.h>   // renameat2
#include <stdlib.h>  // mkostemp
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace store {

namespace {

// open and fcntl take variable arguments, so their addresses do not fit the table's fixed
// signatures; this function and SysFcntl give them one.
int SysOpen(const char* path, int flags, mode_t mode) {
  return ::open(path, flags, mode);
}
int SysFcntl(int fd, int command, int argument) {
  return ::fcntl(fd, command, argument);
}
int SysRename(const char* from, const char* to) {
  return std::rename(from, to);
}
// O_TMPFILE is added here, so callers pass only the access mode and other flags; the path names
// the directory, not the file.
int SysTmpfile(const char* dir, int flags, mode_t mode) {
  return ::open(dir, O_TMPFILE | flags, mode);
}
int SysRenameat2(const char* from, const char* to, unsigned flags) {
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
}
int SysFallocate(int fd, int mode, off_t offset, off_t length) {
  return ::fallocate(fd, mode, offset, length);
}
int SysSyncFileRange(int fd, off_t offset, off_t n, unsigned flags) {
  return ::sync_file_range(fd, offset, n, flags);
}

// Named entries: two calls of one type, as close and fsync are, cannot be
// swapped unseen, and g++ refuses a table that leaves one out.
constexpr FileOps kSystem{
    .open = SysOpen,
    .close = ::close,
    .read = ::read,
    .pread = ::pread,
    .write = ::write,
    .pwrite = ::pwrite,
    .fsync = ::fsync,
    .fdatasync = ::fdatasync,
    .ftruncate = ::ftruncate,
    .fstat = ::fstat,
    .fchmod = ::fchmod,
    .fchown = ::fchown,
    .flock = ::flock,
    .mkostemp = ::mkostemp,
    .rename = SysRename,
    .unlink = ::unlink,
    .readlink = ::readlink,
    .fcntl = SysFcntl,
    .stat = ::stat,
    .fgetxattr = ::fgetxattr,
    .fsetxattr = ::fsetxattr,
    .tmpfile = SysTmpfile,
    .linkat = ::linkat,
    .renameat2 = SysRenameat2,
    .fallocate = SysFallocate,
    .syncFileRange = SysSyncFileRange,
};

// The one loop over EINTR.
template <typename Call>
auto Retried(Call call) {
  // The type follows the call, int or ssize_t, so a long transfer's count is not narrowed. The
  // call must report failure as a negative value with errno set, and must be harmless to repeat
  // after an interruption.
  decltype(call()) rc;
  do rc = call();
  while (rc < 0 && errno == EINTR);
  return rc;
}

}  // namespace

// Asks through Fstat and so through the table in use, whichever table object it is called on.
off_t FileOps::size(int fd) const {
  struct stat st {};
  if (Fstat(fd, st) != 0) return -1;
  return st.st_size;
}

// One table for the whole process, copied from kSystem at the first call, so replacing its entries
// leaves SystemOps() as it was.
FileOps& Ops() {
  static FileOps ops = kSystem;
  return ops;
}

const FileOps& SystemOps() {
  return kSystem;
}

int Open(const char* path, int flags, mode_t mode) {
  return Retried([&] { return Ops().open(path, flags, mode); });
}
int Close(int fd) {
  return Ops().close(fd);
}
ssize_t Read(int fd, void* buf, std::size_t n) {
  return Retried([&] { return Ops().read(fd, buf, n); });
}
int Fsync(int fd) {
  return Retried([&] { return Ops().fsync(fd); });
}
int Fdatasync(int fd) {
  return Retried([&] { return Ops().fdatasync(fd); });
}
int Ftruncate(int fd, off_t length) {
  return Retried([&] { return Ops().ftruncate(fd, length); });
}
int Fstat(int fd, struct stat& st) {
  return Retried([&] { return Ops().fstat(fd, &st); });
}
int Fchmod(int fd, mode_t mode) {
  return Retried([&] { return Ops().fchmod(fd, mode); });
}
int Fchown(int fd, uid_t owner, gid_t group) {
  return Retried([&] { return Ops().fchown(fd, owner, group); });
}
int Mkostemp(char* pattern, int flags) {
  return Retried([&] { return Ops().mkostemp(pattern, flags); });
}
int Rename(const char* from, const char* to) {
  return Retried([&] { return Ops().rename(from, to); });
}
int Unlink(const char* path) {
  return Retried([&] { return Ops().unlink(path); });
}
ssize_t Readlink(const char* path, char* buf, std::size_t n) {
  return Retried([&] { return Ops().readlink(path, buf, n); });
}
int SetFileFlags(int fd, int flags) {
  return Retried([&] { return Ops().fcntl(fd, F_SETFL, flags); });
}
int DupFd(int fd) {
  return Retried([&] { return Ops().fcntl(fd, F_DUPFD_CLOEXEC, 0); });
}
int FileFlags(int fd) {
  return Retried([&] { return Ops().fcntl(fd, F_GETFL, 0); });
}
int Stat(const char* path, struct stat& st) {
  return Retried([&] { return Ops().stat(path, &st); });
}
ssize_t Fgetxattr(int fd, const char* name, void* value, std::size_t n) {
  return Retried([&] { return Ops().fgetxattr(fd, name, value, n); });
}
int Fsetxattr(int fd, const char* name, const void* value, std::size_t n, int flags) {
  return Retried([&] { return Ops().fsetxattr(fd, name, value, n, flags); });
}
int Tmpfile(const char* dir, int flags, mode_t mode) {
  return Retried([&] { return Ops().tmpfile(dir, flags, mode); });
}
int Linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
  return Retried([&] { return Ops().linkat(fromDir, from, toDir, to, flags); });
}
int Renameat2(const char* from, const char* to, unsigned flags) {
  return Retried([&] { return Ops().renameat2(from, to, flags); });
}
int Fallocate(int fd, int mode, off_t offset, off_t length) {
  return Retried([&] { return Ops().fallocate(fd, mode, offset, length); });
}
int StartWriteback(int fd, off_t offset, off_t n) {
  return Retried([&] { return Ops().syncFileRange(fd, offset, n, SYNC_FILE_RANGE_WRITE); });
}

// Each round asks for what is still missing, at an offset moved on by what has come: of 100 bytes
// at offset 500, a first read of 60 is followed by one of 40 at 560. The file's own position is
// neither used nor moved.
ssize_t PreadFully(int fd, void* buf, std::size_t n, off_t offset, std::size_t* done) {
  auto* bytes = static_cast<unsigned char*>(buf);
  std::size_t got = 0;
  while (got < n) {
    const ssize_t k = Retried(
        [&] { return Ops().pread(fd, bytes + got, n - got, offset + static_cast<off_t>(got)); });
    if (k < 0) {
      if (done != nullptr) *done = got;
      return -1;
    }
    // The end of the file is no error: the caller sees it as a count below n.
    if (k == 0) break;
    got += static_cast<std::size_t>(k);
  }
  if (done != nullptr) *done = got;
  return static_cast<ssize_t>(got);
}

namespace {

// Calls transfer with the number of bytes already written, which it uses to move both the buffer
// and the remaining length on. An interrupted call is repeated with the same number, so no bytes
// are skipped; n = 0 succeeds without a call.
template <typename Transfer>
bool AllOf(std::size_t n, Transfer transfer) {
  std::size_t put = 0;
  while (put < n) {
    const ssize_t k = Retried([&] { return transfer(put); });
    if (k < 0) return false;
    if (k == 0) {
      // A write that returns 0 sets no errno, so one is given here; going round again could loop
      // for ever.
      errno = ENOSPC;
      return false;
    }
    put += static_cast<std::size_t>(k);
  }
  return true;
}

}  // namespace

// Writes at the descriptor's current position and moves it, so calls one after another append to
// each other; PwriteFully leaves the position alone.
bool WriteFully(int fd, const void* buf, std::size_t n) {
  const auto* bytes = static_cast<const unsigned char*>(buf);
  return AllOf(n, [&](std::size_t put) { return Ops().write(fd, bytes + put, n - put); });
}

bool PwriteFully(int fd, const void* buf, std::size_t n, off_t offset) {
  const auto* bytes = static_cast<const unsigned char*>(buf);
  return AllOf(n, [&](std::size_t put) {
    return Ops().pwrite(fd, bytes + put, n - put, offset + static_cast<off_t>(put));
  });
}

int FsyncDirectoryOf(const char* path) {
  const std::string p(path);
  const std::size_t slash = p.rfind('/');
  // The path a/b.dat gives the directory a, /b.dat gives /, and a bare b.dat gives the current
  // directory.
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
  const int fd = Open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  // The error number is taken before Close, which may change errno.
  const int error = Fsync(fd) == 0 ? 0 : errno;
  Close(fd);
  return error;
}

}  // namespace store
