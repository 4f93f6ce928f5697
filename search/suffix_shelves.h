#pragma once
// The suffix arrays the near-duplicate finder walks: its texts measured, put
// on shelves by level and side, each shelf's kept suffixes in order with their
// common prefixes, and the walk bits that say where a lookup can find
// anything. Why that is safe is written in search/near_duplicates.cpp.

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

#include "search/near_duplicates_internal.h"

namespace search::detail {

static_assert(std::endian::native == std::endian::little, "CommonPrefix reads words");

// The length of the common beginning of two byte strings of at least m bytes.
inline std::size_t CommonPrefix(const Byte* a, const Byte* b, std::size_t m) {
  std::size_t l = 0;
  for (; l + 8 <= m; l += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a + l, 8);
    std::memcpy(&y, b + l, 8);
    // Little-endian: the lowest differing bit lies in the first differing byte.
    if (x != y) return l + static_cast<std::size_t>(__builtin_ctzll(x ^ y)) / 8;
  }
  while (l < m && a[l] == b[l]) ++l;
  return l;
}

inline std::uint32_t LevelFor(double x) {
  // The least q >= 1 with (q + 1)(q + 2) >= x.
  auto enough = [x](double q) { return (q + 1) * (q + 2) >= x; };
  if (enough(1)) return 1;
  double q = std::ceil((std::sqrt(1 + 4 * x) - 3) / 2);
  q = std::clamp(q, 1.0, 70000.0);
  while (q > 1 && enough(q - 1)) --q;
  while (q < 70000 && !enough(q)) ++q;
  return static_cast<std::uint32_t>(q);
}

inline std::uint32_t LevelForPairs(double y) {
  // The least q >= 1 with q (q + 4) >= 6 y.
  auto enough = [y](double q) { return q * (q + 4) >= 6 * y; };
  if (enough(1)) return 1;
  double q = std::ceil(std::sqrt(4 + 6 * y) - 2);
  q = std::clamp(q, 1.0, 70000.0);
  while (q > 1 && enough(q - 1)) --q;
  while (q < 70000 && !enough(q)) ++q;
  return static_cast<std::uint32_t>(q);
}

// The sum of the squares of how often each pair of adjacent bytes occurs,
// counted in a table of every pair that each thread keeps, and leaves empty.
inline std::int64_t PairSquares(const Byte* s, std::uint32_t n) {
  thread_local std::vector<std::uint16_t> seen(65536, 0);
  std::int64_t squares = 0;
  // (c + 1)^2 - c^2 = 2c + 1 as each occurrence is counted.
  for (std::uint32_t k = 0; k + 1 < n; ++k)
    squares += 2 * std::int64_t{seen[static_cast<std::size_t>(s[k] << 8 | s[k + 1])]++} + 1;
  for (std::uint32_t k = 0; k + 1 < n; ++k)
    seen[static_cast<std::size_t>(s[k] << 8 | s[k + 1])] = 0;
  return squares;
}

// The lowest level of each band, each about 1.5 times the one before.
inline const std::vector<std::uint32_t>& BandLows() {
  static const std::vector<std::uint32_t> lows = [] {
    std::vector<std::uint32_t> v = {1};
    while (v.back() < 70000) v.push_back(std::max(v.back() + 1, v.back() * 3 / 2));
    return v;
  }();
  return lows;
}

inline std::uint32_t BandOf(std::uint32_t level) {
  const auto& lows = BandLows();
  return static_cast<std::uint32_t>(std::upper_bound(lows.begin(), lows.end(), level) -
                                    lows.begin() - 1);
}

