#pragma once
// The question file's system calls, all through one seam so that tests can
// make a write fail as a full disk or an I/O error would.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>

#include "store/registrero.h"

struct stat;

namespace store {

struct FileOps {
  int (*open)(const char* path, int flags, int mode);
  int (*close)(int fd);
  ssize_t (*pread)(int fd, void* buf, std::size_t n, off_t offset);
  ssize_t (*pwrite)(int fd, const void* buf, std::size_t n, off_t offset);
  int (*ftruncate)(int fd, off_t length);
  off_t (*size)(int fd);  // -1 with errno set on failure
  int (*flock)(int fd, int operation);
};

// The calls in use; tests replace members and restore them with FileOpsGuard.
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

// Records a scan reads at once: one 64 KiB block.
constexpr std::size_t kScanBlockRecords = 65536 / REGISTRERO_GRANDO;

// Reads the file from its start in large blocks and hands every record, in
// file order, with its index. A short trailing fragment is handed too, its
// missing bytes zero. The scan ends at the end of the file, at a read error,
// or when examine returns true. fd < 0 scans nothing. False when a read
// failed (errno set): what was handed is then not the whole file.
using RecordVisitor = std::function<bool(const registrero& record, std::int64_t index)>;
bool ScanRecords(int fd, const RecordVisitor& examine);

// The same, a block at a time: records [first, first + count).
using BlockVisitor =
    std::function<bool(const registrero* records, std::size_t count, std::int64_t first)>;
bool ScanBlocks(int fd, const BlockVisitor& examine);

// Reads up to `count` records starting at record `first` into `out`; returns
// how many were read (a trailing fragment counts, zero-padded), 0 at the end,
// -1 on a read error. *failed, when given, tells whether a read failed, also
// after some records were read.
std::int64_t ReadRecords(int fd, std::int64_t first, registrero* out, std::size_t count,
                         bool* failed = nullptr);

// Writes one whole record at a byte offset, going on after a short write. On
// a failure returns false with errno set; part of the record may be written.
[[nodiscard]] bool WriteRecord(int fd, const registrero& record, off_t offset);

}  // namespace store
