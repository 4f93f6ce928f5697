// Two programs on one bank: each command that finds and writes holds an
// exclusive lock on the question file, so neither overwrites the other's new
// records nor records a key twice.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "store/file_io.h"
#include "store/file_lock.h"
#include "tests/reliability/driver.h"
#include "tests/reliability/figures.h"
#include "tests/reliability/process.h"
#include "tests/support/test_support.h"

namespace {

using reliability::DriverRecord;
using reliability::Figures;
using testsupport::MakeRecord;
using testsupport::ReadBank;
using testsupport::ReadBytes;
using testsupport::RecordBytes;
using testsupport::WriteBank;
using testsupport::WriteBytes;

std::string Key(const registrero& r) {
  return std::string(r.Kateg, KampLongo(r.Kateg)) + "/" + std::to_string(r.Nombro);
}

class TwoPrograms : public testsupport::FormFixture {
 protected:
  // Ten questions recorded before either program starts.
  void Bank() {
    std::vector<registrero> bank;
    for (int i = 1; i <= 10; ++i)
      bank.push_back(MakeRecord("antaua", i, std::string("q").append(std::to_string(i))));
    WriteBank(BankPath(), bank);
    Open(Prefix());
    earlier_ = ReadBytes(BankPath());
  }
  // The earlier questions are where they were, byte for byte, and the file
  // holds whole records only.
  std::vector<registrero> CheckedBank() {
    std::string bytes = ReadBytes(BankPath());
    EXPECT_EQ(bytes.size() % 433, 0u);
    EXPECT_EQ(bytes.substr(0, earlier_.size()), earlier_);
    auto bank = ReadBank(BankPath());
    bank.erase(bank.begin(), bank.begin() + 10);
    return bank;
  }

