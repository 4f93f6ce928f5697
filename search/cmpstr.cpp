#include "search/cmpstr.h"

#include "search/cmpstr_kernels.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <stdexcept>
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

// The vector kernels give each lane one diagonal (cells (i, j) with the same j - i) and walk
// 32, 16 or 8 adjacent diagonals up-left one row at a time, so a lane's R stays in its register:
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
// A load of n lanes reaches up to n - 1 entries before the first column and after the last.
constexpr std::size_t kPad = 32;
constexpr std::uint16_t kNoByte = 0xFFFF;

void WidenColumns(const Byte* cols, std::size_t ncols, std::uint16_t* out) {
  std::fill_n(out, kPad, kNoByte);
  std::size_t j = 0;
#ifdef CMPSTR_X86
  for (; j + 16 <= ncols; j += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cols + j));
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + kPad + j), _mm_unpacklo_epi8(v, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + kPad + j + 8), _mm_unpackhi_epi8(v, zero));
  }
#endif
  for (; j < ncols; ++j) out[kPad + j] = cols[j];
  std::fill_n(out + kPad + ncols, kPad, kNoByte);
}

#include "search/cmpstr_walk.inc"

// The walk on plain arrays, any even lane count up to kPad, to check it where the CPU lacks the
// vector width. The lanes wrap as the hardware's do.
template <std::size_t N>
struct PortableOps {
  static constexpr std::size_t kLanes = N;
  struct Run {
    std::array<std::uint16_t, N> lane;
  };
  struct Acc {
    std::array<std::uint32_t, N / 2> lane;
  };
  using Wide = std::uint64_t;

  static Run ZeroRun() { return {}; }
  static Acc ZeroAcc() { return {}; }
  static Wide ZeroWide() { return 0; }
  static Run Splat(Byte c) {
    Run r;
    r.lane.fill(c);
    return r;
  }
  // A read outside the padded columns is a fault of the walk, whatever the score comes out as.
  static Run Load(std::span<const std::uint16_t> cols, std::size_t at) {
    if (at > cols.size() || cols.size() - at < N) throw std::out_of_range("load off the columns");
    Run r;
    std::copy_n(cols.begin() + static_cast<std::ptrdiff_t>(at), N, r.lane.begin());
    return r;
  }
  static Run Step(const Run& c, const Run& col, const Run& run) {
    Run next;
    for (std::size_t t = 0; t < N; ++t) {
      next.lane[t] = c.lane[t] == col.lane[t] ? static_cast<std::uint16_t>(run.lane[t] + 1) : 0;
    }
    return next;
  }
  static Acc AddProducts(Acc acc, const Run& next, const Run& run) {
    for (std::size_t k = 0; k < N / 2; ++k) {
      const std::uint32_t lo = next.lane[2 * k] * std::uint32_t{Plus2(run.lane[2 * k])};
      const std::uint32_t hi = next.lane[2 * k + 1] * std::uint32_t{Plus2(run.lane[2 * k + 1])};
      acc.lane[k] += lo + hi;
    }
    return acc;
  }
  static Wide Widen(Wide wide, const Acc& acc) {
    for (const std::uint32_t a : acc.lane) wide += a;
    return wide;
  }
  static std::uint64_t Total(Wide wide) { return wide; }

 private:
  static std::uint16_t Plus2(std::uint16_t r) { return static_cast<std::uint16_t>(r + 2); }
};

#ifdef CMPSTR_X86

struct Sse2Ops {
  static constexpr std::size_t kLanes = 8;
  using Run = __m128i;
  using Acc = __m128i;
  using Wide = __m128i;

  static __m128i ZeroRun() { return _mm_setzero_si128(); }
  static __m128i ZeroAcc() { return _mm_setzero_si128(); }
  static __m128i ZeroWide() { return _mm_setzero_si128(); }
  static __m128i Splat(Byte c) { return _mm_set1_epi16(c); }
  static __m128i Load(std::span<const std::uint16_t> cols, std::size_t at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(cols.data() + at));
  }
  static __m128i Step(__m128i c, __m128i col, __m128i run) {
    return _mm_and_si128(_mm_cmpeq_epi16(c, col), _mm_add_epi16(run, _mm_set1_epi16(1)));
  }
  static __m128i AddProducts(__m128i acc, __m128i next, __m128i run) {
    return _mm_add_epi32(acc, _mm_madd_epi16(next, _mm_add_epi16(run, _mm_set1_epi16(2))));
  }
  static __m128i Widen(__m128i wide, __m128i acc) {
    const __m128i zero = _mm_setzero_si128();
    wide = _mm_add_epi64(wide, _mm_unpacklo_epi32(acc, zero));
    return _mm_add_epi64(wide, _mm_unpackhi_epi32(acc, zero));
  }
  static std::uint64_t Total(__m128i wide) {
    alignas(16) std::uint64_t lane[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(lane), wide);
    return lane[0] + lane[1];
  }
};

