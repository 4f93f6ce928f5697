// The duplicate search must find exactly what the plain loop over every pair
// finds: the pairs it skips are only those that provably cannot reach the
// threshold.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "search/cmpstr.h"
#include "search/near_duplicates.h"
#include "tests/cli/cli_runner.h"
#include "tests/support/test_support.h"

namespace {

using search::AlikeOptions;
using search::AlikePair;

// Texts that make the search work: shared words, near-duplicates made by
// small edits, exact copies, one-letter runs, very short and empty texts, and
// a crowd with one long common beginning.
std::vector<std::string> TrickyTexts(std::uint32_t seed, std::size_t count) {
  // So few words make unrelated texts share many of them. Some hold single bytes above 127, which
  // a signed char would make negative.
  static const char* const kWords[] = {"la",     "de",      "kaj",       "estas", "kiu",
                                       "rivero", "urbo",    "monto",     "plej",  "granda",
                                       "o\xF9",  "caf\xE9", "Z\xFCrich", "a",     "aa"};
  // A fixed seed gives the same random numbers in every run, so a failure can be repeated.
  std::mt19937 random(seed);
  // Gives 0 to n - 1. Since it divides by n, callers must not pass 0.
  auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  std::vector<std::string> texts;
  while (texts.size() < count) {
    // Of ten draws, four give fresh words, three an edited copy, and one each an exact copy, a run
    // of one letter and the common beginning. The first text is made of words whatever is drawn
    // unless it is a run or a beginning needing no earlier text, which the check for an empty list
    // rules out as well.
    const std::size_t kind = below(10);
    std::string t;
    if (kind < 4 || texts.empty()) {
      const std::size_t words = 1 + below(18);
      for (std::size_t w = 0; w < words; ++w) {
        if (w) t += ' ';
        t += kWords[below(std::size(kWords))];
      }
    } else if (kind < 7) {
      t = texts[below(texts.size())];
      // Zero to three edits, so some of these are exact copies too. The loop ends early once a
      // text is empty, as there is no position left to draw.
      for (std::size_t edits = below(4); edits > 0 && !t.empty(); --edits) {
        const std::size_t at = below(t.size());
        switch (below(3)) {
          case 0: t.erase(at, 1); break;
          case 1: t.insert(at, 1, static_cast<char>('a' + below(26))); break;
          default: t[at] = static_cast<char>('a' + below(26));
        }
      }
    } else if (kind == 7) {
      t = texts[below(texts.size())];
    } else if (kind == 8) {
      // The length is 0 to 59, so this branch also makes empty texts.
      t = std::string(below(60), "ab"[below(2)]);
    } else {
      t = "Kiu el la sekvantaj estas la plej granda urbo " + std::string(kWords[below(5)]);
    }
    // Words and insertions can make a text longer, so each is cut at 200 bytes.
    texts.push_back(t.substr(0, 200));
  }
  return texts;
}

// Texts of 300 to 1,100 bytes, of words or of any bytes, many of them edits
// of another or holding a long piece of another: alike ones share runs
// longer than 255 bytes, and texts of any bytes have levels above 255.
std::vector<std::string> LongTexts(std::uint32_t seed, std::size_t count) {
  // Four pieces for each text wanted, so long texts do not all consist of the same few.
  const std::vector<std::string> pieces = TrickyTexts(seed, 4 * count);
  std::mt19937 random(seed);
  auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  std::vector<std::string> texts;
  while (texts.size() < count) {
    std::string t;
    // The first text is built from pieces, because two of the other kinds start from an earlier
    // one.
    const std::size_t kind = texts.empty() ? 0 : below(4);
    const std::size_t length = 300 + below(800);
    if (kind == 0) {
      while (t.size() < length) t += pieces[below(pieces.size())] + " ";
    } else if (kind == 1) {
      while (t.size() < length) t += static_cast<char>(1 + below(255));
    } else if (kind == 2) {
      t = texts[below(texts.size())];
      // Up to two bytes are replaced in place, so the length stays and long runs remain equal
      // between the edits.
      for (std::size_t edits = below(3); edits > 0; --edits)
        t[below(t.size())] = static_cast<char>('a' + below(26));
    } else {
      // The piece starts in the first half of a text of at least 300 bytes, so at least 150 bytes
      // follow it. It is 260 to 459 bytes long, or shorter where the source ends first, and random
      // bytes other than zero fill up the rest.
      const std::string& from = texts[below(texts.size())];
      t = from.substr(below(from.size() / 2), 260 + below(200));
      while (t.size() < length) t += static_cast<char>(1 + below(255));
    }
    texts.push_back(t);
  }
  return texts;
}

// Questions written in series: templates filled with a name, a number or a
// topic, so that most pairs share a long piece, some are alike as a whole;
// among them texts of one byte or one repeated pair of bytes, which the
// bound by pairs of adjacent bytes must not lose.
std::vector<std::string> LookAlikeTexts(std::uint32_t seed, std::size_t count) {
  // Each % is a place to fill. The last template has no fixed text at all, so its questions
  // consist of fillings alone.
  static const char* const kTemplates[] = {"Kio estas la chefurbo de %?",
                                           "Demando numero % pri geografio: kiu monto?",
                                           "Kiom da loghantoj havas % en la jaro 19%?", "%%%"};
  static const char* const kSyllables[] = {"ba", "lo", "ra", "ni", "ko", "te"};
  std::mt19937 random(seed);
  auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  std::vector<std::string> texts;
  while (texts.size() < count) {
    const std::size_t kind = below(12);
    if (kind == 0) {
      // Gives "a", "aa", "b" or "bb": a text of one byte has no pair of adjacent bytes.
      texts.push_back(std::string(1 + below(2), static_cast<char>('a' + below(2))));
      continue;
    }
    if (kind == 1) {
      std::string t;
      // One to thirty times "ab", so these texts differ only in length and contain one another.
      for (std::size_t k = 1 + below(30); k > 0; --k) t += "ab";
      texts.push_back(t);
      continue;
    }
    std::string t;
    // The kinds 2 to 11 are left here, and the remainder by 4 picks the template. Even kinds fill
    // the first and third with numbers, odd ones the second and fourth with syllables. Kind 6 thus
    // gives the third with single digits, such as "Kiom da loghantoj havas 3 en la jaro 197?".
    for (const char* c = kTemplates[kind % 4]; *c != '\0'; ++c) {
      if (*c != '%') {
        t += *c;
        continue;
      }
      if (kind % 2 == 0) {
        // Single digits make whole texts coincide more often than numbers up to 999.
        t += std::to_string(below(kind % 3 == 0 ? 10 : 1000));
      } else {
        for (std::size_t k = 1 + below(3); k > 0; --k) t += kSyllables[below(6)];
      }
    }
    texts.push_back(t);
  }
  return texts;
}

// The views point into the strings of `texts`, which must outlive them and stay unchanged while a
// search runs.
std::vector<std::string_view> Views(const std::vector<std::string>& texts) {
  return {texts.begin(), texts.end()};
}

// Shows at most the first few pairs, so a failure with thousands of them stays readable.
std::string Show(const std::vector<AlikePair>& pairs, std::size_t most = 5) {
  std::ostringstream s;
  for (std::size_t i = 0; i < pairs.size() && i < most; ++i)
    s << "(" << pairs[i].first << "," << pairs[i].second << " " << pairs[i].score << " "
      << pairs[i].similarity << ") ";
  return s.str();
}

// The order of the pairs counts as well as their content, and the similarities must be equal to
// the last bit, not merely close. The size is asserted first because the loop indexes both lists;
// a mismatch leaves only this function, and the calling test goes on with its next threshold.
void ExpectSamePairs(const std::vector<AlikePair>& expected, const std::vector<AlikePair>& actual,
                     const std::string& what) {
  ASSERT_EQ(expected.size(), actual.size())
      << what << "\nexpected " << Show(expected) << "\nactual " << Show(actual);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(expected[i].first, actual[i].first) << what << " pair " << i;
    EXPECT_EQ(expected[i].second, actual[i].second) << what << " pair " << i;
    EXPECT_EQ(expected[i].score, actual[i].score) << what << " pair " << i;
    EXPECT_EQ(expected[i].similarity, actual[i].similarity) << what << " pair " << i;
  }
}

