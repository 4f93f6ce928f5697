#include "search/cmpstr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using testsupport::RandomText;

// No character comes twice for n up to 223, where the last is 0xFF; one more would wrap to NUL and
// cut a C string short. Against itself such a text scores n(n+1)(n+2)/6, as each of its n-k+1
// pieces of length k matches only itself.
std::string Distinct(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>(0x21 + i);
  return s;
}

std::int64_t Fast(const std::string& a, const std::string& b) {
  return CMPSTRN(a.data(), a.size(), b.data(), b.size());
}

std::int64_t Reference(const std::string& a, const std::string& b) {
  return CMPSTR_REFERENCE(a.data(), a.size(), b.data(), b.size());
}

// Sum over k of k times the number of equal length-k substring pairs, by comparing them all.
std::int64_t KernelSum(const std::string& a, const std::string& b) {
  std::int64_t sum = 0;
  for (std::size_t k = 1; k <= a.size() && k <= b.size(); ++k) {
    for (std::size_t i = 0; i + k <= a.size(); ++i) {
      for (std::size_t j = 0; j + k <= b.size(); ++j) {
        if (a.compare(i, k, b, j, k) == 0) sum += static_cast<std::int64_t>(k);
      }
    }
  }
  return sum;
}

// The same sum for two texts of one repeated letter, where every pair of length-k pieces matches.
std::int64_t OneLetterSum(std::int64_t a, std::int64_t b) {
  // For 3 and 2 letters, k = 1 gives 1*3*2 = 6 and k = 2 gives 2*2*1 = 4, together 10.
  std::int64_t sum = 0;
  for (std::int64_t k = 1; k <= a && k <= b; ++k) sum += k * (a - k + 1) * (b - k + 1);
  return sum;
}

TEST(Cmpstr, ScoresTheWorkedExamplesExactlyInEitherOrder) {
  struct Case {
    std::string s1, s2;
    std::int32_t score;
  };
  // In "ab ab" / "ab" the letters give 2 + 2 and the two matches of "ab" give 2 each, so 8.
  // Distinct(57) scores 57*58*59/6 = 32509, still within a signed 16-bit number, and Distinct(58)
  // with 34220 is the first beyond it.
  const Case cases[] = {
      {"abc", "abc", 10},
      {"abc", "cba", 3},
      {"aaa", "aa", 10},
      {"ab ab", "ab", 8},
      {"kato", "kato", 20},
      {"Kato", "kato", 10},
      {"hundo", "la hundo", 35},
      {"", "abc", 0},
      {"", "", 0},
      {"\xF9", "\xF9", 1},
      {Distinct(57), Distinct(57), 32509},
      {Distinct(58), Distinct(58), 34220},
      {Distinct(100), Distinct(100), 171700},
      {std::string(200, 'a'), std::string(200, 'a'), 136016700},
      {std::string(200, 'a'), std::string(60, 'a'), 6448310},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.s1 + "\" / \"" + c.s2 + "\"");
    EXPECT_EQ(CMPSTR(c.s1.c_str(), c.s2.c_str()), c.score);
    EXPECT_EQ(CMPSTR(c.s2.c_str(), c.s1.c_str()), c.score);
    EXPECT_EQ(Reference(c.s1, c.s2), c.score);
  }
}

TEST(Cmpstr, MatchesTheTripleLoopOnRandomTexts) {
  const std::string alphabets[] = {"a", "ab", "abc", "\x80\xF9\xFF", "a \xE9", "kato hundl"};
  // The fixed seed repeats the same texts on each run, so a failure can be reproduced; lengths run
  // from 0 to 200.
  std::mt19937 rng(20240611);
  for (int n = 0; n < 400; ++n) {
    const std::string& alphabet = alphabets[n % std::size(alphabets)];
    const std::string a = RandomText(rng, alphabet, rng() % 201);
    const std::string b = RandomText(rng, alphabet, rng() % 201);
    SCOPED_TRACE("\"" + a + "\" / \"" + b + "\"");
    const std::int64_t expected = Reference(a, b);
    ASSERT_EQ(Fast(a, b), expected);
    ASSERT_EQ(Fast(b, a), expected);
    ASSERT_EQ(CMPSTR(a.c_str(), b.c_str()), expected);
  }
}

