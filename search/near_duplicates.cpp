#include "search/near_duplicates.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>

#include "search/cmpstr.h"
#include "search/near_duplicates_internal.h"
#include "search/suffix_shelves.h"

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

namespace search {

namespace detail {

namespace {

// Walks each text's suffixes through the shelves it looks into and scores the
// partners that (1) and (4) let through.
template <typename Entry>
class Finder : public SuffixShelves<Entry> {
  using Base = SuffixShelves<Entry>;

 public:
  using Base::Base;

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
  using Base::At;
  using Base::BucketOf;
  using Base::BuildSuffixArrays;
  using Base::Bytes;
  using Base::info_;
  using Base::LcpAt;
  using Base::Left;
  using Base::Less;
  using Base::LooksInto;
  using Base::Marked;
  using Base::Measure;
  using Base::OwnShelf;
  using Base::p_;
  using Base::PairAt;
  using Base::PlanShelves;
  using Base::request_;
  using Base::sa_;
  using Base::ShelfOf;
  using Base::shelves_;
  using Base::Size;
  using Base::TextOf;
  using Base::texts_;
  using Base::threads_;
  using Base::WalkBit;
  using typename Base::Shelf;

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
};

}  // namespace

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

}  // namespace detail

double Similarity(std::int64_t ab, std::int64_t aa, std::int64_t bb) {
  if (aa <= 0 || bb <= 0) return 0;
  // Equality in Cauchy-Schwarz: the texts are the same.
  if (ab == aa && ab == bb) return 1;
  const double v = static_cast<double>(ab) /
                   (std::sqrt(static_cast<double>(aa)) * std::sqrt(static_cast<double>(bb)));
  return std::clamp(v, 0.0, 1.0);
}

double QuestionSimilarity(const registrero& a, const registrero& b) {
  const auto q = KampTeksto(a.Demando), o = KampTeksto(b.Demando);
  return Similarity(CMPSTRN(q.data(), q.size(), o.data(), o.size()),
                    CMPSTRN(q.data(), q.size(), q.data(), q.size()),
                    CMPSTRN(o.data(), o.size(), o.data(), o.size()));
}

std::vector<AlikePair> FindAlikePairs(const std::vector<std::string_view>& texts,
                                      const AlikeOptions& options) {
  using namespace detail;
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

}  // namespace search