template std::uint64_t SumRunsDiagonals<Sse2Ops>(const Byte*, std::size_t,
                                                 std::span<const std::uint16_t>);

// Code for a wider instruction set than the build's, chosen at run time, is compiled in its
// own region: GCC's target pragma or clang's attribute pragma, each with the walk's own copy.
#define CMPSTR_PRAGMA(x) _Pragma(#x)
#if defined(__clang__)
#define CMPSTR_TARGET_BEGIN(t) \
  CMPSTR_PRAGMA(clang attribute push(__attribute__((target(t))), apply_to = function))
#define CMPSTR_TARGET_END() CMPSTR_PRAGMA(clang attribute pop)
#else
#define CMPSTR_TARGET_BEGIN(t) CMPSTR_PRAGMA(GCC push_options) CMPSTR_PRAGMA(GCC target(t))
#define CMPSTR_TARGET_END() CMPSTR_PRAGMA(GCC pop_options)
#endif

CMPSTR_TARGET_BEGIN("avx2")
namespace avx2 {
#include "search/cmpstr_walk.inc"
}  // namespace avx2

struct Avx2Ops {
  static constexpr std::size_t kLanes = 16;
  using Run = __m256i;
  using Acc = __m256i;
  using Wide = __m256i;

  static __m256i ZeroRun() { return _mm256_setzero_si256(); }
  static __m256i ZeroAcc() { return _mm256_setzero_si256(); }
  static __m256i ZeroWide() { return _mm256_setzero_si256(); }
  static __m256i Splat(Byte c) { return _mm256_set1_epi16(c); }
  static __m256i Load(std::span<const std::uint16_t> cols, std::size_t at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cols.data() + at));
  }
  static __m256i Step(__m256i c, __m256i col, __m256i run) {
    return _mm256_and_si256(_mm256_cmpeq_epi16(c, col),
                            _mm256_add_epi16(run, _mm256_set1_epi16(1)));
  }
  static __m256i AddProducts(__m256i acc, __m256i next, __m256i run) {
    return _mm256_add_epi32(acc,
                            _mm256_madd_epi16(next, _mm256_add_epi16(run, _mm256_set1_epi16(2))));
  }
  static __m256i Widen(__m256i wide, __m256i acc) {
    const __m256i zero = _mm256_setzero_si256();
    wide = _mm256_add_epi64(wide, _mm256_unpacklo_epi32(acc, zero));
    return _mm256_add_epi64(wide, _mm256_unpackhi_epi32(acc, zero));
  }
  static std::uint64_t Total(__m256i wide) {
    alignas(32) std::uint64_t lane[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lane), wide);
    return lane[0] + lane[1] + lane[2] + lane[3];
  }
};

void WidenColumnsAvx2(const Byte* cols, std::size_t ncols, std::uint16_t* out) {
  std::fill_n(out, kPad, kNoByte);
  std::size_t j = 0;
  for (; j + 16 <= ncols; j += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cols + j));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + kPad + j), _mm256_cvtepu8_epi16(v));
  }
  for (; j < ncols; ++j) out[kPad + j] = cols[j];
  std::fill_n(out + kPad + ncols, kPad, kNoByte);
}

std::uint64_t SumRunsAvx2(const Byte* rows, std::size_t nrows,
                          std::span<const std::uint16_t> cols) {
  return avx2::SumRunsDiagonals<Avx2Ops>(rows, nrows, cols);
}

CMPSTR_TARGET_END()

CMPSTR_TARGET_BEGIN("avx512bw")
namespace avx512 {
#include "search/cmpstr_walk.inc"
}  // namespace avx512

// The mask of the compare picks the lanes that step; the others restart at 0.
struct Avx512Ops {
  static constexpr std::size_t kLanes = 32;
  using Run = __m512i;
  using Acc = __m512i;
  using Wide = __m512i;

