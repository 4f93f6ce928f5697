#pragma once
// Lookups for a command that makes one or two of them and ends: the file is
// read once on all cores instead of building the key index, whose cost would
// be paid for a single hit. The answers are those of a scan from the start.

#include <bitset>
#include <cstdint>
#include <vector>

#include "store/registrero.h"

namespace store {

// The first record of [0, end) with the key of `key`, as a scan from the
// start finds it: its number, with the record in *found when given; -1 when
// there is none. end < 0 means the whole file. A read that fails before the
// record is reached gives -1 with *error set (errno), as the scan that stops
// there would; else *error is 0.
std::int64_t FindKeyTogether(int fd, const registrero& key, std::int64_t end, registrero* found,
                             int* error);

// The first record of [0, end) byte for byte equal to `record`, the same
// way: its number or -1, *error as above.
std::int64_t FindCopyTogether(int fd, const registrero& record, std::int64_t end, int* error);

// The positive numbers the category holds, as a scan from the start notes
// them. False on a read error (errno set), `taken` then not to be used.
bool CategoryNumbersTogether(int fd, const char (&Kateg)[16], std::bitset<32768>& taken);

// What a command that writes once asks of the file before its write, all
// from one reading of its `count` whole records on all cores; each answer is
// the one the lookup above (or FindLeftCopy) gives alone.
struct WriterFindings {
  // The earlier record that the last one copies byte for byte, as an
  // interrupted delete leaves it; -1 when there is none, or when a read
  // failed before it was known.
  std::int64_t leftCopy = -1;
  // The error number of that failed read (FindLeftCopy's), else 0.
  int leftCopyError = 0;
  // FindKeyTogether's answer for the key: the record's number or -1, the
  // record, and the error number of a read that cut the lookup short.
  std::int64_t keyAt = -1;
  registrero keyRecord = {};
  int keyError = 0;
  // CategoryNumbersTogether's for the key's category, and the error number
  // of a failed read (then `taken` is not to be used).
  std::bitset<32768> taken;
  int takenError = 0;
  // Only when asked for, for a removal: the numbers, in order, of the
  // records before the last that have its key, and of those before the one
  // ahead of it that have that one's key; `whole` when every record read.
  std::vector<std::int64_t> ofLast;
  std::vector<std::int64_t> ofBeforeLast;
  bool whole = false;
};
void FindForWriting(int fd, std::int64_t count, const registrero& key, WriterFindings& out,
                    bool forRemoval = false);

}  // namespace store