TEST(Duplicates, FindsExactlyThePairsOfThePlainLoopAtEveryThreshold) {
  enum Kind { kTricky, kLong, kLookAlike };
  struct Case {
    std::uint32_t seed;
    std::size_t count;
    unsigned threads;
    Kind kind;
  };
  // The cases run with one, three and four threads, and the pairs must come out the same and in
  // the same order each time.
  for (const Case c :
       {Case{1, 120, 1, kTricky}, Case{2, 400, 4, kTricky}, Case{3, 500, 3, kTricky},
        Case{4, 300, 4, kLong}, Case{5, 700, 4, kLookAlike}, Case{6, 300, 1, kLookAlike}}) {
    const std::vector<std::string> texts = c.kind == kLong        ? LongTexts(c.seed, c.count)
                                           : c.kind == kLookAlike ? LookAlikeTexts(c.seed, c.count)
                                                                  : TrickyTexts(c.seed, c.count);
    // The slow loop runs once for each set of texts, at threshold 0. The expected pairs of a
    // higher threshold are then filtered from its list, which keeps their order.
    AlikeOptions all;
    all.minSimilarity = 0;
    all.threads = c.threads;
    const std::vector<AlikePair> everyPair = search::FindAlikePairsBruteForce(Views(texts), all);
    // The thresholds include both ends: 0 admits every pair the plain loop lists, 1 only those of
    // full similarity.
    for (double p : {0.0, 0.05, 0.2, 0.5, 0.8, 0.9, 0.99, 1.0}) {
      // The copy keeps the number of threads; only the threshold changes.
      AlikeOptions options = all;
      options.minSimilarity = p;
      std::vector<AlikePair> expected;
      for (const AlikePair& pair : everyPair)
        if (pair.similarity >= p) expected.push_back(pair);
      const std::string what = "seed " + std::to_string(c.seed) + " P " + std::to_string(p);
      ExpectSamePairs(expected, search::FindAlikePairs(Views(texts), options), what);
    }
  }
}

