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
  bool writing = false;
  if (!dryRun &&
      !FinishInterruptedRemoval(fd, count, result.finishedCopyOf, result.error, writing)) {
    result.outcome = writing ? Outcome::kWriteFailed : Outcome::kReadFailed;
    return result;
  }
  result.countBefore = count;
  if (!FindFirstWithKey(fd, count, key, result.removed, result.at, result.error)) {
    result.outcome = Outcome::kReadFailed;
    return result;
  }
  if (result.at < 0) {
    result.outcome = Outcome::kNotRecorded;
    return result;
  }
  if (confirmed != nullptr && std::memcmp(confirmed, &result.removed, sizeof result.removed) != 0) {
    result.outcome = Outcome::kChanged;
    return result;
  }
  if (!dryRun && !RemoveRecord(fd, result.at, count, result.error)) {
    result.outcome = Outcome::kWriteFailed;
    return result;
  }
  result.outcome = Outcome::kRemoved;
  return result;
}

}  // namespace store
