#pragma once
// Near-duplicate questions. Two texts are alike by
//   CMPSTR(a, b) / sqrt(CMPSTR(a, a) * CMPSTR(b, b)).
// CMPSTR is a positive-definite kernel (an inner product of substring counts
// weighted by length), so this lies in [0, 1] and is 1 exactly for identical
// texts. Two questions' answers are alike by their best pairing: the greatest
// mean, over the six ways to pair the three answers, of the pairs' likeness,
// two empty answers being alike (1). The same answers in another order score 1.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/registrero.h"

namespace search {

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
  // When not empty (one entry per text, or per question), only pairs whose
  // groups differ.
  std::vector<std::uint8_t> groups;
  // For a progress display: the steps done so far, out of `steps`, which the
  // search sets when it starts.
  std::atomic<std::size_t>* done = nullptr;
  std::atomic<std::size_t>* steps = nullptr;
};

// The similarity from the three scores; 1 for identical texts, 0 when either
// text is empty.
double Similarity(std::int64_t ab, std::int64_t aa, std::int64_t bb);

// The likeness of two records' question texts, as duplicates measures it.
double QuestionSimilarity(const registrero& a, const registrero& b);

// Every pair of non-empty texts with similarity >= options.minSimilarity, from
// the most alike down, then by first and second index. Texts may hold any
// bytes and at most 65535 of them. The result is the brute-force pair loop's,
// found without scoring the pairs that provably cannot reach the threshold.
std::vector<AlikePair> FindAlikePairs(const std::vector<std::string_view>& texts,
                                      const AlikeOptions& options);

using Answers = std::array<std::string_view, 3>;

struct AnswersLikeness {
  double similarity = 0;
  // The other question's answer paired with this one's answer 0, 1 and 2.
  std::array<std::uint8_t, 3> pairing = {0, 1, 2};
  bool InGivenOrder() const { return pairing[0] == 0 && pairing[1] == 1; }
  // The pairing as the other's answer letters, "abc" in the given order.
  std::string Letters() const;
};

// The best pairing of a's answers with b's; among pairings as alike, the
// given order first, then the others in the order 021, 102, 120, 201, 210.
AnswersLikeness AnswersAlike(const Answers& a, const Answers& b);

// Questions and their answers, their bytes back to back; each text is cut
// at 65535 bytes.
class QuestionTexts {
 public:
  void Add(std::string_view question, const Answers& answers);
  std::size_t size() const { return at_.size(); }
  std::string_view Question(std::size_t i) const { return Field(i, 0); }
  std::string_view Answer(std::size_t i, int k) const { return Field(i, 1 + k); }

 private:
  std::string_view Field(std::size_t i, int f) const {
    std::size_t from = at_[i];
    for (int k = 0; k < f; ++k) from += lengths_[i][static_cast<std::size_t>(k)];
    return std::string_view(bytes_).substr(from, lengths_[i][static_cast<std::size_t>(f)]);
  }
  std::string bytes_;
  std::vector<std::size_t> at_;  // where each question's texts begin
  std::vector<std::array<std::uint16_t, 4>> lengths_;
};

enum class AlikeBy {
  kQuestion,  // the question texts reach the threshold
  kAnswers,   // the answers in their best pairing reach it
  kBoth,      // both do
};

struct AlikeQuestions {
  std::uint32_t first;  // indices of the questions, first < second
  std::uint32_t second;
  double question;  // the likeness of the question texts
  AnswersLikeness answers;
};

// Every pair of questions alike by `by` with both figures, questions with an
// empty text left out: from the most alike down (by the question texts, the
// answers, or the lower of the two figures for kBoth), then by first and
// second index. Exactly the pairs of the plain loop in
// search/near_duplicates_reference.h.
std::vector<AlikeQuestions> FindAlikeQuestions(const QuestionTexts& questions, AlikeBy by,
                                               const AlikeOptions& options);

}  // namespace search
