#include "search/cmpstr_kernels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "search/cmpstr.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::RandomText;

struct Pair {
  std::string name;
  std::string a, b;
  std::int64_t score;
};

// Every pair of length-k pieces of two one-letter texts matches.
std::int64_t OneLetterSum(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  for (std::int64_t k = 1; k <= a && k <= b; ++k) sum += k * (a - k + 1) * (b - k + 1);
  return sum;
}

std::int64_t Reference(const std::string& a, const std::string& b) {
  return CMPSTR_REFERENCE(a.data(), a.size(), b.data(), b.size());
}

std::string Lengths(const std::string& a, const std::string& b) {
  return std::to_string(a.size()) + " x " + std::to_string(b.size());
}

// The pairs every kernel must score as the triple loop does, the loop run once for all.
const std::vector<Pair>& Pairs() {
  static const std::vector<Pair> pairs = [] {
    std::vector<Pair> out;
    auto add = [&](std::string name, std::string a, std::string b) {
      const std::int64_t score = Reference(a, b);
      out.push_back({std::move(name), std::move(a), std::move(b), score});
    };
    add("empty", "", "");
    add("empty and one byte", "", "a");
    add("one byte, equal", "a", "a");
    add("one byte, unequal", "a", "b");
    add("0xFF bytes", std::string(40, '\xFF'), std::string(70, '\xFF'));
    add("NUL bytes", std::string(33, '\0') + "a", std::string(9, '\0'));
    add("200 x 200 one letter", std::string(200, 'a'), std::string(200, 'a'));

    // Each side of every lane count and of the pad, as rows, as columns and as both.
    std::mt19937 rng(20240611);
    const std::size_t edges[] = {1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65};
    const std::string alphabets[] = {"ab", "\x80\xE9\xF9\xFF", std::string("a\0\xFF", 3)};
    int n = 0;
    for (const std::size_t la : edges) {
      for (const std::size_t lb : edges) {
        const std::string& alphabet = alphabets[n++ % std::size(alphabets)];
        add("random", RandomText(rng, alphabet, la), RandomText(rng, alphabet, lb));
        add("one letter", std::string(la, '\xE9'), std::string(lb, '\xE9'));
      }
    }
    for (int i = 0; i < 60; ++i) {
      const std::string& alphabet = alphabets[i % std::size(alphabets)];
      add("random short", RandomText(rng, alphabet, rng() % 201),
          RandomText(rng, alphabet, rng() % 201));
    }
    // Up to the longest text the 16-bit lanes take, the stack buffer's edge, then the heap, and
    // past 1024 rows, where every kernel hands over to the scalar walk.
    const std::pair<std::size_t, std::size_t> long_sizes[] = {
        {300, 512}, {300, 513}, {1000, 1024}, {1024, 1030}, {1025, 1025}, {1100, 1300}};
    for (const auto& [la, lb] : long_sizes) {
      add("random long", RandomText(rng, "ab", la), RandomText(rng, "ab", lb));
    }
    return out;
  }();
  return pairs;
}

class CmpstrKernel : public testing::TestWithParam<Kernel> {
 protected:
  void SetUp() override {
    if (GetParam() == Kernel::kAvx512 && !KernelAvailable(Kernel::kAvx512)) {
      GTEST_SKIP() << "no AVX-512BW";
    }
    if (!KernelAvailable(GetParam())) GTEST_SKIP() << "not on this CPU";
  }

  std::int64_t Score(const std::string& a, const std::string& b) const {
    return CMPSTRN_WITH(GetParam(), a.data(), a.size(), b.data(), b.size());
  }
};

TEST_P(CmpstrKernel, MatchesTheTripleLoopInEitherOrder) {
  for (const Pair& p : Pairs()) {
    SCOPED_TRACE(p.name + ", " + Lengths(p.a, p.b));
    ASSERT_EQ(Score(p.a, p.b), p.score);
    ASSERT_EQ(Score(p.b, p.a), p.score);
  }
}

// The longest runs the lanes take: the 16-bit R and the 32-bit sums at their bound, and totals
// far beyond 32 bits.
TEST_P(CmpstrKernel, StaysExactOnTheLongestRuns) {
  const std::pair<std::int64_t, std::int64_t> sizes[] = {
      {1024, 1024}, {1024, 3000}, {1023, 1057}, {1025, 1025}};
  for (const auto& [la, lb] : sizes) {
    const std::string a(la, 'a');
    const std::string b(lb, 'a');
    SCOPED_TRACE(Lengths(a, b));
    EXPECT_EQ(Score(a, b), OneLetterSum(la, lb));
    EXPECT_EQ(Score(b, a), OneLetterSum(la, lb));
  }
}

std::string KernelName(const testing::TestParamInfo<Kernel>& info) {
  switch (info.param) {
    case Kernel::kScalar: return "Scalar";
    case Kernel::kSse2: return "Sse2";
    case Kernel::kAvx2: return "Avx2";
    case Kernel::kAvx512: return "Avx512";
    case Kernel::kPortable8: return "Portable8";
    case Kernel::kPortable16: return "Portable16";
    case Kernel::kPortable32: return "Portable32";
  }
  return "Unknown";
}

INSTANTIATE_TEST_SUITE_P(All, CmpstrKernel,
                         testing::Values(Kernel::kScalar, Kernel::kSse2, Kernel::kAvx2,
                                         Kernel::kAvx512, Kernel::kPortable8, Kernel::kPortable16,
                                         Kernel::kPortable32),
                         KernelName);

TEST(CmpstrKernels, TheDefaultScoreIsThatOfTheKernels) {
  for (const Pair& p : Pairs()) {
    SCOPED_TRACE(p.name + ", " + Lengths(p.a, p.b));
    ASSERT_EQ(CMPSTRN(p.a.data(), p.a.size(), p.b.data(), p.b.size()), p.score);
  }
}

// Running a kernel the CPU lacks would stop the program on an illegal instruction.
TEST(CmpstrKernels, RefusesAKernelTheCpuLacks) {
  if (KernelAvailable(Kernel::kSse2) && KernelAvailable(Kernel::kAvx2) &&
      KernelAvailable(Kernel::kAvx512))
    GTEST_SKIP() << "this CPU has every kernel";
  for (const Kernel k : {Kernel::kSse2, Kernel::kAvx2, Kernel::kAvx512}) {
    if (!KernelAvailable(k)) {
      EXPECT_THROW(CMPSTRN_WITH(k, "kato", 4, "la kato", 7), std::invalid_argument);
    }
  }
}

}  // namespace
