#include "cli/duplicates.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <system_error>
#include <thread>

#include "search/cmpstr.h"

// Which pairs are skipped, and why that is safe.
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
// with Sa = CMPSTR(a, a), therefore has
//
//   (2)  (lambda + 1)(lambda + 2) >= 6 P sqrt(Sa/Ha) sqrt(Sb/Hb)
//                                 >= 6 P min(Sa/Ha, Sb/Hb).
//
// Each text's level is the least q >= 1 with (q + 1)(q + 2) >= 6 P S/H: by (2)
// the two texts of such a pair share a substring at least as long as the lower
// of their two levels. A suffix array of all texts finds, for each text a,
// every text b above it in (level, index) order that shares a substring of at
// least level(a) bytes, together with the exact lambda of the pair; (1) with
// the exact M1 and lambda then decides whether the pair is scored at all.
// For two 70-character questions at P = 0.8 the level is about 25: unrelated
// questions rarely share that much, while near-duplicates always do.
//
// Where a low level would make the suffix-array walk longer than scoring every
// partner (very short texts, or P close to 0), that text is paired with every
// partner instead, still through (1) with lambda <= the shorter length.

namespace cli {

namespace {

using Byte = unsigned char;

// P a little lower than asked for in every bound, so that rounding in the
// floating-point side of (1) and (2) can never drop a pair.
constexpr double kSlack = 1.0 - 1e-9;

struct Text {
  const Byte* s = nullptr;
  std::uint32_t n = 0;
  std::int64_t self = 0;  // CMPSTR(t, t); 0 leaves the text out
  double root = 0;        // sqrt(self)
  std::uint32_t level = 0;
  std::uint32_t countsAt = 0;  // where its byte counts start in the shared array
  std::uint32_t countsEnd = 0;
};

struct ByteCount {
  Byte c;
  std::uint16_t count;
};

struct Suffix {
  // Bytes 2 to 9 (those after the bucket's two), big-endian and padded with
  // zeros: where two keys differ they order the suffixes as their bytes do.
  std::uint64_t key;
  std::uint32_t text;
  std::uint16_t off;
  std::uint16_t len;
};

constexpr std::size_t kKeyEnd = 10;

std::uint64_t KeyOf(const Byte* p, std::size_t len) {
  std::uint64_t key = 0;
  for (std::size_t i = 2; i < kKeyEnd; ++i) key = key << 8 | (i < len ? p[i] : 0);
  return key;
}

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

// Runs work(worker) on up to n threads, the calling one included. Work is
// shared out by the callers themselves, so fewer threads than asked for only
// make it slower.
void OnThreads(unsigned n, const std::function<void(unsigned)>& work) {
  std::vector<std::thread> threads;
  threads.reserve(n > 0 ? n - 1 : 0);
  for (unsigned i = 1; i < n; ++i) {
    try {
      threads.emplace_back(work, i);
    } catch (const std::system_error&) {
      break;
    }
  }
  work(0);
  for (std::thread& t : threads) t.join();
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

class Finder {
 public:
  Finder(const std::vector<std::string_view>& texts, const AlikeOptions& options)
      : options_(options), p_(options.minSimilarity) {
    const std::size_t n = texts.size();
    texts_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      Text& t = texts_[i];
      t.s = reinterpret_cast<const Byte*>(texts[i].data());
      t.n = static_cast<std::uint32_t>(std::min<std::size_t>(texts[i].size(), 65535));
    }
    unsigned cores = options.threads != 0 ? options.threads : std::thread::hardware_concurrency();
    threads_ = std::max(1u, n < 256 ? 1u : cores);
  }

  std::vector<AlikePair> Run() {
    Measure();
    if (p_ > 1) return {};
    if (p_ > 0) BuildSuffixArray();
    std::vector<Worker> workers(threads_);
    std::atomic<std::size_t> next{0};
    OnThreads(threads_, [&](unsigned w) {
      Worker& me = workers[w];
      me.seen.assign(texts_.size(), 0);
      me.lambda.assign(texts_.size(), 0);
      constexpr std::size_t kChunk = 16;
      for (;;) {
        const std::size_t first = next.fetch_add(kChunk);
        if (first >= texts_.size()) break;
        const std::size_t last = std::min(texts_.size(), first + kChunk);
        for (std::size_t a = first; a < last; ++a) {
          if (texts_[a].self > 0) Pair(me, static_cast<std::uint32_t>(a));
          if (options_.done != nullptr) options_.done->fetch_add(1, std::memory_order_relaxed);
        }
      }
    });
    std::vector<AlikePair> all;
    for (Worker& w : workers) all.insert(all.end(), w.found.begin(), w.found.end());
    std::sort(all.begin(), all.end(), [](const AlikePair& x, const AlikePair& y) {
      if (x.similarity != y.similarity) return x.similarity > y.similarity;
      if (x.first != y.first) return x.first < y.first;
      return x.second < y.second;
    });
    return all;
  }

 private:
  struct Worker {
    std::vector<std::uint32_t> seen;  // a + 1 once a's walk has met the text
    std::vector<std::uint16_t> lambda;
    std::vector<std::uint32_t> candidates;
    std::uint16_t counts[256];
    std::vector<AlikePair> found;
  };

  void Measure() {
    std::vector<std::uint16_t> counts(256);
    for (Text& t : texts_) {
      t.countsAt = static_cast<std::uint32_t>(byteCounts_.size());
      if (t.n == 0) {
        t.countsEnd = t.countsAt;
        continue;
      }
      std::fill(counts.begin(), counts.end(), 0);
      for (std::uint32_t i = 0; i < t.n; ++i) ++counts[t.s[i]];
      std::int64_t squares = 0;
      for (int c = 0; c < 256; ++c) {
        if (counts[c] == 0) continue;
        byteCounts_.push_back({static_cast<Byte>(c), counts[c]});
        squares += std::int64_t{counts[c]} * counts[c];
      }
      t.countsEnd = static_cast<std::uint32_t>(byteCounts_.size());
      t.self =
          CMPSTRN(reinterpret_cast<const char*>(t.s), t.n, reinterpret_cast<const char*>(t.s), t.n);
      t.root = std::sqrt(static_cast<double>(t.self));
      if (p_ > 0)
        t.level =
            LevelFor(6 * p_ * kSlack * static_cast<double>(t.self) / static_cast<double>(squares));
    }
  }

  // Whether b comes after a in (level, index) order: the pair is then found
  // from a, whose level bounds the common substring from below.
  bool Later(std::uint32_t b, std::uint32_t a) const {
    const std::uint32_t lb = texts_[b].level, la = texts_[a].level;
    return lb != la ? lb > la : b > a;
  }

  bool Apart(std::uint32_t a, std::uint32_t b) const {
    return options_.groups.empty() || options_.groups[a] != options_.groups[b];
  }

  void BuildSuffixArray() {
    std::uint32_t shortest = std::numeric_limits<std::uint32_t>::max();
    for (const Text& t : texts_)
      if (t.self > 0) shortest = std::min(shortest, t.level);
    if (shortest > 65535) return;
    // Only suffixes of at least the lowest level can take part in a walk.
    base_.resize(texts_.size() + 1);
    std::size_t total = 0;
    for (std::size_t i = 0; i < texts_.size(); ++i) {
      base_[i] = static_cast<std::uint32_t>(total);
      const Text& t = texts_[i];
      if (t.self > 0 && t.n >= shortest) total += t.n - shortest + 1;
    }
    base_[texts_.size()] = static_cast<std::uint32_t>(total);
    if (total == 0) return;

    // Counting sort by the first two bytes, then each bucket on its own.
    constexpr std::size_t kBuckets = 256 * 257;
    auto bucketOf = [](const Byte* p, std::uint32_t len) {
      return std::size_t{p[0]} * 257 + (len >= 2 ? std::size_t{p[1]} + 1 : 0);
    };
    std::vector<std::uint32_t> start(kBuckets + 1, 0);
    for (std::size_t i = 0; i < texts_.size(); ++i) {
      const Text& t = texts_[i];
      for (std::uint32_t off = 0; base_[i] + off < base_[i + 1]; ++off)
        ++start[bucketOf(t.s + off, t.n - off) + 1];
    }
    for (std::size_t b = 0; b < kBuckets; ++b) start[b + 1] += start[b];
    sa_.resize(total);
    {
      std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
      for (std::size_t i = 0; i < texts_.size(); ++i) {
        const Text& t = texts_[i];
        for (std::uint32_t off = 0; base_[i] + off < base_[i + 1]; ++off) {
          const std::uint32_t len = t.n - off;
          sa_[fill[bucketOf(t.s + off, len)]++] = {
              KeyOf(t.s + off, len), static_cast<std::uint32_t>(i), static_cast<std::uint16_t>(off),
              static_cast<std::uint16_t>(len)};
        }
      }
    }
    std::vector<std::size_t> order;
    for (std::size_t b = 0; b < kBuckets; ++b)
      if (b % 257 != 0 && start[b + 1] - start[b] > 1) order.push_back(b);
    std::sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
      return start[x + 1] - start[x] > start[y + 1] - start[y];
    });
    std::atomic<std::size_t> next{0};
    OnThreads(threads_, [&](unsigned) {
      for (std::size_t k; (k = next.fetch_add(1)) < order.size();) {
        const std::size_t b = order[k];
        // Every suffix of the bucket holds the same two first bytes.
        std::sort(sa_.begin() + start[b], sa_.begin() + start[b + 1],
                  [this](const Suffix& x, const Suffix& y) {
                    if (x.key != y.key) return x.key < y.key;
                    const std::size_t m = std::min(x.len, y.len);
                    if (m > kKeyEnd) {
                      const int c = std::memcmp(texts_[x.text].s + x.off + kKeyEnd,
                                                texts_[y.text].s + y.off + kKeyEnd, m - kKeyEnd);
                      if (c != 0) return c < 0;
                    }
                    return x.len < y.len;
                  });
      }
    });