// A search whose suffixes need more than 32 bits: 140,000 texts (18 bits),
// one of them 16,384 bytes long (15 bits), the others tricky ones and empty
// ones.
TEST(Duplicates, FindsThePairsOfThePlainLoopWhereSuffixesNeedWideEntries) {
  // All texts start empty. More than 131,072 of them are needed for an index of 18 bits.
  std::vector<std::string> texts(140000);
  const std::vector<std::string> tricky = TrickyTexts(12, 300);
  // Spreads the 300 tricky texts over the whole range: the last goes to 299 * 466 + 7 = 139341,
  // still below 140,000. None falls on 100,000, the place of the long text.
  for (std::size_t i = 0; i < tricky.size(); ++i) texts[i * 466 + 7] = tricky[i];
  std::mt19937 random(12);
  std::string& longest = texts[100000];
  while (longest.size() < 16384) longest += tricky[random() % tricky.size()] + "!";
  // The loop overshoots by part of a piece, so the text is cut to exactly 16,384 bytes. Together
  // with the 18 bits of the index, its 15 bits make 33, one more than 32.
  longest.resize(16384);
  AlikeOptions options;
  options.minSimilarity = 0.5;
  const std::vector<AlikePair> expected = search::FindAlikePairsBruteForce(Views(texts), options);
  // Makes sure that there are pairs to lose, since two empty lists would also be equal.
  EXPECT_GT(expected.size(), 20u);
  ExpectSamePairs(expected, search::FindAlikePairs(Views(texts), options), "wide entries");
}

