#include "search/cmpstr.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define CMPSTR_X86 1
#endif

// Let R(i, j) be the length of the common run that starts at s1[i] and s2[j]:
//   R(i, j) = s1[i] == s2[j] ? 1 + R(i + 1, j + 1) : 0.
// The start pair (i, j) adds 1 + 2 + ... + R, so the score is the sum of R(R + 1) / 2 over all
// pairs: l1 * l2 steps instead of l1 * l2 * run length. R is computed from the last row up.

namespace {

using Byte = unsigned char;

// Exact for any length. One row of R is kept; R[j] = eq ? 1 + R[j + 1] : 0 reads nothing but
// the old row ahead of j, so the row is updated in place from left to right.
template <typename Run>
std::uint64_t SumRunsScalar(const Byte* rows, std::size_t nrows, const Byte* cols,
                            std::size_t ncols, Run* run) {
  std::uint64_t total = 0;
  for (std::size_t i = nrows; i-- > 0;) {
    const Byte c = rows[i];
    for (std::size_t j = 0; j < ncols; ++j) {
      const std::uint64_t r = cols[j] == c ? std::uint64_t{run[j + 1]} + 1 : 0;
      run[j] = static_cast<Run>(r);
      total += r * (r + 1) / 2;
    }
  }
  return total;
}

// Texts the program compares fit these buffers; longer ones take the heap.
constexpr std::size_t kStackColumns = 512;

#ifdef CMPSTR_X86

// The vector kernels give each lane one diagonal (cells (i, j) with the same j - i) and walk
// 16 or 8 adjacent diagonals up-left one row at a time, so a lane's R stays in its register:
// R = eq ? R + 1 : 0, no shuffles and no memory. madd forms R(R + 1) for two lanes at once in a
// 32-bit lane; the factor R + 1 is the old R + 2, free of the mask since a masked-off lane has
// R = 0. The kernels therefore return twice the score.
//
// R is at most the shorter length, nrows; along one group of diagonals a 32-bit lane takes at
// most nrows steps of at most 2 * nrows * (nrows + 1), and is then widened to 64 bits.
constexpr std::size_t kMaxVectorRows = 1024;
static_assert(2 * kMaxVectorRows * kMaxVectorRows * (kMaxVectorRows + 1) <= 0xFFFFFFFFu);

// Columns are widened to 16 bits between kPad entries of kNoByte on each side, which no byte
// equals: a lane whose diagonal is off the table on this row compares unequal and holds R = 0.
constexpr std::size_t kPad = 16;
constexpr std::uint16_t kNoByte = 0xFFFF;

void WidenColumns(const Byte* cols, std::size_t ncols, std::uint16_t* out) {
  std::fill_n(out, kPad, kNoByte);
  std::size_t j = 0;
  for (; j + 16 <= ncols; j += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cols + j));
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + kPad + j), _mm_unpacklo_epi8(v, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + kPad + j + 8), _mm_unpackhi_epi8(v, zero));
  }
  for (; j < ncols; ++j) out[kPad + j] = cols[j];
  std::fill_n(out + kPad + ncols, kPad, kNoByte);
}

// Step `up` is row nrows - 1 - up; lane t of the group starting at diagonal d holds column
// d + t - up there, read from cols[kPad + d - up + t]. Only the steps on which some lane of the
// group is on the table are taken.

std::uint64_t SumRunsSse2(const Byte* rows, std::size_t nrows, const std::uint16_t* cols,
                          std::size_t ncols) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i one = _mm_set1_epi16(1);
  const __m128i two = _mm_set1_epi16(2);
  __m128i wide = zero;
  for (std::size_t d = 0; d < nrows + ncols - 1; d += 8) {
    const std::size_t first = d < ncols ? 0 : d + 1 - ncols;
    const std::size_t last = std::min(nrows, d + 8);
    __m128i run = zero;
    __m128i acc = zero;
    for (std::size_t up = first; up < last; ++up) {
      const __m128i c = _mm_set1_epi16(rows[nrows - 1 - up]);
      const __m128i col = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cols + kPad + d - up));
      const __m128i next = _mm_and_si128(_mm_cmpeq_epi16(c, col), _mm_add_epi16(run, one));
      acc = _mm_add_epi32(acc, _mm_madd_epi16(next, _mm_add_epi16(run, two)));
      run = next;
    }
    wide = _mm_add_epi64(wide, _mm_unpacklo_epi32(acc, zero));
    wide = _mm_add_epi64(wide, _mm_unpackhi_epi32(acc, zero));
  }
  alignas(16) std::uint64_t lane[2];
  _mm_store_si128(reinterpret_cast<__m128i*>(lane), wide);
  return lane[0] + lane[1];
}

