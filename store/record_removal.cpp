#include "store/record_removal.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "store/change_mark.h"
#include "store/file_io.h"
#include "store/file_layer.h"
#include "store/key_lookup.h"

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

// Writes `record` into slot `index`, then flushes; a torn write puts `held`
// (what the slot held) back as far as the disk lets it.
bool Put(int fd, const registrero& record, std::int64_t index, const registrero& held, int& error) {
  if (!WriteRecord(fd, record, At(index))) {
    error = errno;
    const bool restored = WriteRecord(fd, held, At(index));
    static_cast<void>(restored);
    return false;
  }
  if (Fdatasync(fd) != 0) {
    error = errno;
    return false;
  }
  return true;
}

}  // namespace

namespace {

bool Remove(int fd, std::int64_t index, std::int64_t count, const std::vector<std::int64_t>* ofLast,
            int& error) {
  error = 0;
  if (index < 0 || index >= count) {
    error = EINVAL;
    return false;
  }
  // Before anything moves: a program that indexed the file must not believe
  // its index after this.
  if ((error = LeaveChangeMark(fd)) != 0) return false;
  const std::int64_t last = count - 1;
  if (index < last) {
    registrero moved;
    if (!ReadOne(fd, last, moved, error)) return false;
    // The records of the last one's key between the slot and the end, which
    // it must not overtake.
    std::vector<std::pair<std::int64_t, registrero>> chain;
    if (ofLast != nullptr) {
      for (const std::int64_t n : *ofLast) {
        if (n <= index || n >= last) continue;
        registrero r;
        if (!ReadOne(fd, n, r, error)) return false;
        if (SamaShlosilo(r, moved)) chain.emplace_back(n, r);
      }
    } else {
      const bool read = ScanRecords(
          fd,
          [&](const registrero& r, std::int64_t n) {
            if (n >= last) return true;
            if (SamaShlosilo(r, moved)) chain.emplace_back(n, r);
            return false;
          },
          index + 1);
      if (!read) {
        error = errno != 0 ? errno : EIO;
        return false;
      }
    }
    registrero removed;
    if (!ReadOne(fd, index, removed, error)) return false;
    // Each step copies a record into a slot whose own record is already
    // elsewhere (or is the one removed), so no crash can lose one.
    std::int64_t slot = index;
    const registrero* held = &removed;
    for (const auto& [n, r] : chain) {
      if (!Put(fd, r, slot, *held, error)) return false;
      slot = n;
      held = &r;
    }
    if (!Put(fd, moved, slot, *held, error)) return false;
  }
  if (Ftruncate(fd, At(last)) != 0 || Fdatasync(fd) != 0) {
    error = errno;
    return false;
  }
  return true;
}

}  // namespace

bool RemoveRecord(int fd, std::int64_t index, std::int64_t count, int& error) {
  return Remove(fd, index, count, nullptr, error);
}

bool RemoveRecord(int fd, std::int64_t index, std::int64_t count,
                  const std::vector<std::int64_t>& ofLast, int& error) {
  return Remove(fd, index, count, &ofLast, error);
}

bool FindLeftCopy(int fd, std::int64_t count, std::int64_t& earlier, int& error) {
  earlier = -1;
  error = 0;
  if (count < 2) return true;
  registrero last;
  if (!ReadOne(fd, count - 1, last, error)) return false;
  // Read on all cores: a delete of one question reads the bank once at most.
  earlier = FindCopyTogether(fd, last, count - 1, &error);
  if (error != 0) {
    earlier = -1;
    return false;
  }
  return true;
}

}  // namespace store