  static __m512i ZeroRun() { return _mm512_setzero_si512(); }
  static __m512i ZeroAcc() { return _mm512_setzero_si512(); }
  static __m512i ZeroWide() { return _mm512_setzero_si512(); }
  static __m512i Splat(Byte c) { return _mm512_set1_epi16(c); }
  static __m512i Load(std::span<const std::uint16_t> cols, std::size_t at) {
    return _mm512_loadu_si512(cols.data() + at);
  }
  static __m512i Step(__m512i c, __m512i col, __m512i run) {
    return _mm512_maskz_add_epi16(_mm512_cmpeq_epi16_mask(c, col), run, _mm512_set1_epi16(1));
  }
  static __m512i AddProducts(__m512i acc, __m512i next, __m512i run) {
    return _mm512_add_epi32(acc,
                            _mm512_madd_epi16(next, _mm512_add_epi16(run, _mm512_set1_epi16(2))));
  }
  // The zero-masked unpacks, as GCC 12 takes the plain ones' undefined source for a fault.
  static __m512i Widen(__m512i wide, __m512i acc) {
    const __m512i zero = _mm512_setzero_si512();
    wide = _mm512_add_epi64(wide, _mm512_maskz_unpacklo_epi32(0xFFFF, acc, zero));
    return _mm512_add_epi64(wide, _mm512_maskz_unpackhi_epi32(0xFFFF, acc, zero));
  }
  static std::uint64_t Total(__m512i wide) {
    alignas(64) std::uint64_t lane[8];
    _mm512_store_si512(lane, wide);
    std::uint64_t sum = 0;
    for (const std::uint64_t x : lane) sum += x;
    return sum;
  }
};

// The tail too in one masked load and store, so that a short text costs a few instructions.
void WidenColumnsAvx512(const Byte* cols, std::size_t ncols, std::uint16_t* out) {
  const __m512i pad = _mm512_set1_epi16(static_cast<short>(kNoByte));
  static_assert(kPad == 32);
  _mm512_storeu_si512(out, pad);
  std::size_t j = 0;
  for (; j + 32 <= ncols; j += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cols + j));
    _mm512_storeu_si512(out + kPad + j, _mm512_cvtepu8_epi16(v));
  }
  if (j < ncols) {
    // The load reads none of the bytes its mask leaves out.
    const __mmask64 rest = (__mmask64{1} << (ncols - j)) - 1;
    // The zero-masked extract, for the reason Widen below gives.
    const __m256i v =
        _mm512_maskz_extracti64x4_epi64(0xF, _mm512_maskz_loadu_epi8(rest, cols + j), 0);
    _mm512_storeu_si512(out + kPad + j,
                        _mm512_mask_cvtepu8_epi16(pad, static_cast<__mmask32>(rest), v));
  }
  _mm512_storeu_si512(out + kPad + ncols, pad);
}

std::uint64_t SumRunsAvx512(const Byte* rows, std::size_t nrows,
                            std::span<const std::uint16_t> cols) {
  return avx512::SumRunsDiagonals<Avx512Ops>(rows, nrows, cols);
}

CMPSTR_TARGET_END()

#endif  // CMPSTR_X86

// The columns widened with the instructions of the kernel that walks them.
void WidenColumnsWith(Kernel k, const Byte* cols, std::size_t ncols, std::uint16_t* out) {
  switch (k) {
#ifdef CMPSTR_X86
    case Kernel::kAvx2: return WidenColumnsAvx2(cols, ncols, out);
    case Kernel::kAvx512: return WidenColumnsAvx512(cols, ncols, out);
#endif
    default: return WidenColumns(cols, ncols, out);
  }
}

// Twice the score, by a vector kernel.
std::uint64_t SumRunsVector(Kernel k, const Byte* rows, std::size_t nrows,
                            std::span<const std::uint16_t> cols) {
  switch (k) {
#ifdef CMPSTR_X86
    case Kernel::kSse2: return SumRunsDiagonals<Sse2Ops>(rows, nrows, cols);
    case Kernel::kAvx2: return SumRunsAvx2(rows, nrows, cols);
    case Kernel::kAvx512: return SumRunsAvx512(rows, nrows, cols);
#endif
    case Kernel::kPortable8: return SumRunsDiagonals<PortableOps<8>>(rows, nrows, cols);
    case Kernel::kPortable16: return SumRunsDiagonals<PortableOps<16>>(rows, nrows, cols);
    case Kernel::kPortable32: return SumRunsDiagonals<PortableOps<32>>(rows, nrows, cols);
    default: break;
  }
  throw std::invalid_argument("not a vector kernel");
}