TEST(Duplicates, PairsOnlyAcrossGroupsWhenGroupsAreGiven) {
  const std::vector<std::string> texts = TrickyTexts(7, 300);
  AlikeOptions options;
  options.minSimilarity = 0.6;
  // One group for each text, at the same index: every third text is in group 0, the others in
  // group 1.
  for (std::size_t i = 0; i < texts.size(); ++i) options.groups.push_back(i % 3 == 0 ? 0 : 1);
  const std::vector<AlikePair> found = search::FindAlikePairs(Views(texts), options);
  ExpectSamePairs(search::FindAlikePairsBruteForce(Views(texts), options), found, "groups");
  // Tested directly as well, because a plain loop that ignored the groups in the same way would
  // agree with the search.
  for (const AlikePair& p : found) EXPECT_NE(options.groups[p.first], options.groups[p.second]);
  EXPECT_FALSE(found.empty());
}

TEST(Duplicates, SimilarityIsOneExactlyForIdenticalTextsAndZeroForEmptyOnes) {
  // Scores the two texts with each other and each with itself, which is what Similarity sets in
  // proportion.
  auto similarity = [](const std::string& a, const std::string& b) {
    return search::Similarity(CMPSTRN(a.data(), a.size(), b.data(), b.size()),
                              CMPSTRN(a.data(), a.size(), a.data(), a.size()),
                              CMPSTRN(b.data(), b.size(), b.data(), b.size()));
  };
  EXPECT_EQ(similarity("kato", "kato"), 1.0);
  EXPECT_EQ(similarity(std::string(200, 'a'), std::string(200, 'a')), 1.0);
  // Runs of one letter are the hard case, as the shorter text is wholly contained in the longer
  // one and still must not reach 1.
  EXPECT_LT(similarity(std::string(200, 'a'), std::string(199, 'a')), 1.0);
  EXPECT_LT(similarity("aa", "aaa"), 1.0);
  // An empty text scores 0 with itself too, so the result must be a plain 0 even where both self
  // scores are 0.
  EXPECT_EQ(similarity("", "kato"), 0.0);
  EXPECT_EQ(similarity("", ""), 0.0);
  EXPECT_EQ(similarity("abc", "xyz"), 0.0);
  const std::vector<std::string> texts = {"", "", "kato", "kato"};
  AlikeOptions options;
  // Even at threshold 0 the empty texts stay out: the two of them are not paired with each other
  // nor with "kato".
  options.minSimilarity = 0;
  const std::vector<AlikePair> pairs = search::FindAlikePairs(Views(texts), options);
  ASSERT_EQ(pairs.size(), 1u) << "empty questions are never paired";
  EXPECT_EQ(pairs[0].first, 2u);
  EXPECT_EQ(pairs[0].second, 3u);
}

// The bound the search relies on, against the plain triple loop:
// CMPSTR(a, b) <= M1 (lambda + 1)(lambda + 2) / 6, with M1 the number of
// equal byte pairs and lambda the longest common substring.
TEST(Duplicates, TheScoreNeverExceedsItsCommonSubstringBound) {
  // Tries every pair of starting places and counts how many bytes agree from there on, so it needs
  // nothing of the search it helps to check.
  auto longest = [](const std::string& a, const std::string& b) {
    std::size_t best = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
      for (std::size_t j = 0; j < b.size(); ++j) {
        std::size_t k = 0;
        while (i + k < a.size() && j + k < b.size() && a[i + k] == b[j + k]) ++k;
        best = std::max(best, k);
      }
    return best;
  };
  const std::vector<std::string> texts = TrickyTexts(11, 160);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // Starting at i includes each text with itself, where the common substring is the whole text.
    // The step of 7 takes only a sample of the other pairs to keep the slow loops short.
    for (std::size_t j = i; j < texts.size(); j += 7) {
      const std::string& a = texts[i];
      const std::string& b = texts[j];
      std::int64_t m1 = 0;
      // Counts equal bytes at any two places, so "aa" and "aaa" give 2 * 3 = 6.
      for (char x : a)
        for (char y : b) m1 += x == y;
      const auto l = static_cast<std::int64_t>(longest(a, b));
      const std::int64_t score = CMPSTR_REFERENCE(a.data(), a.size(), b.data(), b.size());
      // Both sides are multiplied by 6 to stay in whole numbers. For "aa" and "aaa" the right side
      // is 6 * 3 * 4 = 72, so their score may be 12 at most.
      EXPECT_LE(6 * score, m1 * (l + 1) * (l + 2)) << a << " | " << b;
    }
  }
}

