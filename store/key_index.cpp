#include "store/key_index.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>
#include <functional>

#include "store/change_mark.h"
#include "store/file_io.h"
#include "store/file_lock.h"
#include "store/kernoj.h"

namespace store {

namespace {

constexpr std::int64_t kSize = static_cast<std::int64_t>(REGISTRERO_GRANDO);
// A slot holds record + 1 in 32 bits; records past this are found by reading.
constexpr std::int64_t kMaxRecords = 0xFFFFFFFELL;
// From this many records on, a file is indexed from its start by all cores.
constexpr std::int64_t kParallelFrom = 16384;

std::uint64_t Mix(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDULL;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ULL;
  h ^= h >> 33;
  return h;
}

std::uint32_t Part(std::uint64_t hash) {
  return static_cast<std::uint32_t>(hash >> 32);
}

std::int64_t RecordsIn(off_t size) {
  return (static_cast<std::int64_t>(size) + kSize - 1) / kSize;
}

}  // namespace

void CategoryHighest::Key(const char (&Kateg)[16], std::uint64_t& a, std::uint64_t& b) {
  char text[16] = {};
  const std::string_view category = KampTeksto(Kateg);
  std::memcpy(text, category.data(), category.size());
  std::memcpy(&a, text, 8);
  std::memcpy(&b, text + 8, 8);
}

std::size_t CategoryHighest::Place(std::uint64_t a, std::uint64_t b) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = static_cast<std::size_t>(Mix(a ^ std::rotl(b, 29))) & mask;
  while (slots_[i].used && (slots_[i].a != a || slots_[i].b != b)) i = (i + 1) & mask;
  return i;
}

void CategoryHighest::Raise(std::uint64_t a, std::uint64_t b, std::int16_t Nombro) {
  if (!slots_.empty() && slots_[last_].used && slots_[last_].a == a && slots_[last_].b == b) {
    if (slots_[last_].highest < Nombro) slots_[last_].highest = Nombro;
    return;
  }
  if ((used_ + 1) * 2 > slots_.size()) {
    std::vector<Slot> old(std::max<std::size_t>(16, slots_.size() * 2));
    old.swap(slots_);
    for (const Slot& s : old)
      if (s.used) slots_[Place(s.a, s.b)] = s;
  }
  last_ = Place(a, b);
  Slot& slot = slots_[last_];
  if (!slot.used) {
    slot = {a, b, Nombro, true};
    ++used_;
  } else if (slot.highest < Nombro) {
    slot.highest = Nombro;
  }
}

void CategoryHighest::Note(const char (&Kateg)[16], std::int16_t Nombro) {
  if (Nombro < 1) return;
  std::uint64_t a;
  std::uint64_t b;
  Key(Kateg, a, b);
  Raise(a, b, Nombro);
}

int CategoryHighest::Get(const char (&Kateg)[16]) const {
  if (slots_.empty()) return 0;
  std::uint64_t a;
  std::uint64_t b;
  Key(Kateg, a, b);
  const Slot& slot = slots_[Place(a, b)];
  return slot.used ? slot.highest : 0;
}

void CategoryHighest::Merge(const CategoryHighest& other) {
  for (const Slot& s : other.slots_)
    if (s.used) Raise(s.a, s.b, s.highest);
}

void CategoryHighest::Clear() {
  slots_.clear();
  used_ = 0;
  last_ = 0;
}

std::uint64_t KeyHash(const char (&Kateg)[16], std::int16_t Nombro) {
  // The text zero-padded to its field: equal exactly when the keys' texts are.
  char text[16] = {};
  const std::string_view category = KampTeksto(Kateg);
  std::memcpy(text, category.data(), category.size());
  std::uint64_t a;
  std::uint64_t b;
  std::memcpy(&a, text, 8);
  std::memcpy(&b, text + 8, 8);
  const auto n = static_cast<std::uint16_t>(Nombro);
  return Mix(a * 0x9E3779B97F4A7C15ULL ^ std::rotl(b * 0xC2B2AE3D27D4EB4FULL, 31) ^
             (n * 0x165667B19E3779F9ULL));
}

void KeyIndex::Clear() {
  slots_.clear();
  slots_.shrink_to_fit();
  used_ = 0;
  covered_ = 0;
  highest_.Clear();
  state_ = {};
  last_ = {};
}

bool KeyIndex::Stale(int fd, const State& now) {
  if (now.dev != state_.dev || now.ino != state_.ino || now.size < state_.size) return true;
  // Records moved, or no mark tells that none did.
  if (!now.mark || now.mark != state_.mark) return true;
  if (state_.size <= 0) return false;
  // A delete moves the last record into the slot it frees and cuts the file;
  // whatever is appended after it stands where that record stood. (No
  // program appends a copy of a key the file holds.)
  registrero there;
  if (ReadRecords(fd, RecordsIn(state_.size) - 1, &there, 1) != 1) return true;
  return std::memcmp(&there, &last_, sizeof there) != 0;
}

