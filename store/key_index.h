#pragma once
// The key index kept with the open question file: where the first record of
// each key is, and the highest number of each category, so that a lookup is
// one read instead of a scan from the start. It holds no key: each slot is a
// 32-bit part of the key's hash and a record number, 8 bytes, with at most
// 16 bytes a record, and every hit is checked against the record read.
//
// The index covers the records from the start up to some record, and is
// extended from there as lookups need. Under a lock taken anew it first
// checks that the file is the one it covers, that its change mark
// (store/change_mark.h) is the one it was made under, and that it only grew
// since: records other programs appended are then simply indexed when a
// lookup reaches them; a file cut, moved about or replaced is indexed again.
// A file without a mark may have been reshuffled at the same size by any
// delete: there the index holds only for the lock it was made under.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "store/registrero.h"

namespace store {

// The hash of a key: the category up to its NUL, never past its field, and
// the number.
std::uint64_t KeyHash(const char (&Kateg)[16], std::int16_t Nombro);
inline std::uint64_t KeyHash(const registrero& r) {
  return KeyHash(r.Kateg, r.Nombro);
}

// The highest number above 0 of each category, in a flat table keyed by the
// category's 16 bytes: noted once a record, so no text is made per record.
class CategoryHighest {
 public:
  void Note(const char (&Kateg)[16], std::int16_t Nombro);
  // 0 when no record gave the category a number above 0.
  int Get(const char (&Kateg)[16]) const;
  void Merge(const CategoryHighest& other);
  void Clear();

 private:
  struct Slot {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    std::int16_t highest = 0;
    bool used = false;
  };
  static void Key(const char (&Kateg)[16], std::uint64_t& a, std::uint64_t& b);
  std::size_t Place(std::uint64_t a, std::uint64_t b) const;
  void Raise(std::uint64_t a, std::uint64_t b, std::int16_t Nombro);

  std::vector<Slot> slots_;
  std::size_t used_ = 0;
  std::size_t last_ = 0;  // the slot of the category noted last, when used
};

class KeyIndex {
 public:
  // Forgets everything: the next use indexes the file from its start.
  void Clear();
  // The same, and the next Check looks at the file again even under the
  // same lock: after this program moved or cut records itself.
  void Forget() {
    Clear();
    epoch_ = 0;
  }

  // Called under a lock on fd before a run of lookups: when the lock was
  // taken anew since the last check, makes sure the index still describes
  // the file. Cheap: an fstat and one read.
  void Check(int fd);

  // The first record with the key of `key`, as a scan from the start finds
  // it: its number, with the record in *found; -1 when the file holds none.
  // On a read error returns -1 and sets *error (errno), else *error is 0.
  std::int64_t Find(int fd, const registrero& key, registrero* found, int* error) {
    return Find(fd, key, KeyHash(key), found, error);
  }
  // The same, with KeyHash(key) already made (by the import's parse, on all
  // cores).
  std::int64_t Find(int fd, const registrero& key, std::uint64_t hash, registrero* found,
                    int* error);

  // Covers the whole file. False on a read error (errno set).
  bool Complete(int fd);

  // The highest number above 0 that the covered records give the category,
  // 0 when they give none.
  int Highest(const char (&Kateg)[16]) const;

  // This program's own writes, under the lock the last Check was made under:
  // record n now holds `record` (appended, or rewritten in place with the
  // same key), and the file ends at `fileSize`.
  void Wrote(const registrero& record, std::int64_t n, off_t fileSize) {
    Wrote(record, KeyHash(record), n, fileSize);
  }
  // The same, with KeyHash(record) already made.
  void Wrote(const registrero& record, std::uint64_t hash, std::int64_t n, off_t fileSize);

  // Takes in a scan made elsewhere under the lock of the last Check (the
  // search's): the key hashes of records [0, count) and the highest number
  // of each category among them.
  void Take(int fd, const std::uint64_t* hashes, std::int64_t count,
            const CategoryHighest& highest);

  // Makes room for `more` keys at once, and asks the memory early for the
  // slot a lookup or an insert of the key of hash `hash` starts at: for a
  // run of lookups and appends.
  void Reserve(std::size_t more) { Grow(used_ + more); }
  void Prefetch(std::uint64_t hash) const {
    if (!slots_.empty())
      __builtin_prefetch(&slots_[Home(static_cast<std::uint32_t>(hash >> 32))], 1);
  }

  // The file's size as the index knows it under the lock now held, or -1.
  off_t KnownSize(int fd) const;

  std::int64_t Covered() const { return covered_; }
  // Bytes the slots take.
  std::size_t Bytes() const { return slots_.capacity() * sizeof(std::uint64_t); }

 private:
  struct State {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    std::optional<std::uint64_t> mark;
  };

  // Adds record n (in memory as `record`) unless an earlier one has its key.
  // Reads the earlier record when only the hash part tells them apart; false
  // on a read error.
  bool Add(int fd, const registrero& record, std::uint32_t part, std::int64_t n,
           const registrero* block, std::int64_t blockFirst, std::size_t blockCount);
  std::size_t Home(std::uint32_t part) const {
    return static_cast<std::size_t>(std::uint64_t{part} * slots_.size() >> 32);
  }
  void Insert(std::uint32_t part, std::int64_t n);
  void Grow(std::size_t atLeast);
  // Reads records from covered_ on, indexing them, until one with `stop`'s
  // key is added (when stop is given) or the file ends. -1 at the end, the
  // number of the record added (read into *out when given), -2 on a read
  // error, or -3 when the whole file was indexed at once and the slots must
  // be asked again.
  std::int64_t Extend(int fd, const registrero* stop, registrero* out);
  // Indexes records [0, end) on all cores at once, from their key hashes when
  // given (hashes[n] of record n); false on a read error, the index then
  // empty.
  bool BuildTogether(int fd, std::int64_t end, const std::uint64_t* hashes = nullptr);
  bool Stale(int fd, const State& now);

  std::vector<std::uint64_t> slots_;  // part << 32 | (record + 1); 0 is free
  std::size_t used_ = 0;
  std::int64_t covered_ = 0;
  CategoryHighest highest_;
  std::vector<std::uint32_t> parts_;  // of the block being indexed
  State state_;
  registrero last_ = {};  // record covered_ - 1, as the index knows it
  std::uint64_t epoch_ = 0;
};

}  // namespace store