    rank_.resize(total);
    lcp_.assign(total, 0);
    const std::size_t slice = (total + threads_ - 1) / threads_;
    OnThreads(threads_, [&](unsigned w) {
      const std::size_t from = std::min(total, w * slice), to = std::min(total, from + slice);
      for (std::size_t k = from; k < to; ++k) {
        const Suffix& x = sa_[k];
        rank_[base_[x.text] + x.off] = static_cast<std::uint32_t>(k);
        if (k == 0) continue;
        const Suffix& y = sa_[k - 1];
        const Byte* px = texts_[x.text].s + x.off;
        const Byte* py = texts_[y.text].s + y.off;
        lcp_[k] = static_cast<std::uint16_t>(CommonPrefix(px, py, std::min(x.len, y.len)));
      }
    });
  }

  void Pair(Worker& me, std::uint32_t a) {
    const Text& ta = texts_[a];
    std::fill(std::begin(me.counts), std::end(me.counts), 0);
    for (std::uint32_t i = 0; i < ta.n; ++i) ++me.counts[ta.s[i]];

    if (p_ <= 0) {
      // Every pair reaches a threshold of 0.
      for (std::uint32_t b = a + 1; b < texts_.size(); ++b)
        if (texts_[b].self > 0 && Apart(a, b)) Score(me, a, b);
      return;
    }
    if (!Walk(me, a)) {
      for (std::uint32_t b = 0; b < texts_.size(); ++b)
        if (texts_[b].self > 0 && Later(b, a) && Apart(a, b))
          Consider(me, a, b, std::min(ta.n, texts_[b].n));
      return;
    }
    for (std::uint32_t b : me.candidates) Consider(me, a, b, me.lambda[b]);
  }

