// The likeness of two questions' answers, the best of the six ways to pair
// them, and the search for alike questions by their texts, their answers or
// both: exactly what the plain loop over every pair and every pairing finds.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "search/cmpstr.h"
#include "search/near_duplicates.h"
#include "search/near_duplicates_reference.h"
#include "tests/search/alike_texts.h"

namespace {

using alike::PlainAnswersLikeness;
using alike::TextLikeness;
using search::AlikeBy;
using search::AlikeOptions;
using search::AlikeQuestions;
using search::Answers;
using search::QuestionTexts;

// One written question that owns its strings. The views taken from it stay good only while the
// question lives and is not moved, so a bank must be complete before anything looks into it.
struct Question {
  std::string text;
  std::array<std::string, 3> answers;
};

Answers Views(const std::array<std::string, 3>& a) {
  return {a[0], a[1], a[2]};
}

// Letters name, for each answer of the first question in turn, the answer of the second it goes
// with. Vieno, Prago, Berno against Berno, Vieno, Prago gives "bca": Vieno stands second there,
// Prago third and Berno first.
TEST(AnswersLikeness, IsTheBestPairingWithTheGivenOrderFirstAmongEquals) {
  struct Case {
    std::array<std::string, 3> a, b;
    double similarity;
    std::string letters;
  };
  // The similarity is the mean over the three pairs, and two empty answers count as fully alike.
  // So "abc" and two empty ones against "xyz" and two empty ones make (0 + 1 + 1) / 3. Where
  // several pairings tie, the first in alphabetical order wins: the empty, "x", empty case could
  // also be "cab", but "bac" comes first.
  const std::vector<Case> cases = {
      {{"Vieno", "Prago", "Berno"}, {"Vieno", "Prago", "Berno"}, 1, "abc"},
      {{"Vieno", "Prago", "Berno"}, {"Berno", "Vieno", "Prago"}, 1, "bca"},
      {{"Vieno", "Prago", "Berno"}, {"Prago", "Vieno", "Berno"}, 1, "bac"},
      // Equal answers pair either way; the given order is kept.
      {{"Jes", "Jes", "Ne"}, {"Jes", "Jes", "Ne"}, 1, "abc"},
      {{"", "", ""}, {"", "", ""}, 1, "abc"},
      {{"", "x", ""}, {"x", "", ""}, 1, "bac"},
      // An empty answer is nothing like a written one.
      {{"", "Prago", "Berno"}, {"Vieno", "Prago", "Berno"}, 2.0 / 3, "abc"},
      {{"abc", "", ""}, {"xyz", "", ""}, 2.0 / 3, "abc"},
      {{"a", "b", "c"}, {"x", "y", "z"}, 0, "abc"},
  };
  for (const Case& c : cases) {
    const search::AnswersLikeness got = search::AnswersAlike(Views(c.a), Views(c.b));
    // A tolerance is needed here because 2.0 / 3 is written by hand and may differ in its last bit
    // from a sum of thirds. The comparison with the plain loop below allows none.
    EXPECT_NEAR(got.similarity, c.similarity, 1e-12) << c.a[0] << c.a[1] << c.a[2];
    EXPECT_EQ(got.Letters(), c.letters) << c.a[0] << c.a[1] << c.a[2];
    EXPECT_EQ(got.InGivenOrder(), c.letters == "abc");
  }
  // Against the plain loop on answers that are only partly alike.
  const std::array<std::string, 3> a = {"la rivero Sejno", "Danubo", "1889"};
  // The best partners are all out of place: "la rivero Sejno" goes with the second answer,
  // "Danubo" with the third and "1889" with the first, hence "bca".
  const std::array<std::string, 3> b = {"1898", "la Sejno", "Danubio"};
  const search::AnswersLikeness got = search::AnswersAlike(Views(a), Views(b));
  const search::AnswersLikeness plain = PlainAnswersLikeness(a, b);
  EXPECT_EQ(got.similarity, plain.similarity);
  EXPECT_EQ(got.Letters(), plain.Letters());
  EXPECT_EQ(got.Letters(), "bca");
}

// Banks that make the search work: questions alike and not, answers from a
// crowd of short frequent ones, edits of each other, the same answers in
// another order, and every number of empty answers.
std::vector<Question> TrickyQuestions(std::uint32_t seed, std::size_t count) {
  // The bytes above 0x7F are single-byte letters, not UTF-8. A hex escape takes in every hex digit
  // after it, so "\xFC" may be followed directly by "r", but not by a letter from a to f.
  static const char* const kWords[] = {"la",    "de", "kaj",       "estas", "kiu",  "rivero",
                                       "urbo",  "1",  "19",        "1889",  "Jes",  "Ne",
                                       "o\xF9", "a",  "Z\xFCrich", "aa",    "monto"};
  std::mt19937 random(seed);
  // Gives 0 to n - 1. n must not be 0, as the remainder would be undefined; the callers check for
  // an empty text or bank first.
  auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  auto words = [&](std::size_t most) {
    std::string t;
    for (std::size_t w = 0, n = 1 + below(most); w < n; ++w) {
      if (w) t += ' ';
      t += kWords[below(std::size(kWords))];
    }
    return t;
  };
  // Works on its own copy and makes up to two changes, each dropping a byte or overwriting it with
  // a small letter. It stops early once the text is empty, since there is no position left to
  // draw.
  auto edit = [&](std::string t) {
    for (std::size_t edits = below(3); edits > 0 && !t.empty(); --edits) {
      const std::size_t at = below(t.size());
      if (below(2) == 0)
        t.erase(at, 1);
      else
        t[at] = static_cast<char>('a' + below(26));
    }
    return t;
  };
  std::vector<Question> bank;
  while (bank.size() < count) {
    Question q;
    const std::size_t kind = below(10);
    // Half the questions are fresh. The first always is, because there is nothing yet to borrow
    // from.
    if (kind < 5 || bank.empty()) {
      q.text = below(20) == 0 ? "" : words(12);
      for (std::string& answer : q.answers) answer = below(5) == 0 ? "" : words(4);
    } else {
      // This reference points into the bank, so it must not be used after the push_back below,
      // which may move the elements.
      const Question& from = bank[below(bank.size())];
      // Kinds 5 to 7 borrow the text as well as the answers. Kinds 8 and 9 borrow only the
      // answers, which gives pairs alike by answers but seldom by text.
      q.text = kind < 8 ? edit(from.text) : words(12);
      std::array<int, 3> order = {0, 1, 2};
      std::shuffle(order.begin(), order.end(), random);
      for (int i = 0; i < 3; ++i) {
        // With order {2, 0, 1} the new first answer is the source's third. Clearing comes after
        // editing, so a borrowed answer can end up empty whatever it held.
        q.answers[i] = from.answers[order[i]];
        if (below(3) == 0) q.answers[i] = edit(q.answers[i]);
        if (below(12) == 0) q.answers[i].clear();
      }
    }
    bank.push_back(q);
  }
  return bank;
}

// Adds the questions in bank order, so the indices in a found pair can be used on the bank and on
// the groups too.
QuestionTexts Pack(const std::vector<Question>& bank) {
  QuestionTexts texts;
  for (const Question& q : bank) texts.Add(q.text, Views(q.answers));
  return texts;
}

std::string Show(const std::vector<AlikeQuestions>& pairs, std::size_t most = 5) {
  std::ostringstream s;
  for (std::size_t i = 0; i < pairs.size() && i < most; ++i)
    s << "(" << pairs[i].first << "," << pairs[i].second << " " << pairs[i].question << " "
      << pairs[i].answers.similarity << " " << pairs[i].answers.Letters() << ") ";
  return s.str();
}

// Pairs must agree in order as well as in content, and similarities must be equal to the last bit.
// The size check comes first because the loop indexes both lists by the length of one. A failed
// ASSERT leaves only this function, so the calling test goes on with its next case.
void ExpectSame(const std::vector<AlikeQuestions>& expected,
                const std::vector<AlikeQuestions>& actual, const std::string& what) {
  ASSERT_EQ(expected.size(), actual.size())
      << what << "\nexpected " << Show(expected) << "\nactual " << Show(actual);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const AlikeQuestions& e = expected[i];
    const AlikeQuestions& a = actual[i];
    ASSERT_TRUE(e.first == a.first && e.second == a.second && e.question == a.question &&
                e.answers.similarity == a.answers.similarity &&
                e.answers.pairing == a.answers.pairing)
        << what << " pair " << i << "\nexpected " << Show({e}) << "\nactual " << Show({a});
  }
}