void KeyIndex::Check(int fd) {
  const std::uint64_t epoch = LockEpoch(fd);
  if (epoch != 0 && epoch == epoch_) return;
  epoch_ = epoch;
  struct stat st;
  if (Fstat(fd, st) != 0) {
    Clear();
    return;
  }
  const State now{st.st_dev, st.st_ino, st.st_size, ReadChangeMark(fd)};
  if (state_.size >= 0) {
    if (Stale(fd, now)) {
      Clear();
    } else if (now.size == state_.size) {
      return;  // the last record, just compared, is still last_
    }
  }
  state_ = now;
  last_ = {};
  if (now.size > 0 && ReadRecords(fd, RecordsIn(now.size) - 1, &last_, 1) != 1) {
    // Unreadable now: what the index covers cannot be vouched for later.
    Clear();
    state_ = now;
    state_.size = -1;
  }
}

void KeyIndex::Wrote(const registrero& record, std::uint64_t hash, std::int64_t n, off_t fileSize) {
  if (state_.size < 0) return;  // never checked: nothing to keep up to date
  if (fileSize >= state_.size) {
    state_.size = fileSize;
    if (n == RecordsIn(fileSize) - 1) last_ = record;
  }
  if (n == covered_ && n < kMaxRecords) {
    // An append right after what is covered: indexed as a scan would.
    if (Add(-1, record, Part(hash), n, &record, n, 1)) covered_ = n + 1;
  }
}

void KeyIndex::Grow(std::size_t atLeast) {
  // At most three slots in four used, and after growing at least half.
  std::size_t capacity = std::max<std::size_t>(64, slots_.size());
  while (atLeast * 4 > capacity * 3) capacity += capacity / 2;
  if (capacity == slots_.size()) return;
  std::vector<std::uint64_t> old(capacity, 0);
  old.swap(slots_);
  for (std::uint64_t slot : old) {
    if (slot == 0) continue;
    std::size_t pos = static_cast<std::size_t>((slot >> 32) * slots_.size() >> 32);
    while (slots_[pos] != 0) pos = pos + 1 == slots_.size() ? 0 : pos + 1;
    slots_[pos] = slot;
  }
}

void KeyIndex::Insert(std::uint32_t part, std::int64_t n) {
  Grow(used_ + 1);
  std::size_t pos = static_cast<std::size_t>(std::uint64_t{part} * slots_.size() >> 32);
  while (slots_[pos] != 0) pos = pos + 1 == slots_.size() ? 0 : pos + 1;
  slots_[pos] = std::uint64_t{part} << 32 | static_cast<std::uint64_t>(n + 1);
  ++used_;
}

bool KeyIndex::Add(int fd, const registrero& record, std::uint32_t part, std::int64_t n,
                   const registrero* block, std::int64_t blockFirst, std::size_t blockCount) {
  if (!slots_.empty()) {
    std::size_t pos = Home(part);
    for (; slots_[pos] != 0; pos = pos + 1 == slots_.size() ? 0 : pos + 1) {
      if (Part(slots_[pos]) != part) continue;
      const auto earlier = static_cast<std::int64_t>(slots_[pos] & 0xFFFFFFFFu) - 1;
      registrero other;
      const registrero* there = nullptr;
      if (earlier >= blockFirst && earlier < blockFirst + static_cast<std::int64_t>(blockCount)) {
        there = &block[earlier - blockFirst];
      } else {
        if (fd < 0 || ReadRecords(fd, earlier, &other, 1) != 1) return false;
        there = &other;
      }
      if (SamaShlosilo(*there, record)) {
        highest_.Note(record.Kateg, record.Nombro);
        return true;  // the first record of the key stays
      }
    }
  }
  Insert(part, n);
  highest_.Note(record.Kateg, record.Nombro);
  return true;
}

