#include "store/record_removal.h"

#include <cerrno>
#include <cstring>

#include "store/file_io.h"
#include "store/file_layer.h"

namespace store {

namespace {

off_t At(std::int64_t index) {
  return static_cast<off_t>(index) * static_cast<off_t>(REGISTRERO_GRANDO);
}

bool ReadOne(int fd, std::int64_t index, registrero& r, int& error) {
  bool failed = false;
  if (ReadRecords(fd, index, &r, 1, &failed) == 1 && !failed) return true;
  error = failed ? errno : EIO;  // a record missing from the end is damage too
  return false;
}

}  // namespace

bool RemoveRecord(int fd, std::int64_t index, std::int64_t count, int& error) {
  error = 0;
  if (index < 0 || index >= count) {
    error = EINVAL;
    return false;
  }
  const std::int64_t last = count - 1;
  if (index < last) {
    registrero moved;
    registrero removed;
    if (!ReadOne(fd, last, moved, error) || !ReadOne(fd, index, removed, error)) return false;
    if (!WriteRecord(fd, moved, At(index))) {
      error = errno;
      // A torn slot would be neither the old nor the new bank: put the
      // removed record back, as far as the disk lets it.
      const bool restored = WriteRecord(fd, removed, At(index));
      static_cast<void>(restored);
      return false;
    }
    // The moved record is on the disk before its old place goes, so that no
    // crash can lose it.
    if (Fdatasync(fd) != 0) {
      error = errno;
      return false;
    }
  }
  if (Ftruncate(fd, At(last)) != 0 || Fdatasync(fd) != 0) {
    error = errno;
    return false;
  }
  return true;
}

bool FindLeftCopy(int fd, std::int64_t count, std::int64_t& earlier, int& error) {
  earlier = -1;
  error = 0;
  if (count < 2) return true;
  registrero last;
  if (!ReadOne(fd, count - 1, last, error)) return false;
  const bool read = ScanRecords(fd, [&](const registrero& r, std::int64_t index) {
    if (index >= count - 1) return true;
    if (!SamaShlosilo(r, last) || std::memcmp(&r, &last, sizeof r) != 0) return false;
    earlier = index;
    return true;
  });
  if (!read) {
    error = errno;
    earlier = -1;
    return false;
  }
  return true;
}

}  // namespace store