// A suffix is the text's index and the offset in it, packed into one Entry:
// 32 bits for any bank the program keeps.
template <typename Entry>
class SuffixShelves {
 public:
  SuffixShelves(const std::vector<std::string_view>& texts, const Request& request)
      : texts_(texts), request_(request), p_(request.p), threads_(request.threads) {
    offsetBits_ = static_cast<unsigned>(std::bit_width(Longest(texts)));
    if (texts.size() < 256) threads_ = 1;
    for (unsigned side = 0; side < kSides; ++side) {
      const unsigned with = request.pairsWith[side];
      sides_[side] = static_cast<std::uint8_t>(std::popcount(with));
      for (unsigned other = 0; other < kSides; ++other)
        sideRank_[side][other] =
            static_cast<std::uint8_t>(std::popcount(with & ((1u << other) - 1)));
    }
  }

  // Whether the texts' suffixes fit the Entry.
  static bool Fits(const std::vector<std::string_view>& texts) {
    const auto bits =
        std::bit_width(Longest(texts)) + std::bit_width(std::max<std::size_t>(texts.size(), 1) - 1);
    return bits <= 8 * sizeof(Entry);
  }

  unsigned threads() const { return threads_; }

 protected:
  struct Info {
    std::int64_t self = 0;  // CMPSTR(t, t); 0 leaves the text out
    double x = 0;           // 6 P S / H, a little low
    double u = 0;           // P S / G, a little low; 0 without a pair of bytes
    double v = 0;           // H / G
    std::uint32_t level = 0;
    std::uint16_t band = 0;
    std::uint8_t side = 0;
    std::uint8_t bands = 0;  // how many bands from its own up it looks into
    // T(t, B) of its first slots (below), once known; 0 where it does not look.
    std::array<std::uint16_t, 4> reach = {};
  };

  // The texts of one side of one band.
  struct Shelf {
    double xlo = std::numeric_limits<double>::infinity();  // their least X
    double ulo = std::numeric_limits<double>::infinity();  // their least U, and greatest V
    double vhi = 0;
    std::uint32_t longest = 0;
    std::uint32_t keep = std::numeric_limits<std::uint32_t>::max();  // least suffix kept
    std::size_t first = 0, last = 0;                                 // its part of sa_
    std::vector<std::uint32_t> bucket;  // kBuckets + 1 starts, from `first`
    std::vector<std::uint8_t> from;     // the shelves whose texts look into it, a flag each
  };

  static std::size_t Length(std::string_view t) { return std::min<std::size_t>(t.size(), 65535); }
  static std::size_t Longest(const std::vector<std::string_view>& texts) {
    std::size_t longest = 1;
    for (const std::string_view t : texts) longest = std::max(longest, Length(t));
    return longest;
  }
  static std::uint16_t PairAt(const Byte* s, std::uint32_t i) {
    return static_cast<std::uint16_t>(s[i] << 8 | s[i + 1]);
  }
  const Byte* Bytes(std::uint32_t t) const {
    return reinterpret_cast<const Byte*>(texts_[t].data());
  }
  std::uint32_t Size(std::uint32_t t) const {
    return static_cast<std::uint32_t>(Length(texts_[t]));
  }

  Entry Pack(std::uint32_t t, std::uint32_t off) const {
    return static_cast<Entry>(Entry{t} << offsetBits_ | off);
  }
  std::uint32_t TextOf(Entry e) const { return static_cast<std::uint32_t>(e >> offsetBits_); }
  std::uint32_t OffsetOf(Entry e) const {
    return static_cast<std::uint32_t>(e & ((Entry{1} << offsetBits_) - 1));
  }
  const Byte* At(Entry e) const { return Bytes(TextOf(e)) + OffsetOf(e); }
  std::uint32_t Left(Entry e) const { return Size(TextOf(e)) - OffsetOf(e); }

