// The list file on generated banks: "Legu l&iston" of 100,000 lines into an
// empty question file beside the plain import that rescans the question file
// for every line (one 433-byte read per record), and "&Kreu liston" of
// 100,000 records beside copying the question file. The import flushes what
// it recorded to the disk every 8192 records and at its end; BM_Import/.../0
// is the same import with fdatasync made a no-op, as it ran before. BM_Record
// is one recording as "&Registru" makes it, with and without its fdatasync:
// what being on the disk costs per record.
//
//   import_bench [--benchmark_filter=...] [--bank_dir=DIR]
//
// The plain import is quadratic in the lines, so it runs on a few thousand
// lines only; its counter extrapolated_100k_s scales its time by
// (100,000 / lines)^2. Files go to DIR (a fresh temporary directory unless
// given), which is removed at the end when it was made here.

#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bank_generator.h"
#include "bench/bench_main.h"
#include "lists/list_file.h"
#include "store/appliwindow.h"
#include "store/file_layer.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kLines = 100000;

std::string gDir;

[[noreturn]] void Fail(const std::string& what) {
  std::perror(what.c_str());
  std::exit(1);
}

int OpenOrFail(const std::string& path, int flags) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0) Fail(path);
  return fd;
}

std::string BankPath() {
  return gDir + "/BANK.DAT";
}
std::string ListPath() {
  return gDir + "/BANK.LIS";
}

// The question file of kLines generated records and its list, made once.
void MakeFiles() {
  static bool made = false;
  if (made) return;
  if (!benchbank::WriteBankFile(BankPath(), benchbank::BenchShape(kLines))) Fail(BankPath());
  TAppliWindow w(nullptr, "bench");
  w.fd.Reset(OpenOrFail(BankPath(), O_RDWR));
  if (!lists::Eksportu(w, ListPath())) Fail(ListPath());
  made = true;
}

// The first `lines` lines of the list, as a list file of their own.
std::string ListOf(std::size_t lines) {
  MakeFiles();
  const std::string path = gDir + "/FIRST" + std::to_string(lines) + ".LIS";
  if (fs::exists(path)) return path;
  std::FILE* in = std::fopen(ListPath().c_str(), "rb");
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (in == nullptr || out == nullptr) Fail(path);
  char line[1024];
  for (std::size_t i = 0; i < lines && std::fgets(line, sizeof line, in) != nullptr; ++i)
    std::fputs(line, out);
  std::fclose(in);
  if (std::fclose(out) != 0) Fail(path);
  return path;
}

// An empty question file for one import.
void FreshBank(TAppliWindow& w, const std::string& path) {
  w.fd.Reset(OpenOrFail(path, O_RDWR | O_CREAT | O_TRUNC));
  w.DosierNomo = path;
}

int NoFlush(int) {
  return 0;
}

// args: lines, flushed (0: fdatasync a no-op)
void BM_Import(benchmark::State& state) {
  const auto lines = static_cast<std::size_t>(state.range(0));
  const std::string list = lines == kLines ? (MakeFiles(), ListPath()) : ListOf(lines);
  store::FileOpsGuard guard;
  if (state.range(1) == 0) store::Ops().fdatasync = NoFlush;
  TAppliWindow w(nullptr, "bench");
  for (auto _ : state) {
    state.PauseTiming();
    FreshBank(w, gDir + "/IMPORTED.DAT");
    state.ResumeTiming();
    if (!lists::Importu(w, list)) Fail(list);
  }
  if (fs::file_size(gDir + "/IMPORTED.DAT") != lines * sizeof(registrero)) Fail("import size");
  state.counters["lines/s"] =
      benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsIterationInvariantRate);
}

// The import as first described: for every line, read the question file from
// its start one record at a time until the key turns up, then rewrite it in
// place or append.
void PlainImport(TAppliWindow& w, const std::string& list) {
  std::FILE* in = std::fopen(list.c_str(), "r");
  if (in == nullptr) Fail(list);
  char lineo[1000];
  for (;;) {
    if (std::fgets(lineo, sizeof lineo, in) == nullptr || std::feof(in)) break;
    std::size_t n = std::strlen(lineo);
    if (n > 0) lineo[n - 1] = '\0';
    if (n > 1 && lineo[n - 2] == '\r') lineo[n - 2] = '\0';
    w.Analizu(lineo);
    registrero record;
    off_t at = 0;
    bool found = false;
    while (::pread(w.fd.get(), &record, sizeof record, at) == static_cast<ssize_t>(sizeof record)) {
      if (SamaShlosilo(record, w.r)) {
        found = true;
        break;
      }
      at += static_cast<off_t>(sizeof record);
    }
    if (!found) at = ::lseek(w.fd.get(), 0, SEEK_END);
    if (::pwrite(w.fd.get(), &w.r, sizeof w.r, at) != static_cast<ssize_t>(sizeof w.r))
      Fail("pwrite");
  }
  std::fclose(in);
}

