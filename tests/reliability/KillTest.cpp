// A program killed at any moment loses at most the question it was writing:
// the file stays whole records plus at most one fragment, every question
// recorded before the kill is intact, and the next start reads, numbers and
// appends as it should.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/reliability/driver.h"
#include "tests/reliability/figures.h"
#include "tests/reliability/process.h"
#include "tests/support/test_support.h"

namespace {

using reliability::DriverRecord;
using reliability::Figures;
using testsupport::MakeRecord;
using testsupport::ReadBytes;
using testsupport::RecordBytes;
using testsupport::WriteBank;
using testsupport::WriteBytes;

std::uintmax_t SizeOf(const std::string& path) {
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  return ec ? 0 : size;
}

// Waits until the file has grown past `size`, at most about two seconds.
void WaitForGrowth(const std::string& path, std::uintmax_t size) {
  for (int i = 0; i < 2000 && SizeOf(path) <= size; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

class Kills : public testsupport::FormFixture {
 protected:
  // Thirty questions and a 20-byte fragment of a thirty-first, as a crash of
  // some earlier program may have left it.
  void Bank() {
    std::vector<registrero> bank;
    for (int i = 1; i <= 30; ++i)
      bank.push_back(MakeRecord("antaua", i, std::string("q").append(std::to_string(i))));
    WriteBank(BankPath(), bank);
    WriteBytes(BankPath(),
               ReadBytes(BankPath()) + RecordBytes(MakeRecord("frag", 1, "cut")).substr(0, 20));
    earlier_ = ReadBytes(BankPath());
  }

  // Checks the file after a kill and returns how many of the driver's
  // questions it holds: "k" 1, 2, ... in order, each byte for byte, where the
  // fragment was (the first writer saves it to a side file and cuts it).
  int CheckAfterKill() {
    const std::string bytes = ReadBytes(BankPath());
    if (bytes == earlier_) return 0;
    const std::size_t first = 30 * 433;
    EXPECT_EQ(bytes.substr(0, first), earlier_.substr(0, first));
    int n = 0;
    for (std::size_t at = first; at < bytes.size(); at += 433) {
      const std::string expected = RecordBytes(DriverRecord("k", n + 1, "K"));
      const std::string found = bytes.substr(at, 433);
      if (found.size() < 433) {
        // Killed inside the write: a fragment of the next question at most.
        EXPECT_EQ(found, expected.substr(0, found.size()));
        break;
      }
      EXPECT_EQ(found, expected) << "question " << n + 1;
      ++n;
    }
    return n;
  }

  // Every side file the writers left holds bytes cut from the bank: the
  // fragment of the start, or the start of a question a kill tore; and the
  // fragment is among them once the bank lost it.
  void CheckSideFiles(const std::vector<std::string>& records) {
    const std::string fragment = earlier_.substr(30 * 433);
    bool saved = false;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("BANK.DAT.fragment-", 0) != 0) continue;
      const std::string bytes = ReadBytes(entry.path().string());
      saved = saved || bytes == fragment;
      const bool cut = std::any_of(records.begin(), records.end(), [&](const std::string& r) {
        return !bytes.empty() && bytes.size() < 433 && r.compare(0, bytes.size(), bytes) == 0;
      });
      EXPECT_TRUE(cut || fragment.compare(0, bytes.size(), bytes) == 0) << name;
    }
    if (ReadBytes(BankPath()) != earlier_) {
      EXPECT_TRUE(saved) << "the fragment was cut off unsaved";
    }
  }

  std::string earlier_;
};

TEST_F(Kills, AKilledRecordingLosesAtMostTheQuestionBeingWritten) {
  Bank();
  std::mt19937 random(8);  // fixed: the same moments on every run
  int recorded = 0;
  constexpr int kRounds = 30;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const auto size = SizeOf(BankPath());
    auto child = reliability::StartDriver(
        {"record", Prefix(), "k", std::to_string(recorded + 1), "100000", "K"});
    ASSERT_GT(child.pid, 0);
    // Every third kill lands while the program starts; the others while it
    // writes, some way into its run.
    if (round % 3 != 0) WaitForGrowth(BankPath(), size);
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 30000));
    ::kill(child.pid, SIGKILL);
    auto ended = reliability::Wait(child);
    ASSERT_FALSE(ended.exited) << ended.out;
    ASSERT_EQ(ended.status, SIGKILL);
    ++Figures::killsSurvived;

    const int now = CheckAfterKill();
    ASSERT_GE(now, recorded) << "a kill took back questions already recorded";
    recorded = now;
  }
  EXPECT_GT(recorded, 0);
  std::printf("[ kills    ] %d kills, %d questions recorded between them\n", kRounds, recorded);

  // The next start: the next free number follows the highest of the file,
  // and new questions are appended whole and aligned after what is there.
  const std::string before = ReadBytes(BankPath());
  const std::size_t at = before.size() / 433 * 433;  // a torn question is cut, not padded
  // The highest number of the whole records: a torn one after them is no
  // question, whatever number its first bytes hold.
  int nd = 1;
  for (std::size_t off = 0; off < at; off += 433) {
    registrero r;
    std::memcpy(&r, before.data() + off, 433);
    if (std::strcmp(r.Kateg, "k") == 0 && r.Nombro >= nd) nd = r.Nombro + 1;
  }
  auto ended = reliability::RunDriver({"record", Prefix(), "k", "0", "3", "K"});
  ASSERT_TRUE(ended.exited);
  ASSERT_EQ(ended.status, 0) << ended.out;
  const std::string bytes = ReadBytes(BankPath());
  ASSERT_EQ(bytes.size(), at + 3 * 433);
  EXPECT_EQ(bytes.substr(0, at), before.substr(0, at));
  for (int i = 0; i < 3; ++i) {
    registrero r;
    std::memcpy(&r, bytes.data() + at + static_cast<std::size_t>(i) * 433, 433);
    EXPECT_EQ(int{r.Nombro}, nd + i);
    EXPECT_EQ(std::string(r.Demando), reliability::DriverQuestion("K", i));
  }
  Open(Prefix());
  for (int n = 1; n <= recorded; ++n) {
    registrero key = MakeRecord("k", n);
    ASSERT_EQ(wnd_->LeguRegistreron(&key), 1) << n;
    EXPECT_EQ(RecordBytes(key), RecordBytes(DriverRecord("k", n, "K"))) << n;
  }
  for (int n = 1; n <= 30; ++n) {
    registrero key = MakeRecord("antaua", n);
    EXPECT_EQ(wnd_->LeguRegistreron(&key), 1) << n;
  }
  std::vector<std::string> written;
  for (int n = 1; n <= recorded + 1; ++n) written.push_back(RecordBytes(DriverRecord("k", n, "K")));
  CheckSideFiles(written);
}

