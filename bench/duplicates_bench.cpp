// "duplicates" on generated banks: the search as the companion runs it (all
// cores, pairs that cannot reach the threshold skipped) beside the plain loop
// that scores every pair on all cores. The plain loop's case also times the
// search once and reports how many times faster it is. The search by
// answers and by both figures runs beside the one by question texts, and the
// companion itself runs as a whole process on a million questions, with its
// peak memory.
//
//   duplicates_bench [--benchmark_filter=...]

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bank_generator.h"
#include "search/near_duplicates.h"
#include "search/near_duplicates_reference.h"

namespace {

// The question texts of a generated bank, made once per size.
const std::vector<std::string_view>& Questions(std::size_t records) {
  static std::map<std::size_t, std::vector<registrero>> banks;
  static std::map<std::size_t, std::vector<std::string_view>> texts;
  auto it = texts.find(records);
  if (it != texts.end()) return it->second;
  benchbank::BankGenerator generator(benchbank::BenchShape(records));
  std::vector<registrero>& bank = banks[records];
  bank.reserve(records);
  for (std::size_t i = 0; i < records; ++i) bank.push_back(generator.Next());
  std::vector<std::string_view>& views = texts[records];
  for (const registrero& r : bank) views.emplace_back(r.Demando, KampLongo(r.Demando));
  return views;
}

// Questions with answers, half of the repeats keeping the answers of the
// question they repeat in another order, so that every way finds pairs.
const search::QuestionTexts& QuestionsWithAnswers(std::size_t records) {
  static std::map<std::size_t, search::QuestionTexts> banks;
  auto it = banks.find(records);
  if (it != banks.end()) return it->second;
  benchbank::BankShape shape = benchbank::BenchShape(records);
  shape.sameAnswers = 0.5;
  benchbank::BankGenerator generator(shape);
  search::QuestionTexts& texts = banks[records];
  for (std::size_t i = 0; i < records; ++i) {
    const registrero r = generator.Next();
    texts.Add(KampTeksto(r.Demando),
              {KampTeksto(r.Respondo[0]), KampTeksto(r.Respondo[1]), KampTeksto(r.Respondo[2])});
  }
  return texts;
}

double Seconds(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Finds the pairs of texts at P = the second argument, in hundredths.
template <typename Texts>
void TimePairs(benchmark::State& state, const Texts& texts) {
  search::AlikeOptions options;
  options.minSimilarity = static_cast<double>(state.range(1)) / 100;
  std::size_t pairs = 0;
  for (auto _ : state) {
    const auto found = search::FindAlikePairs(texts, options);
    pairs = found.size();
    benchmark::DoNotOptimize(found.data());
  }
  state.counters["pairs"] = static_cast<double>(pairs);
}

void BM_Duplicates(benchmark::State& state) {
  const auto& texts = Questions(static_cast<std::size_t>(state.range(0)));
  TimePairs(state, texts);
}
BENCHMARK(BM_Duplicates)
    ->ArgsProduct({{2000, 20000}, {80}})
    ->Args({20000, 50})
    ->Args({20000, 95})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Questions written in series, which share long pieces: args records, P in
// hundredths. The pairs a look-alike bank has must stay few to find.
void BM_DuplicatesLookAlike(benchmark::State& state) {
  static std::map<std::size_t, std::vector<std::string>> banks;
  const auto records = static_cast<std::size_t>(state.range(0));
  auto& bank = banks[records];
  if (bank.empty()) bank = benchbank::LookAlikeQuestions(records);
  const std::vector<std::string_view> texts(bank.begin(), bank.end());
  TimePairs(state, texts);
}
BENCHMARK(BM_DuplicatesLookAlike)
    ->ArgNames({"records", "P"})
    ->Args({50000, 80})
    ->Args({200000, 80})
    ->Args({1000000, 80})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_DuplicatesPlainLoop(benchmark::State& state) {
  const auto& texts = Questions(static_cast<std::size_t>(state.range(0)));
  search::AlikeOptions options;
  options.minSimilarity = 0.8;
  std::size_t pairs = 0;
  double plain = 0;
  for (auto _ : state) {
    plain = Seconds([&] { pairs = search::FindAlikePairsBruteForce(texts, options).size(); });
  }
  std::size_t prunedPairs = 0;
  const double pruned =
      Seconds([&] { prunedPairs = search::FindAlikePairs(texts, options).size(); });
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

// args: records, way (0 question, 1 answers, 2 both). Beside it the search of
// the question texts alone, the whole of the report before it showed answers:
// times_texts_alone is how many times longer the way takes.
void BM_DuplicatesBy(benchmark::State& state) {
  const auto records = static_cast<std::size_t>(state.range(0));
  const auto by = static_cast<search::AlikeBy>(state.range(1));
  const search::QuestionTexts& texts = QuestionsWithAnswers(records);
  search::AlikeOptions options;
  options.minSimilarity = 0.8;
  std::size_t pairs = 0;
  for (auto _ : state) {
    const auto found = search::FindAlikeQuestions(texts, by, options);
    pairs = found.size();
    benchmark::DoNotOptimize(found.data());
  }
  std::vector<std::string_view> questions;
  for (std::size_t i = 0; i < texts.size(); ++i) questions.push_back(texts.Question(i));
  double alone = 1e300;
  for (int round = 0; round < 5; ++round)
    alone = std::min(alone, Seconds([&] { search::FindAlikePairs(questions, options); }));
  double way = 1e300;
  for (int round = 0; round < 5; ++round)
    way = std::min(way, Seconds([&] { search::FindAlikeQuestions(texts, by, options); }));
  state.counters["pairs"] = static_cast<double>(pairs);
  state.counters["times_texts_alone"] = way / alone;
}
BENCHMARK(BM_DuplicatesBy)
    ->ArgNames({"records", "by"})
    ->ArgsProduct({{20000}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A scratch folder for the banks of whole-process runs, removed at the end.
class Scratch {
 public:
  Scratch() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "demandaro-dup-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~Scratch() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

const std::string& ProcessBank(std::size_t records) {
  static Scratch scratch;
  static std::map<std::size_t, std::string> prefixes;
  auto it = prefixes.find(records);
  if (it != prefixes.end()) return it->second;
  const std::string prefix = scratch.path() + "/BANK" + std::to_string(records);
  if (scratch.path().empty() ||
      !benchbank::WriteBankFile(prefix + ".DAT", benchbank::BenchShape(records))) {
    std::perror(prefix.c_str());
    std::exit(1);
  }
  return prefixes[records] = prefix;
}

// args: records, way (0 question, 1 answers, 2 both). demandaro-cli
// duplicates as a whole process, its output thrown away: wall time and the
// peak resident memory.
void BM_DuplicatesProcess(benchmark::State& state) {
  const std::string& prefix = ProcessBank(static_cast<std::size_t>(state.range(0)));
  static const char* const kWays[] = {"question", "answers", "both"};
  const char* way = kWays[state.range(1)];
  long peakKiB = 0;
  for (auto _ : state) {
    const pid_t child = ::fork();
    if (child == 0) {
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDOUT_FILENO);
      ::execl(DEMANDARO_CLI, DEMANDARO_CLI, "--prefix", prefix.c_str(), "duplicates", "--by", way,
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
      state.SkipWithError("demandaro-cli duplicates failed");
      return;
    }
    peakKiB = usage.ru_maxrss;
  }
  state.counters["peak_MiB"] = static_cast<double>(peakKiB) / 1024;
}
BENCHMARK(BM_DuplicatesProcess)
    ->ArgNames({"records", "by"})
    ->Args({20000, 0})
    ->Args({20000, 2})
    ->Args({1000000, 0})
    ->Args({1000000, 2})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