const char* Name(AlikeBy by) {
  return by == AlikeBy::kQuestion ? "question" : by == AlikeBy::kAnswers ? "answers" : "both";
}

TEST(AnswersLikeness, FindsExactlyThePairsOfThePlainLoopByEveryWayAtEveryThreshold) {
  struct Case {
    std::uint32_t seed;
    std::size_t count;
    unsigned threads;
  };
  for (const Case c : {Case{1, 150, 1}, Case{2, 400, 4}, Case{3, 600, 3}}) {
    const std::vector<Question> bank = TrickyQuestions(c.seed, c.count);
    const QuestionTexts texts = Pack(bank);
    for (const AlikeBy by : {AlikeBy::kQuestion, AlikeBy::kAnswers, AlikeBy::kBoth}) {
      // 1/3 and 2/3 are where one or two empty answers on both sides are
      // alike enough by themselves.
      for (double p : {0.0, 0.1, 1.0 / 3, 0.5, 2.0 / 3, 0.7, 0.8, 0.9, 1.0}) {
        AlikeOptions options;
        options.minSimilarity = p;
        options.threads = c.threads;
        const std::string what =
            std::string(Name(by)) + " seed " + std::to_string(c.seed) + " P " + std::to_string(p);
        const auto expected = search::FindAlikeQuestionsBruteForce(texts, by, options);
        ExpectSame(expected, search::FindAlikeQuestions(texts, by, options), what);
        // Two empty lists would compare equal and prove nothing, so each bank must yield at least
        // one pair at this threshold.
        if (p == 0.8) {
          EXPECT_FALSE(expected.empty()) << what;
        }
      }
    }
  }
}

