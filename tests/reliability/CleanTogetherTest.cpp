// Keeping the bank clean while another program works on it: deletes and
// backups beside a running import, and a repair killed at any moment.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/reliability/driver.h"
#include "tests/reliability/figures.h"
#include "tests/reliability/process.h"
#include "tests/support/test_support.h"

namespace {

using reliability::DriverListLine;
using reliability::DriverRecord;
using reliability::Figures;
using testsupport::MakeRecord;
using testsupport::ReadBytes;
using testsupport::RecordBytes;
using testsupport::WriteBank;
using testsupport::WriteBytes;

constexpr std::size_t kGrando = 433;

// Starts a program in `dir`, its output into `out` there, or thrown away.
pid_t Start(const std::string& dir, std::vector<std::string> args,
            const std::string& out = "/dev/null") {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, STDOUT_FILENO);
    ::dup2(fd, STDERR_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

// The companion on the bank B.
pid_t StartCli(const std::string& dir, std::vector<std::string> args,
               const std::string& out = "/dev/null") {
  args.insert(args.begin(), {DEMANDARO_CLI, "--prefix", "B"});
  return Start(dir, std::move(args), out);
}

int WaitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

int ExitOf(pid_t pid) {
  const int status = WaitFor(pid);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool StillRunning(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == 0;
}

// Opens the writing end of a FIFO once the reader has opened it, at most
// about ten seconds; -1 when none came.
int OpenForWriting(const std::string& fifo, pid_t reader) {
  for (int i = 0; i < 10000 && StillRunning(reader); ++i) {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      ::fcntl(fd, F_SETFL, 0);
      return fd;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return -1;
}

// Waits until the process has read at least `bytes` and sleeps (here: for
// input), at most about ten seconds.
void WaitUntilAsleep(pid_t pid, std::size_t bytes) {
  const std::string proc = "/proc/" + std::to_string(pid);
  for (int i = 0; i < 10000; ++i) {
    const std::string io = ReadBytes(proc + "/io");
    const auto at = io.find("rchar: ");
    const bool read = at != std::string::npos && std::stoull(io.substr(at + 7)) >= bytes;
    const std::string text = ReadBytes(proc + "/stat");
    const auto end = text.rfind(')');
    if (read && end != std::string::npos && text.compare(end, 3, ") S") == 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

bool WriteAll(int fd, const std::string& bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += static_cast<std::size_t>(n);
  }
  return true;
}

std::string Bytes(const std::vector<registrero>& records) {
  std::string bytes;
  for (const auto& r : records) bytes += RecordBytes(r);
  return bytes;
}

std::vector<registrero> Records(const std::string& bytes) {
  std::vector<registrero> records(bytes.size() / kGrando);
  for (std::size_t i = 0; i < records.size(); ++i)
    std::memcpy(&records[i], bytes.data() + i * kGrando, kGrando);
  return records;
}

std::string KeyOf(const registrero& r) {
  return std::string(r.Kateg) + "/" + std::to_string(r.Nombro);
}

// The two importers: the companion, and the window program's "Legu l&iston".
enum class Importer { kCli, kWindow };

// Imports B.LIS into B; what it says goes to IMPORT.OUT.
pid_t StartImport(Importer importer, const testsupport::TempDir& dir) {
  if (importer == Importer::kCli)
    return StartCli(dir.path().string(), {"import", "B.LIS", "--format", "lis"}, "IMPORT.OUT");
  return Start(dir.path().string(), {RELIABILITY_DRIVER, "import", "B"}, "IMPORT.OUT");
}

TEST(CleanTogether, DeletesBesideARunningImportLoseOnlyTheDeletedQuestions) {
  // The list records every key twice, the second time over the first: a
  // record that a delete moved meanwhile must be rewritten at its new place.
  constexpr int kOld = 2000;
  constexpr int kKeys = 20000;
  constexpr int kDeletes = 20;
  // An import that stops early closes the pipe: a failure, not the end of the suite.
  struct IgnorePipe {
    void (*saved)(int) = std::signal(SIGPIPE, SIG_IGN);
    ~IgnorePipe() { std::signal(SIGPIPE, saved); }
  } ignorePipe;
  for (const Importer importer : {Importer::kCli, Importer::kWindow}) {
    SCOPED_TRACE(importer == Importer::kCli ? "the companion imports" : "the window imports");
    testsupport::TempDir dir;
    const std::string bank = dir / "B.DAT";
    std::vector<registrero> old;
    // The questions to delete among the others, the last record one that
    // the import rewrites.
    for (int n = 1; n <= kOld; ++n) {
      if (n % (kOld / kDeletes) == 1)
        old.push_back(DriverRecord("del", n / (kOld / kDeletes) + 1, "D"));
      old.push_back(DriverRecord("k", n, "O"));
    }
    WriteBank(bank, old);
    // The list comes through a pipe, a piece at a time, and a delete runs
    // after each piece while the import records it or waits for the next.
    std::vector<std::string> pieces(kDeletes);
    for (int pass = 0; pass < 2; ++pass)
      for (int n = 1; n <= kKeys; ++n)
        pieces[static_cast<std::size_t>((pass * kKeys + n - 1) * kDeletes / (2 * kKeys))] +=
            DriverListLine("k", n, pass == 0 ? "N" : "M");
    ASSERT_EQ(::mkfifo((dir / "B.LIS").c_str(), 0600), 0);

    const pid_t import = StartImport(importer, dir);
    ASSERT_GT(import, 0);
    const int pipe = OpenForWriting(dir / "B.LIS", import);
    ASSERT_GE(pipe, 0) << ReadBytes(dir / "IMPORT.OUT");
    // The first delete falls between the import's reading of the bank and
    // its first write: half of the first line is there, and the import has
    // read the bank and waits for the rest.
    std::string& first = pieces[0];
    ASSERT_TRUE(WriteAll(pipe, first.substr(0, 10)));
    first.erase(0, 10);
    WaitUntilAsleep(import, old.size() * kGrando + 10);
    int during = 0;
    for (int n = 1; n <= kDeletes; ++n) {
      if (StillRunning(import)) ++during;
      EXPECT_EQ(ExitOf(StartCli(dir.path().string(), {"delete", "del", std::to_string(n)})), 0)
          << "delete " << n;
      ASSERT_TRUE(WriteAll(pipe, pieces[static_cast<std::size_t>(n - 1)]))
          << ReadBytes(dir / "IMPORT.OUT");
    }
    ::close(pipe);
    EXPECT_EQ(ExitOf(import), 0) << ReadBytes(dir / "IMPORT.OUT");
    EXPECT_EQ(during, kDeletes) << "the import ended before its input did";

    const std::string bytes = ReadBytes(bank);
    ASSERT_EQ(bytes.size() % kGrando, 0u);
    std::map<std::string, int> seen;
    for (const registrero& r : Records(bytes)) {
      ++seen[KeyOf(r)];
      ASSERT_STREQ(r.Kateg, "k") << "a deleted question is back, or a record is torn";
      ASSERT_TRUE(r.Nombro >= 1 && r.Nombro <= kKeys);
      EXPECT_EQ(RecordBytes(r), RecordBytes(DriverRecord("k", r.Nombro, "M"))) << KeyOf(r);
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kKeys)) << "a question was lost";
    EXPECT_EQ(bytes.size(), kKeys * kGrando) << "a key is recorded twice";
    Figures::concurrentRecordsChecked += static_cast<long>(bytes.size() / kGrando);
  }
}

// Between two chunks of an import another program runs "delete a 1; add x 1;
// delete z 1; add z 1": the bank has its old size and its old last record,
// and x 1 stands where a 1 stood. The import's next chunk holds x 1: it must
// record over it, not take it for absent and append a copy that no lookup
// reaches.
TEST(CleanTogether, AnImportSeesAReshuffleBetweenItsChunksThatKeepsSizeAndLastRecord) {
  struct IgnorePipe {
    void (*saved)(int) = std::signal(SIGPIPE, SIG_IGN);
    ~IgnorePipe() { std::signal(SIGPIPE, saved); }
  } ignorePipe;
  for (const Importer importer : {Importer::kCli, Importer::kWindow}) {
    SCOPED_TRACE(importer == Importer::kCli ? "the companion imports" : "the window imports");
    testsupport::TempDir dir;
    const std::string bank = dir / "B.DAT";
    std::vector<registrero> old = {DriverRecord("a", 1, "O")};
    for (int n = 1; n <= 50; ++n) old.push_back(DriverRecord("k", n, "O"));
    WriteBank(bank, old);
    const std::string cwd = dir.path().string();
    auto add = [&](const char* category, const char* question) {
      return ExitOf(StartCli(cwd, {"add", "--category", category, "--number", "1", "--question",
                                   question, "--answer", "a", "--answer", "b", "--answer", "c"}));
    };
    // z 1 last, as the companion records it, so that it can be recorded
    // again byte for byte.
    ASSERT_EQ(add("z", "z"), 0);
    ASSERT_EQ(::mkfifo((dir / "B.LIS").c_str(), 0600), 0);
    const pid_t import = StartImport(importer, dir);
    ASSERT_GT(import, 0);
    const int pipe = OpenForWriting(dir / "B.LIS", import);
    ASSERT_GE(pipe, 0) << ReadBytes(dir / "IMPORT.OUT");
    std::string first;
    for (int n = 1; n <= 50; ++n) first += DriverListLine("k", n, "N");
    ASSERT_TRUE(WriteAll(pipe, first));
    // The first chunk is recorded once k 50 holds its new text.
    const std::string k50 = RecordBytes(DriverRecord("k", 50, "N"));
    for (int i = 0; i < 10000 && ReadBytes(bank).compare(50 * kGrando, kGrando, k50) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(ReadBytes(bank).compare(50 * kGrando, kGrando, k50), 0) << "the first chunk";
    WaitUntilAsleep(import, first.size());

    const std::string before = ReadBytes(bank);
    ASSERT_EQ(ExitOf(StartCli(cwd, {"delete", "a", "1"})), 0);
    ASSERT_EQ(add("x", "x"), 0);
    ASSERT_EQ(ExitOf(StartCli(cwd, {"delete", "z", "1"})), 0);
    ASSERT_EQ(add("z", "z"), 0);
    const std::string reshuffled = ReadBytes(bank);
    ASSERT_EQ(reshuffled.size(), before.size());
    ASSERT_EQ(reshuffled.compare(reshuffled.size() - kGrando, kGrando, before,
                                 before.size() - kGrando, kGrando),
              0);

    ASSERT_TRUE(WriteAll(pipe, DriverListLine("x", 1, "M")));
    ::close(pipe);
    EXPECT_EQ(ExitOf(import), 0) << ReadBytes(dir / "IMPORT.OUT");
    const std::string after = ReadBytes(bank);
    EXPECT_EQ(after.size(), before.size()) << "x 1 was appended again";
    EXPECT_EQ(after.compare(0, kGrando, RecordBytes(DriverRecord("x", 1, "M"))), 0)
        << "x 1 recorded over where it stands";
    EXPECT_EQ(ExitOf(StartCli(cwd, {"check"})), 0);
  }
}

TEST(CleanTogether, ABackupBesideARunningImportHoldsNoTornRecord) {
  // The import rewrites every recorded question, then appends as many.
  constexpr int kOld = 3000;
  testsupport::TempDir dir;
  const std::string bank = dir / "B.DAT";
  std::vector<registrero> old;
  for (int n = 1; n <= kOld; ++n) old.push_back(DriverRecord("k", n, "O"));
  WriteBank(bank, old);
  std::string list;
  for (int round = 0; round < 4; ++round)
    for (int n = 1; n <= 2 * kOld; ++n) list += DriverListLine("k", n, round % 2 == 0 ? "N" : "O");
  WriteBytes(dir / "B.LIS", list);

  const pid_t import = StartImport(Importer::kCli, dir);
  ASSERT_GT(import, 0);
  std::vector<std::string> backups;
  int during = 0;
  for (int i = 0; i < 40 && (i < 3 || StillRunning(import)); ++i) {
    if (StillRunning(import)) ++during;
    const std::string name = "BK" + std::to_string(i) + ".DAT";
    ASSERT_EQ(ExitOf(StartCli(dir.path().string(), {"backup", name})), 0) << name;
    backups.push_back(dir / name);
  }
  EXPECT_EQ(ExitOf(import), 0) << ReadBytes(dir / "IMPORT.OUT");
  std::printf("[ clean    ] %d of %zu backups while the import ran\n", during, backups.size());
  EXPECT_GT(during, 0) << "the import ended before the backups began";

  for (const std::string& path : backups) {
    SCOPED_TRACE(path);
    const std::string bytes = ReadBytes(path);
    ASSERT_EQ(bytes.size() % kGrando, 0u) << "a record cut short";
    ASSERT_GE(bytes.size(), kOld * kGrando);
    std::map<int, int> seen;
    for (const registrero& r : Records(bytes)) {
      ASSERT_STREQ(r.Kateg, "k");
      ASSERT_TRUE(r.Nombro >= 1 && r.Nombro <= 2 * kOld);
      ++seen[r.Nombro];
      const std::string found = RecordBytes(r);
      EXPECT_TRUE(found == RecordBytes(DriverRecord("k", r.Nombro, "O")) ||
                  found == RecordBytes(DriverRecord("k", r.Nombro, "N")))
          << "torn record " << r.Nombro;
    }
    EXPECT_EQ(seen.size(), bytes.size() / kGrando) << "a key twice";
    EXPECT_EQ(seen.begin()->first, 1);
    EXPECT_EQ(seen.rbegin()->first, static_cast<int>(seen.size()));
    Figures::concurrentRecordsChecked += static_cast<long>(bytes.size() / kGrando);
  }
}

// A repair killed again and again, each time from the same damaged bank: it
// leaves the old bank, the new one, or the new one with the moved record
// still also at the end, and the repair after it finishes the job.
TEST(RepairKills, AKilledRepairLeavesOneOfTheStatesAndTheNextRepairFinishes) {
  constexpr int kRecords = 3000;
  std::vector<registrero> clean;
  for (int n = 1; n <= kRecords; ++n)
    clean.push_back(MakeRecord("r", n, std::string("q").append(std::to_string(n))));
  struct Case {
    const char* what;
    std::size_t copyAt;  // where the copy of record 100 stands
  } cases[] = {{"a copy in the middle", 2000}, {"a copy at the end", kRecords}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto damaged = clean;
    damaged.insert(damaged.begin() + static_cast<std::ptrdiff_t>(c.copyAt), clean[99]);
    const std::string old = Bytes(damaged);
    // The repair moves the last record into the copy's slot, then cuts.
    auto moved = damaged;
    moved[c.copyAt] = damaged.back();
    const std::string copy = Bytes(moved);
    moved.pop_back();
    const std::string done = Bytes(moved);

    testsupport::TempDir dir;
    const std::string bank = dir / "B.DAT";
    std::mt19937 random(23);
    unsigned span = 4000;  // widens while no kill lets a repair through
    int stuck = 0;
    int kills = 0;
    std::map<std::string, int> states;
    for (int round = 0; round < 30; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      WriteBytes(bank, old);
      const pid_t pid = StartCli(dir.path().string(), {"check", "--repair"});
      ASSERT_GT(pid, 0);
      std::this_thread::sleep_for(std::chrono::microseconds(random() % span));
      ::kill(pid, SIGKILL);
      if (WIFSIGNALED(WaitFor(pid))) ++kills;

      const std::string bytes = ReadBytes(bank);
      const char* state = bytes == old    ? "old"
                          : bytes == done ? "new"
                          : bytes == copy ? "new with the moved copy"
                                          : nullptr;
      ASSERT_NE(state, nullptr) << bytes.size() << " bytes: neither old, new nor one copy";
      ++states[state];
      if (bytes == old) {
        if (++stuck == 4 && span < 512000) {
          span *= 2;
          stuck = 0;
        }
      } else {
        stuck = 0;
      }

      EXPECT_EQ(ExitOf(StartCli(dir.path().string(), {"check", "--repair"})), 0);
      ASSERT_TRUE(ReadBytes(bank) == done) << "the next repair did not finish the job";
      // Nothing to save: no side file beside the bank.
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                              std::filesystem::directory_iterator()),
                1);
    }
    Figures::killsSurvived += kills;
    std::printf("[ kills    ] %d kills of repairs (%s):", kills, c.what);
    for (const auto& [state, n] : states) std::printf(" %s %d;", state.c_str(), n);
    std::printf("\n");
    EXPECT_GE(kills, 10);
  }
}

}  // namespace
