#pragma once
// What the near-duplicate finder, the answers pairing and their plain
// references share; for search/ only.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "search/cmpstr.h"
#include "search/near_duplicates.h"
#include "store/kernoj.h"

namespace search::detail {

using Byte = unsigned char;

// P a little lower than asked for in every bound, so that rounding in the
// floating-point side of (1) to (3) can never drop a pair.
constexpr double kSlack = 1.0 - 1e-9;
// The same for the thresholds that (3) derives, which add and divide.
constexpr double kThresholdSlack = 1e-9;

using store::OnThreads;

// Calls each(i) for every i < n on the threads, in chunks taken in turn.
inline void ForEach(unsigned threads, std::size_t n, std::size_t chunk,
                    const std::function<void(std::size_t)>& each) {
  std::atomic<std::size_t> next{0};
  OnThreads(threads, [&](unsigned) {
    for (std::size_t first; (first = next.fetch_add(chunk)) < n;)
      for (std::size_t i = first; i < std::min(n, first + chunk); ++i) each(i);
  });
}

inline unsigned Cores(const AlikeOptions& options) {
  return std::max(1u, options.threads != 0 ? options.threads : store::KERNOJ());
}

inline std::int64_t Cmpstr(std::string_view a, std::string_view b) {
  return CMPSTRN(a.data(), a.size(), b.data(), b.size());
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

// The search on the narrowest suffix entries the texts fit; ready(threads)
// is called before the first pair is found.
void Search(const std::vector<std::string_view>& texts, const Request& request,
            const std::function<void(unsigned threads)>& ready, PairSink& sink);

// Pairs only across groups: as sides where there are few groups, so that no
// walk passes the texts of its own group; as a filter otherwise.
void AcrossGroups(const std::vector<std::uint8_t>& groups, Request& request,
                  std::vector<std::uint8_t>& sides);

// From the most alike down, then by first and second index.
bool MoreAlike(const AlikePair& x, const AlikePair& y);

// The likeness of two answers; two empty ones are alike.
double AnswerCell(std::string_view a, std::int64_t aa, std::string_view b, std::int64_t bb);

// The best pairing from the nine likenesses of answer i with answer j.
AnswersLikeness BestPairing(const double (&cell)[3][3]);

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

}  // namespace search::detail
