#pragma once
// The question file's records, read and written through the file layer.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "store/file_layer.h"
#include "store/registrero.h"

namespace store {

// Records a scan reads at once: one 64 KiB block.
constexpr std::size_t kScanBlockRecords = 65536 / REGISTRERO_GRANDO;

// Reads the file in large blocks from record `from` (0: its start) and hands
// every record, in file order, with its index. A short trailing fragment is
// handed too, its missing bytes zero. The scan ends at the end of the file,
// at a read error, or when examine returns true. fd < 0 scans nothing. False
// when a read failed (errno set): what was handed is then not the whole file.
using RecordVisitor = std::function<bool(const registrero& record, std::int64_t index)>;
bool ScanRecords(int fd, const RecordVisitor& examine, std::int64_t from = 0);

// The same, a block at a time: records [first, first + count).
using BlockVisitor =
    std::function<bool(const registrero* records, std::size_t count, std::int64_t first)>;
bool ScanBlocks(int fd, const BlockVisitor& examine, std::int64_t from = 0);

// How a reading of the whole file ended.
struct WholeRead {
  int error = 0;         // the errno of a read that failed
  bool endless = false;  // a device read up to the copy limit: kSenFino
  bool ok() const { return error == 0 && !endless; }
};
// Every record of fd into `records` in file order, a trailing fragment too as
// a scan hands it; a device, which may never end, up to CopyLimit. When the
// read is not ok, `records` is not the whole file.
[[nodiscard]] WholeRead ReadWholeFile(int fd, std::vector<registrero>& records);

// Reads up to `count` records starting at record `first` into `out`; returns
// how many were read (a trailing fragment counts, zero-padded), 0 at the end,
// -1 on a read error. *failed, when given, tells whether a read failed, also
// after some records were read.
std::int64_t ReadRecords(int fd, std::int64_t first, registrero* out, std::size_t count,
                         bool* failed = nullptr);

// Writes one whole record at a byte offset. On a failure returns false with
// errno set; part of the record may be written.
[[nodiscard]] bool WriteRecord(int fd, const registrero& record, off_t offset);

}  // namespace store