TEST(AnswersLikeness, TheBruteForceMeasuresEveryPairingOfEveryPair) {
  const std::vector<Question> bank = TrickyQuestions(9, 60);
  AlikeOptions options;
  options.minSimilarity = 0;
  const auto pairs = search::FindAlikeQuestionsBruteForce(Pack(bank), AlikeBy::kAnswers, options);
  // A question with an empty text enters no pair, even when only answers are compared. With 57
  // written texts among the 60, 57 * 56 / 2 = 1596 pairs are expected.
  std::size_t written = 0;
  for (const Question& q : bank) written += !q.text.empty();
  ASSERT_EQ(pairs.size(), written * (written - 1) / 2) << "every pair reaches 0";
  for (const AlikeQuestions& p : pairs) {
    // Measured afresh from the bank's own strings, so that the brute force the other tests take as
    // their standard is itself checked against something independent.
    const search::AnswersLikeness plain =
        PlainAnswersLikeness(bank[p.first].answers, bank[p.second].answers);
    ASSERT_EQ(p.answers.similarity, plain.similarity) << p.first << " " << p.second;
    ASSERT_EQ(p.answers.Letters(), plain.Letters()) << p.first << " " << p.second;
    ASSERT_EQ(p.question, TextLikeness(bank[p.first].text, bank[p.second].text));
  }
}

TEST(AnswersLikeness, PairsOnlyAcrossGroupsWhetherTheyAreFewOrMany) {
  const std::vector<Question> bank = TrickyQuestions(7, 400);
  const QuestionTexts texts = Pack(bank);
  std::vector<std::string_view> questions;
  // These views point into the bank's strings, so the bank must stay unchanged until the last
  // search below is done.
  for (const Question& q : bank) questions.push_back(q.text);
  // Two groups take sides of their own in the search; six are told apart
  // pair by pair.
  for (const std::size_t groups : {2u, 6u}) {
    AlikeOptions options;
    options.minSimilarity = 0.6;
    // One label per question, in bank order. Question 7 gets 10 + (49 + 1) % groups, which is 10
    // for two groups and 12 for six. Labels start at 10, so a search that took them for indices
    // counted from 0 would show.
    for (std::size_t i = 0; i < bank.size(); ++i)
      options.groups.push_back(static_cast<std::uint8_t>(10 + (i * 7 + i / 5) % groups));
    for (const AlikeBy by : {AlikeBy::kQuestion, AlikeBy::kAnswers, AlikeBy::kBoth}) {
      const auto found = search::FindAlikeQuestions(texts, by, options);
      const std::string what = std::string(Name(by)) + " " + std::to_string(groups) + " groups";
      ExpectSame(search::FindAlikeQuestionsBruteForce(texts, by, options), found, what);
      EXPECT_FALSE(found.empty()) << what;
      // Checks the rule itself and not only agreement, as both searches could let through the same
      // forbidden pair.
      for (const AlikeQuestions& p : found)
        EXPECT_NE(options.groups[p.first], options.groups[p.second]) << what;
    }
    // The search by text alone takes the same options and must respect the groups too. Only the
    // indices are compared here.
    const auto pairs = search::FindAlikePairs(questions, options);
    const auto plain = search::FindAlikePairsBruteForce(questions, options);
    ASSERT_EQ(pairs.size(), plain.size()) << groups;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      EXPECT_EQ(pairs[i].first, plain[i].first);
      EXPECT_EQ(pairs[i].second, plain[i].second);
    }
  }
}

}  // namespace
