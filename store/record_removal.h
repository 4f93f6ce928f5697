#pragma once
// Taking a record out of the question file without changing its format: the
// file stays a flat array of whole records, so the last record moves into the
// freed slot and the file is cut by one record. Every step is ordered so that
// a crash leaves the old bank, the new bank, or the new bank with the moved
// record also still at the end: two byte-identical copies, of which lookups
// find the first and which the next removal cuts. The caller holds the
// exclusive lock.

#include <cstdint>

#include "store/registrero.h"

namespace store {

// Removes record `index` of a file that holds exactly `count` whole records:
// the last one is written into its slot, flushed (fdatasync), then the file is
// cut by one record and flushed again; the last record itself is only cut.
// False with `error` set when a step failed: a failed move puts the removed
// record back where it can, otherwise the file is in one of the three states.
[[nodiscard]] bool RemoveRecord(int fd, std::int64_t index, std::int64_t count, int& error);

// What an interrupted removal leaves: the last of `count` whole records is a
// byte-identical copy of an earlier record with the same key. Gives the index
// of that earlier record, or -1 when there is none; false with `error` set
// when a read failed.
[[nodiscard]] bool FindLeftCopy(int fd, std::int64_t count, std::int64_t& earlier, int& error);

}  // namespace store
