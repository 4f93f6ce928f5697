#include "store/key_lookup.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "store/file_io.h"
#include "store/file_layer.h"
#include "store/kernoj.h"

namespace store {

namespace {

constexpr std::int64_t kSize = static_cast<std::int64_t>(REGISTRERO_GRANDO);
constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::max();
// Below this many records a thread, starting one costs more than it reads.
constexpr std::int64_t kRecordsPerThread = 8192;

void LowerTo(std::atomic<std::int64_t>& a, std::int64_t v) {
  std::int64_t now = a.load();
  while (v < now && !a.compare_exchange_weak(now, v)) {
  }
}

// Every block of [0, end) handed to `examine` by all workers, each taking the
// next block in file order until `stop` (which examine may lower) is passed.
// A block comes back short at the file's end or at a failed read: the first
// record not delivered is then `*cut`, and the errno of the failure in *error.
void ReadTogether(int fd, std::int64_t end, std::atomic<std::int64_t>& stop,
                  const std::function<void(const registrero*, std::int64_t, std::int64_t)>& examine,
                  std::int64_t* cut, int* error) {
  const auto block = static_cast<std::int64_t>(kScanBlockRecords);
  std::atomic<std::int64_t> next{0};
  std::atomic<std::int64_t> shortAt{kNone};
  std::atomic<std::int64_t> failedAt{kNone};
  std::atomic<int> failure{0};
  auto work = [&] {
    std::vector<registrero> records(kScanBlockRecords);
    for (;;) {
      const std::int64_t first = next.fetch_add(block);
      if (first >= std::min({end, stop.load(), shortAt.load()})) return;
      const std::int64_t want = std::min(block, end - first);
      bool failed = false;
      const std::int64_t got = std::max<std::int64_t>(
          ReadRecords(fd, first, records.data(), static_cast<std::size_t>(want), &failed), 0);
      if (failed) {
        int none = 0;
        failure.compare_exchange_strong(none, errno != 0 ? errno : EIO);
        LowerTo(failedAt, first + got);
      }
      if (got < want) LowerTo(shortAt, first + got);
      if (got > 0) examine(records.data(), first, got);
    }
  };
  std::int64_t records = end;
  if (records == kNone) {
    const off_t size = Ops().size(fd);
    records = size > 0 ? (static_cast<std::int64_t>(size) + kSize - 1) / kSize : 1;
  }
  const auto threads = static_cast<unsigned>(
      std::clamp<std::int64_t>(records / kRecordsPerThread, 1, std::int64_t{KERNOJ()}));
  std::vector<std::thread> helpers;
  for (unsigned t = 1; t < threads; ++t) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // those that started share the file
    }
  }
  work();
  for (std::thread& t : helpers) t.join();
  *cut = failedAt.load();
  *error = *cut == kNone ? 0 : failure.load();
}

}  // namespace

namespace {

// The first record of [0, end) that `matches`, as a scan from the start
// finds it; the record read again into *found when given.
template <typename Match>
std::int64_t FirstTogether(int fd, std::int64_t end, registrero* found, int* error,
                           const Match& matches) {
  *error = 0;
  if (fd < 0 || end == 0) return -1;
  if (end < 0) end = kNone;
  // The earliest match any worker saw: blocks past it are not read, and a
  // block before it may still hold an earlier one.
  std::atomic<std::int64_t> best{kNone};
  auto examine = [&](const registrero* records, std::int64_t first, std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i) {
      if (first + i >= best.load(std::memory_order_relaxed)) return;
      if (matches(records[i])) {
        LowerTo(best, first + i);
        return;
      }
    }
  };
  std::int64_t cut = kNone;
  int failure = 0;
  ReadTogether(fd, end, best, examine, &cut, &failure);
  const std::int64_t at = best.load();
  // A failure before the record is where the scan from the start stopped.
  if (cut != kNone && cut <= at) {
    *error = failure != 0 ? failure : EIO;
    return -1;
  }
  if (at == kNone) return -1;
  if (found != nullptr && ReadRecords(fd, at, found, 1) != 1) {
    *error = errno != 0 ? errno : EIO;
    return -1;
  }
  return at;
}

}  // namespace

std::int64_t FindKeyTogether(int fd, const registrero& key, std::int64_t end, registrero* found,
                             int* error) {
  return FirstTogether(fd, end, found, error,
                       [&](const registrero& r) { return SamaShlosilo(r, key); });
}

std::int64_t FindCopyTogether(int fd, const registrero& record, std::int64_t end, int* error) {
  return FirstTogether(fd, end, nullptr, error, [&](const registrero& r) {
    return SamaShlosilo(r, record) && std::memcmp(&r, &record, sizeof r) == 0;
  });
}

