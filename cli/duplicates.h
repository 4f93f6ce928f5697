#pragma once
// Near-duplicate questions: every pair of texts whose similarity
//   CMPSTR(a, b) / sqrt(CMPSTR(a, a) * CMPSTR(b, b))
// reaches a threshold. CMPSTR is a positive-definite kernel (an inner product
// of substring counts weighted by length), so the similarity lies in [0, 1]
// and is 1 exactly for identical texts.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace cli {

struct AlikePair {
  std::uint32_t first;  // indices into the texts, first < second
  std::uint32_t second;
  std::int64_t score;  // CMPSTR(first, second), exact
  double similarity;
};

struct AlikeOptions {
  double minSimilarity = 0.8;
  // Worker threads; 0 takes one per core.
  unsigned threads = 0;
  // When not empty (one entry per text), only pairs whose groups differ.
  std::vector<std::uint8_t> groups;
  // Counts the texts done so far, for a progress display.
  std::atomic<std::size_t>* done = nullptr;
};

// The similarity from the three scores; 1 for identical texts, 0 when either
// text is empty.
double Similarity(std::int64_t ab, std::int64_t aa, std::int64_t bb);

// Every pair of non-empty texts with similarity >= options.minSimilarity, from
// the most alike down, then by first and second index. Texts may hold any
// bytes and at most 65535 of them. The result is the brute-force pair loop's,
// found without scoring the pairs that provably cannot reach the threshold.
std::vector<AlikePair> FindAlikePairs(const std::vector<std::string_view>& texts,
                                      const AlikeOptions& options);

// The plain loop over every pair, for tests and benchmarks to hold the fast
// one against.
std::vector<AlikePair> FindAlikePairsBruteForce(const std::vector<std::string_view>& texts,
                                                const AlikeOptions& options);

}  // namespace cli