  void Measure() {
    info_.resize(texts_.size());
    ForEach(threads_, texts_.size(), 64, [this](std::size_t i) {
      Info& t = info_[i];
      if (request_.sides != nullptr) t.side = (*request_.sides)[i];
      const std::uint32_t n = Size(static_cast<std::uint32_t>(i));
      if (n == 0) return;
      const Byte* s = Bytes(static_cast<std::uint32_t>(i));
      t.self = request_.selves != nullptr ? (*request_.selves)[i]
                                          : CMPSTRN(reinterpret_cast<const char*>(s), n,
                                                    reinterpret_cast<const char*>(s), n);
      if (p_ <= 0) return;
      std::uint32_t counts[256] = {};
      for (std::uint32_t k = 0; k < n; ++k) ++counts[s[k]];
      std::int64_t squares = 0;
      for (std::uint32_t c : counts) squares += std::int64_t{c} * c;
      t.x = 6 * p_ * kSlack * static_cast<double>(t.self) / static_cast<double>(squares);
      if (const std::int64_t g = PairSquares(s, n); g > 0) {
        t.u = p_ * kSlack * static_cast<double>(t.self) / static_cast<double>(g);
        t.v = static_cast<double>(squares) / static_cast<double>(g);
      }
      t.level = t.u > 0 ? LevelForPairs(t.u - t.v) : 1;
      t.band = static_cast<std::uint16_t>(BandOf(t.level));
    });
  }

  std::size_t ShelfOf(std::size_t band, std::size_t side) const { return band * kSides + side; }
  std::size_t BandOfShelf(std::size_t shelf) const { return shelf / kSides; }
  std::size_t SideOfShelf(std::size_t shelf) const { return shelf % kSides; }
  std::size_t OwnShelf(std::uint32_t a) const { return ShelfOf(info_[a].band, info_[a].side); }

  // Walk bits: bit off of slot k of text a tells whether a suffix on the
  // shelf of that slot shares T(a, B) bytes with a's suffix at off. Slots go
  // by band from a's own up, then by the sides a pairs with.
  std::uint32_t Sides(std::uint32_t a) const { return sides_[info_[a].side]; }
  std::size_t Slot(std::uint32_t a, std::size_t s) const {
    const Info& t = info_[a];
    return (BandOfShelf(s) - t.band) * sides_[t.side] + sideRank_[t.side][SideOfShelf(s)];
  }
  std::uint64_t WalkBit(std::uint32_t a, std::size_t s, std::uint32_t off) const {
    return walkBase_[a] + Slot(a, s) * Size(a) + off;
  }

  // Whether text a looks into the shelf for partners, and T(a, B) there.
  bool LooksInto(std::uint32_t a, std::size_t s, std::uint32_t& reach) const {
    const Info& t = info_[a];
    if (BandOfShelf(s) < t.band || (request_.pairsWith[t.side] >> SideOfShelf(s) & 1) == 0)
      return false;
    const std::size_t slot = Slot(a, s);
    if (slot < t.reach.size() && planned_) {
      reach = t.reach[slot];
      return reach != 0;
    }
    const Shelf& shelf = shelves_[s];
    if (shelf.longest == 0) return false;
    reach = std::max(t.level, LevelFor(std::sqrt(t.x * shelf.xlo)));
    if (t.u > 0 && shelf.ulo > 0)
      reach =
          std::max(reach, LevelForPairs(std::sqrt(t.u * shelf.ulo) - std::sqrt(t.v * shelf.vhi)));
    return reach <= Size(a) && reach <= shelf.longest;
  }

  void Mark(std::uint64_t bit) {
    std::atomic_ref<std::uint64_t>(walkBits_[bit / 64])
        .fetch_or(std::uint64_t{1} << (bit % 64), std::memory_order_relaxed);
  }
  bool Marked(std::uint64_t bit) const { return (walkBits_[bit / 64] >> (bit % 64) & 1) != 0; }

