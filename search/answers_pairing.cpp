#include <algorithm>
#include <atomic>
#include <functional>
#include <iterator>

#include "search/near_duplicates.h"
#include "search/near_duplicates_internal.h"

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

namespace detail {

constexpr std::uint8_t kPairings[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2},
                                          {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};

double AnswerCell(std::string_view a, std::int64_t aa, std::string_view b, std::int64_t bb) {
  if (a.empty() || b.empty()) return a.empty() && b.empty() ? 1 : 0;
  return Similarity(Cmpstr(a, b), aa, bb);
}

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

}  // namespace detail

namespace {

using detail::AcrossGroups;
using detail::BestPairing;
using detail::kThresholdSlack;
using detail::OnThreads;
using detail::PairSink;
using detail::QuestionSearch;
using detail::Request;
using detail::Search;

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

std::string AnswersLikeness::Letters() const {
  std::string s;
  for (std::uint8_t k : pairing) s += static_cast<char>('a' + k);
  return s;
}

AnswersLikeness AnswersAlike(const Answers& a, const Answers& b) {
  using detail::AnswerCell;
  using detail::Cmpstr;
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

}  // namespace search
