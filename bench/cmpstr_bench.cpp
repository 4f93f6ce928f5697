/*
 * Times CMPSTR, CMPSTR_REFERENCE and the separate kernels on two inputs: a set of question-like
 * pairs, and two equal strings of 200 letters. The pairs come from a generator with a fixed seed
 * and are built once, so the typical cases all measure the same texts. Two cases of each function
 * are registered by macro, while the kernel cases are added during static initialization, because
 * which of them exist depends on the CPU.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "search/cmpstr.h"
#include "search/cmpstr_kernels.h"

namespace {

struct Record {
  std::string question;
  std::string answers[3];
};

// Question-like text of Esperanto-ish words, cut to the given length.
std::string Words(std::mt19937& rng, std::size_t length, bool question) {
  // Each \xF9 is a single byte, so it counts as one character of the length. The r after the last
  // one is no hex digit and so ends the escape.
  static const char* const kWords[] = {
      "la",     "kio",   "kiu",       "kie",     "kiam",    "estas",  "de",       "en",
      "al",     "kaj",   "plej",      "granda",  "urbo",    "lando",  "chefurbo", "rivero",
      "monto",  "hundo", "kato",      "jaro",    "nomo",    "verkis", "fondis",   "unua",
      "homo",   "mondo", "lingvo",    "libro",   "shipo",   "kanto",  "nacia",    "sur",
      "ghis",   "post",  "antau\xF9", "dum",     "kiom",    "da",     "havas",    "loghas",
      "insulo", "maro",  "stelo",     "planedo", "reghino", "milito", "pacon",    "Eu\xF9ropo",
  };
  std::string s;
  while (s.size() < length) {
    if (!s.empty()) s += ' ';
    s += kWords[rng() % std::size(kWords)];
  }
  // The loop stops at or past the length, so the cut may fall inside a word: for length 5, "la
  // kiam" becomes "la ki", and as a question "la k?".
  s.resize(length);
  if (question && length > 1) s.back() = '?';
  return s;
}

// x^p for x uniform in [0, 1) skews the lengths towards the short end like real texts.
std::size_t Skewed(std::mt19937& rng, std::size_t lo, std::size_t hi, double p) {
  // The generator yields 32 bits, so dividing by 2^32 keeps x below 1 and hi is never reached.
  // With x = 0.5, the question call gives 20 + 53 = 73 and the answer call 1 + 14 = 15.
  const double x = static_cast<double>(rng()) / 4294967296.0;
  return lo + static_cast<std::size_t>(std::pow(x, p) * static_cast<double>(hi - lo));
}

// Every draw advances the shared generator, so reordering these calls or adding one changes all
// later texts and makes timings incomparable with earlier runs.
Record MakeRecord(std::mt19937& rng) {
  Record r;
  r.question = Words(rng, Skewed(rng, 20, 200, 1.75), true);  // median about 70
  for (std::string& a : r.answers) a = Words(rng, Skewed(rng, 1, 60, 2.0), false);  // about 15
  return r;
}

// What one search asks for: a new question and its answers against every recorded one, each
// text against each, sixteen pairs a record.
std::vector<std::pair<std::string, std::string>> TypicalPairs() {
  std::mt19937 rng(1987);
  const Record typed = MakeRecord(rng);
  std::vector<std::pair<std::string, std::string>> pairs;
  // 128 records of 16 pairs give 2048 pairs for one iteration.
  for (int n = 0; n < 128; ++n) {
    const Record rec = MakeRecord(rng);
    const std::string* mine[] = {&typed.question, &typed.answers[0], &typed.answers[1],
                                 &typed.answers[2]};
    const std::string* theirs[] = {&rec.question, &rec.answers[0], &rec.answers[1],
                                   &rec.answers[2]};
    for (const std::string* a : mine) {
      for (const std::string* b : theirs) pairs.emplace_back(*a, *b);
    }
  }
  return pairs;
}

// Built on the first call, which the benchmarks make before their timed loop, so generation is not
// measured.
const std::vector<std::pair<std::string, std::string>>& Typical() {
  static const auto pairs = TypicalPairs();
  return pairs;
}

// Table cells walked, l1 * l2 a pair: the rate that compares the kernels.
std::int64_t Cells(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::int64_t cells = 0;
  for (const auto& [a, b] : pairs) cells += static_cast<std::int64_t>(a.size() * b.size());
  return cells;
}

// Takes the cells of one iteration; the library multiplies them by the iteration count and divides
// by the time.
void SetCellRate(benchmark::State& state, std::int64_t cells_per_iteration) {
  state.counters["cells"] = benchmark::Counter(static_cast<double>(cells_per_iteration),
                                               benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Cmpstr_Typical(benchmark::State& state) {
  const auto& pairs = Typical();
  for (auto _ : state) {
    std::int64_t sum = 0;
    // CMPSTR gets no lengths, so the texts must hold no NUL; the word list has none. The sum gives
    // the results a use, so the compiler cannot drop the calls.
    for (const auto& [a, b] : pairs) sum += CMPSTR(a.c_str(), b.c_str());
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(pairs.size()));
  SetCellRate(state, Cells(pairs));
}
BENCHMARK(BM_Cmpstr_Typical);

// Reports pairs per second like the case above, but no cell rate.
void BM_CmpstrReference_Typical(benchmark::State& state) {
  const auto& pairs = Typical();
  for (auto _ : state) {
    std::int64_t sum = 0;
    for (const auto& [a, b] : pairs)
      sum += CMPSTR_REFERENCE(a.data(), a.size(), b.data(), b.size());
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(pairs.size()));
}
BENCHMARK(BM_CmpstrReference_Typical);

// Every letter equals every letter of the other text, so all 40,000 cells are matches, unlike in
// the mixed texts.
void BM_Cmpstr_OneLetter200(benchmark::State& state) {
  const std::string a(200, 'a');
  const std::string b(200, 'a');
  for (auto _ : state) benchmark::DoNotOptimize(CMPSTR(a.c_str(), b.c_str()));
  SetCellRate(state, 200 * 200);
}
BENCHMARK(BM_Cmpstr_OneLetter200);

void BM_CmpstrReference_OneLetter200(benchmark::State& state) {
  const std::string a(200, 'a');
  const std::string b(200, 'a');
  for (auto _ : state) {
    benchmark::DoNotOptimize(CMPSTR_REFERENCE(a.data(), a.size(), b.data(), b.size()));
  }
}
BENCHMARK(BM_CmpstrReference_OneLetter200);

// Each kernel the CPU has on the same inputs, named BM_CmpstrWith_<input>/<kernel>.
void BM_CmpstrWith_Typical(benchmark::State& state, Kernel kernel) {
  const auto& pairs = Typical();
  for (auto _ : state) {
    std::int64_t sum = 0;
    for (const auto& [a, b] : pairs)
      sum += CMPSTRN_WITH(kernel, a.data(), a.size(), b.data(), b.size());
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(pairs.size()));
  SetCellRate(state, Cells(pairs));
}

// The kernel is passed on without a check here; the registration below lets through only those the
// CPU has.
void BM_CmpstrWith_OneLetter200(benchmark::State& state, Kernel kernel) {
  const std::string a(200, 'a');
  const std::string b(200, 'a');
  for (auto _ : state) {
    benchmark::DoNotOptimize(CMPSTRN_WITH(kernel, a.data(), a.size(), b.data(), b.size()));
  }
  SetCellRate(state, 200 * 200);
}

// The lambda runs before main, so these cases are already registered when the library picks what
// to run. The bool exists only to give it an initializer to run in.
[[maybe_unused]] const bool kKernelsRegistered = [] {
  const std::pair<const char*, Kernel> kernels[] = {{"Scalar", Kernel::kScalar},
                                                    {"Sse2", Kernel::kSse2},
                                                    {"Avx2", Kernel::kAvx2},
                                                    {"Avx512", Kernel::kAvx512}};
  for (const auto& [name, kernel] : kernels) {
    if (!KernelAvailable(kernel)) continue;
    // A plain copy, since a structured binding cannot portably be captured before C++20. The
    // lambdas hold it by value because they run long after this loop has ended.
    const Kernel k = kernel;
    benchmark::RegisterBenchmark(("BM_CmpstrWith_Typical/" + std::string(name)).c_str(),
                                 [k](benchmark::State& state) { BM_CmpstrWith_Typical(state, k); });
    benchmark::RegisterBenchmark(
        ("BM_CmpstrWith_OneLetter200/" + std::string(name)).c_str(),
        [k](benchmark::State& state) { BM_CmpstrWith_OneLetter200(state, k); });
  }
  return true;
}();

}  // namespace