void BM_PlainImport(benchmark::State& state) {
  const auto lines = static_cast<std::size_t>(state.range(0));
  const std::string list = ListOf(lines);
  TAppliWindow w(nullptr, "bench");
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    FreshBank(w, gDir + "/PLAIN.DAT");
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    PlainImport(w, list);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  if (fs::file_size(gDir + "/PLAIN.DAT") != lines * sizeof(registrero)) Fail("plain size");
  state.counters["lines/s"] =
      benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsIterationInvariantRate);
  // lines * (lines - 1) / 2 record reads: the time grows with the square.
  const double scale = static_cast<double>(kLines) / static_cast<double>(lines);
  state.counters["extrapolated_100k_s"] =
      seconds / static_cast<double>(state.iterations()) * scale * scale;
}

// One new question recorded into a bank of 1,000, with its fdatasync
// (arg 1) or without (arg 0).
void BM_Record(benchmark::State& state) {
  MakeFiles();
  store::FileOpsGuard guard;
  const bool flushed = state.range(0) != 0;
  TAppliWindow w(nullptr, "bench");
  FreshBank(w, gDir + "/RECORDED.DAT");
  std::int16_t n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (n == 1000) {
      FreshBank(w, gDir + "/RECORDED.DAT");
      n = 0;
    }
    std::memset(&w.r, 0, sizeof w.r);
    std::snprintf(w.r.Kateg, sizeof w.r.Kateg, "bench");
    w.r.Nombro = ++n;
    std::snprintf(w.r.Demando, sizeof w.r.Demando, "Demando %d", n);
    state.ResumeTiming();
    if (!w.RegistruRegistreron()) Fail("record");
    if (flushed && !w.Sinkronigu()) Fail("fdatasync");
  }
}

void BM_Export(benchmark::State& state) {
  MakeFiles();
  TAppliWindow w(nullptr, "bench");
  w.fd.Reset(OpenOrFail(BankPath(), O_RDONLY));
  const std::string out = gDir + "/EXPORTED.LIS";
  for (auto _ : state)
    if (!lists::Eksportu(w, out)) Fail(out);
  state.counters["records/s"] = benchmark::Counter(static_cast<double>(kLines),
                                                   benchmark::Counter::kIsIterationInvariantRate);
  state.counters["bytes"] = static_cast<double>(fs::file_size(out));
}

// Copying the question file with the same care as the export: through a
// temporary file that is flushed to disk, closed and renamed.
void BM_CopyBankFile(benchmark::State& state) {
  MakeFiles();
  const std::string out = gDir + "/COPY.DAT";
  std::vector<char> buffer(std::size_t{1} << 20);
  for (auto _ : state) {
    int in = OpenOrFail(BankPath(), O_RDONLY);
    const std::string temp = out + ".tmp";
    int fd = OpenOrFail(temp, O_WRONLY | O_CREAT | O_TRUNC);
    for (;;) {
      ssize_t n = ::read(in, buffer.data(), buffer.size());
      if (n < 0) Fail("read");
      if (n == 0) break;
      if (::write(fd, buffer.data(), static_cast<std::size_t>(n)) != n) Fail("write");
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) Fail("fsync");
    ::close(in);
    if (std::rename(temp.c_str(), out.c_str()) != 0) Fail("rename");
  }
  state.counters["bytes"] = static_cast<double>(fs::file_size(out));
}

BENCHMARK(BM_Import)
    ->ArgNames({"lines", "flushed"})
    ->Args({2000, 1})
    ->Args({kLines, 1})
    ->Args({kLines, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Record)
    ->ArgNames({"flushed"})
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_PlainImport)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Export)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyBankFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return benchbank::RunWithBankDir(argc, argv, "lists", gDir);
}