  void PlanShelves() {
    shelves_.assign(BandLows().size() * kSides, Shelf{});
    for (std::uint32_t i = 0; i < texts_.size(); ++i) {
      const Info& t = info_[i];
      if (t.self == 0) continue;
      Shelf& shelf = shelves_[OwnShelf(i)];
      shelf.xlo = std::min(shelf.xlo, t.x);
      shelf.ulo = std::min(shelf.ulo, t.u);
      shelf.vhi = std::max(shelf.vhi, t.v);
      shelf.longest = std::max(shelf.longest, Size(i));
    }
    std::size_t end = 0;  // past the last shelf with texts
    for (std::size_t s = 0; s < shelves_.size(); ++s) {
      if (shelves_[s].longest == 0) continue;
      shelves_[s].from.assign(shelves_.size(), 0);
      end = s + 1;
    }
    walkBase_.assign(texts_.size(), 0);
    std::uint64_t bits = 0;
    for (std::uint32_t i = 0; i < texts_.size(); ++i) {
      Info& t = info_[i];
      walkBase_[i] = bits;
      if (t.self == 0) continue;
      // Its own shelf keeps every suffix a walk of it starts from, for the
      // merges that mark the walk bits.
      std::uint32_t least = std::numeric_limits<std::uint32_t>::max();
      for (std::size_t s = ShelfOf(t.band, 0); s < end; ++s) {
        std::uint32_t reach;
        if (!LooksInto(i, s, reach)) continue;
        if (const std::size_t slot = Slot(i, s); slot < t.reach.size())
          t.reach[slot] = static_cast<std::uint16_t>(reach);
        shelves_[s].keep = std::min(shelves_[s].keep, reach);
        shelves_[s].from[OwnShelf(i)] = 1;
        least = std::min(least, reach);
        t.bands = static_cast<std::uint8_t>(BandOfShelf(s) - t.band + 1);
      }
      Shelf& own = shelves_[OwnShelf(i)];
      own.keep = std::min(own.keep, least);
      bits += std::uint64_t{t.bands} * Sides(i) * Size(i);
    }
    walkBits_.assign((bits + 63) / 64, 0);
    planned_ = true;
  }

  static constexpr std::size_t kBuckets = 256 * 257;
  static std::size_t BucketOf(const Byte* p, std::uint32_t len) {
    return std::size_t{p[0]} * 257 + (len >= 2 ? std::size_t{p[1]} + 1 : 0);
  }

  // The suffixes of a text that its shelf keeps: offsets [0, count).
  std::uint32_t Kept(std::uint32_t i) const {
    if (info_[i].self == 0) return 0;
    const std::uint32_t keep = shelves_[OwnShelf(i)].keep, n = Size(i);
    return n >= keep ? n - keep + 1 : 0;
  }

  // Suffix order: bytes, then the shorter first.
  bool Less(Entry x, const Byte* py, std::uint32_t ly, std::size_t from) const {
    const Byte* px = At(x);
    const std::uint32_t lx = Left(x);
    const std::size_t m = std::min(lx, ly);
    if (m > from) {
      const int c = std::memcmp(px + from, py + from, m - from);
      if (c != 0) return c < 0;
    }
    return lx < ly;
  }

  // Suffixes sa_[from, to) that share their first `depth` bytes.
  struct Range {
    std::size_t from, to, depth;
  };
  static constexpr std::size_t kSplit = 1 << 16;

  // The eight bytes of a suffix from `depth`, big-endian and padded with
  // zeros: where two keys differ they order the suffixes as their bytes do.
  std::uint64_t KeyAt(Entry e, std::size_t depth) const {
    const Byte* p = At(e);
    const std::size_t len = Left(e);
    std::uint64_t key = 0;
    for (std::size_t i = depth; i < depth + 8; ++i) key = key << 8 | (i < len ? p[i] : 0);
    return key;
  }
  struct Keyed {
    std::uint64_t key;
    Entry entry;
    // The length where the suffix ends within the key's eight bytes, and
    // beyond them alike for all: of two equal keys the one that ends first
    // is the beginning of the other.
    std::uint32_t ends;
  };

