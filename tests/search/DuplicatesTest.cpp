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
#include "search/near_duplicates_reference.h"
#include "tests/search/alike_texts.h"

namespace {

using alike::TrickyTexts;
using search::AlikeOptions;
using search::AlikePair;

// Texts of 300 to 1,100 bytes, of words or of any bytes, many of them edits
// of another or holding a long piece of another: alike ones share runs
// longer than 255 bytes, and texts of any bytes have levels above 255.
std::vector<std::string> LongTexts(std::uint32_t seed, std::size_t count) {
  // The pieces come from a generator of their own, so the draws below do not depend on how many it
  // used.
  const std::vector<std::string> pieces = TrickyTexts(seed, 4 * count);
  std::mt19937 random(seed);
  auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  std::vector<std::string> texts;
  while (texts.size() < count) {
    std::string t;
    // The first text must be of kind 0, since kinds 2 and 3 draw on an earlier one.
    const std::size_t kind = texts.empty() ? 0 : below(4);
    // A target of 300 to 1,099 bytes. Kind 0 adds whole pieces and may run past it, and kind 2
    // ignores it and keeps its source's length, so no text is ever shorter than 300.
    const std::size_t length = 300 + below(800);
    // The space after each piece lets the loop advance even when the piece is empty. Kind 1 draws
    // bytes from 1 to 255, leaving out NUL.
    if (kind == 0) {
      while (t.size() < length) t += pieces[below(pieces.size())] + " ";
    } else if (kind == 1) {
      while (t.size() < length) t += static_cast<char>(1 + below(255));
    } else if (kind == 2) {
      // Up to two bytes are overwritten and none removed, so long runs on either side of a change
      // stay shared with the source.
      t = texts[below(texts.size())];
      for (std::size_t edits = below(3); edits > 0; --edits)
        t[below(t.size())] = static_cast<char>('a' + below(26));
    } else {
      const std::string& from = texts[below(texts.size())];
      // The piece is cut short where the source ends. From 1,000 bytes the start is at most 499,
      // so all 260 to 459 bytes fit; from 300 bytes a start of 149 leaves only 151.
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
  static const char* const kTemplates[] = {"Kio estas la chefurbo de %?",
                                           "Demando numero % pri geografio: kiu monto?",
                                           "Kiom da loghantoj havas % en la jaro 19%?", "%%%"};
  static const char* const kSyllables[] = {"ba", "lo", "ra", "ni", "ko", "te"};
  std::mt19937 random(seed);
  auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  std::vector<std::string> texts;
  while (texts.size() < count) {
    const std::size_t kind = below(12);
    // Only "a", "aa", "b" and "bb" can come out, so identical pairs are frequent. A one-byte text
    // has no adjacent bytes to count, yet "a" against "a" still scores.
    if (kind == 0) {
      texts.push_back(std::string(1 + below(2), static_cast<char>('a' + below(2))));
      continue;
    }
    if (kind == 1) {
      std::string t;
      for (std::size_t k = 1 + below(30); k > 0; --k) t += "ab";
      texts.push_back(t);
      continue;
    }
    std::string t;
    // The kind, 2 to 11 here, fixes both template and filling. Even kinds take the first or third
    // template with numbers, odd ones the second or fourth with one to three syllables. Kind 6
    // takes the third template with a single digit; kind 7 turns "%%%" into syllables alone, 6 to
    // 18 bytes.
    for (const char* c = kTemplates[kind % 4]; *c != '\0'; ++c) {
      if (*c != '%') {
        t += *c;
        continue;
      }
      if (kind % 2 == 0) {
        t += std::to_string(below(kind % 3 == 0 ? 10 : 1000));
      } else {
        for (std::size_t k = 1 + below(3); k > 0; --k) t += kSyllables[below(6)];
      }
    }
    texts.push_back(t);
  }
  return texts;
}

// The views borrow the strings, so the texts must outlive every use of the result.
std::vector<std::string_view> Views(const std::vector<std::string>& texts) {
  return {texts.begin(), texts.end()};
}

std::string Show(const std::vector<AlikePair>& pairs, std::size_t most = 5) {
  std::ostringstream s;
  for (std::size_t i = 0; i < pairs.size() && i < most; ++i)
    s << "(" << pairs[i].first << "," << pairs[i].second << " " << pairs[i].score << " "
      << pairs[i].similarity << ") ";
  return s.str();
}

// Only the size check stops the function, because indexing depends on it. The checks in the loop
// let it go on and report every pair that differs.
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
  for (const Case c :
       {Case{1, 120, 1, kTricky}, Case{2, 400, 4, kTricky}, Case{3, 500, 3, kTricky},
        Case{4, 300, 4, kLong}, Case{5, 700, 4, kLookAlike}, Case{6, 300, 1, kLookAlike}}) {
    const std::vector<std::string> texts = c.kind == kLong        ? LongTexts(c.seed, c.count)
                                           : c.kind == kLookAlike ? LookAlikeTexts(c.seed, c.count)
                                                                  : TrickyTexts(c.seed, c.count);
    AlikeOptions all;
    all.minSimilarity = 0;
    all.threads = c.threads;
    // The slow loop runs once per case, over up to 700 * 699 / 2 = 244,650 pairs. At threshold 0
    // it keeps them all, and the lists for higher thresholds are filtered from it in the same
    // order.
    const std::vector<AlikePair> everyPair = search::FindAlikePairsBruteForce(Views(texts), all);
    // At 0 even pairs without a byte in common must be found, so the search cannot rely on shared
    // pieces there. At 1.0 only identical texts remain. The threshold itself counts as reached.
    for (double p : {0.0, 0.05, 0.2, 0.5, 0.8, 0.9, 0.99, 1.0}) {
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
  // Both sizes matter: 18 and 15 bits make 33. With 131,000 texts the index would fit in 17 bits,
  // and the sum would be just 32.
  std::vector<std::string> texts(140000);
  const std::vector<std::string> tricky = TrickyTexts(12, 300);
  // Spreads the tricky texts from index 7 to 299 * 466 + 7 = 139,341, inside the vector. None
  // falls on 100,000, where the long text goes: the nearest are 99,731 and 100,197.
  for (std::size_t i = 0; i < tricky.size(); ++i) texts[i * 466 + 7] = tricky[i];
  std::mt19937 random(12);
  std::string& longest = texts[100000];
  while (longest.size() < 16384) longest += tricky[random() % tricky.size()] + "!";
  // The loop adds whole pieces and overshoots, so the text is cut to exactly 2 to the 14th bytes,
  // the shortest length that needs 15 bits.
  longest.resize(16384);
  AlikeOptions options;
  options.minSimilarity = 0.5;
  const std::vector<AlikePair> expected = search::FindAlikePairsBruteForce(Views(texts), options);
  EXPECT_GT(expected.size(), 20u);
  ExpectSamePairs(expected, search::FindAlikePairs(Views(texts), options), "wide entries");
}

TEST(Duplicates, PairsOnlyAcrossGroupsWhenGroupsAreGiven) {
  const std::vector<std::string> texts = TrickyTexts(7, 300);
  AlikeOptions options;
  options.minSimilarity = 0.6;
  // One label per text, in the same order: texts 0, 3, 6 and so on form group 0 and the rest group
  // 1, so 100 texts face 200.
  for (std::size_t i = 0; i < texts.size(); ++i) options.groups.push_back(i % 3 == 0 ? 0 : 1);
  const std::vector<AlikePair> found = search::FindAlikePairs(Views(texts), options);
  ExpectSamePairs(search::FindAlikePairsBruteForce(Views(texts), options), found, "groups");
  for (const AlikePair& p : found) EXPECT_NE(options.groups[p.first], options.groups[p.second]);
  EXPECT_FALSE(found.empty());
}

TEST(Duplicates, SimilarityIsOneExactlyForIdenticalTextsAndZeroForEmptyOnes) {
  // Takes the score of the two texts and each text's score against itself, which is what the
  // similarity is scaled by.
  auto similarity = [](const std::string& a, const std::string& b) {
    return search::Similarity(CMPSTRN(a.data(), a.size(), b.data(), b.size()),
                              CMPSTRN(a.data(), a.size(), a.data(), a.size()),
                              CMPSTRN(b.data(), b.size(), b.data(), b.size()));
  };
  EXPECT_EQ(similarity("kato", "kato"), 1.0);
  EXPECT_EQ(similarity(std::string(200, 'a'), std::string(200, 'a')), 1.0);
  EXPECT_LT(similarity(std::string(200, 'a'), std::string(199, 'a')), 1.0);
  // The shorter text scores higher against the longer one than against itself: "aa" with "aaa"
  // gives 10, while "aa" alone gives 6 and "aaa" 20. Scaling by the smaller self-score would pass
  // 1.
  EXPECT_LT(similarity("aa", "aaa"), 1.0);
  // An empty text scores 0 even against itself, so there is nothing to divide by. The result must
  // be 0, not NaN.
  EXPECT_EQ(similarity("", "kato"), 0.0);
  EXPECT_EQ(similarity("", ""), 0.0);
  EXPECT_EQ(similarity("abc", "xyz"), 0.0);
  const std::vector<std::string> texts = {"", "", "kato", "kato"};
  AlikeOptions options;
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
  // Tries every pair of starting points and extends each match as far as it goes, sharing no code
  // with the search.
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
    // Each text meets itself and then every seventh one after it, which keeps the slow loops
    // affordable while still covering identical pairs.
    for (std::size_t j = i; j < texts.size(); j += 7) {
      const std::string& a = texts[i];
      const std::string& b = texts[j];
      std::int64_t m1 = 0;
      for (char x : a)
        for (char y : b) m1 += x == y;
      const auto l = static_cast<std::int64_t>(longest(a, b));
      const std::int64_t score = CMPSTR_REFERENCE(a.data(), a.size(), b.data(), b.size());
      // Multiplied out by 6 to stay in whole numbers, free of rounding. The bound can be met
      // exactly: "abc" with itself scores 10, with 3 equal byte pairs and a longest run of 3, so
      // 60 <= 3 * 4 * 5 = 60. A bound any tighter there would lose real pairs.
      EXPECT_LE(6 * score, m1 * (l + 1) * (l + 2)) << a << " | " << b;
    }
  }
}

}  // namespace
