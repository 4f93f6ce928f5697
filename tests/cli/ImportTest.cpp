// The import in this process, where the file layer's fault injector and a
// second program started from inside one of its calls can reach it: a stop
// on a failure says how much was recorded, and a quiz is planned under the
// shared lock and looked up again before each chunk is recorded.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cli/commands.h"
#include "tests/cli/cli_runner.h"
#include "tests/support/fault_injector.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::Fault;
using testsupport::FaultInjector;
using testsupport::kFromThenOn;
using testsupport::kWhole;
using testsupport::MakeRecord;
using testsupport::Op;
using testsupport::ReadBank;
using testsupport::RecordBytes;
using testsupport::WriteBank;
using testsupport::WriteBytes;

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// cli::Main here, as the companion's main calls it.
Outcome RunHere(std::vector<std::string> args) {
  args.insert(args.begin(), "demandaro-cli");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  Outcome o;
  o.status = cli::Main(static_cast<int>(argv.size()), argv.data());
  o.out = ::testing::internal::GetCapturedStdout();
  o.err = ::testing::internal::GetCapturedStderr();
  return o;
}

std::string Bytes(const std::vector<registrero>& records) {
  std::string bytes;
  for (const registrero& r : records) bytes += RecordBytes(r);
  return bytes;
}

// "Demando N?" for the questions from..to, as a GIFT quiz without keys and
// as a list file.
std::string GiftQuestions(int from, int to) {
  std::string quiz = "$CATEGORY: geo\n\n";
  for (int n = from; n <= to; ++n) quiz += "Demando " + std::to_string(n) + "? {=a ~b ~c}\n\n";
  return quiz;
}

std::string ListLines(int from, int to) {
  std::string list;
  for (int n = from; n <= to; ++n)
    list += "\"geo\";" + std::to_string(n) + ";\"Demando " + std::to_string(n) +
            "?\";0;\"a\";\"b\";\"c\"\r\n";
  return list;
}

registrero Question(int number, int text) {
  return MakeRecord("geo", number, "Demando " + std::to_string(text) + "?", 0, "a", "b", "c");
}

TEST(ImportStops, AStoppedImportSaysHowMuchItRecordedAndTheSameFileThenBringsTheRest) {
  struct Case {
    const char* what;
    const char* file;
    int questions;
    int recordedFirst;  // in the bank before, as the file's first questions
    int room;           // new records the disk takes
    std::string said;
  } cases[] = {
      {"a list file", "k.LIS", 20, 0, 5,
       "demandaro-cli: k.LIS: the import stopped after 5 lines; those 5 are recorded\n"},
      {"a quiz", "k.gift", 20, 0, 5,
       "demandaro-cli: k.gift: the import stopped after 5 of 20 questions; those 5 are "
       "recorded\n"},
      // The questions found recorded count as recorded.
      {"a quiz whose first questions are recorded", "k.gift", 20, 3, 2,
       "demandaro-cli: k.gift: the import stopped after 5 of 20 questions; those 5 are "
       "recorded\n"},
      // Past the first chunk of 4096 questions.
      {"a long quiz", "k.gift", 5000, 0, 4499,
       "demandaro-cli: k.gift: the import stopped after 4499 of 5000 questions; those 4499 "
       "are recorded\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir;
    const std::string prefix = dir / "BANK";
    std::vector<registrero> before = {MakeRecord("hist", 1, "Antaue", 1, "x", "y", "z")};
    for (int n = 1; n <= c.recordedFirst; ++n) before.push_back(Question(n, n));
    WriteBank(dir / "BANK.DAT", before);
    const bool list = std::string(c.file).ends_with(".LIS");
    WriteBytes(dir / c.file, list ? ListLines(1, c.questions) : GiftQuestions(1, c.questions));
    const off_t full = static_cast<off_t>((before.size() + c.room) * 433);
    Outcome stopped;
    {
      FaultInjector faults;
      faults.Add({Op::kPwrite, 1, ENOSPC, kFromThenOn, kWhole, full});
      stopped = RunHere({"--prefix", prefix, "import", dir / c.file});
    }
    EXPECT_EQ(stopped.status, 1);
    EXPECT_EQ(stopped.out, "");
    const std::string problem =
        "demandaro-cli: Mi ne povas skribi " + prefix + ".DAT\n" + std::strerror(ENOSPC) + "\n";
    std::string said = c.said;
    const std::string name = c.file;
    said.replace(said.find(name), name.size(), dir / c.file);
    EXPECT_EQ(stopped.err, problem + said);
    std::vector<registrero> expected = before;
    for (int n = c.recordedFirst + 1; n <= c.recordedFirst + c.room; ++n)
      expected.push_back(Question(n, n));
    EXPECT_EQ(ReadBank(dir / "BANK.DAT").size(), expected.size());
    EXPECT_EQ(testsupport::ReadBytes(dir / "BANK.DAT"), Bytes(expected));

    // With room again, the same file brings in the rest, and no copy of
    // what came in before.
    const Outcome rest = RunHere({"--prefix", prefix, "import", dir / c.file});
    EXPECT_EQ(rest.status, 0) << rest.err;
    EXPECT_EQ(rest.out, std::to_string(c.questions) + "\n");
    for (int n = c.recordedFirst + c.room + 1; n <= c.questions; ++n)
      expected.push_back(Question(n, n));
    EXPECT_EQ(testsupport::ReadBytes(dir / "BANK.DAT"), Bytes(expected));
  }
}

// Whether another open file description of the bank can take the lock.
bool Takes(const std::string& path, int operation) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool took = ::flock(fd, operation | LOCK_NB) == 0;
  ::close(fd);
  return took;
}

