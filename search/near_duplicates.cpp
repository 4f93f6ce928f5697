#include "search/near_duplicates.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "search/cmpstr.h"
#include "store/kernoj.h"

// Which pairs of texts are skipped, and why that is safe.
//
// Group the start pairs of CMPSTR(a, b) by diagonal into maximal runs of equal
// bytes: a run of length L adds 1 + 3 + ... + L(L+1)/2 = L(L+1)(L+2)/6, and the
// lengths of all runs add up to M1 = sum over bytes c of ha(c) hb(c), the
// number of equal byte pairs (ha(c): how often c occurs in a). With lambda the
// length of the longest common substring every run has L <= lambda, so
//
//   (1)  CMPSTR(a, b) <= M1 (lambda + 1)(lambda + 2) / 6.
//
// Cauchy-Schwarz on the byte counts gives M1 <= sqrt(Ha Hb), Ha = sum of
// ha(c)^2. A pair with similarity >= P, that is CMPSTR(a, b) >= P sqrt(Sa Sb)
// with Sa = CMPSTR(a, a), therefore has, with Xa = 6 P Sa / Ha,
//
//   (2)  (lambda + 1)(lambda + 2) >= sqrt(Xa Xb) >= min(Xa, Xb).
//
// Each text's level is the least q >= 1 with (q + 1)(q + 2) >= X: by (2) the
// two texts of such a pair share a substring at least as long as the lower of
// their two levels. The pair is looked for from the text a that comes first
// in (level, index) order. Texts are put in bands of levels, and a band's
// texts on sides where only some sides pair with each other (the groups of a
// search across groups); a band's side is a shelf. A partner b on shelf B has
// Xb >= Xlo(B), the least X there, so by (2) lambda >= T(a, B), the greater of
// level(a) and the least q with (q + 1)(q + 2) >= sqrt(Xa Xlo(B)); a shelf
// with T(a, B) longer than a, or than its longest text, is no place to look.
//
// Each shelf has a suffix array of the suffixes of its texts at least as long
// as the least T of any text that looks into it, and of the least T with
// which its own texts look anywhere. The suffixes that share at least T bytes
// with a suffix s of a lie next to one another around the place of s in that
// order, so each suffix of a at least T(a, B) long is looked up there, and
// the suffixes around it sharing T bytes or more name every partner on B with
// a common substring that long, together with the exact lambda of the pair:
// its longest common substring starts at some suffix of a. (1) with the exact
// M1 and lambda then decides whether the pair is scored at all. Most lookups
// would find nothing, so one bit for each suffix of a and shelf it looks
// into tells beforehand whether the next suffix on either side of its place
// shares T bytes; those are the only ones that can. The bits come from the
// common prefixes of neighbours in a's own shelf, and from merging a's shelf
// in order with each other one it looks into.
//
// For two 70-character questions at P = 0.8 the level is about 25: unrelated
// questions rarely share that much, while near-duplicates always do. Short
// texts meet only short texts: there a 2-byte answer looks into no band
// above level 3.
//
// Where the walk of a text would take longer than scoring every partner (very
// short texts, or P close to 0), that text is paired with every partner
// instead, still through (1) with lambda <= the shorter length.
//
// Texts written in series ("Kio estas la chefurbo de X?") share a long piece
// with every text of their series, and (1) lets such pairs through: most of
// their equal byte pairs lie in runs far shorter than lambda. Pairs of bytes
// tell more: a run of length L holds L - 1 equal pairs of adjacent bytes, and
// L(L+1)(L+2)/6 = L + (L - 1) L (L + 4) / 6, so with M2 the number of equal
// pairs of adjacent bytes (the sum over byte pairs g of ha2(g) hb2(g))
//
//   (4)  CMPSTR(a, b) <= M1 + M2 lambda (lambda + 4) / 6.
//
// With Cauchy-Schwarz again (M2 <= sqrt(Ga Gb), Ga = sum of ha2(g)^2), a pair
// with similarity >= P has lambda (lambda + 4) / 6 >= P sqrt(Ua Ub) -
// sqrt(Va Vb), Ua = Sa / Ga and Va = Ha / Ga; and if Ya = P Ua - Va and Yb
// both reach some y >= 0, then P^2 Ua Ub >= (Va + y)(Vb + y) >= (sqrt(Va Vb)
// + y)^2, so the right side is at least min(Ya, Yb). The level is therefore
// taken from (4): the least q with q (q + 4) >= 6 Y (1 for a text without a
// pair of bytes, whose partners (4) does not bound); T(a, B) is the greatest
// of level(a), the bound of (2) with Xlo(B), and that of (4) with the least
// U and the greatest V of B. Each pair the walk finds is then held to both
// (1) and (4) with its exact M1, M2 and lambda before it is scored.