  std::string earlier_;
};

TEST_F(TwoPrograms, TheLockOutlivesClosingAnotherDescriptorOfTheFile) {
  Bank();
  reliability::Spawned writer;
  {
    store::FileLock lock(wnd_->fd.get(), store::Lock::kExclusive);
    // What "Shan&gu" on the same prefix does to the file meanwhile: a classic
    // fcntl lock would be gone after this close.
    int other = ::open(BankPath().c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ::close(other);

    EXPECT_EQ(reliability::RunDriver({"trylock", Prefix()}).status, 3);
    writer = reliability::StartDriver({"record", Prefix(), "k", "1", "1", "B"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(ReadBytes(BankPath()), earlier_) << "the second program waits for the lock";
  }
  auto ended = reliability::Wait(writer);
  EXPECT_TRUE(ended.exited);
  EXPECT_EQ(ended.status, 0) << ended.out;
  auto added = CheckedBank();
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(RecordBytes(added[0]), RecordBytes(DriverRecord("k", 1, "B")));
}

// Every lock and unlock, and which lock each read and write came under.
struct LockLog {
  int shared = 0;
  int exclusive = 0;
  int unlocks = 0;
  int reads = 0;
  int unlockedReads = 0;
  int writes = 0;
  int writesWithoutExclusive = 0;
  int held = 0;  // LOCK_SH, LOCK_EX or 0
};
LockLog lockLog;

int LoggingFlock(int fd, int operation) {
  const int rc = store::SystemOps().flock(fd, operation);
  if (rc != 0) return rc;
  const int kind = operation & ~LOCK_NB;
  if (kind == LOCK_UN) {
    ++lockLog.unlocks;
    lockLog.held = 0;
  } else {
    ++(kind == LOCK_EX ? lockLog.exclusive : lockLog.shared);
    lockLog.held = kind;
  }
  return rc;
}
ssize_t LoggingPread(int fd, void* buf, std::size_t n, off_t offset) {
  ++lockLog.reads;
  if (lockLog.held == 0) ++lockLog.unlockedReads;
  return store::SystemOps().pread(fd, buf, n, offset);
}
ssize_t LoggingPwrite(int fd, const void* buf, std::size_t n, off_t offset) {
  ++lockLog.writes;
  if (lockLog.held != LOCK_EX) ++lockLog.writesWithoutExclusive;
  return store::SystemOps().pwrite(fd, buf, n, offset);
}

TEST_F(TwoPrograms, ReadersHoldTheSharedLockAndWritersTheExclusiveOneOncePerCommand) {
  Bank();
  testsupport::WriteBytes(Prefix() + ".LIS", reliability::DriverListLine("nova", 5, "I"));
  store::FileOpsGuard guard;
  store::Ops().flock = LoggingFlock;
  store::Ops().pread = LoggingPread;
  store::Ops().pwrite = LoggingPwrite;
  struct Case {
    const char* what;
    void (*command)(TAppliWindow&, TMessage&);
    int shared, exclusive;
    bool writes;
  };
  const Case cases[] = {
      {"record a new key", [](TAppliWindow& w, TMessage& m) { w.Registru(m); }, 0, 1, true},
      {"record it again", [](TAppliWindow& w, TMessage& m) { w.Registru(m); }, 0, 1, true},
      {"read", [](TAppliWindow& w, TMessage& m) { w.Legu(m); }, 1, 0, false},
      {"step", [](TAppliWindow& w, TMessage&) { w.LeguSekvanta(1); }, 1, 0, false},
      // One lock for the whole ranking and the entry it shows, not one per record.
      {"search", [](TAppliWindow&, TMessage& m) { HANDLECTLID_SERCHU(&m); }, 1, 0, false},
      {"next", [](TAppliWindow& w, TMessage& m) { w.Sekvanta(m); }, 1, 0, false},
      {"clear", [](TAppliWindow& w, TMessage& m) { w.Forvishu(m); }, 0, 0, false},
      {"export", [](TAppliWindow& w, TMessage& m) { w.KreuListon(m); }, 1, 0, false},
      // Each chunk is looked up and written under the exclusive lock.
      {"import", [](TAppliWindow& w, TMessage& m) { w.LeguListon(m); }, 0, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fill("nova", "", "q");
    lockLog = {};
    c.command(*wnd_, msg_);
    EXPECT_TRUE(backend_.messageBoxes().empty());
    EXPECT_EQ(lockLog.shared, c.shared);
    EXPECT_EQ(lockLog.exclusive, c.exclusive);
    EXPECT_EQ(lockLog.unlocks, c.shared + c.exclusive) << "dropped before the command returns";
    EXPECT_EQ(lockLog.unlockedReads, 0);
    EXPECT_EQ(lockLog.writesWithoutExclusive, 0);
    EXPECT_EQ(lockLog.writes > 0, c.writes);
  }
}

// Runs the two drivers at once; both must finish without a message.
void RunTogether(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  auto first = reliability::StartDriver(a);
  auto second = reliability::StartDriver(b);
  for (const auto& ended : {reliability::Wait(first), reliability::Wait(second)}) {
    EXPECT_TRUE(ended.exited);
    EXPECT_EQ(ended.status, 0) << ended.out;
  }
}

TEST_F(TwoPrograms, RecordingDistinctKeysAtOnceLosesNoneAndDoublesNone) {
  Bank();
  constexpr int kEach = 2000;
  RunTogether({"record", Prefix(), "k", "1", std::to_string(kEach), "A"},
              {"record", Prefix(), "k", std::to_string(kEach + 1), std::to_string(kEach), "B"});
  auto added = CheckedBank();
  ASSERT_EQ(added.size(), 2u * kEach);
  std::map<int, int> seen;
  for (const registrero& r : added) {
    ++seen[r.Nombro];
    const std::string tag = r.Nombro <= kEach ? "A" : "B";
    EXPECT_EQ(RecordBytes(r), RecordBytes(DriverRecord("k", r.Nombro, tag))) << Key(r);
  }
  EXPECT_EQ(seen.size(), 2u * kEach);
  EXPECT_EQ(seen.begin()->first, 1);
  EXPECT_EQ(seen.rbegin()->first, 2 * kEach);
  Figures::concurrentRecordsChecked += static_cast<long>(added.size());
}

TEST_F(TwoPrograms, NumberingAtOnceNeverGivesOneNumberTwice) {
  Bank();
  constexpr int kEach = 500;
  RunTogether({"record", Prefix(), "auto", "0", std::to_string(kEach), "A"},
              {"record", Prefix(), "auto", "0", std::to_string(kEach), "B"});
  auto added = CheckedBank();
  ASSERT_EQ(added.size(), 2u * kEach);
  std::map<std::string, int> texts;
  for (std::size_t i = 0; i < added.size(); ++i) {
    EXPECT_EQ(int{added[i].Nombro}, static_cast<int>(i) + 1) << "numbers follow the file order";
    ++texts[added[i].Demando];
  }
  EXPECT_EQ(texts.size(), 2u * kEach) << "every question of both programs is there once";
  Figures::concurrentRecordsChecked += static_cast<long>(added.size());
}

// A list of kateg n, first <= n <= last, as the driver's import reads it.
void WriteList(const std::string& path, int first, int last, const std::string& tag) {
  std::string list;
  for (int n = first; n <= last; ++n) list += reliability::DriverListLine("k", n, tag);
  testsupport::WriteBytes(path, list);
}

// Every key 1..3000 once; below 1001 from `low`, above 2000 from `high`,
// between them from either, each byte for byte.
void CheckOverlap(const std::vector<registrero>& added, const std::string& low,
                  const std::string& high) {
  ASSERT_EQ(added.size(), 3000u);
  std::map<int, int> seen;
  for (const registrero& r : added) {
    ++seen[r.Nombro];
    const std::string bytes = RecordBytes(r);
    if (r.Nombro <= 1000)
      EXPECT_EQ(bytes, RecordBytes(DriverRecord("k", r.Nombro, low))) << Key(r);
    else if (r.Nombro > 2000)
      EXPECT_EQ(bytes, RecordBytes(DriverRecord("k", r.Nombro, high))) << Key(r);
    else
      EXPECT_TRUE(bytes == RecordBytes(DriverRecord("k", r.Nombro, low)) ||
                  bytes == RecordBytes(DriverRecord("k", r.Nombro, high)))
          << Key(r);
  }
  EXPECT_EQ(seen.size(), 3000u);
  EXPECT_EQ(seen.begin()->first, 1);
  EXPECT_EQ(seen.rbegin()->first, 3000);
  Figures::concurrentRecordsChecked += static_cast<long>(added.size());
}

TEST_F(TwoPrograms, RecordingAndImportingAtOnceLoseNothingAndDoubleNothing) {
  Bank();
  // The recorder starts on the keys that the import also holds.
  WriteList(Prefix() + ".LIS", 1, 2000, "I");
  RunTogether({"record", Prefix(), "k", "1001", "2000", "A"}, {"import", Prefix()});
  CheckOverlap(CheckedBank(), "I", "A");
}

TEST_F(TwoPrograms, TwoImportsAtOnceRecordEveryKeyOnce) {
  Bank();
  // A second name for the same question file, with a list of its own.
  const std::string other = dir_ / "OTHER";
  std::filesystem::create_hard_link(BankPath(), other + ".DAT");
  WriteList(Prefix() + ".LIS", 1, 2000, "X");
  WriteList(other + ".LIS", 1001, 3000, "Y");
  RunTogether({"import", Prefix()}, {"import", other});
  CheckOverlap(CheckedBank(), "X", "Y");
}

// An export beside an import once read a record half-way through its
// rewrite, and wrote a question that never existed. Here the second program
// exports at the worst moment: the import's rewrite has put down 200 of the
// record's 433 bytes.
TEST_F(TwoPrograms, AnExportNeverReadsARecordHalfRewritten) {
  Bank();
  const std::string other = dir_ / "OTHER";
  std::filesystem::create_hard_link(BankPath(), other + ".DAT");
  testsupport::WriteBytes(Prefix() + ".LIS", reliability::DriverListLine("antaua", 5, "NOVA"));
  reliability::Spawned exporter;
  {
    testsupport::FaultInjector faults;
    faults.Add({testsupport::Op::kPwrite, 1, 0, testsupport::kOnce, 200});
    faults.Add({testsupport::Op::kPwrite, 2, 0, testsupport::kOnce, testsupport::kWhole, -1, [&] {
                  exporter = reliability::StartDriver({"export", other});
                  // Time for a reader that takes no lock to read what is there.
                  std::this_thread::sleep_for(std::chrono::milliseconds(300));
                }});
    wnd_->LeguListon(msg_);
    ASSERT_EQ(faults.Fired(), 2);
  }
  EXPECT_TRUE(backend_.messageBoxes().empty());
  const auto ended = reliability::Wait(exporter);
  ASSERT_TRUE(ended.exited);
  EXPECT_EQ(ended.status, 0) << ended.out;
  const std::string list = testsupport::ReadBytes(other + ".LIS");
  EXPECT_NE(list.find(reliability::DriverListLine("antaua", 5, "NOVA")), std::string::npos)
      << "the export waited for the rewrite, then read the new question:\n"
      << list;
}

// True when another open file description can take the lock at once.
bool LockIsFree(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

// An import from a pipe once held the lock while it waited for the pipe, and
// every other program froze for as long as the pipe lasted.
TEST_F(TwoPrograms, AnImportWaitingForSlowInputHoldsNoLock) {
  Bank();
  ASSERT_EQ(::mkfifo((Prefix() + ".LIS").c_str(), 0600), 0);
  std::thread importer([&] { wnd_->LeguListon(msg_); });
  // Opened once the import has opened it for reading, without blocking: an
  // import that never opens it fails the test instead of hanging it.
  int pipe = -1;
  for (int i = 0; i < 10000 && pipe < 0; ++i) {
    pipe = ::open((Prefix() + ".LIS").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (pipe < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (pipe < 0) {
    // The import gives up on a pipe no program opens; then it can be joined.
    importer.join();
    FAIL() << "the import never opened the list for reading";
  }
  EXPECT_EQ(::fcntl(pipe, F_SETFL, 0), 0);
  std::string first;
  for (int n = 1; n <= 3; ++n) first += reliability::DriverListLine("k", n, "P");
  ASSERT_EQ(::write(pipe, first.data(), first.size()), static_cast<ssize_t>(first.size()));
  // Wait until those three are recorded, then look while the import waits.
  for (int i = 0; i < 5000 && std::filesystem::file_size(BankPath()) < 13 * 433; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(std::filesystem::file_size(BankPath()), 13u * 433);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const bool free = LockIsFree(BankPath());
  const std::string rest = reliability::DriverListLine("k", 4, "P");
  ASSERT_EQ(::write(pipe, rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
  ::close(pipe);
  importer.join();
  EXPECT_TRUE(free) << "another program may record while the import waits";
  EXPECT_TRUE(backend_.messageBoxes().empty());
  EXPECT_EQ(CheckedBank().size(), 4u);
}

// A program that cannot get the lock in about five seconds gives up with a
// message, instead of freezing for as long as the other holds it.
TEST_F(TwoPrograms, ASecondProgramGivesUpOnALockHeldTooLong) {
  Bank();
  const int holder = ::open(BankPath().c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  const auto started = std::chrono::steady_clock::now();
  auto writer = reliability::StartDriver({"record", Prefix(), "k", "1", "1", "B"});
  // Should the driver wait for good, the lock goes after 20 s and the test fails.
  std::thread watchdog([&] {
    for (int i = 0; i < 200 && ::kill(writer.pid, 0) == 0; ++i) {
      // waitpid takes no WNOWAIT: only waitid can look without reaping.
      siginfo_t info{};
      if (::waitid(P_PID, static_cast<id_t>(writer.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
          info.si_pid == writer.pid)
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ::flock(holder, LOCK_UN);
  });
  const auto ended = reliability::Wait(writer);
  const auto waited = std::chrono::steady_clock::now() - started;
  watchdog.join();
  ::close(holder);
  EXPECT_TRUE(ended.exited);
  EXPECT_EQ(ended.status, 2);
  EXPECT_EQ(ended.out, "Problemo|Mi ne povas skribi " + Prefix() +
                           ".DAT\nLa dosiero estas uzata de alia programo\n");
  EXPECT_EQ(ReadBytes(BankPath()), earlier_);
  std::printf("[ lock     ] gave up after %.1f s\n", std::chrono::duration<double>(waited).count());
}

TEST_F(TwoPrograms, EveryCommandGivesUpOnALockHeldTooLongAndChangesNothing) {
  Bank();
  WriteBytes(Prefix() + ".LIS", reliability::DriverListLine("nova", 1, "I"));
  const std::string list = ReadBytes(Prefix() + ".LIS");
  const auto saved = store::LockPatience();
  store::LockPatience() = std::chrono::milliseconds(100);
  const int holder = ::open(BankPath().c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  // Should a command wait for good, the lock goes after 20 s and the test fails.
  std::atomic<bool> done{false};
  std::thread watchdog([&] {
    for (int i = 0; i < 200 && !done; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::flock(holder, LOCK_UN);
  });
  struct Case {
    const char* what;
    void (*command)(TAppliWindow&, TMessage&);
    const char* verb;
  };
  const Case cases[] = {
      {"record", [](TAppliWindow& w, TMessage& m) { w.Registru(m); }, "skribi"},
      {"read", [](TAppliWindow& w, TMessage& m) { w.Legu(m); }, "legi"},
      {"search", [](TAppliWindow&, TMessage& m) { HANDLECTLID_SERCHU(&m); }, "legi"},
      {"export", [](TAppliWindow& w, TMessage& m) { w.KreuListon(m); }, "legi"},
      {"import", [](TAppliWindow& w, TMessage& m) { w.LeguListon(m); }, "skribi"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    backend_.ClearMessageBoxes();
    Fill("nova", "1", "q");
    c.command(*wnd_, msg_);
    EXPECT_EQ(backend_.messageBoxes().size(), 1u);
    if (backend_.messageBoxes().empty()) continue;
    EXPECT_EQ(backend_.messageBoxes()[0].text, std::string("Mi ne povas ") + c.verb + " " +
                                                   Prefix() +
                                                   ".DAT\nLa dosiero estas uzata de alia programo");
    EXPECT_EQ(ReadBytes(BankPath()), earlier_);
    EXPECT_EQ(ReadBytes(Prefix() + ".LIS"), list);
  }
  done = true;
  watchdog.join();
  ::close(holder);
  store::LockPatience() = saved;
}

// The lock's own failures: a lock that stays busy is given up on with a
// message, and a file system that has no locks is used without them.
TEST_F(TwoPrograms, TheLocksOwnFailuresEndInAMessageOrInWorkingWithout) {
  Bank();
  const auto saved = store::LockPatience();
  store::LockPatience() = std::chrono::milliseconds(50);
  struct Case {
    const char* what;
    int error;
    bool recorded;
  };
  for (const Case& c : {Case{"busy", EWOULDBLOCK, false}, Case{"no locks here", ENOLCK, true}}) {
    SCOPED_TRACE(c.what);
    backend_.ClearMessageBoxes();
    testsupport::FaultInjector faults;
    faults.Add({testsupport::Op::kFlock, 1, c.error, testsupport::kFromThenOn});
    Fill("nova", "", std::string("q ") + c.what);
    wnd_->Registru(msg_);
    Figures::faultsInjected += faults.Fired();
    EXPECT_EQ(backend_.messageBoxes().empty(), c.recorded);
    EXPECT_EQ(ReadBank(BankPath()).size(), c.recorded ? 11u : 10u);
  }
  store::LockPatience() = saved;
}

}  // namespace