// Texts made ready once and set again, longer and shorter, as a search's
// workers reuse theirs record after record.
TEST(Cmpstr, ReadyTextsScoreAsTheirBytesDoWhenSetAgain) {
  std::mt19937 rng(11);
  CmpstrText fixed;
  CmpstrText reused;
  CmpstrText viewed;  // widened by the first score that takes it as columns
  for (int n = 0; n < 300; ++n) {
    const std::string a = RandomText(rng, "abc", n % 7 == 0 ? 0 : rng() % 201);
    // Now and then beyond what the vector walk takes as rows.
    const std::string b = RandomText(rng, "abc", n % 50 == 0 ? 1100 + rng() % 20 : rng() % 201);
    fixed.Set(a.data(), a.size());
    reused.Set(b.data(), b.size());
    const std::int64_t expected = Fast(a, b);
    ASSERT_EQ(CMPSTRN(fixed, reused), expected) << a.size() << " x " << b.size();
    ASSERT_EQ(CMPSTRN(reused, fixed), expected) << b.size() << " x " << a.size();
    viewed.View(b.data(), b.size());
    ASSERT_EQ(CMPSTRN(viewed, fixed), expected) << b.size() << " x " << a.size();
    ASSERT_EQ(CMPSTRN(fixed, viewed), expected) << a.size() << " x " << b.size();
  }
  const std::string a = RandomText(rng, "ab", 120);
  const std::string b = RandomText(rng, "ab", 90);
  EXPECT_EQ(CMPSTRN(CmpstrText(a.data(), a.size()), CmpstrText(b.data(), b.size())),
            Reference(a, b));
}

TEST(Cmpstr, StaysExactForTextsLongerThanTheProgramKeeps) {
  std::mt19937 rng(7);
  // Both sides of the longest text the 16-bit lanes take and of the stack buffer.
  for (const auto& [la, lb] : std::vector<std::pair<std::size_t, std::size_t>>{
           {400, 512}, {400, 513}, {1024, 1030}, {1025, 1025}}) {
    const std::string a = RandomText(rng, "ab", la);
    const std::string b = RandomText(rng, "ab", lb);
    EXPECT_EQ(Fast(a, b), Reference(a, b)) << la << " x " << lb;
  }
  // One letter gives the longest runs, and sums far beyond 32 bits.
  for (const auto& [la, lb] : std::vector<std::pair<std::int64_t, std::int64_t>>{
           {400, 400}, {1024, 1024}, {1024, 70000}, {1025, 1100}, {1, 100000}}) {
    const std::string a(la, 'a');
    const std::string b(lb, 'a');
    EXPECT_EQ(Fast(a, b), OneLetterSum(la, lb)) << la << " x " << lb;
    EXPECT_EQ(Fast(b, a), OneLetterSum(la, lb)) << lb << " x " << la;
  }
}

TEST(Cmpstr, ReferenceCountsEveryPairOfEqualSubstrings) {
  std::mt19937 rng(3);
  for (const std::string alphabet : {"a", "ab", "abc", "\x80\xF9"}) {
    // KernelSum compares all pairs of places at all lengths, so the texts stay below 30 letters.
    for (int n = 0; n < 5; ++n) {
      const std::string a = RandomText(rng, alphabet, rng() % 30);
      const std::string b = RandomText(rng, alphabet, rng() % 30);
      EXPECT_EQ(Reference(a, b), KernelSum(a, b)) << "\"" << a << "\" / \"" << b << "\"";
    }
  }
  EXPECT_EQ(Reference(std::string(200, 'a'), std::string(60, 'a')), OneLetterSum(200, 60));
}

}  // namespace