// Which pairs of questions are skipped for their answers. Let question A have
// k empty answers and B have e, z = min(k, e) and w = 3 - max(k, e). A pairing
// matches at most z empty answers with empty ones (1 each), matches an empty
// answer with a non-empty one for 0, and at most w pairs of non-empty answers.
// Its sum is then at most z + w s, s the best likeness of a non-empty answer of
// A with one of B. A mean of at least P therefore needs, for w > 0,
//
//   (3)  s >= (3 P - z) / w,
//
// and for w = 0 (one question with no answer) z >= 3 P. The questions are put
// in classes by k; each pair of classes asks (3) of one pair of answers, found
// exactly by the search for alike texts among the non-empty answers of those
// classes, or pairs every question of the two classes where (3) asks nothing.
// Of the pairs of answers found for one pair of questions only the first in
// row-major order goes on to the whole pairing, so each pair is reported once.

namespace search {

namespace {

using Byte = unsigned char;

// P a little lower than asked for in every bound, so that rounding in the
// floating-point side of (1) to (3) can never drop a pair.
constexpr double kSlack = 1.0 - 1e-9;
// The same for the thresholds that (3) derives, which add and divide.
constexpr double kThresholdSlack = 1e-9;

static_assert(std::endian::native == std::endian::little, "CommonPrefix reads words");

// The length of the common beginning of two byte strings of at least m bytes.
std::size_t CommonPrefix(const Byte* a, const Byte* b, std::size_t m) {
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

using store::OnThreads;

// Calls each(i) for every i < n on the threads, in chunks taken in turn.
void ForEach(unsigned threads, std::size_t n, std::size_t chunk,
             const std::function<void(std::size_t)>& each) {
  std::atomic<std::size_t> next{0};
  OnThreads(threads, [&](unsigned) {
    for (std::size_t first; (first = next.fetch_add(chunk)) < n;)
      for (std::size_t i = first; i < std::min(n, first + chunk); ++i) each(i);
  });
}

unsigned Cores(const AlikeOptions& options) {
  return std::max(1u, options.threads != 0 ? options.threads : store::KERNOJ());
}

std::int64_t Cmpstr(std::string_view a, std::string_view b) {
  return CMPSTRN(a.data(), a.size(), b.data(), b.size());
}

std::uint32_t LevelFor(double x) {
  // The least q >= 1 with (q + 1)(q + 2) >= x.
  auto enough = [x](double q) { return (q + 1) * (q + 2) >= x; };
  if (enough(1)) return 1;
  double q = std::ceil((std::sqrt(1 + 4 * x) - 3) / 2);
  q = std::clamp(q, 1.0, 70000.0);
  while (q > 1 && enough(q - 1)) --q;
  while (q < 70000 && !enough(q)) ++q;
  return static_cast<std::uint32_t>(q);
}

std::uint32_t LevelForPairs(double y) {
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
std::int64_t PairSquares(const Byte* s, std::uint32_t n) {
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
const std::vector<std::uint32_t>& BandLows() {
  static const std::vector<std::uint32_t> lows = [] {
    std::vector<std::uint32_t> v = {1};
    while (v.back() < 70000) v.push_back(std::max(v.back() + 1, v.back() * 3 / 2));
    return v;
  }();
  return lows;
}

std::uint32_t BandOf(std::uint32_t level) {
  const auto& lows = BandLows();
  return static_cast<std::uint32_t>(std::upper_bound(lows.begin(), lows.end(), level) -
                                    lows.begin() - 1);
}

// Receives every pair the search finds, a < b, on the worker that found it.
class PairSink {
 public:
  virtual void Found(unsigned worker, std::uint32_t a, std::uint32_t b, std::int64_t ab,
                     double similarity) = 0;

 protected:
  ~PairSink() = default;
};

// Texts are put on sides where a search pairs only some kinds of texts with
// each other; each side of each band has a suffix array of its own, so that a
// walk never passes the suffixes of texts it may not pair with.
constexpr unsigned kSides = 4;

// What a search is asked for, apart from the texts.
struct Request {
  double p = 0;
  unsigned threads = 1;
  // Pairs only across groups, where given (one per text).
  const std::vector<std::uint8_t>* groups = nullptr;
  // The side of each text (below kSides), where given, and the sides each
  // side pairs with, a bit each; without sides every text is on side 0.
  const std::vector<std::uint8_t>* sides = nullptr;
  std::array<std::uint8_t, kSides> pairsWith = {1, 0, 0, 0};
  // CMPSTR(t, t) of each text, when already known.
  const std::vector<std::int64_t>* selves = nullptr;
  std::atomic<std::size_t>* done = nullptr;
};

// A suffix is the text's index and the offset in it, packed into one Entry:
// 32 bits for any bank the program keeps.
template <typename Entry>
class Finder {
 public:
  Finder(const std::vector<std::string_view>& texts, const Request& request)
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

  void Run(PairSink& sink) {
    if (p_ > 1) return;
    Measure();
    if (p_ > 0) {
      PlanShelves();
      BuildSuffixArrays();
    }
    std::vector<Worker> workers(threads_);
    std::atomic<std::size_t> next{0};
    OnThreads(threads_, [&](unsigned w) {
      Worker& me = workers[w];
      me.index = w;
      constexpr std::size_t kChunk = 16;
      for (;;) {
        const std::size_t first = next.fetch_add(kChunk);
        if (first >= texts_.size()) break;
        const std::size_t last = std::min(texts_.size(), first + kChunk);
        for (std::size_t a = first; a < last; ++a) {
          if (info_[a].self > 0) Pair(me, static_cast<std::uint32_t>(a), sink);
          if (request_.done != nullptr) request_.done->fetch_add(1, std::memory_order_relaxed);
        }
      }
    });
  }

 private:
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

  // The partners a text has met on its walk, with the longest prefix shared.
  class Met {
   public:
    void Clear() {
      for (std::uint32_t s : used_) slots_[s].text = 0;
      used_.clear();
    }
    void Add(std::uint32_t text, std::uint32_t lambda) {
      if (2 * (used_.size() + 1) > slots_.size()) Grow();
      for (std::uint32_t s = Hash(text);; s = (s + 1) & mask_) {
        Slot& slot = slots_[s];
        if (slot.text == text + 1) {
          slot.lambda = std::max(slot.lambda, lambda);
          return;
        }
        if (slot.text == 0) {
          slot = {text + 1, lambda};
          used_.push_back(s);
          return;
        }
      }
    }
    template <typename F>
    void ForEach(F&& f) const {
      for (std::uint32_t s : used_) f(slots_[s].text - 1, slots_[s].lambda);
    }

   private:
    struct Slot {
      std::uint32_t text = 0;  // + 1; 0 is free
      std::uint32_t lambda = 0;
    };
    std::uint32_t Hash(std::uint32_t t) const {
      return static_cast<std::uint32_t>((std::uint64_t{t} * 0x9E3779B97F4A7C15u) >> 32) & mask_;
    }
    void Grow() {
      std::vector<Slot> old(std::max<std::size_t>(64, 2 * slots_.size()));
      old.swap(slots_);
      std::vector<std::uint32_t> oldUsed;
      oldUsed.swap(used_);
      mask_ = static_cast<std::uint32_t>(slots_.size() - 1);
      for (std::uint32_t s : oldUsed) Add(old[s].text - 1, old[s].lambda);
    }
    std::vector<Slot> slots_;
    std::vector<std::uint32_t> used_;
    std::uint32_t mask_ = 0;
  };

  struct Worker {
    unsigned index = 0;
    Met met;
    std::uint16_t counts[256];
    // How often each pair of adjacent bytes occurs in the text being paired.
    std::vector<std::uint16_t> pairs = std::vector<std::uint16_t>(65536, 0);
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

  void BuildSuffixArrays() {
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
    if (total == 0) return;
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

  void Pair(Worker& me, std::uint32_t a, PairSink& sink) {
    const std::uint32_t na = Size(a);
    const Byte* text = Bytes(a);
    std::fill(std::begin(me.counts), std::end(me.counts), 0);
    for (std::uint32_t i = 0; i < na; ++i) ++me.counts[text[i]];
    for (std::uint32_t i = 0; i + 1 < na; ++i) ++me.pairs[PairAt(text, i)];
    struct Forget {
      Worker& me;
      const Byte* text;
      std::uint32_t na;
      ~Forget() {
        for (std::uint32_t i = 0; i + 1 < na; ++i) me.pairs[PairAt(text, i)] = 0;
      }
    } forget{me, text, na};

    if (p_ <= 0) {
      // Every pair reaches a threshold of 0.
      for (std::uint32_t b = a + 1; b < texts_.size(); ++b)
        if (info_[b].self > 0 && Apart(a, b)) Score(me, a, b, sink);
      return;
    }
    me.met.Clear();
    if (!Walk(me, a)) {
      for (std::uint32_t b = 0; b < texts_.size(); ++b) {
        std::uint32_t reach;
        if (info_[b].self > 0 && Later(b, a) && Apart(a, b) && LooksInto(a, OwnShelf(b), reach) &&
            reach <= Size(b))
          Consider(me, a, b, std::min(na, Size(b)), sink);
      }
      return;
    }
    me.met.ForEach(
        [&](std::uint32_t b, std::uint32_t lambda) { Consider(me, a, b, lambda, sink); });
  }

  // Whether b comes after a in (level, index) order: the pair is then found
  // from a, whose level bounds the common substring from below.
  bool Later(std::uint32_t b, std::uint32_t a) const {
    const std::uint32_t lb = info_[b].level, la = info_[a].level;
    return lb != la ? lb > la : b > a;
  }

  bool Apart(std::uint32_t a, std::uint32_t b) const {
    if (request_.groups != nullptr && (*request_.groups)[a] == (*request_.groups)[b]) return false;
    return (request_.pairsWith[info_[a].side] >> info_[b].side & 1) != 0;
  }

  // Collects the partners that share at least T(a, B) bytes with a, with their
  // longest common substring; false when that would cost more than pairing a
  // with everything.
  bool Walk(Worker& me, std::uint32_t a) {
    const std::uint32_t na = Size(a);
    const Byte* text = Bytes(a);
    std::size_t budget = 16 * texts_.size() + 4096;
    auto visit = [&](Entry e, std::uint32_t m) {
      const std::uint32_t b = TextOf(e);
      if (b == a || !Later(b, a) || !Apart(a, b)) return;
      me.met.Add(b, m);
    };
    const std::size_t first = ShelfOf(info_[a].band, 0);
    const std::size_t end = ShelfOf(info_[a].band + info_[a].bands, 0);
    for (std::size_t si = first; si < end; ++si) {
      std::uint32_t q;
      if (!LooksInto(a, si, q)) continue;
      const Shelf& shelf = shelves_[si];
      if (shelf.first == shelf.last) continue;
      const std::uint64_t bits = WalkBit(a, si, 0);
      for (std::uint32_t off = 0; off + q <= na; ++off) {
        if (!Marked(bits + off)) continue;
        const Byte* s = text + off;
        const std::uint32_t len = na - off;
        // The first suffix of the shelf not below s; the bucket holds its place.
        const std::size_t bucket = BucketOf(s, len);
        std::size_t lo = shelf.first + shelf.bucket[bucket];
        std::size_t hi = shelf.first + shelf.bucket[bucket + 1];
        while (lo < hi) {
          const std::size_t mid = lo + (hi - lo) / 2;
          if (Less(sa_[mid], s, len, 2))
            lo = mid + 1;
          else
            hi = mid;
        }
        const std::size_t k = lo;
        if (k > shelf.first) {
          std::uint32_t m = static_cast<std::uint32_t>(
              CommonPrefix(s, At(sa_[k - 1]), std::min(len, Left(sa_[k - 1]))));
          for (std::size_t j = k - 1; m >= q;) {
            if (--budget == 0) return false;
            visit(sa_[j], m);
            if (j == shelf.first) break;
            m = std::min(m, LcpAt(j));
            --j;
          }
        }
        if (k < shelf.last) {
          std::uint32_t m =
              static_cast<std::uint32_t>(CommonPrefix(s, At(sa_[k]), std::min(len, Left(sa_[k]))));
          for (std::size_t j = k; m >= q;) {
            if (--budget == 0) return false;
            visit(sa_[j], m);
            if (++j == shelf.last) break;
            m = std::min(m, LcpAt(j));
          }
        }
      }
    }
    return true;
  }

  // Scores the pair unless (1) shows that it cannot reach P.
  void Consider(Worker& me, std::uint32_t a, std::uint32_t b, std::uint32_t lambda,
                PairSink& sink) {
    const Byte* sb = Bytes(b);
    const std::uint32_t nb = Size(b);
    std::int64_t m1 = 0;
    for (std::uint32_t i = 0; i < nb; ++i) m1 += me.counts[sb[i]];
    const double bound = static_cast<double>(m1) * (lambda + 1.0) * (lambda + 2.0);
    const double need = 6 * p_ * kSlack * std::sqrt(static_cast<double>(info_[a].self)) *
                        std::sqrt(static_cast<double>(info_[b].self));
    if (bound < need) return;
    std::int64_t m2 = 0;
    for (std::uint32_t i = 0; i + 1 < nb; ++i) m2 += me.pairs[PairAt(sb, i)];
    if (6.0 * static_cast<double>(m1) + static_cast<double>(m2) * lambda * (lambda + 4.0) < need)
      return;
    Score(me, a, b, sink);
  }

  void Score(Worker& me, std::uint32_t a, std::uint32_t b, PairSink& sink) {
    const std::int64_t ab = CMPSTRN(texts_[a].data(), Size(a), texts_[b].data(), Size(b));
    const double sim = Similarity(ab, info_[a].self, info_[b].self);
    if (sim >= p_) sink.Found(me.index, std::min(a, b), std::max(a, b), ab, sim);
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

// The search on the narrowest suffix entries the texts fit.
void Search(const std::vector<std::string_view>& texts, const Request& request,
            const std::function<void(unsigned threads)>& ready, PairSink& sink) {
  if (Finder<std::uint32_t>::Fits(texts)) {
    Finder<std::uint32_t> finder(texts, request);
    ready(finder.threads());
    finder.Run(sink);
  } else {
    Finder<std::uint64_t> finder(texts, request);
    ready(finder.threads());
    finder.Run(sink);
  }
}

// Pairs only across groups: as sides where there are few groups, so that no
// walk passes the texts of its own group; as a filter otherwise.
void AcrossGroups(const std::vector<std::uint8_t>& groups, Request& request,
                  std::vector<std::uint8_t>& sides) {
  if (groups.empty()) return;
  std::array<int, 256> side;
  side.fill(-1);
  unsigned used = 0;
  for (const std::uint8_t g : groups) {
    if (side[g] >= 0) continue;
    if (used == kSides) {
      request.groups = &groups;
      return;
    }
    side[g] = static_cast<int>(used++);
  }
  sides.resize(groups.size());
  for (std::size_t i = 0; i < groups.size(); ++i)
    sides[i] = static_cast<std::uint8_t>(side[groups[i]]);
  request.sides = &sides;
  for (unsigned s = 0; s < kSides; ++s)
    request.pairsWith[s] = static_cast<std::uint8_t>(((1u << kSides) - 1) & ~(1u << s));
}

bool MoreAlike(const AlikePair& x, const AlikePair& y) {
  if (x.similarity != y.similarity) return x.similarity > y.similarity;
  if (x.first != y.first) return x.first < y.first;
  return x.second < y.second;
}

// ---- Questions with their answers.

constexpr std::uint8_t kPairings[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2},
                                          {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};

// The likeness of two answers; two empty ones are alike.
double AnswerCell(std::string_view a, std::int64_t aa, std::string_view b, std::int64_t bb) {
  if (a.empty() || b.empty()) return a.empty() && b.empty() ? 1 : 0;
  return Similarity(Cmpstr(a, b), aa, bb);
}

// The best pairing from the nine likenesses of answer i with answer j.
AnswersLikeness BestPairing(const double (&cell)[3][3]) {
  AnswersLikeness best;
  best.similarity = -1;
  for (const auto& pairing : kPairings) {
    double v[3] = {cell[0][pairing[0]], cell[1][pairing[1]], cell[2][pairing[2]]};
    // Added largest first, so that every pairing of the same three values
    // gives the same mean to the last bit.
    std::sort(std::begin(v), std::end(v), std::greater<double>());
    const double mean = (v[0] + v[1] + v[2]) / 3;
    if (mean > best.similarity) {
      best.similarity = mean;
      best.pairing = {pairing[0], pairing[1], pairing[2]};
    }
  }
  return best;
}

// What the searches of questions share: the texts' own scores, and how to
// measure a pair.
class QuestionSearch {
 public:
  QuestionSearch(const QuestionTexts& q, AlikeBy by, const AlikeOptions& options)
      : q_(q), by_(by), options_(options), p_(options.minSimilarity), threads_(Cores(options)) {}

  bool Left(std::size_t i) const { return q_.Question(i).empty(); }
  bool Apart(std::size_t a, std::size_t b) const {
    return options_.groups.empty() || options_.groups[a] != options_.groups[b];
  }

  // CMPSTR(t, t) of every answer, for the searches that measure many pairs.
  void KeepAnswerSelves() {
    answerSelves_.resize(3 * q_.size());
    ForEach(q_.size() < 256 ? 1 : threads_, q_.size(), 64, [this](std::size_t i) {
      for (std::size_t k = 0; k < 3; ++k) {
        const std::string_view answer = q_.Answer(i, static_cast<int>(k));
        answerSelves_[3 * i + k] = Cmpstr(answer, answer);
      }
    });
  }

  std::int64_t AnswerSelf(std::size_t i, std::size_t k) const {
    if (!answerSelves_.empty()) return answerSelves_[3 * i + k];
    const std::string_view answer = q_.Answer(i, static_cast<int>(k));
    return Cmpstr(answer, answer);
  }

  void Cells(std::uint32_t a, std::uint32_t b, double (&cell)[3][3]) const {
    std::int64_t selfA[3], selfB[3];
    for (std::size_t k = 0; k < 3; ++k) {
      selfA[k] = AnswerSelf(a, k);
      selfB[k] = AnswerSelf(b, k);
    }
    for (std::size_t i = 0; i < 3; ++i)
      for (std::size_t j = 0; j < 3; ++j)
        cell[i][j] = AnswerCell(q_.Answer(a, static_cast<int>(i)), selfA[i],
                                q_.Answer(b, static_cast<int>(j)), selfB[j]);
  }

  double QuestionLikeness(std::uint32_t a, std::uint32_t b) const {
    const std::string_view x = q_.Question(a), y = q_.Question(b);
    return Similarity(Cmpstr(x, y), Cmpstr(x, x), Cmpstr(y, y));
  }

  // Whether the pair is alike enough in what `by` asks for.
  bool Reaches(const AlikeQuestions& pair) const {
    switch (by_) {
      case AlikeBy::kQuestion: return pair.question >= p_;
      case AlikeBy::kAnswers: return pair.answers.similarity >= p_;
      case AlikeBy::kBoth: return pair.question >= p_ && pair.answers.similarity >= p_;
    }
    return false;
  }

  // Sorted from the most alike down.
  std::vector<AlikeQuestions> Sorted(std::vector<std::vector<AlikeQuestions>>& found) const {
    std::vector<AlikeQuestions> all;
    std::size_t n = 0;
    for (const auto& f : found) n += f.size();
    all.reserve(n);
    for (auto& f : found) {
      all.insert(all.end(), f.begin(), f.end());
      std::vector<AlikeQuestions>().swap(f);
    }
    const AlikeBy by = by_;
    auto key = [by](const AlikeQuestions& x) {
      switch (by) {
        case AlikeBy::kQuestion: return x.question;
        case AlikeBy::kAnswers: return x.answers.similarity;
        case AlikeBy::kBoth: return std::min(x.question, x.answers.similarity);
      }
      return 0.0;
    };
    std::sort(all.begin(), all.end(), [&](const AlikeQuestions& x, const AlikeQuestions& y) {
      const double kx = key(x), ky = key(y);
      if (kx != ky) return kx > ky;
      if (x.first != y.first) return x.first < y.first;
      return x.second < y.second;
    });
    return all;
  }

 protected:
  const QuestionTexts& q_;
  const AlikeBy by_;
  const AlikeOptions& options_;
  const double p_;
  const unsigned threads_;
  std::vector<std::int64_t> answerSelves_;  // 3 per question, when kept
};

// By the question texts, then the answers of each pair found.
class ByQuestion : public QuestionSearch, PairSink {
 public:
  using QuestionSearch::QuestionSearch;

  std::vector<AlikeQuestions> Run() {
    std::vector<std::string_view> texts(q_.size());
    for (std::size_t i = 0; i < q_.size(); ++i) texts[i] = q_.Question(i);
    Request request;
    request.p = p_;
    request.threads = threads_;
    std::vector<std::uint8_t> sides;
    AcrossGroups(options_.groups, request, sides);
    request.done = options_.done;
    if (options_.steps != nullptr) options_.steps->store(q_.size());
    Search(
        texts, request, [this](unsigned threads) { found_.resize(threads); }, *this);
    return Sorted(found_);
  }

 private:
  void Found(unsigned worker, std::uint32_t a, std::uint32_t b, std::int64_t,
             double similarity) override {
    AlikeQuestions pair{a, b, similarity, {}};
    double cell[3][3];
    Cells(a, b, cell);
    pair.answers = BestPairing(cell);
    if (Reaches(pair)) found_[worker].push_back(pair);
  }

  std::vector<std::vector<AlikeQuestions>> found_;
};

// By the answers: each pair of classes of questions (by their number of
// empty answers) through (3).
class ByAnswers : public QuestionSearch, PairSink {
 public:
  using QuestionSearch::QuestionSearch;

  std::vector<AlikeQuestions> Run() {
    KeepAnswerSelves();
    std::vector<std::uint32_t> members[4];
    for (std::uint32_t i = 0; i < q_.size(); ++i) {
      if (Left(i)) continue;
      int empty = 0;
      for (int k = 0; k < 3; ++k) empty += q_.Answer(i, k).empty();
      members[empty].push_back(i);
    }
    struct Step {
      int k, e;
      double threshold;  // (3) for one pair of answers; 0 or below: every pair
    };
    std::vector<Step> plan;
    std::size_t steps = 0;
    for (int k = 0; k < 4; ++k) {
      for (int e = k; e < 4; ++e) {
        if (members[k].empty() || members[e].empty()) continue;
        const int z = std::min(k, e), w = 3 - std::max(k, e);
        double threshold = 0;
        if (w == 0) {
          if (z < 3 * p_ - kThresholdSlack) continue;
        } else {
          threshold = (3 * p_ - z) / w - kThresholdSlack;
          if (threshold > 1) continue;
        }
        plan.push_back({k, e, threshold});
        const std::size_t answers =
            (3 - static_cast<std::size_t>(k)) * members[k].size() +
            (k == e ? 0 : (3 - static_cast<std::size_t>(e)) * members[e].size());
        steps += threshold <= 0 ? members[k].size() : answers;
      }
    }
    if (options_.steps != nullptr) options_.steps->store(steps);
    found_.resize(threads_);
    for (const Step& step : plan) {
      if (step.threshold <= 0)
        EveryPair(members[step.k], members[step.e], step.k == step.e);
      else
        AlikeAnswers(members[step.k], members[step.e], step.k == step.e, step.threshold);
    }
    return Sorted(found_);
  }

 private:
  void Measure(unsigned worker, std::uint32_t a, std::uint32_t b) {
    if (a > b) std::swap(a, b);
    if (!Apart(a, b)) return;
    double cell[3][3];
    Cells(a, b, cell);
    AlikeQuestions pair{a, b, 0, BestPairing(cell)};
    if (pair.answers.similarity < p_) return;
    pair.question = QuestionLikeness(a, b);
    found_[worker].push_back(pair);
  }

  void EveryPair(const std::vector<std::uint32_t>& one, const std::vector<std::uint32_t>& other,
                 bool same) {
    const unsigned threads = one.size() < 256 ? 1 : threads_;
    std::atomic<std::size_t> next{0};
    OnThreads(threads, [&](unsigned w) {
      for (std::size_t i; (i = next.fetch_add(1)) < one.size();) {
        for (std::size_t j = same ? i + 1 : 0; j < other.size(); ++j) Measure(w, one[i], other[j]);
        if (options_.done != nullptr) options_.done->fetch_add(1, std::memory_order_relaxed);
      }
    });
  }

  // The pairs of questions of two classes with a pair of answers alike by
  // (3), from a search among their non-empty answers.
  void AlikeAnswers(const std::vector<std::uint32_t>& one, const std::vector<std::uint32_t>& other,
                    bool same, double threshold) {
    texts_.clear();
    runSelves_.clear();
    owner_.clear();
    sides_.clear();
    groups_.clear();
    auto add = [&](const std::vector<std::uint32_t>& members, std::uint8_t side) {
      for (std::uint32_t i : members) {
        for (int k = 0; k < 3; ++k) {
          if (q_.Answer(i, k).empty()) continue;
          texts_.push_back(q_.Answer(i, k));
          runSelves_.push_back(AnswerSelf(i, static_cast<std::size_t>(k)));
          owner_.push_back(4 * i + static_cast<std::uint32_t>(k));
          sides_.push_back(side);
          if (!options_.groups.empty()) groups_.push_back(options_.groups[i]);
        }
      }
    };
    add(one, 0);
    if (!same) add(other, 1);
    threshold_ = threshold;
    Request request;
    request.p = threshold;
    request.threads = threads_;
    request.groups = groups_.empty() ? nullptr : &groups_;
    if (!same) {
      // Only across the two classes.
      request.sides = &sides_;
      request.pairsWith = {0b10, 0b01, 0, 0};
    }
    request.selves = &runSelves_;
    request.done = options_.done;
    Search(
        texts_, request, [](unsigned) {}, *this);
  }

  // A pair of answers alike by the threshold: the pair of their questions,
  // measured from the first such pair of answers that the search reports.
  void Found(unsigned worker, std::uint32_t x, std::uint32_t y, std::int64_t, double) override {
    std::uint32_t a = owner_[x] / 4, i = owner_[x] % 4;
    std::uint32_t b = owner_[y] / 4, j = owner_[y] % 4;
    if (a == b) return;
    if (a > b) {
      std::swap(a, b);
      std::swap(i, j);
    }
    double cell[3][3];
    Cells(a, b, cell);
    for (std::uint32_t r = 0; r < 3; ++r) {
      for (std::uint32_t c = 0; c < 3; ++c) {
        if (q_.Answer(a, static_cast<int>(r)).empty() || q_.Answer(b, static_cast<int>(c)).empty())
          continue;
        if (cell[r][c] < threshold_) continue;
        if (r != i || c != j) return;  // reported, or to be, from that pair
        AlikeQuestions pair{a, b, 0, BestPairing(cell)};
        if (pair.answers.similarity < p_) return;
        pair.question = QuestionLikeness(a, b);
        found_[worker].push_back(pair);
        return;
      }
    }
  }

  // The texts of one search for alike answers.
  std::vector<std::string_view> texts_;
  std::vector<std::int64_t> runSelves_;
  std::vector<std::uint32_t> owner_;  // 4 * question + answer
  std::vector<std::uint8_t> sides_;
  std::vector<std::uint8_t> groups_;
  double threshold_ = 0;
  std::vector<std::vector<AlikeQuestions>> found_;
};

}  // namespace

double Similarity(std::int64_t ab, std::int64_t aa, std::int64_t bb) {
  if (aa <= 0 || bb <= 0) return 0;
  // Equality in Cauchy-Schwarz: the texts are the same.
  if (ab == aa && ab == bb) return 1;
  const double v = static_cast<double>(ab) /
                   (std::sqrt(static_cast<double>(aa)) * std::sqrt(static_cast<double>(bb)));
  return std::clamp(v, 0.0, 1.0);
}

std::vector<AlikePair> FindAlikePairs(const std::vector<std::string_view>& texts,
                                      const AlikeOptions& options) {
  class Collect : public PairSink {
   public:
    void Found(unsigned worker, std::uint32_t a, std::uint32_t b, std::int64_t ab,
               double similarity) override {
      found[worker].push_back({a, b, ab, similarity});
    }
    std::vector<std::vector<AlikePair>> found;
  } collect;
  Request request;
  request.p = options.minSimilarity;
  request.threads = Cores(options);
  std::vector<std::uint8_t> sides;
  AcrossGroups(options.groups, request, sides);
  request.done = options.done;
  if (options.steps != nullptr) options.steps->store(texts.size());
  Search(
      texts, request, [&](unsigned threads) { collect.found.resize(threads); }, collect);
  std::vector<AlikePair> all;
  for (const auto& f : collect.found) all.insert(all.end(), f.begin(), f.end());
  std::sort(all.begin(), all.end(), MoreAlike);
  return all;
}

std::vector<AlikePair> FindAlikePairsBruteForce(const std::vector<std::string_view>& texts,
                                                const AlikeOptions& options) {
  const std::size_t n = texts.size();
  std::vector<std::int64_t> self(n);
  for (std::size_t i = 0; i < n; ++i) self[i] = Cmpstr(texts[i], texts[i]);
  const unsigned threads = Cores(options);
  std::vector<std::vector<AlikePair>> found(threads);
  std::atomic<std::size_t> next{0};
  if (options.steps != nullptr) options.steps->store(n);
  OnThreads(threads, [&](unsigned w) {
    for (std::size_t i; (i = next.fetch_add(1)) < n;) {
      for (std::size_t j = i + 1; j < n; ++j) {
        if (self[i] == 0 || self[j] == 0) continue;
        if (!options.groups.empty() && options.groups[i] == options.groups[j]) continue;
        const std::int64_t ab = Cmpstr(texts[i], texts[j]);
        const double sim = Similarity(ab, self[i], self[j]);
        if (sim >= options.minSimilarity)
          found[w].push_back(
              {static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j), ab, sim});
      }
      if (options.done != nullptr) options.done->fetch_add(1, std::memory_order_relaxed);
    }
  });
  std::vector<AlikePair> all;
  for (auto& f : found) all.insert(all.end(), f.begin(), f.end());
  std::sort(all.begin(), all.end(), MoreAlike);
  return all;
}

std::string AnswersLikeness::Letters() const {
  std::string s;
  for (std::uint8_t k : pairing) s += static_cast<char>('a' + k);
  return s;
}

AnswersLikeness AnswersAlike(const Answers& a, const Answers& b) {
  double cell[3][3];
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 3; ++j)
      cell[i][j] = AnswerCell(a[i], Cmpstr(a[i], a[i]), b[j], Cmpstr(b[j], b[j]));
  return BestPairing(cell);
}

void QuestionTexts::Add(std::string_view question, const Answers& answers) {
  at_.push_back(bytes_.size());
  std::array<std::uint16_t, 4>& lengths = lengths_.emplace_back();
  for (std::size_t f = 0; f < 4; ++f) {
    const std::string_view text = (f == 0 ? question : answers[f - 1]).substr(0, 65535);
    bytes_.append(text);
    lengths[f] = static_cast<std::uint16_t>(text.size());
  }
}

std::vector<AlikeQuestions> FindAlikeQuestions(const QuestionTexts& questions, AlikeBy by,
                                               const AlikeOptions& options) {
  if (by == AlikeBy::kAnswers) return ByAnswers(questions, by, options).Run();
  return ByQuestion(questions, by, options).Run();
}

std::vector<AlikeQuestions> FindAlikeQuestionsBruteForce(const QuestionTexts& questions, AlikeBy by,
                                                         const AlikeOptions& options) {
  class Loop : public QuestionSearch {
   public:
    using QuestionSearch::QuestionSearch;
    std::vector<AlikeQuestions> Run() {
      KeepAnswerSelves();
      const std::size_t n = q_.size();
      std::vector<std::vector<AlikeQuestions>> found(threads_);
      std::atomic<std::size_t> next{0};
      if (options_.steps != nullptr) options_.steps->store(n);
      OnThreads(threads_, [&](unsigned w) {
        for (std::uint32_t a; (a = static_cast<std::uint32_t>(next.fetch_add(1))) < n;) {
          for (std::uint32_t b = a + 1; b < n; ++b) {
            if (Left(a) || Left(b) || !Apart(a, b)) continue;
            // All nine pairs of answers, all six pairings.
            double cell[3][3];
            Cells(a, b, cell);
            AlikeQuestions pair{a, b, QuestionLikeness(a, b), BestPairing(cell)};
            if (Reaches(pair)) found[w].push_back(pair);
          }
          if (options_.done != nullptr) options_.done->fetch_add(1, std::memory_order_relaxed);
        }
      });
      return Sorted(found);
    }
  };
  return Loop(questions, by, options).Run();
}

}  // namespace search
