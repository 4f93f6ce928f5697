/*
 * Turns byte reads at an offset into whole records. ReadRecords fills a buffer, ScanBlocks calls
 * it until the file ends, and ScanRecords and ReadWholeFile are built on that as visitors. A
 * visitor that returns true stops the scan, which then counts as a success.
 */
#include "store/file_io.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "store/new_file.h"

namespace store {

std::int64_t ReadRecords(int fd, std::int64_t first, registrero* out, std::size_t count,
                         bool* failed) {
  if (failed != nullptr) *failed = false;
  if (fd < 0 || count == 0) return 0;
  auto* bytes = reinterpret_cast<unsigned char*>(out);
  const off_t at = static_cast<off_t>(first) * static_cast<off_t>(REGISTRERO_GRANDO);
  std::size_t got = 0;
  if (PreadFully(fd, bytes, count * REGISTRERO_GRANDO, at, &got) < 0) {
    if (failed != nullptr) *failed = true;
    if (got == 0) return -1;
    // What was read before the error is still examined.
  }
  std::size_t whole = got / REGISTRERO_GRANDO;
  std::size_t rest = got % REGISTRERO_GRANDO;
  // A fragment becomes a record with its missing bytes zeroed: two and a half records read give
  // whole = 2, then 3. The padding fits, since a remainder means that fewer than count records'
  // bytes arrived.
  if (rest != 0) {
    std::memset(bytes + got, 0, REGISTRERO_GRANDO - rest);
    ++whole;
  }
  return static_cast<std::int64_t>(whole);
}

bool ScanBlocks(int fd, const BlockVisitor& examine, std::int64_t from) {
  if (fd < 0) return true;
  std::vector<registrero> block(kScanBlockRecords);
  for (std::int64_t first = from;;) {
    bool failed = false;
    std::int64_t n = ReadRecords(fd, first, block.data(), block.size(), &failed);
    // n is 0 at the end of the file and -1 when nothing could be read; only failed tells a clean
    // end from an error.
    if (n <= 0) return !failed;
    if (examine(block.data(), static_cast<std::size_t>(n), first)) return true;
    // A short block means the end (or a fragment) was reached, or a read failed.
    if (static_cast<std::size_t>(n) < block.size()) return !failed;
    first += n;
  }
}

bool ScanRecords(int fd, const RecordVisitor& examine, std::int64_t from) {
  return ScanBlocks(
      fd,
      [&](const registrero* records, std::size_t count, std::int64_t first) {
        for (std::size_t i = 0; i < count; ++i)
          if (examine(records[i], first + static_cast<std::int64_t>(i))) return true;
        return false;
      },
      from);
}

bool WriteRecord(int fd, const registrero& record, off_t offset) {
  return PwriteFully(fd, &record, sizeof record, offset);
}

WholeRead ReadWholeFile(int fd, std::vector<registrero>& records) {
  records.clear();
  const std::int64_t most = CopyLimit(fd) / static_cast<std::int64_t>(REGISTRERO_GRANDO);
  WholeRead result;
  const bool read = ScanRecords(fd, [&](const registrero& r, std::int64_t index) {
    // With most at 3, the records 0 to 2 are kept and index 3 stops the scan. The scan itself then
    // returns true, so the flag alone tells that the reading was cut off.
    if (index >= most) return result.endless = true;
    records.push_back(r);
    return false;
  });
  if (!read) result.error = errno != 0 ? errno : EIO;
  return result;
}

}  // namespace store
