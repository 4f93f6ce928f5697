#pragma once
// Lookups for a command that makes one or two of them and ends: the file is
// read once on all cores instead of building the key index, whose cost would
// be paid for a single hit. The answers are those of a scan from the start.

#include <bitset>
#include <cstdint>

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

}  // namespace store