TEST(ImportBesideAnotherProgram, AQuizIsPlannedUnderTheSharedLockAndEachKeyLookedUpAgain) {
  testsupport::TempDir dir;
  const std::string prefix = dir / "BANK";
  const std::string bank = dir / "BANK.DAT";
  WriteBank(bank, {Question(1, 1), Question(2, 2)});
  // The plan numbers the first two geo 3 and geo 4; the third has its key.
  WriteBytes(dir / "k.gift",
             "$CATEGORY: geo\n\nTria? {=a ~b ~c}\n\nKvara? {=a ~b ~c}\n\n"
             "::geo 7::Sepa? {=a ~b ~c}\n");
  // Before each lock call of the import: while it holds a lock, whether
  // another program could read; once it held one and holds none (its plan
  // made, nothing recorded yet), another program records geo 3 and geo 7.
  bool heldOnce = false, othersRead = false, othersWrote = false;
  std::vector<clitest::Ran> other;
  auto secondProgram = [&] {
    if (!Takes(bank, LOCK_EX)) {
      heldOnce = true;
      othersRead = othersRead || Takes(bank, LOCK_SH);
      return;
    }
    if (!heldOnce || othersWrote) return;
    othersWrote = true;
    for (const char* number : {"3", "7"})
      other.push_back(clitest::RunOn(prefix,
                                     {"add", "--category", "geo", "--number", number, "--question",
                                      "Alia", "--answer", "x", "--answer", "y", "--answer", "z"},
                                     dir.path().string()));
  };
  Outcome imported;
  {
    FaultInjector faults;
    faults.Add(Fault(Op::kFlock, 1, 0, kFromThenOn, kWhole, -1, secondProgram));
    imported = RunHere({"--prefix", prefix, "import", dir / "k.gift"});
  }
  EXPECT_TRUE(othersRead) << "the plan keeps readers out";
  ASSERT_TRUE(othersWrote) << "no moment between the plan and the recording";
  for (const clitest::Ran& ran : other) EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(imported.out, "3\n");
  // The other program's geo 3 stays: the question numbered 3 by the plan
  // takes the next number free of the bank and of the plan. Geo 7 is the
  // file's own key, rewritten as a list line's would be.
  const std::vector<registrero> expected = {
      Question(1, 1),
      Question(2, 2),
      MakeRecord("geo", 3, "Alia", 0, "x", "y", "z"),
      MakeRecord("geo", 7, "Sepa?", 0, "a", "b", "c"),
      MakeRecord("geo", 8, "Tria?", 0, "a", "b", "c"),
      MakeRecord("geo", 4, "Kvara?", 0, "a", "b", "c"),
  };
  const std::vector<registrero> after = ReadBank(bank);
  ASSERT_EQ(after.size(), expected.size());
  for (std::size_t i = 0; i < after.size(); ++i) EXPECT_RECORD_EQ(expected[i], after[i]) << i;
}

// Two teachers import a quiz without keys at once, over several chunks
// each, from one plan of the same bank: whichever records a number first,
// the other finds it taken and takes another. The same quiz twice: the
// other finds each question there. Every question is then recorded once.
TEST(ImportBesideAnotherProgram, TwoImportsAtOnceRecordEachQuestionOnceUnderKeysOfItsOwn) {
  constexpr int kQuestions = 10000;
  for (const int second : {1, kQuestions + 1}) {
    SCOPED_TRACE(second == 1 ? "one quiz" : "two quizzes");
    testsupport::TempDir dir;
    const std::string prefix = dir / "BANK";
    WriteBank(dir / "BANK.DAT", {Question(1, 0)});
    WriteBytes(dir / "a.gift", GiftQuestions(1, kQuestions));
    WriteBytes(dir / "b.gift", GiftQuestions(second, second + kQuestions - 1));
    clitest::Ran ran[2];
    {
      std::thread first([&] {
        ran[0] = clitest::RunOn(prefix, {"import", dir / "a.gift"}, dir.path().string());
      });
      ran[1] = clitest::RunOn(prefix, {"import", dir / "b.gift"}, dir.path().string());
      first.join();
    }
    for (const clitest::Ran& r : ran) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, std::to_string(kQuestions) + "\n");
    }
    const std::vector<registrero> after = ReadBank(dir / "BANK.DAT");
    std::set<int> numbers;
    std::set<std::string> questions;
    for (const registrero& r : after) {
      numbers.insert(r.Nombro);
      questions.insert(std::string(KampTeksto(r.Demando)));
    }
    const std::size_t expected = 1u + static_cast<std::size_t>(second - 1 + kQuestions);
    EXPECT_EQ(questions.size(), expected) << "a question lost";
    EXPECT_EQ(after.size(), expected) << "a question twice";
    EXPECT_EQ(numbers.size(), after.size()) << "a key twice";
  }
}

}  // namespace