  // Sorts suffixes that share their first `depth` bytes eight bytes at a
  // time, each suffix's bytes read once for each eight.
  void SortByKeys(Keyed* first, Keyed* last, std::size_t depth) const {
    const auto window = static_cast<std::uint32_t>(depth + 8);
    for (Keyed* k = first; k != last; ++k) {
      k->key = KeyAt(k->entry, depth);
      k->ends = std::min(Left(k->entry), window + 1);
    }
    std::sort(first, last, [](const Keyed& x, const Keyed& y) {
      return x.key != y.key ? x.key < y.key : x.ends < y.ends;
    });
    for (Keyed* run = first; run != last;) {
      Keyed* end = run + 1;
      while (end != last && end->key == run->key && end->ends == run->ends) ++end;
      if (end - run > 1 && run->ends > window) SortByKeys(run, end, window);
      run = end;
    }
  }

  // Orders the range by its byte at `depth` in place (the suffixes that end
  // there first), and returns the parts left to sort.
  std::vector<Range> Split(const Range& range) {
    const std::size_t depth = range.depth;
    auto group = [&](Entry e) -> std::size_t {
      return Left(e) > depth ? std::size_t{At(e)[depth]} + 1 : 0;
    };
    std::size_t count[257] = {};
    for (std::size_t k = range.from; k < range.to; ++k) ++count[group(sa_[k])];
    std::size_t next[257], end[257];
    for (std::size_t g = 0, at = range.from; g < 257; ++g) {
      next[g] = at;
      at += count[g];
      end[g] = at;
    }
    for (std::size_t g = 0; g < 257; ++g) {
      while (next[g] < end[g]) {
        Entry e = sa_[next[g]];
        for (std::size_t h = group(e); h != g; h = group(e)) std::swap(e, sa_[next[h]++]);
        sa_[next[g]++] = e;
      }
    }
    std::vector<Range> parts;
    // Those that end at `depth` are equal.
    for (std::size_t g = 1, at = range.from + count[0]; g < 257; at += count[g], ++g)
      if (count[g] > 1) parts.push_back({at, at + count[g], depth + 1});
    return parts;
  }

  // Puts each shelf's kept suffixes in it by their first two bytes, and
  // returns how many there are in all.
  std::size_t PlaceSuffixes() {
    std::vector<std::size_t> size(shelves_.size(), 0);
    for (std::uint32_t i = 0; i < texts_.size(); ++i) size[OwnShelf(i)] += Kept(i);
    std::size_t total = 0;
    for (std::size_t s = 0; s < shelves_.size(); ++s) {
      Shelf& shelf = shelves_[s];
      shelf.first = total;
      total += size[s];
      shelf.last = total;
      if (size[s] > 0) shelf.bucket.assign(kBuckets + 1, 0);
    }
    if (total == 0) return 0;
    for (std::uint32_t i = 0; i < texts_.size(); ++i) {
      const std::uint32_t kept = Kept(i), n = Size(i);
      if (kept == 0) continue;
      std::vector<std::uint32_t>& bucket = shelves_[OwnShelf(i)].bucket;
      for (std::uint32_t off = 0; off < kept; ++off)
        ++bucket[BucketOf(Bytes(i) + off, n - off) + 1];
    }
    for (Shelf& shelf : shelves_)
      for (std::size_t b = 0; b + 1 < shelf.bucket.size(); ++b)
        shelf.bucket[b + 1] += shelf.bucket[b];
    sa_.resize(total);
    {
      // Where the next suffix of each bucket goes.
      std::vector<std::vector<std::uint32_t>> fill(shelves_.size());
      for (std::size_t s = 0; s < shelves_.size(); ++s)
        if (!shelves_[s].bucket.empty())
          fill[s].assign(shelves_[s].bucket.begin(), shelves_[s].bucket.end() - 1);
      for (std::uint32_t i = 0; i < texts_.size(); ++i) {
        const std::uint32_t kept = Kept(i), n = Size(i);
        if (kept == 0) continue;
        const std::size_t s = OwnShelf(i);
        std::uint32_t* f = fill[s].data();
        Entry* shelf = sa_.data() + shelves_[s].first;
        for (std::uint32_t off = 0; off < kept; ++off)
          shelf[f[BucketOf(Bytes(i) + off, n - off)]++] = Pack(i, off);
      }
    }
    return total;
  }