std::int64_t Score(Kernel k, const char* s1, std::size_t l1, const char* s2, std::size_t l2) {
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
  if (k != Kernel::kScalar && nrows <= kMaxVectorRows) {
    const std::size_t width = ncols + 2 * kPad;
    if (ncols <= kStackColumns) {
      std::uint16_t colbuf[kStackColumns + 2 * kPad];
      WidenColumnsWith(k, cols, ncols, colbuf);
      total = SumRunsVector(k, rows, nrows, {colbuf, width});
    } else {
      std::vector<std::uint16_t> colbuf(width);
      WidenColumnsWith(k, cols, ncols, colbuf.data());
      total = SumRunsVector(k, rows, nrows, colbuf);
    }
    return static_cast<std::int64_t>(total / 2);
  }
  if (ncols < kStackColumns) {
    std::uint32_t run[kStackColumns] = {};
    total = SumRunsScalar(rows, nrows, cols, ncols, run);
  } else {
    std::vector<std::uint64_t> run(ncols + 1);
    total = SumRunsScalar(rows, nrows, cols, ncols, run.data());
  }
  return static_cast<std::int64_t>(total);
}

// What the CPU offers, asked once: the first question may come from another file's static
// constructor, before the runtime has looked.
struct Cpu {
  bool sse2 = false;
  bool avx2 = false;
  bool avx512bw = false;
};

const Cpu& ThisCpu() {
  static const Cpu cpu = [] {
    Cpu c;
#ifdef CMPSTR_X86
    __builtin_cpu_init();
    c.sse2 = __builtin_cpu_supports("sse2");
    c.avx2 = __builtin_cpu_supports("avx2");
    c.avx512bw = __builtin_cpu_supports("avx512bw");
#endif
    return c;
  }();
  return cpu;
}

Kernel Fastest() {
  const Cpu& cpu = ThisCpu();
  if (cpu.avx512bw) return Kernel::kAvx512;
  if (cpu.avx2) return Kernel::kAvx2;
  if (cpu.sse2) return Kernel::kSse2;
  return Kernel::kScalar;
}

}  // namespace

bool KernelAvailable(Kernel k) {
  switch (k) {
    case Kernel::kScalar:
    case Kernel::kPortable8:
    case Kernel::kPortable16:
    case Kernel::kPortable32: return true;
    case Kernel::kSse2: return ThisCpu().sse2;
    case Kernel::kAvx2: return ThisCpu().avx2;
    case Kernel::kAvx512: return ThisCpu().avx512bw;
  }
  return false;
}

std::int64_t CMPSTRN_WITH(Kernel k, const char* s1, std::size_t l1, const char* s2,
                          std::size_t l2) {
  if (!KernelAvailable(k)) throw std::invalid_argument("kernel not available here");
  return Score(k, s1, l1, s2, l2);
}

std::int64_t CMPSTRN(const char* s1, std::size_t l1, const char* s2, std::size_t l2) {
  static const Kernel fastest = Fastest();
  return Score(fastest, s1, l1, s2, l2);
}

void CmpstrText::Widen() const {
  static const Kernel fastest = Fastest();
  // Only a text the vector walk can take as columns is widened.
  if (fastest == Kernel::kScalar || l_ == 0) return;
  widened_ = l_ + 2 * kPad;
  if (wide_.size() < widened_) wide_.resize(widened_);
  WidenColumnsWith(fastest, reinterpret_cast<const Byte*>(s_), l_, wide_.data());
}

void CmpstrText::Set(const char* s, std::size_t l) {
  s_ = s;
  l_ = l;
  widened_ = 0;
  lazy_ = false;
  Widen();
}

void CmpstrText::View(const char* s, std::size_t l) {
  s_ = s;
  l_ = l;
  widened_ = 0;
  lazy_ = true;
}

std::int64_t CMPSTRN(const CmpstrText& a, const CmpstrText& b) {
  static const Kernel fastest = Fastest();
  // Rows over the shorter text, as CMPSTRN takes them; the score is symmetric.
  const CmpstrText& rows = a.l_ <= b.l_ ? a : b;
  const CmpstrText& cols = a.l_ <= b.l_ ? b : a;
  if (rows.l_ == 0) return 0;
  if (cols.lazy_ && cols.widened_ == 0 && rows.l_ <= kMaxVectorRows) cols.Widen();
  if (cols.widened_ == 0 || rows.l_ > kMaxVectorRows) return Score(fastest, a.s_, a.l_, b.s_, b.l_);
  return static_cast<std::int64_t>(SumRunsVector(fastest, reinterpret_cast<const Byte*>(rows.s_),
                                                 rows.l_, {cols.wide_.data(), cols.widened_}) /
                                   2);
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
