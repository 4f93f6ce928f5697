// A whole search over generated banks: the ranking as the program builds it,
// on one core and on all of them, beside the plain loop (one 433-byte read
// per record, the triple-loop score, insertion by shifting). The last cases
// are the "&Serchu" command itself on the headless form, as its button runs
// it (under the shared lock) and without the lock, and what taking and
// dropping the shared lock costs alone.
//
//   search_bench [--benchmark_filter=...] [--bank_dir=DIR]
//
// Banks are written once per size into DIR (a fresh temporary directory
// unless given) and removed at the end when the directory was made here.

#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "bench/bank_generator.h"
#include "bench/bench_main.h"
#include "platform/memory/memory_backend.h"
#include "search/ranking.h"
#include "search/ranking_reference.h"
#include "store/file_lock.h"

namespace {

namespace fs = std::filesystem;

std::string gBankDir;

// One question file per size, generated on first use and kept open.
int BankFd(std::size_t records) {
  static std::map<std::size_t, int> open;
  auto it = open.find(records);
  if (it != open.end()) return it->second;
  const std::string path = gBankDir + "/BANK" + std::to_string(records) + ".DAT";
  if (!fs::exists(path) || fs::file_size(path) != records * sizeof(registrero)) {
    if (!benchbank::WriteBankFile(path, benchbank::BenchShape(records))) {
      std::perror(path.c_str());
      std::exit(1);
    }
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
  return open[records] = fd;
}

unsigned Cores() {
  return std::max(1u, std::thread::hardware_concurrency());
}

void Rate(benchmark::State& state, std::size_t records) {
  state.counters["records/s"] = benchmark::Counter(static_cast<double>(records),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}

// args: records, threads (0: one per core), and whether the scan also notes
// the keys and numbers and finds the entries' records, as "&Serchu" has it.
void BM_Search(benchmark::State& state) {
  const auto records = static_cast<std::size_t>(state.range(0));
  const auto threads = static_cast<unsigned>(state.range(1) == 0 ? Cores() : state.range(1));
  const int fd = BankFd(records);
  const registrero nova = benchbank::ProbeQuestion(benchbank::BenchShape(records));
  simil rangigo[NBRSIMIL];
  search::ScanExtras kromajhoj;
  kromajhoj.kategorioj = true;
  search::RangOpcioj opcioj;  // the program's own block size
  opcioj.fadenoj = threads;
  if (state.range(2) != 0) opcioj.kromajhoj = &kromajhoj;
  for (auto _ : state) {
    search::RANGIGU(fd, nova, search::Pezoj{}, rangigo, opcioj);
    benchmark::DoNotOptimize(rangigo);
    benchmark::ClobberMemory();
  }
  state.counters["threads"] = threads;
  Rate(state, records);
}

// The question bench/process_bench.sh searches for, alone in the form.
constexpr char kProcessQuestion[] = "Kiu estas la plej longa rivero de la suda kontinento?";

// The compute floor of a search: the same pairs scored on all cores from a
// bank already in memory, with no reading, ranking or key noting. args:
// records, the question (0 the benchmarks' probe with its answers, 1 the
// whole-process search's question alone), threads (0: one per core).
void BM_ScoreFromMemory(benchmark::State& state) {
  const auto records = static_cast<std::size_t>(state.range(0));
  const auto threads = static_cast<unsigned>(state.range(2) == 0 ? Cores() : state.range(2));
  const benchbank::BankShape shape = benchbank::BenchShape(records);
  std::vector<registrero> bank(records);
  if (::pread(BankFd(records), bank.data(), records * sizeof(registrero), 0) !=
      static_cast<ssize_t>(records * sizeof(registrero)))
    state.SkipWithError("cannot read the bank");
  registrero nova = benchbank::ProbeQuestion(shape);
  if (state.range(1) != 0) {
    nova = registrero{};
    std::memcpy(nova.Demando, kProcessQuestion, sizeof kProcessQuestion);
  }
  std::vector<std::int64_t> totals(records);
  // Blocks of the search's size, taken in turn as the search's workers take
  // theirs, so that a thread the shared machine holds back slows no other.
  const std::size_t block = search::RangOpcioj{}.blokoRegistroj;
  for (auto _ : state) {
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t)
      workers.emplace_back([&] {
        for (std::size_t from; (from = next.fetch_add(block)) < records;)
          search::TOTALOJ(nova, search::Pezoj{}, bank.data() + from,
                          std::min(block, records - from), totals.data() + from);
      });
    for (std::thread& w : workers) w.join();
    benchmark::DoNotOptimize(totals.data());
    benchmark::ClobberMemory();
  }
  state.counters["threads"] = threads;
  Rate(state, records);
}

void BM_SearchReference(benchmark::State& state) {
  const auto records = static_cast<std::size_t>(state.range(0));
  const int fd = BankFd(records);
  const registrero nova = benchbank::ProbeQuestion(benchbank::BenchShape(records));
  simil rangigo[NBRSIMIL];
  for (auto _ : state) {
    search::RANGIGU_REFERENCE(fd, nova, search::Pezoj{}, rangigo);
    benchmark::DoNotOptimize(rangigo);
    benchmark::ClobberMemory();
  }
  Rate(state, records);
}

LRESULT PlainProc(HWINDOW hWnd, UINT Message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hWnd, Message, wParam, lParam);
}

// "&Serchu" on the 47 controls of the form, headless: reading the form, the
// ranking with one thread per core, and showing entry 0 (found by key).
void BM_SerchuCommand(benchmark::State& state) {
  const auto records = static_cast<std::size_t>(state.range(0));
  BankFd(records);  // the bank exists
  platform::MemoryBackend backend;
  platform::BackendInstaller installed(backend);
  INITRES();
  WNDCLASS wc;
  wc.lpfnWndProc = PlainProc;
  wc.lpszClassName = "Formo";
  RegisterClass(&wc);
  HWINDOW main =
      CreateWindow("Formo", "Formo", WS_OVERLAPPEDWINDOW, 0, 0, 600, 290, 0, 0, 0, nullptr);
  CREATECONTROLS(main, NBRCTL, RES, HCTLOBJ);
  auto wnd = std::make_unique<TAppliWindow>(nullptr, "Administrado de demandaro");
  wnd->HWindow = main;
  WND = wnd.get();
  for (int id : {ID_SNDTD, ID_SNRTD, ID_SNDTR, ID_SNRTR}) REDEFSETDLGITEMTEXT(main, id, "1");
  const std::string prefix = gBankDir + "/BANK" + std::to_string(records);
  REDEFSETDLGITEMTEXT(main, ID_DISKSTOKEJO, prefix.c_str());
  if (wnd->Malfermu() != 0) state.SkipWithError("cannot open the bank");

  const registrero nova = benchbank::ProbeQuestion(benchbank::BenchShape(records));
  REDEFSETDLGITEMTEXT(main, ID_KATEG, nova.Kateg);
  REDEFSETDLGITEMTEXT(main, ID_NOMBRO, "1");
  REDEFSETDLGITEMTEXT(main, ID_DEMANDO, nova.Demando);
  for (int i = 0; i < 3; ++i) REDEFSETDLGITEMTEXT(main, ID_RESPONDO1 + i, nova.Respondo[i]);
  TMessage msg;
  // Arg 1: the button's handler, which holds one shared lock for the whole
  // command; 0: the command alone, as it ran before readers took a lock.
  const bool locked = state.range(1) != 0;
  // Arg 2: the first search after the bank is opened, which also takes the
  // scan's key hashes into the window's key index.
  const bool first = state.range(2) != 0;
  for (auto _ : state) {
    if (first) wnd->ForgesuIndekson();
    if (locked)
      HANDLECTLID_SERCHU(&msg);
    else
      wnd->Serchu(msg);
    benchmark::ClobberMemory();
  }
  Rate(state, records);
  WND = nullptr;
  wnd.reset();
  DestroyWindow(main);
  std::memset(HCTLOBJ, 0, sizeof HCTLOBJ);
}

void BM_SharedLock(benchmark::State& state) {
  const int fd = BankFd(10000);
  for (auto _ : state) {
    const store::FileLock lock(fd, store::Lock::kShared);
    benchmark::DoNotOptimize(lock.held());
  }
}

BENCHMARK(BM_Search)
    ->ArgNames({"records", "threads", "learns"})
    ->Args({10000, 1, 0})
    ->Args({10000, 0, 0})
    ->Args({100000, 1, 0})
    ->Args({100000, 0, 0})
    ->Args({100000, 0, 1})
    ->Args({1000000, 1, 0})
    ->Args({1000000, 0, 0})
    ->Args({1000000, 0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ScoreFromMemory)
    ->ArgNames({"records", "question", "threads"})
    ->Args({100000, 0, 0})
    ->Args({1000000, 0, 1})
    ->Args({1000000, 0, 0})
    ->Args({1000000, 1, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SearchReference)
    ->ArgNames({"records"})
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// The plain loop takes most of a minute on a million records: one run.
BENCHMARK(BM_SearchReference)
    ->ArgNames({"records"})
    ->Arg(1000000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SerchuCommand)
    ->ArgNames({"records", "locked", "first"})
    ->Args({100000, 1, 0})
    ->Args({100000, 0, 0})
    ->Args({1000000, 1, 0})
    ->Args({1000000, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SharedLock)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return benchbank::RunWithBankDir(argc, argv, "bench", gBankDir);
}