TEST(Duplicates, TheCompanionListsWhatThePlainLoopFindsInARandomBank) {
  testsupport::TempDir dir;
  const std::vector<std::string> texts = TrickyTexts(5, 150);
  std::vector<registrero> records;
  // Records are numbered from 1 in the order of the texts, which is why the indexes are raised by
  // one in the comparisons at the end.
  for (std::size_t i = 0; i < texts.size(); ++i)
    records.push_back(testsupport::MakeRecord("k", static_cast<int>(i + 1), texts[i]));
  testsupport::WriteBank(dir / "BANK.DAT", records);

  // The plain loop, with the unhurried score.
  std::vector<std::int64_t> self;
  // The reference score is used here in place of the CMPSTRN that other tests call, so the
  // expected list does not depend on it.
  for (const std::string& t : texts)
    self.push_back(CMPSTR_REFERENCE(t.data(), t.size(), t.data(), t.size()));
  struct Expected {
    double similarity;
    std::size_t a, b;
  };
  std::vector<Expected> expected;
  for (std::size_t a = 0; a < texts.size(); ++a)
    for (std::size_t b = a + 1; b < texts.size(); ++b) {
      // Leaves out texts without a score of their own, as the search does with empty ones.
      if (self[a] == 0 || self[b] == 0) continue;
      const double s = search::Similarity(
          CMPSTR_REFERENCE(texts[a].data(), texts[a].size(), texts[b].data(), texts[b].size()),
          self[a], self[b]);
      if (s >= 0.5) expected.push_back({s, a, b});
    }
  // Highest similarity first; equal ones keep the order of the loops, which the listing has to
  // follow too.
  std::stable_sort(expected.begin(), expected.end(), [](const Expected& x, const Expected& y) {
    return x.similarity > y.similarity;
  });
  ASSERT_GT(expected.size(), 20u);

  // The threshold is the 0.5 used for the expected pairs; the two must be changed together.
  const clitest::Ran ran =
      clitest::RunOn(dir / "BANK", {"duplicates", "--min-similarity", "0.5"}, dir.path().string());
  ASSERT_EQ(ran.status, 0) << ran.err;
  std::istringstream lines(ran.out);
  std::string line;
  std::size_t n = 0;
  while (std::getline(lines, line)) {
    // Checked before each use of expected[n], so surplus output fails the test and does not read
    // past the list.
    ASSERT_LT(n, expected.size());
    double similarity = 0;
    std::size_t r1 = 0, r2 = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%lf\t%zu\t", &similarity, &r1), 2) << line;
    // The second record's number is the first field after the first question.
    std::vector<std::string> fields(1);
    // Every tab opens a new field, even when nothing follows it, so the empty order at the end of
    // the line is counted.
    for (const char ch : line) {
      if (ch == '\t')
        fields.emplace_back();
      else
        fields.back() += ch;
    }
    ASSERT_EQ(fields.size(), 11u) << line;
    r2 = std::stoul(fields[5]);
    char shown[32];
    // Formats the expected value as the command prints it; the full double would differ from the
    // printed six decimals.
    std::snprintf(shown, sizeof shown, "%.6f", expected[n].similarity);
    EXPECT_EQ(fields[0], shown) << n;
    // No answers at all: alike, in the given order.
    EXPECT_EQ(fields[9], "1.000000") << n;
    EXPECT_EQ(fields[10], "") << n;
    EXPECT_EQ(r1, expected[n].a + 1) << n;
    EXPECT_EQ(r2, expected[n].b + 1) << n;
    ++n;
  }
  // Each line raised n by one, so a smaller n means pairs missing at the end of the listing.
  EXPECT_EQ(n, expected.size());
}

}  // namespace