  void SortSuffixes() {
    // Large buckets are split by their next bytes first, so that no single
    // sort holds up the others.
    std::vector<Range> ranges, large;
    for (const Shelf& shelf : shelves_) {
      for (std::size_t b = 0; b + 1 < shelf.bucket.size(); ++b) {
        const std::size_t from = shelf.first + shelf.bucket[b],
                          to = shelf.first + shelf.bucket[b + 1];
        // A bucket of one-byte suffixes holds equal ones.
        if (b % 257 != 0 && to - from > 1)
          (to - from > kSplit ? large : ranges).push_back({from, to, 2});
      }
    }
    while (!large.empty()) {
      std::vector<std::vector<Range>> parts(large.size());
      ForEach(threads_, large.size(), 1, [&](std::size_t k) { parts[k] = Split(large[k]); });
      large.clear();
      for (const auto& part : parts)
        for (const Range& r : part) (r.to - r.from > kSplit ? large : ranges).push_back(r);
    }
    std::sort(ranges.begin(), ranges.end(),
              [](const Range& x, const Range& y) { return x.to - x.from > y.to - y.from; });
    std::vector<std::vector<Keyed>> keyed(threads_);
    std::atomic<std::size_t> next{0};
    OnThreads(threads_, [&](unsigned w) {
      std::vector<Keyed>& buffer = keyed[w];
      for (std::size_t k; (k = next.fetch_add(1)) < ranges.size();) {
        const Range& r = ranges[k];
        buffer.resize(r.to - r.from);
        for (std::size_t i = r.from; i < r.to; ++i) buffer[i - r.from].entry = sa_[i];
        SortByKeys(buffer.data(), buffer.data() + buffer.size(), r.depth);
        for (std::size_t i = r.from; i < r.to; ++i) sa_[i] = buffer[i - r.from].entry;
      }
    });
    std::vector<std::vector<Keyed>>().swap(keyed);
  }

  // The common prefixes of neighbours, and the walk bits of each shelf's
  // texts into their own shelf.
  void MarkOwnWalks(std::size_t total) {
    lcp_.assign(total, 0);
    ForEach(threads_, (total + 4095) / 4096, 1, [&](std::size_t slice) {
      const std::size_t from = slice * 4096, to = std::min(total, from + 4096);
      for (std::size_t k = std::max<std::size_t>(from, 1); k < to; ++k) {
        const Entry x = sa_[k - 1], y = sa_[k];
        const std::uint32_t shorter = std::min(Left(x), Left(y));
        std::uint32_t l =
            static_cast<std::uint32_t>(CommonPrefix(At(x), At(y), std::min(shorter, 255u)));
        lcp_[k] = static_cast<std::uint8_t>(l);
        const std::uint32_t tx = TextOf(x), ty = TextOf(y);
        const std::size_t s = OwnShelf(tx);
        // A walk on its own shelf from either suffix meets the other.
        if (s != OwnShelf(ty)) continue;
        if (l == 255) l = static_cast<std::uint32_t>(CommonPrefix(At(x), At(y), shorter));
        std::uint32_t reach;
        if (LooksInto(tx, s, reach) && l >= reach && Left(x) >= reach)
          Mark(WalkBit(tx, s, OffsetOf(x)));
        if (LooksInto(ty, s, reach) && l >= reach && Left(y) >= reach)
          Mark(WalkBit(ty, s, OffsetOf(y)));
      }
    });
    // No walk crosses into the shelf before.
    for (const Shelf& shelf : shelves_)
      if (shelf.first < total) lcp_[shelf.first] = 0;
  }