// A long import killed again and again, each time started anew: what it has
// recorded stays, in list order, and the earlier questions that it replaces
// are at every moment either the old or the new one, never a mixture.
TEST_F(Kills, AKilledImportLosesAtMostTheLineBeingRecorded) {
  Bank();
  constexpr int kLines = 40000;
  std::string list;
  std::vector<std::string> added;  // the records that new keys append, in order
  for (int j = 1; j <= kLines; ++j) {
    if (j % 4000 == 0) {
      list += reliability::DriverListLine("antaua", j / 4000, "I");
    } else {
      list += reliability::DriverListLine("imp", j, "I");
      added.push_back(RecordBytes(DriverRecord("imp", j, "I")));
    }
  }
  WriteBytes(Prefix() + ".LIS", list);

  auto check = [&]() {
    const std::string bytes = ReadBytes(BankPath());
    if (bytes == earlier_) return std::size_t{0};
    for (int i = 1; i <= 30; ++i) {
      const std::string found = bytes.substr(static_cast<std::size_t>(i - 1) * 433, 433);
      const bool replaced = i <= 10 && found == RecordBytes(DriverRecord("antaua", i, "I"));
      EXPECT_TRUE(replaced || found == earlier_.substr(static_cast<std::size_t>(i - 1) * 433, 433))
          << "earlier question " << i;
    }
    // The first lock saved the fragment and cut it: new records follow the whole ones.
    std::size_t n = 0;
    for (std::size_t at = 30 * 433; at < bytes.size(); at += 433, ++n) {
      const std::string found = bytes.substr(at, 433);
      if (n >= added.size()) {
        ADD_FAILURE() << "more records than the list adds";
        break;
      }
      if (found.size() < 433) {
        EXPECT_EQ(found, added[n].substr(0, found.size()));
        break;
      }
      EXPECT_EQ(found, added[n]) << "record " << 31 + n;
    }
    return n;
  };

  std::mt19937 random(14);
  std::size_t recorded = 0;
  int kills = 0;
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const auto size = SizeOf(BankPath());
    auto child = reliability::StartDriver({"import", Prefix()});
    ASSERT_GT(child.pid, 0);
    // Some kills fall while the import rewrites what it has already done,
    // the others soon after it appends again.
    if (round % 2 == 1) {
      WaitForGrowth(BankPath(), size);
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 10000));
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 30000));
    }
    ::kill(child.pid, SIGKILL);
    auto ended = reliability::Wait(child);
    if (ended.exited) {
      ASSERT_EQ(ended.status, 0) << ended.out;
    } else {
      ASSERT_EQ(ended.status, SIGKILL);
      ++kills;
    }
    const std::size_t now = check();
    ASSERT_GE(now, recorded) << "a kill took back questions already recorded";
    recorded = now;
  }
  Figures::killsSurvived += kills;
  std::printf(
      "[ kills    ] %d kills of an import of %d lines, %zu of its %zu new questions "
      "recorded between them\n",
      kills, kLines, recorded, added.size());
  EXPECT_GE(kills, 5);

  // Started once more, the import finishes the job: every key once.
  auto ended = reliability::RunDriver({"import", Prefix()});
  ASSERT_TRUE(ended.exited);
  ASSERT_EQ(ended.status, 0) << ended.out;
  EXPECT_EQ(check(), added.size());
  std::string expected;
  for (int i = 1; i <= 10; ++i) expected += RecordBytes(DriverRecord("antaua", i, "I"));
  expected += earlier_.substr(10 * 433, 20 * 433);
  for (const auto& r : added) expected += r;
  EXPECT_TRUE(ReadBytes(BankPath()) == expected);
  CheckSideFiles(added);
}

}  // namespace