  // Collects the partners that share at least level(a) bytes with a, with
  // their longest common substring; false when that would cost more than
  // pairing a with everything.
  bool Walk(Worker& me, std::uint32_t a) {
    me.candidates.clear();
    const Text& ta = texts_[a];
    const std::uint32_t q = ta.level;
    if (sa_.empty() || q > ta.n) return true;
    const std::uint32_t stamp = a + 1;
    std::size_t budget = 16 * texts_.size() + 4096;
    auto visit = [&](const Suffix& e, std::uint32_t m) {
      const std::uint32_t b = e.text;
      if (b == a || !Later(b, a) || !Apart(a, b)) return;
      if (me.seen[b] != stamp) {
        me.seen[b] = stamp;
        me.lambda[b] = static_cast<std::uint16_t>(m);
        me.candidates.push_back(b);
      } else if (me.lambda[b] < m) {
        me.lambda[b] = static_cast<std::uint16_t>(m);
      }
    };
    const std::size_t total = sa_.size();
    for (std::uint32_t off = 0; off + q <= ta.n; ++off) {
      const std::size_t k = rank_[base_[a] + off];
      std::uint32_t m = std::numeric_limits<std::uint32_t>::max();
      for (std::size_t j = k; j > 0; --j) {
        m = std::min<std::uint32_t>(m, lcp_[j]);
        if (m < q) break;
        if (--budget == 0) return false;
        visit(sa_[j - 1], m);
      }
      m = std::numeric_limits<std::uint32_t>::max();
      for (std::size_t j = k + 1; j < total; ++j) {
        m = std::min<std::uint32_t>(m, lcp_[j]);
        if (m < q) break;
        if (--budget == 0) return false;
        visit(sa_[j], m);
      }
    }
    return true;
  }

