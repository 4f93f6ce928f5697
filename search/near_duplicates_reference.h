/*
 * Scores pairs exhaustively, with no bounds or filters, so the result rests only on the scoring
 * functions and the threshold. Both functions work alike: workers draw the lower index of a pair
 * from a shared counter, try every higher index against it, and keep hits in a list of their own.
 * The lists are joined and sorted after the threads, so the result does not depend on which worker
 * found what.
 */
#pragma once
// The plain loops over every pair of texts, and every pair of questions with
// every pairing of their answers, to check and to measure the near-duplicate
// search against. Header only, so that it stays out of the program.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string_view>
#include <vector>

#include "search/near_duplicates.h"
#include "search/near_duplicates_internal.h"

namespace search {

inline std::vector<AlikePair> FindAlikePairsBruteForce(const std::vector<std::string_view>& texts,
                                                       const AlikeOptions& options) {
  using namespace detail;
  const std::size_t n = texts.size();
  std::vector<std::int64_t> self(n);
  for (std::size_t i = 0; i < n; ++i) self[i] = Cmpstr(texts[i], texts[i]);
  const unsigned threads = Cores(options);
  std::vector<std::vector<AlikePair>> found(threads);
  std::atomic<std::size_t> next{0};
  if (options.steps != nullptr) options.steps->store(n);
  OnThreads(threads, [&](unsigned w) {
    // Rows are taken singly because they shrink: with n = 4, rows 0 to 3 hold 3, 2, 1 and 0 pairs.
    for (std::size_t i; (i = next.fetch_add(1)) < n;) {
      for (std::size_t j = i + 1; j < n; ++j) {
        // A text scoring 0 against itself pairs with nothing, even at a minSimilarity of 0.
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

inline std::vector<AlikeQuestions> FindAlikeQuestionsBruteForce(const QuestionTexts& questions,
                                                                AlikeBy by,
                                                                const AlikeOptions& options) {
  using namespace detail;
  class Loop : public QuestionSearch {
   public:
    using QuestionSearch::QuestionSearch;
    std::vector<AlikeQuestions> Run() {
      // Must come before the threads start: they read these scores through Cells, which would
      // otherwise recompute six for each pair.
      KeepAnswerSelves();
      const std::size_t n = q_.size();
      std::vector<std::vector<AlikeQuestions>> found(threads_);
      std::atomic<std::size_t> next{0};
      if (options_.steps != nullptr) options_.steps->store(n);
      OnThreads(threads_, [&](unsigned w) {
        for (std::uint32_t a; (a = static_cast<std::uint32_t>(next.fetch_add(1))) < n;) {
          for (std::uint32_t b = a + 1; b < n; ++b) {
            // An empty question drops out even when only answers are compared.
            if (Left(a) || Left(b) || !Apart(a, b)) continue;
            // All nine pairs of answers, all six pairings.
            double cell[3][3];
            Cells(a, b, cell);
            // Both likenesses are filled in whatever `by` asks for; only Reaches and Sorted depend
            // on it.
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
