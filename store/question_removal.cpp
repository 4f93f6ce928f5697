/*
 * Removes the first record with a given key from a file of fixed-size records. It refuses a file
 * that ends in part of a record, then cuts off a last record that repeats an earlier one byte for
 * byte, and only then removes the one asked for. Positions and counts are in records from 0, and
 * each step relies on the count the step before it left.
 */
#include "store/question_removal.h"

#include <cerrno>
#include <cstring>

#include "store/file_io.h"
#include "store/file_layer.h"
#include "store/key_lookup.h"
#include "store/record_removal.h"

namespace store {

bool CountWholeRecords(int fd, std::int64_t& count, std::int64_t& fragment, int& error) {
  error = 0;
  const off_t size = Ops().size(fd);
  if (size < 0) {
    error = errno;
    return false;
  }
  const auto whole = static_cast<off_t>(REGISTRERO_GRANDO);
  count = size / whole;
  fragment = size % whole;
  return true;
}

// On false, `writing` tells which half failed: false for the search, true for cutting the last
// record. `count` and `copied` change only once the cut has succeeded.
bool FinishInterruptedRemoval(int fd, std::int64_t& count, std::int64_t& copied, int& error,
                              bool& writing) {
  copied = -1;
  writing = false;
  std::int64_t earlier = -1;
  if (!FindLeftCopy(fd, count, earlier, error)) return false;
  if (earlier < 0) return true;
  writing = true;
  if (!RemoveRecord(fd, count - 1, count, error)) return false;
  writing = false;
  copied = earlier;
  --count;
  return true;
}

// True with `at` -1 means the key is absent, as in an empty file; false is kept for a failed read.
bool FindFirstWithKey(int fd, std::int64_t count, const registrero& key, registrero& found,
                      std::int64_t& at, int& error) {
  at = FindKeyTogether(fd, key, count, &found, &error);
  return error == 0;
}

KeyRemoval RemoveByKey(int fd, const registrero& key, bool dryRun, const registrero* confirmed) {
  using Outcome = KeyRemoval::Outcome;
  KeyRemoval result;
  std::int64_t count = 0;
  if (!CountWholeRecords(fd, count, result.fragment, result.error)) {
    result.outcome = Outcome::kReadFailed;
    return result;
  }
  if (result.fragment != 0) {
    result.outcome = Outcome::kFragment;
    return result;
  }
  WriterFindings found;
  if (dryRun) {
    // A dry run cuts nothing, so this count still includes a leftover copy.
    result.countBefore = count;
    if (!FindFirstWithKey(fd, count, key, result.removed, result.at, result.error)) {
      result.outcome = Outcome::kReadFailed;
      return result;
    }
  } else {
    // One reading tells both what an interrupted removal left and where the
    // key is: cutting the copy moves no record of the key, which the copy
    // never leads.
    FindForWriting(fd, count, key, found, /*forRemoval=*/true);
    if ((result.error = found.leftCopyError) != 0) {
      result.outcome = Outcome::kReadFailed;
      return result;
    }
    if (found.leftCopy >= 0) {
      if (!RemoveRecord(fd, count - 1, count, result.error)) {
        result.outcome = Outcome::kWriteFailed;
        return result;
      }
      result.finishedCopyOf = found.leftCopy;
      // Of records 0 to 4, cutting 4 leaves a count of 4 with record 3 last, so the removal below
      // needs ofBeforeLast, gathered for record 3, and not ofLast.
      --count;
    }
    result.countBefore = count;
    if ((result.error = found.keyError) != 0) {
      result.outcome = Outcome::kReadFailed;
      return result;
    }
    result.at = found.keyAt;
    result.removed = found.keyRecord;
  }
  if (result.at < 0) {
    result.outcome = Outcome::kNotRecorded;
    return result;
  }
  // The whole record must match, not just its key. A leftover copy may already have been cut by
  // now, which finishedCopyOf tells.
  if (confirmed != nullptr && std::memcmp(confirmed, &result.removed, sizeof result.removed) != 0) {
    result.outcome = Outcome::kChanged;
    return result;
  }
  // The records the last one must not overtake are known from that reading
  // when it read every record; else the removal looks for them itself.
  const bool removed =
      dryRun ||
      (found.whole ? RemoveRecord(fd, result.at, count,
                                  result.finishedCopyOf >= 0 ? found.ofBeforeLast : found.ofLast,
                                  result.error)
                   : RemoveRecord(fd, result.at, count, result.error));
  if (!removed) {
    result.outcome = Outcome::kWriteFailed;
    return result;
  }
  // A dry run ends here too, with the record and its position filled in.
  result.outcome = Outcome::kRemoved;
  return result;
}

}  // namespace store