__attribute__((target("avx2"))) std::uint64_t SumRunsAvx2(const Byte* rows, std::size_t nrows,
                                                          const std::uint16_t* cols,
                                                          std::size_t ncols) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i one = _mm256_set1_epi16(1);
  const __m256i two = _mm256_set1_epi16(2);
  __m256i wide = zero;
  for (std::size_t d = 0; d < nrows + ncols - 1; d += 16) {
    const std::size_t first = d < ncols ? 0 : d + 1 - ncols;
    const std::size_t last = std::min(nrows, d + 16);
    __m256i run = zero;
    __m256i acc = zero;
    for (std::size_t up = first; up < last; ++up) {
      const __m256i c = _mm256_set1_epi16(rows[nrows - 1 - up]);
      const __m256i col =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cols + kPad + d - up));
      const __m256i next = _mm256_and_si256(_mm256_cmpeq_epi16(c, col), _mm256_add_epi16(run, one));
      acc = _mm256_add_epi32(acc, _mm256_madd_epi16(next, _mm256_add_epi16(run, two)));
      run = next;
    }
    wide = _mm256_add_epi64(wide, _mm256_unpacklo_epi32(acc, zero));
    wide = _mm256_add_epi64(wide, _mm256_unpackhi_epi32(acc, zero));
  }
  alignas(32) std::uint64_t lane[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lane), wide);
  return lane[0] + lane[1] + lane[2] + lane[3];
}

std::uint64_t SumRunsVector(const Byte* rows, std::size_t nrows, const Byte* cols,
                            std::size_t ncols, std::uint16_t* colbuf) {
  WidenColumns(cols, ncols, colbuf);
  const std::uint64_t twice = __builtin_cpu_supports("avx2")
                                  ? SumRunsAvx2(rows, nrows, colbuf, ncols)
                                  : SumRunsSse2(rows, nrows, colbuf, ncols);
  return twice / 2;
}

#endif  // CMPSTR_X86

}  // namespace

std::int64_t CMPSTRN(const char* s1, std::size_t l1, const char* s2, std::size_t l2) {
  if (l1 == 0 || l2 == 0) return 0;
  // The score is symmetric; rows over the shorter text bound R by the shorter length.
  const Byte* rows = reinterpret_cast<const Byte*>(s1);
  const Byte* cols = reinterpret_cast<const Byte*>(s2);
  std::size_t nrows = l1;
  std::size_t ncols = l2;
  if (nrows > ncols) {
    std::swap(rows, cols);
    std::swap(nrows, ncols);
  }
  std::uint64_t total;
#ifdef CMPSTR_X86
  if (nrows <= kMaxVectorRows) {
    if (ncols + 2 * kPad <= kStackColumns) {
      std::uint16_t colbuf[kStackColumns];
      total = SumRunsVector(rows, nrows, cols, ncols, colbuf);
    } else {
      std::vector<std::uint16_t> colbuf(ncols + 2 * kPad);
      total = SumRunsVector(rows, nrows, cols, ncols, colbuf.data());
    }
    return static_cast<std::int64_t>(total);
  }
#endif
  if (ncols < kStackColumns) {
    std::uint32_t run[kStackColumns] = {};
    total = SumRunsScalar(rows, nrows, cols, ncols, run);
  } else {
    std::vector<std::uint64_t> run(ncols + 1);
    total = SumRunsScalar(rows, nrows, cols, ncols, run.data());
  }
  return static_cast<std::int64_t>(total);
}

std::int32_t CMPSTR(const char* s1, const char* s2) {
  return static_cast<std::int32_t>(CMPSTRN(s1, std::strlen(s1), s2, std::strlen(s2)));
}

std::int64_t CMPSTR_REFERENCE(const char* s1, std::size_t l1, const char* s2, std::size_t l2) {
  std::int64_t sum = 0;
  for (std::size_t i1 = 0; i1 < l1; ++i1) {
    for (std::size_t i2 = 0; i2 < l2; ++i2) {
      for (std::size_t k = 0; i1 + k < l1 && i2 + k < l2 && s1[i1 + k] == s2[i2 + k]; ++k) {
        sum += static_cast<std::int64_t>(k) + 1;
      }
    }
  }
  return sum;
}
