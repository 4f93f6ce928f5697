#pragma once
// The one file layer. Every system call that the program makes on a file, the
// question file, the list file, an export or the companion's files alike,
// goes through the table below, so that a test can make any of them fail as a
// full disk, a bad sector or a busy lock would. The loops that retry a call a
// signal interrupted, and that go on after a short transfer, are written once,
// under the table; the program calls those, never the table's raw entries.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

namespace store {

struct FileOps {
  int (*open)(const char* path, int flags, mode_t mode);
  int (*close)(int fd);
  ssize_t (*read)(int fd, void* buf, std::size_t n);
  ssize_t (*pread)(int fd, void* buf, std::size_t n, off_t offset);
  ssize_t (*write)(int fd, const void* buf, std::size_t n);
  ssize_t (*pwrite)(int fd, const void* buf, std::size_t n, off_t offset);
  int (*fsync)(int fd);
  int (*fdatasync)(int fd);
  int (*ftruncate)(int fd, off_t length);
  int (*fstat)(int fd, struct stat* st);
  int (*fchmod)(int fd, mode_t mode);
  int (*fchown)(int fd, uid_t owner, gid_t group);
  int (*flock)(int fd, int operation);
  int (*mkostemp)(char* pattern, int flags);
  int (*rename)(const char* from, const char* to);
  int (*unlink)(const char* path);
  ssize_t (*readlink)(const char* path, char* buf, std::size_t n);
  int (*fcntl)(int fd, int command, int argument);  // the int-argument commands only
  int (*stat)(const char* path, struct stat* st);
  ssize_t (*fgetxattr)(int fd, const char* name, void* value, std::size_t n);
  int (*fsetxattr)(int fd, const char* name, const void* value, std::size_t n, int flags);
  // An unnamed file in the directory `dir` (open with O_TMPFILE).
  int (*tmpfile)(const char* dir, int flags, mode_t mode);
  int (*linkat)(int fromDir, const char* from, int toDir, const char* to, int flags);
  int (*renameat2)(const char* from, const char* to, unsigned flags);
  int (*fallocate)(int fd, int mode, off_t offset, off_t length);
  int (*syncFileRange)(int fd, off_t offset, off_t n, unsigned flags);

  // The file's size, through fstat; -1 with errno set on failure.
  off_t size(int fd) const;
};

// The calls in use; tests replace entries and restore them with FileOpsGuard.
FileOps& Ops();
const FileOps& SystemOps();

class FileOpsGuard {
 public:
  FileOpsGuard() : saved_(Ops()) {}
  ~FileOpsGuard() { Ops() = saved_; }
  FileOpsGuard(const FileOpsGuard&) = delete;
  FileOpsGuard& operator=(const FileOpsGuard&) = delete;

 private:
  FileOps saved_;
};

// Each of these retries a call that a signal interrupted (EINTR) and returns
// what the call returns, with errno set on failure.
int Open(const char* path, int flags, mode_t mode = 0);
// Never retried: after EINTR the descriptor is already gone on Linux.
int Close(int fd);
// One read: what is there, up to n bytes; 0 at the end of the file.
ssize_t Read(int fd, void* buf, std::size_t n);
int Fsync(int fd);
int Fdatasync(int fd);
int Ftruncate(int fd, off_t length);
int Fstat(int fd, struct stat& st);
int Fchmod(int fd, mode_t mode);
int Fchown(int fd, uid_t owner, gid_t group);
int Mkostemp(char* pattern, int flags);
int Rename(const char* from, const char* to);
int Unlink(const char* path);
ssize_t Readlink(const char* path, char* buf, std::size_t n);
int SetFileFlags(int fd, int flags);  // fcntl F_SETFL
int DupFd(int fd);                    // fcntl F_DUPFD_CLOEXEC
int FileFlags(int fd);                // fcntl F_GETFL
int Stat(const char* path, struct stat& st);
ssize_t Fgetxattr(int fd, const char* name, void* value, std::size_t n);
int Fsetxattr(int fd, const char* name, const void* value, std::size_t n, int flags);
int Tmpfile(const char* dir, int flags, mode_t mode);
int Linkat(int fromDir, const char* from, int toDir, const char* to, int flags);
int Renameat2(const char* from, const char* to, unsigned flags);
int Fallocate(int fd, int mode, off_t offset, off_t length);
// Starts putting the n bytes at offset on the disk and does not wait for
// them (sync_file_range SYNC_FILE_RANGE_WRITE): the fdatasync after it then
// has less left to wait for. It promises nothing; only fdatasync does, and it
// reports what the writing met.
int StartWriteback(int fd, off_t offset, off_t n);

// Reads n bytes at offset, going on after a short read until they are all
// there or the file ends. Returns the bytes read; -1 with errno set when a
// read failed, *done (when given) then holding the bytes read before it.
ssize_t PreadFully(int fd, void* buf, std::size_t n, off_t offset, std::size_t* done = nullptr);

// Writes all n bytes, going on after a short write, so that the error
// reported is the one that stops it (EFBIG at a size limit); a write that
// takes nothing is a full disk (ENOSPC). False with errno set on failure:
// part of the bytes may be written.
[[nodiscard]] bool WriteFully(int fd, const void* buf, std::size_t n);
[[nodiscard]] bool PwriteFully(int fd, const void* buf, std::size_t n, off_t offset);

// Flushes the directory that holds `path`, so that a name just created or
// renamed there is on disk too: 0 or the error number.
int FsyncDirectoryOf(const char* path);

}  // namespace store