bool KeyIndex::BuildTogether(int fd, std::int64_t end, const std::uint64_t* hashes) {
  Grow(static_cast<std::size_t>(end));
  const auto threads = static_cast<unsigned>(
      std::clamp<std::int64_t>(end / kParallelFrom * 4, 1, std::int64_t{KERNOJ()}));
  const auto block = static_cast<std::int64_t>(kScanBlockRecords);
  std::atomic<std::int64_t> next{0};
  std::atomic<bool> failed{false};
  // Each thread's own tallies, so that no cache line is shared per record.
  struct alignas(64) Tally {
    CategoryHighest highest;
    std::size_t used = 0;
  };
  std::vector<Tally> tallies(threads);

  // Claims a slot for record n, or keeps the earlier record of its key there.
  // Slots change only from free to taken, or to a smaller record of the same
  // key, so a slot whose part differs can be passed for good.
  // Record n is read only when a slot's part matches, if not given.
  auto insert = [&](std::uint32_t part, std::int64_t n, const registrero* record,
                    std::size_t& used) {
    const std::uint64_t mine = std::uint64_t{part} << 32 | static_cast<std::uint64_t>(n + 1);
    registrero own;
    for (std::size_t pos = Home(part);; pos = pos + 1 == slots_.size() ? 0 : pos + 1) {
      std::atomic_ref<std::uint64_t> slot(slots_[pos]);
      std::uint64_t there = slot.load(std::memory_order_acquire);
      if (there == 0) {
        if (slot.compare_exchange_strong(there, mine, std::memory_order_acq_rel)) {
          ++used;
          return true;
        }
      }
      if (Part(there) != part) continue;
      registrero other;
      if (ReadRecords(fd, static_cast<std::int64_t>(there & 0xFFFFFFFFu) - 1, &other, 1) != 1)
        return false;
      if (record == nullptr) {
        if (ReadRecords(fd, n, &own, 1) != 1) return false;
        record = &own;
      }
      if (!SamaShlosilo(other, *record)) continue;
      // The same key: the first record of the file stays.
      while ((there & 0xFFFFFFFFu) > static_cast<std::uint64_t>(n + 1) &&
             !slot.compare_exchange_weak(there, mine, std::memory_order_acq_rel)) {
      }
      return true;
    }
  };
  auto work = [&](Tally& mine) {
    std::vector<registrero> records(hashes != nullptr ? 0 : kScanBlockRecords);
    for (;;) {
      const std::int64_t first = next.fetch_add(block);
      if (first >= end || failed.load(std::memory_order_relaxed)) return;
      const auto want = static_cast<std::size_t>(std::min(block, end - first));
      if (hashes != nullptr) {
        // The hashes of a scan made elsewhere: no record is read unless two
        // keys' parts meet. The slot of a later record is asked for ahead.
        const std::uint64_t* h = hashes + first;
        for (std::size_t i = 0; i < want; ++i) {
          if (i + 32 < want) __builtin_prefetch(&slots_[Home(Part(h[i + 32]))], 1);
          if (!insert(Part(h[i]), first + static_cast<std::int64_t>(i), nullptr, mine.used)) {
            failed = true;
            return;
          }
        }
        continue;
      }
      if (ReadRecords(fd, first, records.data(), want) != static_cast<std::int64_t>(want)) {
        failed = true;
        return;
      }
      for (std::size_t i = 0; i < want; ++i) {
        const registrero& record = records[i];
        mine.highest.Note(record.Kateg, record.Nombro);
        if (!insert(Part(KeyHash(record)), first + static_cast<std::int64_t>(i), &record,
                    mine.used)) {
          failed = true;
          return;
        }
      }
    }
  };
  OnThreads(threads, [&](unsigned t) { work(tallies[t]); });
  if (failed) {
    // The sequential way tells which record could not be read.
    Clear();
    return false;
  }
  used_ = 0;
  for (const Tally& t : tallies) {
    used_ += t.used;
    highest_.Merge(t.highest);
  }
  covered_ = end;
  return true;
}

std::int64_t KeyIndex::Extend(int fd, const registrero* stop, registrero* out) {
  // Under the lock the last check was made under, the end is known.
  if (epoch_ != 0 && epoch_ == LockEpoch(fd) && state_.size >= 0 &&
      covered_ >= RecordsIn(state_.size))
    return -1;
  if (covered_ == 0 && slots_.empty() && state_.size > 0) Grow(RecordsIn(state_.size));
  if (covered_ == 0 && state_.size > 0 && RecordsIn(state_.size) >= kParallelFrom &&
      RecordsIn(state_.size) <= kMaxRecords && BuildTogether(fd, RecordsIn(state_.size)))
    return stop != nullptr ? -3 : -1;
  std::int64_t found = -1;
  bool failed = false;
  const bool read = ScanBlocks(
      fd,
      [&](const registrero* records, std::size_t count, std::int64_t first) {
        // The slots of a whole block are asked of the memory at once, so
        // that their fetches overlap instead of waiting one by one.
        parts_.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
          parts_[i] = Part(KeyHash(records[i]));
          if (!slots_.empty()) __builtin_prefetch(&slots_[Home(parts_[i])], 1);
        }
        for (std::size_t i = 0; i < count; ++i) {
          const std::int64_t n = first + static_cast<std::int64_t>(i);
          const registrero& record = records[i];
          if (n >= kMaxRecords) {
            // Past what a slot can name: read, never indexed.
            highest_.Note(record.Kateg, record.Nombro);
            if (stop != nullptr && SamaShlosilo(record, *stop)) {
              found = n;
              if (out != nullptr) *out = record;
              return true;
            }
            continue;
          }
          const std::int64_t before = static_cast<std::int64_t>(used_);
          if (!Add(fd, record, parts_[i], n, records, first, count)) {
            failed = true;
            return true;
          }
          covered_ = n + 1;
          if (stop != nullptr && static_cast<std::int64_t>(used_) > before &&
              SamaShlosilo(record, *stop)) {
            found = n;
            if (out != nullptr) *out = record;
            return true;
          }
        }
        return false;
      },
      std::min(covered_, kMaxRecords));
  if (!read || failed) {
    if (errno == 0) errno = EIO;
    return -2;
  }
  return found;
}

