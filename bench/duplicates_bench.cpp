// "duplicates" on generated banks: the search as the companion runs it (all
// cores, pairs that cannot reach the threshold skipped) beside the plain loop
// that scores every pair on all cores. The plain loop's case also times the
// search once and reports how many times faster it is.
//
//   duplicates_bench [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <map>
#include <string_view>
#include <vector>

#include "bench/bank_generator.h"
#include "cli/duplicates.h"

namespace {

// The question texts of a generated bank, made once per size.
const std::vector<std::string_view>& Questions(std::size_t records) {
  static std::map<std::size_t, std::vector<registrero>> banks;
  static std::map<std::size_t, std::vector<std::string_view>> texts;
  auto it = texts.find(records);
  if (it != texts.end()) return it->second;
  benchbank::BankShape shape;
  shape.records = records;
  shape.seed = 20240601;
  benchbank::BankGenerator generator(shape);
  std::vector<registrero>& bank = banks[records];
  bank.reserve(records);
  for (std::size_t i = 0; i < records; ++i) bank.push_back(generator.Next());
  std::vector<std::string_view>& views = texts[records];
  for (const registrero& r : bank) views.emplace_back(r.Demando, KampLongo(r.Demando));
  return views;
}

double Seconds(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_Duplicates(benchmark::State& state) {
  const auto& texts = Questions(static_cast<std::size_t>(state.range(0)));
  cli::AlikeOptions options;
  options.minSimilarity = static_cast<double>(state.range(1)) / 100;
  std::size_t pairs = 0;
  for (auto _ : state) {
    const auto found = cli::FindAlikePairs(texts, options);
    pairs = found.size();
    benchmark::DoNotOptimize(found.data());
  }
  state.counters["pairs"] = static_cast<double>(pairs);
}
BENCHMARK(BM_Duplicates)
    ->ArgsProduct({{2000, 20000}, {80}})
    ->Args({20000, 50})
    ->Args({20000, 95})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_DuplicatesPlainLoop(benchmark::State& state) {
  const auto& texts = Questions(static_cast<std::size_t>(state.range(0)));
  cli::AlikeOptions options;
  options.minSimilarity = 0.8;
  std::size_t pairs = 0;
  double plain = 0;
  for (auto _ : state) {
    plain = Seconds([&] { pairs = cli::FindAlikePairsBruteForce(texts, options).size(); });
  }
  std::size_t prunedPairs = 0;
  const double pruned = Seconds([&] { prunedPairs = cli::FindAlikePairs(texts, options).size(); });
  state.counters["pairs"] = static_cast<double>(pairs);
  state.counters["times_the_search"] = plain / pruned;
  if (prunedPairs != pairs) state.SkipWithError("the search and the plain loop disagree");
}
BENCHMARK(BM_DuplicatesPlainLoop)
    ->Arg(2000)
    ->Arg(20000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