bool CategoryNumbersTogether(int fd, const char (&Kateg)[16], std::bitset<32768>& taken) {
  taken.reset();
  if (fd < 0) return true;
  std::atomic<std::int64_t> never{kNone};
  // Each block ORs its own table into the common one, so that no word is
  // shared a record.
  std::mutex merging;
  auto examine = [&](const registrero* records, std::int64_t, std::int64_t count) {
    std::bitset<32768> mine;
    bool any = false;
    for (std::int64_t i = 0; i < count; ++i) {
      const registrero& r = records[i];
      if (r.Nombro < 1 || !SamaKategorio(r.Kateg, Kateg)) continue;
      mine.set(static_cast<std::size_t>(r.Nombro));
      any = true;
    }
    if (!any) return;
    const std::lock_guard<std::mutex> hold(merging);
    taken |= mine;
  };
  std::int64_t cut = kNone;
  int failure = 0;
  ReadTogether(fd, kNone, never, examine, &cut, &failure);
  if (failure != 0) errno = failure;
  return failure == 0;
}

void FindForWriting(int fd, std::int64_t count, const registrero& key, WriterFindings& out,
                    bool forRemoval) {
  out.leftCopy = -1;
  out.leftCopyError = 0;
  out.keyAt = -1;
  out.keyRecord = {};
  out.keyError = 0;
  out.taken.reset();
  out.takenError = 0;
  out.ofLast.clear();
  out.ofBeforeLast.clear();
  out.whole = false;
  if (fd < 0 || count <= 0) return;
  registrero last{};
  bool failed = false;
  const bool haveLast = count >= 2 && ReadRecords(fd, count - 1, &last, 1, &failed) == 1 && !failed;
  // A record missing from the end is damage too.
  if (count >= 2 && !haveLast) out.leftCopyError = failed && errno != 0 ? errno : EIO;
  registrero beforeLast{};
  bool chains = forRemoval && haveLast;
  if (chains) {
    failed = false;
    chains = ReadRecords(fd, count - 2, &beforeLast, 1, &failed) == 1 && !failed;
  }
  std::atomic<std::int64_t> never{kNone};
  std::atomic<std::int64_t> keyAt{kNone};
  std::atomic<std::int64_t> copyAt{kNone};
  std::mutex merging;
  auto examine = [&](const registrero* records, std::int64_t first, std::int64_t n) {
    std::bitset<32768> mine;
    bool any = false;
    std::int64_t ownKey = kNone;
    std::int64_t ownCopy = kNone;
    std::vector<std::int64_t> ofLast;
    std::vector<std::int64_t> ofBeforeLast;
    for (std::int64_t i = 0; i < n; ++i) {
      const registrero& r = records[i];
      if (chains) {
        if (first + i < count - 1 && SamaShlosilo(r, last)) ofLast.push_back(first + i);
        if (first + i < count - 2 && SamaShlosilo(r, beforeLast)) ofBeforeLast.push_back(first + i);
      }
      if (SamaKategorio(r.Kateg, key.Kateg)) {
        if (r.Nombro >= 1) {
          mine.set(static_cast<std::size_t>(r.Nombro));
          any = true;
        }
        if (r.Nombro == key.Nombro && ownKey == kNone) ownKey = first + i;
      }
      // Equal bytes are an equal key too.
      if (haveLast && ownCopy == kNone && first + i < count - 1 && r.Nombro == last.Nombro &&
          std::memcmp(&r, &last, sizeof r) == 0)
        ownCopy = first + i;
    }
    if (ownKey != kNone) LowerTo(keyAt, ownKey);
    if (ownCopy != kNone) LowerTo(copyAt, ownCopy);
    if (!any && ofLast.empty() && ofBeforeLast.empty()) return;
    const std::lock_guard<std::mutex> hold(merging);
    out.taken |= mine;
    out.ofLast.insert(out.ofLast.end(), ofLast.begin(), ofLast.end());
    out.ofBeforeLast.insert(out.ofBeforeLast.end(), ofBeforeLast.begin(), ofBeforeLast.end());
  };
  std::int64_t cut = kNone;
  int failure = 0;
  ReadTogether(fd, count, never, examine, &cut, &failure);
  const int error = failure != 0 ? failure : EIO;
  if (cut != kNone) out.takenError = error;
  out.whole = chains && cut == kNone;
  // The workers took the blocks in any order.
  std::sort(out.ofLast.begin(), out.ofLast.end());
  std::sort(out.ofBeforeLast.begin(), out.ofBeforeLast.end());
  // A failure before a record is where the scan from the start stopped.
  const std::int64_t at = keyAt.load();
  if (cut != kNone && cut <= at) {
    out.keyError = error;
  } else if (at != kNone) {
    if (ReadRecords(fd, at, &out.keyRecord, 1) == 1) {
      out.keyAt = at;
    } else {
      out.keyError = errno != 0 ? errno : EIO;
      out.keyRecord = {};
    }
  }
  const std::int64_t copy = copyAt.load();
  if (haveLast && cut != kNone && cut < count - 1 && cut <= copy)
    out.leftCopyError = error;
  else if (haveLast && copy != kNone)
    out.leftCopy = copy;
}

}  // namespace store
