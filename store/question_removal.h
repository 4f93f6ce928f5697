#pragma once
// Deleting a question by its key, the same way for the window program and the
// companion: under the exclusive lock the caller holds, a bank that ends in a
// fragment is refused (moving the last record would cut the fragment off
// unsaved), what an interrupted removal left is finished first, and then the
// first record with the key, the one every lookup finds, is removed by
// RemoveRecord, every step on the disk before the next.

#include <cstdint>

#include "store/registrero.h"

namespace store {

// The whole records of the file, and the bytes of a fragment after them;
// false with `error` set when its size is not to be had.
[[nodiscard]] bool CountWholeRecords(int fd, std::int64_t& count, std::int64_t& fragment,
                                     int& error);

// Cuts the copy that an interrupted removal left at the end of the `count`
// whole records, lowering count; `copied` is the index of the record it
// copied, or -1 when there was none. False with `error` set on a failed read
// or write, `writing` telling which.
[[nodiscard]] bool FinishInterruptedRemoval(int fd, std::int64_t& count, std::int64_t& copied,
                                            int& error, bool& writing);

// The first of the `count` whole records with key's key, read into `found`:
// its index, or -1 when none has it. False with `error` set on a failed read.
[[nodiscard]] bool FindFirstWithKey(int fd, std::int64_t count, const registrero& key,
                                    registrero& found, std::int64_t& at, int& error);

struct KeyRemoval {
  enum class Outcome {
    kRemoved,      // `removed` was record `at` and is gone
    kNotRecorded,  // no record has the key
    kChanged,      // the record found is not the one confirmed: nothing removed
    kFragment,     // the file ends in `fragment` bytes: nothing removed
    kReadFailed,   // `error` tells why
    kWriteFailed,  // the same; the file is in a state RemoveRecord allows
  };
  Outcome outcome = Outcome::kNotRecorded;
  registrero removed = {};
  std::int64_t at = -1;
  std::int64_t fragment = 0;
  // An interrupted removal was finished first: the index of the record whose
  // copy was cut from the end, else -1.
  std::int64_t finishedCopyOf = -1;
  std::int64_t countBefore = 0;  // whole records after that, before the removal
  int error = 0;
};

// The whole deletion of the question with key's key. A dry run only finds it
// (and finishes nothing). With `confirmed` given, the record is removed only
// while it is byte for byte that one: another program may have replaced it
// since the person was asked.
KeyRemoval RemoveByKey(int fd, const registrero& key, bool dryRun = false,
                       const registrero* confirmed = nullptr);

}  // namespace store
