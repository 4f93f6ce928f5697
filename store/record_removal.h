#pragma once
// Taking a record out of the question file without changing its format: the
// file stays a flat array of whole records, so a later record moves into the
// freed slot and the file is cut by one record. No other key changes what it
// shows: when the last record's key also occurs between the freed slot and the
// end, each of those records moves up into the slot of the one before it, and
// the last record into the slot of the last of them, so every key keeps its
// records in their order. Every step is on the disk before the next, so that a
// crash leaves the old bank, the new bank, or a bank in which one record has a
// byte-identical copy right after it in its key's order (the last record
// still at the end, in the usual case): lookups find the first, and the next
// removal or `check --repair` cuts the copy. The caller holds the exclusive
// lock; the change mark is set before anything moves.

#include <cstdint>
#include <vector>

#include "store/registrero.h"

namespace store {

// Removes record `index` of a file that holds exactly `count` whole records,
// as above; the last record itself is only cut. False with `error` set when a
// step failed: a failed write puts back what the slot held where it can,
// otherwise the file is in one of the states above.
[[nodiscard]] bool RemoveRecord(int fd, std::int64_t index, std::int64_t count, int& error);
// The same, with `ofLast` the numbers, in order, of every record before the
// last with the last one's key, from a reading made under the same lock: the
// records between the slot and the end are then not scanned for again.
[[nodiscard]] bool RemoveRecord(int fd, std::int64_t index, std::int64_t count,
                                const std::vector<std::int64_t>& ofLast, int& error);

// What an interrupted removal leaves: the last of `count` whole records is a
// byte-identical copy of an earlier record with the same key. Gives the index
// of that earlier record, or -1 when there is none; false with `error` set
// when a read failed.
[[nodiscard]] bool FindLeftCopy(int fd, std::int64_t count, std::int64_t& earlier, int& error);

}  // namespace store