namespace {

std::vector<std::string> NamesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Waits for the child at most `seconds`; one still running then is killed,
// and the test fails instead of hanging.
reliability::Ended WaitAtMost(const reliability::Spawned& child, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
        info.si_pid == child.pid)
      break;
    if (std::chrono::steady_clock::now() >= deadline) {
      ADD_FAILURE() << "still running after " << seconds << " s";
      ::kill(child.pid, SIGKILL);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return reliability::Wait(child);
}

}  // namespace

// An export or backup killed at any moment, by any signal that ends a
// program, leaves no temporary file, and its target is either as it was or
// complete: the companion's unnamed file leaves nothing even after SIGKILL;
// where the file system makes no unnamed files, the named temporary is
// removed on SIGINT, SIGTERM and SIGHUP.
TEST_F(Kills, AKilledCopyLeavesNoTemporaryFileAndNoPartOfItsTarget) {
  std::vector<registrero> bank;
  for (int i = 1; i <= 20000; ++i)
    bank.push_back(MakeRecord("k", i, std::string(150, 'q') + std::to_string(i), i % 3, "a", "b"));
  WriteBank(BankPath(), bank);
  const std::string bytes = ReadBytes(BankPath());
  const std::string dir = std::filesystem::path(BankPath()).parent_path().string();
  const std::string list = Prefix() + ".LIS", copy = dir + "/copy.DAT";
  const std::string old = "\"old\";1;\"\";0;\"\";\"\";\"\"\r\n";

  struct Way {
    const char* what;
    bool unnamed;  // the real companion; otherwise the driver's, without unnamed files
    std::vector<std::string> args;
  };
  const Way ways[] = {
      {"export", true, {"--prefix", Prefix(), "export"}},
      {"backup", true, {"--prefix", Prefix(), "backup", copy}},
      {"export without unnamed files", false, {"--prefix", Prefix(), "export"}},
      {"backup without unnamed files", false, {"--prefix", Prefix(), "backup", copy}},
  };
  auto start = [](const Way& way) {
    if (way.unnamed) return reliability::StartCompanion(way.args);
    std::vector<std::string> args = way.args;
    args.insert(args.begin(), "companion");
    return reliability::StartDriver(args);
  };
  auto reset = [&] {
    WriteBytes(list, old);
    std::filesystem::remove(copy);
  };
  std::mt19937 random(24);  // fixed: the same moments on every run
  int kills = 0, during = 0, between = 0;
  for (const Way& way : ways) {
    // A whole run first: what the target holds when complete, and how long
    // the copy takes, so that the kills land all over it.
    reset();
    const auto began = std::chrono::steady_clock::now();
    const auto whole = WaitAtMost(start(way), 60);
    const auto took = std::chrono::steady_clock::now() - began;
    ASSERT_TRUE(whole.exited && whole.status == 0) << way.what << ": " << whole.out;
    const bool backup = way.args.back() == copy;
    const std::string complete = ReadBytes(list);
    ASSERT_EQ(complete == old, backup);
    ASSERT_EQ(ReadBytes(copy) == bytes, backup);
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(took).count() * 3 / 2;

    std::vector<int> signals = {SIGINT, SIGTERM, SIGHUP};
    if (way.unnamed) signals.push_back(SIGKILL);
    for (const int sig : signals) {
      for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(std::string(way.what) + ", signal " + std::to_string(sig) + ", round " +
                     std::to_string(round));
        reset();
        auto child = start(way);
        ASSERT_GT(child.pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % (span + 1)));
        ::kill(child.pid, sig);
        const auto ended = WaitAtMost(child, 10);
        if (!ended.exited) {
          ASSERT_EQ(ended.status, sig);
          ++kills;
        } else {
          ASSERT_EQ(ended.status, 0) << ended.out;
        }
        const std::vector<std::string> names = NamesIn(dir);
        for (const std::string& name : names) {
          if (name == "BANK.DAT" || name == "BANK.LIS" || name == "copy.DAT") continue;
          // The one instant nothing can cover: a SIGKILL between linking the
          // complete new list under a name of its own and renaming it over
          // the old one. Such a name holds the whole new list.
          const bool instant = sig == SIGKILL && !backup && name.starts_with("BANK.LIS.tmp-") &&
                               ReadBytes(dir + "/" + name) == complete;
          EXPECT_TRUE(instant) << name;
          std::filesystem::remove(dir + "/" + name);
          ++between;
        }
        const std::string now = ReadBytes(list);
        EXPECT_TRUE(now == old || now == complete) << "the list is the old one or the new one";
        if (std::filesystem::exists(copy)) {
          EXPECT_TRUE(ReadBytes(copy) == bytes) << "a backup is whole or not there";
        }
        // Killed before it was done: a kill that found the work to do.
        if (!ended.exited && (backup ? !std::filesystem::exists(copy) : now == old)) ++during;
      }
    }
  }
  // Of 84 signals, 34 to 59 landed before the copy was done in eleven runs;
  // a loaded machine may shift the moments, but never so that none is.
  EXPECT_GT(during, 10) << "the kills landed before the copy was done";
  Figures::killsSurvived += kills;
  std::printf(
      "[ kills    ] %d kills of an export or backup, nothing left behind; %d SIGKILLs between "
      "a list's link and its rename left it whole under its own name\n",
      kills, between);
}
