// A delete that fails at any write, cut or flush, or is killed at any moment,
// leaves the old bank, the new bank, or the new bank with the moved record
// still also at the end; the next delete or repair finishes it.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "store/file_layer.h"
#include "store/record_removal.h"
#include "tests/reliability/figures.h"
#include "tests/support/test_support.h"

namespace {

using reliability::Figures;
using testsupport::Fault;
using testsupport::FaultInjector;
using testsupport::MakeRecord;
using testsupport::Op;
using testsupport::ReadBytes;
using testsupport::RecordBytes;
using testsupport::WriteBank;

std::vector<registrero> Bank(int n) {
  std::vector<registrero> bank;
  for (int i = 1; i <= n; ++i)
    bank.push_back(MakeRecord("r", i, std::string("q").append(std::to_string(i))));
  return bank;
}

std::string Bytes(const std::vector<registrero>& records) {
  std::string bytes;
  for (const auto& r : records) bytes += RecordBytes(r);
  return bytes;
}

// The three states a removal of record `index` may leave.
struct States {
  std::string old, done, copy;
  States(const std::vector<registrero>& bank, std::size_t index) {
    old = Bytes(bank);
    auto after = bank;
    after[index] = bank.back();
    copy = Bytes(after);
    after.pop_back();
    done = Bytes(after);
  }
  bool Any(const std::string& bytes) const {
    return bytes == old || bytes == done || bytes == copy;
  }
};

TEST(DeleteFaults, AFailureAtAnyCallLeavesOneOfTheThreeStatesAndIsReported) {
  testsupport::TempDir dir;
  const std::string path = dir / "B.DAT";
  struct Case {
    Op op;
    int nth;
    int error;
    std::size_t keep;
  } cases[] = {
      {Op::kPwrite, 1, EIO, testsupport::kWhole},
      {Op::kPwrite, 1, ENOSPC, testsupport::kWhole},
      {Op::kPwrite, 1, 0, 200},
      {Op::kFdatasync, 1, EIO, testsupport::kWhole},
      {Op::kFtruncate, 1, EIO, testsupport::kWhole},
      {Op::kFdatasync, 2, EIO, testsupport::kWhole},
  };
  for (std::size_t index : {std::size_t{0}, std::size_t{2}, std::size_t{4}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE("record " + std::to_string(index) + ", op " + testsupport::OpName(c.op) +
                   " call " + std::to_string(c.nth) + " errno " + std::to_string(c.error));
      const auto bank = Bank(5);
      WriteBank(path, bank);
      const States states(bank, index);
      const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      bool removed = false;
      int error = 0;
      {
        FaultInjector faults;
        faults.Add(Fault(c.op, c.nth, c.error, testsupport::kOnce, c.keep));
        // A write cut short, then a failing one: the slot would be torn.
        if (c.keep != testsupport::kWhole) faults.Add(Fault(Op::kPwrite, 2, EIO));
        removed = store::RemoveRecord(fd, static_cast<std::int64_t>(index), 5, error);
        if (faults.Fired() > 0) ++Figures::faultsInjected;
        if (faults.Fired() == 0) {
          // The last record is only cut: no move, no first flush.
          EXPECT_EQ(index, 4u);
          EXPECT_TRUE(removed);
          ::close(fd);
          continue;
        }
      }
      EXPECT_FALSE(removed);
      EXPECT_NE(error, 0);
      const std::string bytes = ReadBytes(path);
      EXPECT_TRUE(states.Any(bytes)) << bytes.size() << " bytes";
      if (c.op == Op::kPwrite) {
        EXPECT_TRUE(bytes == states.old) << "a failed move is undone";
      }

      // The next removal's first step finishes what is left.
      const auto count = static_cast<std::int64_t>(bytes.size() / 433);
      std::int64_t earlier = -1;
      ASSERT_TRUE(store::FindLeftCopy(fd, count, earlier, error));
      if (bytes == states.copy && index != 4) {
        EXPECT_EQ(earlier, static_cast<std::int64_t>(index));
        ASSERT_TRUE(store::RemoveRecord(fd, count - 1, count, error));
        EXPECT_TRUE(ReadBytes(path) == states.done);
      } else {
        EXPECT_EQ(earlier, -1);
      }
      ::close(fd);
    }
  }
}

// The companion's delete, killed at random moments again and again: after
// every kill the bank is one of the states, and the next delete finishes it.
TEST(DeleteKills, KillsInARowNeverPileUpCopiesNorLoseAnotherQuestion) {
  testsupport::TempDir dir;
  const std::string path = dir / "B.DAT";
  constexpr int kRecords = 3000;
  auto bank = Bank(kRecords);
  WriteBank(path, bank);
  std::mt19937 random(17);
  int kills = 0;
  int deleted = 0;
  // The span kills fall in widens while none lets a delete through, so that
  // a slower build (sanitizers) still has kills during the writes.
  unsigned span = 4000;
  int stuck = 0;
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // The lowest number still there, so that the move always happens.
    const int number = deleted + 1;
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
      if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
      ::execl(DEMANDARO_CLI, DEMANDARO_CLI, "--prefix", "B", "delete", "r",
              std::to_string(number).c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(random() % span));
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) ++kills;

    // Every question but those deleted is there exactly once, in one of the
    // states: at most one copy, the last record.
    const std::string bytes = ReadBytes(path);
    ASSERT_EQ(bytes.size() % 433, 0u);
    const auto records = bytes.size() / 433;
    std::vector<int> seen(kRecords + 1, 0);
    for (std::size_t i = 0; i < records; ++i) {
      registrero r;
      std::memcpy(&r, bytes.data() + i * 433, 433);
      ASSERT_TRUE(r.Nombro >= 1 && r.Nombro <= kRecords);
      EXPECT_TRUE(RecordBytes(r) == RecordBytes(bank[static_cast<std::size_t>(r.Nombro - 1)]));
      ++seen[static_cast<std::size_t>(r.Nombro)];
    }
    int twice = 0;
    for (int n = 1; n <= kRecords; ++n) {
      if (n < number) {
        EXPECT_EQ(seen[static_cast<std::size_t>(n)], 0) << n;
      } else if (n > number) {
        EXPECT_GE(seen[static_cast<std::size_t>(n)], 1) << "lost " << n;
        twice += seen[static_cast<std::size_t>(n)] - 1;
      }
    }
    EXPECT_LE(twice, 1) << "copies piled up";
    if (seen[static_cast<std::size_t>(number)] == 0) {
      ++deleted;
      stuck = 0;
    } else if (++stuck == 4 && span < 512000) {
      span *= 2;
      stuck = 0;
    }
  }
  Figures::killsSurvived += kills;
  std::printf("[ kills    ] %d kills of deletes, %d deletes done between them\n", kills, deleted);
  EXPECT_GE(kills, 10);
  EXPECT_GT(deleted, 0);
}

}  // namespace