  void BuildSuffixArrays() {
    const std::size_t total = PlaceSuffixes();
    if (total == 0) return;
    SortSuffixes();
    MarkOwnWalks(total);
    MarkWalksAcross();
  }

  // The walk bits of the texts of each shelf into the other shelves they look
  // into: its suffixes are merged with theirs, both in order.
  void MarkWalksAcross() {
    struct Task {
      std::size_t from, to;  // a part of one shelf
      std::size_t into;      // the other
    };
    std::vector<Task> tasks;
    for (std::size_t into = 0; into < shelves_.size(); ++into) {
      const Shelf& target = shelves_[into];
      if (target.first == target.last) continue;
      for (std::size_t s = 0; s < shelves_.size(); ++s) {
        if (s == into || target.from[s] == 0) continue;
        const Shelf& shelf = shelves_[s];
        for (std::size_t from = shelf.first; from < shelf.last; from += 65536)
          tasks.push_back({from, std::min(shelf.last, from + 65536), into});
      }
    }
    ForEach(threads_, tasks.size(), 1, [&](std::size_t t) {
      const Task& task = tasks[t];
      const Shelf& into = shelves_[task.into];
      std::size_t j = into.first;
      for (std::size_t i = task.from; i < task.to; ++i) {
        const Entry x = sa_[i];
        const std::uint32_t a = TextOf(x);
        const std::uint32_t lx = Left(x);
        std::uint32_t reach;
        if (!LooksInto(a, task.into, reach) || lx < reach) continue;
        const Byte* px = At(x);
        // The first suffix of the other shelf not below x: galloping from
        // the last one, as x only grows.
        if (j < into.last && Less(sa_[j], px, lx, 0)) {
          std::size_t step = 1, lo = j + 1, hi = j + 1;
          while (hi < into.last && Less(sa_[hi], px, lx, 0)) {
            lo = hi + 1;
            hi = std::min(into.last, hi + step);
            step *= 2;
          }
          while (lo < hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            if (Less(sa_[mid], px, lx, 0))
              lo = mid + 1;
            else
              hi = mid;
          }
          j = lo;
        }
        bool meets = false;
        if (j > into.first)
          meets =
              CommonPrefix(px, At(sa_[j - 1]), std::min({lx, Left(sa_[j - 1]), reach})) >= reach;
        if (!meets && j < into.last)
          meets = CommonPrefix(px, At(sa_[j]), std::min({lx, Left(sa_[j]), reach})) >= reach;
        if (meets) Mark(WalkBit(a, task.into, OffsetOf(x)));
      }
    });
  }

  // The common prefix of sa_[k - 1] and sa_[k], which the array holds up to 255.
  std::uint32_t LcpAt(std::size_t k) const {
    const std::uint32_t v = lcp_[k];
    if (v < 255) return v;
    return static_cast<std::uint32_t>(
        CommonPrefix(At(sa_[k - 1]), At(sa_[k]), std::min(Left(sa_[k - 1]), Left(sa_[k]))));
  }

  const std::vector<std::string_view>& texts_;
  const Request& request_;
  const double p_;
  unsigned threads_;
  unsigned offsetBits_ = 1;
  std::vector<Info> info_;
  std::vector<Shelf> shelves_;  // band by band, each with its sides
  std::vector<Entry> sa_;
  std::vector<std::uint8_t> lcp_;        // lcp_[k]: common prefix of sa_[k - 1] and sa_[k], to 255
  std::vector<std::uint64_t> walkBase_;  // each text's first walk bit
  std::vector<std::uint64_t> walkBits_;
  bool planned_ = false;  // the reaches in Info hold
  // How many sides each side pairs with, and the place of each among them.
  std::array<std::uint8_t, kSides> sides_ = {};
  std::array<std::array<std::uint8_t, kSides>, kSides> sideRank_ = {};
};

}  // namespace search::detail