std::int64_t KeyIndex::Find(int fd, const registrero& key, std::uint64_t hash, registrero* found,
                            int* error) {
  *error = 0;
  const std::uint32_t part = Part(hash);
  for (int tries = 0;; ++tries) {
    bool stale = false;
    if (!slots_.empty()) {
      std::size_t pos = static_cast<std::size_t>(std::uint64_t{part} * slots_.size() >> 32);
      for (; slots_[pos] != 0; pos = pos + 1 == slots_.size() ? 0 : pos + 1) {
        if (Part(slots_[pos]) != part) continue;
        const auto n = static_cast<std::int64_t>(slots_[pos] & 0xFFFFFFFFu) - 1;
        registrero there;
        const std::int64_t got = ReadRecords(fd, n, &there, 1);
        if (got < 0) {
          *error = errno != 0 ? errno : EIO;
          return -1;
        }
        if (got == 1 && SamaShlosilo(there, key)) {
          if (found != nullptr) *found = there;
          return n;
        }
        // Another key whose hash shares the part is no fault; a record that
        // is gone, or whose key the slot cannot have named, is.
        if (got == 1 && Part(KeyHash(there)) == part) continue;
        stale = true;
        break;
      }
    }
    if (stale) {
      Clear();
      // Under a lock this cannot happen twice; a file system without locks
      // may keep changing, and is then read as a plain scan would.
      if (tries > 0) break;
      continue;
    }
    const std::int64_t n = Extend(fd, &key, found);
    if (n == -3) continue;  // indexed all at once: the slots tell
    if (n == -2) {
      *error = errno;
      return -1;
    }
    return n;
  }
  std::int64_t at = -1;
  if (!ScanRecords(fd, [&](const registrero& record, std::int64_t n) {
        if (!SamaShlosilo(record, key)) return false;
        if (found != nullptr) *found = record;
        at = n;
        return true;
      })) {
    *error = errno;
    return -1;
  }
  return at;
}

off_t KeyIndex::KnownSize(int fd) const {
  return epoch_ != 0 && epoch_ == LockEpoch(fd) ? state_.size : -1;
}

bool KeyIndex::Complete(int fd) {
  return Extend(fd, nullptr, nullptr) != -2;
}

int KeyIndex::Highest(const char (&Kateg)[16]) const {
  return highest_.Get(Kateg);
}

void KeyIndex::Take(int fd, const std::uint64_t* hashes, std::int64_t count,
                    const CategoryHighest& highest) {
  if (covered_ >= count) return;
  const std::int64_t end = std::min(count, kMaxRecords);
  if (covered_ == 0 && used_ == 0 && end >= kParallelFrom) {
    // A whole file's hashes go in on all cores, as a file is indexed at once.
    if (BuildTogether(fd, end, hashes) && covered_ == count) highest_.Merge(highest);
    return;
  }
  Grow(static_cast<std::size_t>(end));
  for (std::int64_t n = covered_; n < end; ++n) {
    // The slot of a later record is asked of the memory ahead of its turn.
    if (n + 32 < end) __builtin_prefetch(&slots_[Home(Part(hashes[n + 32]))], 1);
    const std::uint32_t part = Part(hashes[n]);
    bool seen = false;
    registrero record;
    bool read = false;
    std::size_t pos = Home(part);
    for (; slots_[pos] != 0; pos = pos + 1 == slots_.size() ? 0 : pos + 1) {
      if (Part(slots_[pos]) != part) continue;
      // The same part: the records tell whether it is the same key.
      registrero earlier;
      if ((!read && ReadRecords(fd, n, &record, 1) != 1) ||
          ReadRecords(fd, static_cast<std::int64_t>(slots_[pos] & 0xFFFFFFFFu) - 1, &earlier, 1) !=
              1)
        return;
      read = true;
      if (SamaShlosilo(earlier, record)) {
        seen = true;
        break;
      }
    }
    if (!seen) Insert(part, n);
    covered_ = n + 1;
  }
  if (covered_ == count) highest_.Merge(highest);
}

}  // namespace store
