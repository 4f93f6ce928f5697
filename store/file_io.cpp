#include "store/file_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace store {

namespace {

int SysOpen(const char* path, int flags, int mode) {
  int fd;
  do fd = ::open(path, flags, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}
int SysClose(int fd) {
  return ::close(fd);
}
ssize_t SysPread(int fd, void* buf, std::size_t n, off_t offset) {
  ssize_t got;
  do got = ::pread(fd, buf, n, offset);
  while (got < 0 && errno == EINTR);
  return got;
}
ssize_t SysPwrite(int fd, const void* buf, std::size_t n, off_t offset) {
  ssize_t put;
  do put = ::pwrite(fd, buf, n, offset);
  while (put < 0 && errno == EINTR);
  return put;
}
int SysFtruncate(int fd, off_t length) {
  return ::ftruncate(fd, length);
}
off_t SysSize(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return -1;
  return st.st_size;
}
int SysFlock(int fd, int operation) {
  int rc;
  do rc = ::flock(fd, operation);
  while (rc != 0 && errno == EINTR);
  return rc;
}

constexpr FileOps kSystem{SysOpen, SysClose, SysPread, SysPwrite, SysFtruncate, SysSize, SysFlock};

}  // namespace

FileOps& Ops() {
  static FileOps ops = kSystem;
  return ops;
}

const FileOps& SystemOps() {
  return kSystem;
}

std::int64_t ReadRecords(int fd, std::int64_t first, registrero* out, std::size_t count,
                         bool* failed) {
  if (failed != nullptr) *failed = false;
  if (fd < 0 || count == 0) return 0;
  auto* bytes = reinterpret_cast<unsigned char*>(out);
  const std::size_t want = count * REGISTRERO_GRANDO;
  const off_t at = static_cast<off_t>(first) * static_cast<off_t>(REGISTRERO_GRANDO);
  std::size_t got = 0;
  while (got < want) {
    ssize_t n = Ops().pread(fd, bytes + got, want - got, at + static_cast<off_t>(got));
    if (n < 0) {
      if (failed != nullptr) *failed = true;
      if (got == 0) return -1;
      break;  // what was read before the error is still examined
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  std::size_t whole = got / REGISTRERO_GRANDO;
  std::size_t rest = got % REGISTRERO_GRANDO;
  if (rest != 0) {
    std::memset(bytes + got, 0, REGISTRERO_GRANDO - rest);
    ++whole;
  }
  return static_cast<std::int64_t>(whole);
}

bool ScanBlocks(int fd, const BlockVisitor& examine) {
  if (fd < 0) return true;
  std::vector<registrero> block(kScanBlockRecords);
  for (std::int64_t first = 0;;) {
    bool failed = false;
    std::int64_t n = ReadRecords(fd, first, block.data(), block.size(), &failed);
    if (n <= 0) return !failed;
    if (examine(block.data(), static_cast<std::size_t>(n), first)) return true;
    // A short block means the end (or a fragment) was reached, or a read failed.
    if (static_cast<std::size_t>(n) < block.size()) return !failed;
    first += n;
  }
}

bool ScanRecords(int fd, const RecordVisitor& examine) {
  return ScanBlocks(fd, [&](const registrero* records, std::size_t count, std::int64_t first) {
    for (std::size_t i = 0; i < count; ++i)
      if (examine(records[i], first + static_cast<std::int64_t>(i))) return true;
    return false;
  });
}

bool WriteRecord(int fd, const registrero& record, off_t offset) {
  // A short write is not yet a failure: the rest is written again, so that
  // the error reported is the one that stops it (EFBIG at a size limit).
  const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
  std::size_t put = 0;
  while (put < REGISTRERO_GRANDO) {
    ssize_t n =
        Ops().pwrite(fd, bytes + put, REGISTRERO_GRANDO - put, offset + static_cast<off_t>(put));
    if (n < 0) return false;
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    put += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace store