  // Scores the pair unless (1) shows that it cannot reach P.
  void Consider(Worker& me, std::uint32_t a, std::uint32_t b, std::uint32_t lambda) {
    const Text& tb = texts_[b];
    std::int64_t m1 = 0;
    for (std::uint32_t i = tb.countsAt; i < tb.countsEnd; ++i)
      m1 += std::int64_t{me.counts[byteCounts_[i].c]} * byteCounts_[i].count;
    const double bound = static_cast<double>(m1) * (lambda + 1.0) * (lambda + 2.0);
    if (bound < 6 * p_ * kSlack * texts_[a].root * tb.root) return;
    Score(me, a, b);
  }

  void Score(Worker& me, std::uint32_t a, std::uint32_t b) {
    const Text& ta = texts_[a];
    const Text& tb = texts_[b];
    const std::int64_t ab = CMPSTRN(reinterpret_cast<const char*>(ta.s), ta.n,
                                    reinterpret_cast<const char*>(tb.s), tb.n);
    const double sim = Similarity(ab, ta.self, tb.self);
    if (sim >= p_) me.found.push_back({std::min(a, b), std::max(a, b), ab, sim});
  }

  const AlikeOptions& options_;
  const double p_;
  unsigned threads_ = 1;
  std::vector<Text> texts_;
  std::vector<ByteCount> byteCounts_;
  std::vector<std::uint32_t> base_;  // first suffix number of each text
  std::vector<Suffix> sa_;
  std::vector<std::uint32_t> rank_;  // suffix number -> place in sa_
  std::vector<std::uint16_t> lcp_;   // lcp_[k]: common prefix of sa_[k - 1] and sa_[k]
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
  return Finder(texts, options).Run();
}

std::vector<AlikePair> FindAlikePairsBruteForce(const std::vector<std::string_view>& texts,
                                                const AlikeOptions& options) {
  const std::size_t n = texts.size();
  auto score = [&](std::size_t i, std::size_t j) {
    return CMPSTRN(texts[i].data(), texts[i].size(), texts[j].data(), texts[j].size());
  };
  std::vector<std::int64_t> self(n);
  for (std::size_t i = 0; i < n; ++i) self[i] = score(i, i);
  const unsigned threads =
      std::max(1u, options.threads != 0 ? options.threads : std::thread::hardware_concurrency());
  std::vector<std::vector<AlikePair>> found(threads);
  std::atomic<std::size_t> next{0};
  OnThreads(threads, [&](unsigned w) {
    for (std::size_t i; (i = next.fetch_add(1)) < n;) {
      for (std::size_t j = i + 1; j < n; ++j) {
        if (self[i] == 0 || self[j] == 0) continue;
        if (!options.groups.empty() && options.groups[i] == options.groups[j]) continue;
        const std::int64_t ab = score(i, j);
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
  std::sort(all.begin(), all.end(), [](const AlikePair& x, const AlikePair& y) {
    if (x.similarity != y.similarity) return x.similarity > y.similarity;
    if (x.first != y.first) return x.first < y.first;
    return x.second < y.second;
  });
  return all;
}

}  // namespace cli
