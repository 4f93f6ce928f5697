// delete, check --repair and backup, run as a script runs them: the bank
// afterwards byte for byte, and what each says.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/check.h"
#include "tests/cli/cli_runner.h"
#include "tests/support/test_support.h"

namespace {

using clitest::RunOn;
using testsupport::MakeRecord;
using testsupport::ReadBytes;
using testsupport::RecordBytes;
using testsupport::WriteBank;
using testsupport::WriteBytes;

// The program runs inside the temporary folder with the bare prefix B, so the file names in its
// messages are short and the same in each run. The tests read the bank straight from disk
// afterwards instead of asking the program.
class Clean : public ::testing::Test {
 protected:
  std::string Bank() const { return dir_ / "B.DAT"; }
  clitest::Ran Run(std::vector<std::string> args) { return RunOn("B", std::move(args), dir_ / ""); }
  // Each question has its own text, so a record can be recognised wherever it has moved. The
  // correct answers run 1, 2, 0, 1, 2.
  std::vector<registrero> Five() const {
    std::vector<registrero> bank;
    const char* questions[] = {"q1", "q2", "q3", "q4", "q5"};
    for (int i = 1; i <= 5; ++i)
      bank.push_back(MakeRecord("geo", i, questions[i - 1], i % 3, "a", "b", "c"));
    bank[2].ext[7] = 0x5a;  // the reserved bytes move with their record
    return bank;
  }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
      names.push_back(e.path().filename().string());
    // A directory is listed in no fixed order, and the tests pick names by index.
    std::sort(names.begin(), names.end());
    return names;
  }

  testsupport::TempDir dir_;
};

TEST_F(Clean, DeleteMovesTheLastRecordIntoTheFreedSlotAndPrintsTheCard) {
  struct Case {
    // Deleting number 1 puts the fifth record into slot 0 and shortens the file, hence 4, 1, 2, 3.
    // Deleting number 5 only shortens it, as the last record has no gap to fill.
    int number;
    std::vector<int> after;  // the records of Five() that remain, in file order
  } cases[] = {{1, {4, 1, 2, 3}}, {3, {0, 1, 4, 3}}, {5, {0, 1, 2, 3}}};
  for (const Case& c : cases) {
    SCOPED_TRACE("number " + std::to_string(c.number));
    const auto bank = Five();
    // Written anew for each case, because the case before has taken a record away.
    WriteBank(Bank(), bank);
    // The card is fetched while the record still exists; both the dry run and the real delete must
    // print exactly this.
    const auto shown = Run({"show", "geo", std::to_string(c.number)});
    ASSERT_EQ(shown.status, 0) << shown.err;

    const auto dry = Run({"delete", "geo", std::to_string(c.number), "--dry-run"});
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(dry.out, shown.out);
    std::string before;
    for (const auto& r : bank) before += RecordBytes(r);
    EXPECT_TRUE(ReadBytes(Bank()) == before) << "a dry run wrote";

    const auto ran = Run({"delete", "geo", std::to_string(c.number)});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out, shown.out);
    EXPECT_EQ(ran.err, "");
    std::string expected;
    for (int i : c.after) expected += RecordBytes(bank[static_cast<std::size_t>(i)]);
    EXPECT_TRUE(ReadBytes(Bank()) == expected);
    EXPECT_EQ(Run({"show", "geo", std::to_string(c.number)}).status, 1);
  }
}

TEST_F(Clean, DeleteRemovesTheFirstOfARepeatedKeyAndRefusesWhatItCannotDo) {
  auto bank = Five();
  // The second record with this key stands last, so deleting the first moves it into the freed
  // slot. The key is then still found, now with the other question.
  bank.push_back(MakeRecord("geo", 2, "the second geo 2"));
  WriteBank(Bank(), bank);
  const std::string before = ReadBytes(Bank());

  const auto missing = Run({"delete", "geo", "9"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("no question with the key \"geo\" 9"), std::string::npos)
      << missing.err;
  EXPECT_TRUE(ReadBytes(Bank()) == before);

  ASSERT_EQ(Run({"delete", "geo", "2"}).status, 0);
  const auto shown = Run({"show", "geo", "2"});
  EXPECT_NE(shown.out.find("the second geo 2"), std::string::npos) << shown.out;

  // A fragment would be cut off unsaved: refused until the repair saves it.
  WriteBytes(Bank(), ReadBytes(Bank()) + "frag");
  const std::string fragmented = ReadBytes(Bank());
  const auto refused = Run({"delete", "geo", "1"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("check --repair"), std::string::npos) << refused.err;
  EXPECT_TRUE(ReadBytes(Bank()) == fragmented);

  // With no bank at all the delete has to fail without leaving an empty file behind.
  std::filesystem::remove(Bank());
  EXPECT_EQ(Run({"delete", "geo", "1"}).status, 1);
  EXPECT_FALSE(std::filesystem::exists(Bank())) << "a delete created a bank";
}

TEST_F(Clean, DeleteFirstFinishesADeleteThatWasInterrupted) {
  // Record 2 was being deleted: the last one already moved into its slot.
  const auto bank = Five();
  // The state between the two steps of a delete: record 5 already copied over record 2, the file
  // not yet shortened. The next delete first cuts the surplus copy, leaving records 0, 4, 2, 3 of
  // Five(), then moves 3 into slot 0 for its own work, which gives 3, 4, 2.
  std::vector<registrero> left = {bank[0], bank[4], bank[2], bank[3], bank[4]};
  WriteBank(Bank(), left);
  const auto ran = Run({"delete", "geo", "1"});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_NE(ran.err.find("finished an interrupted delete: cut record 5, a copy of record 2"),
            std::string::npos)
      << ran.err;
  EXPECT_TRUE(ReadBytes(Bank()) ==
              RecordBytes(bank[3]) + RecordBytes(bank[4]) + RecordBytes(bank[2]));
}

TEST_F(Clean, RepairSavesTheFragmentRemovesCopiesAndOnlyListsRepeatedKeys) {
  const auto bank = Five();
  registrero other = bank[1];
  other.Demando[0] = 'X';  // the same key, another question: not touched
  // Records 4 and 8 are exact copies of 2 and 3, while record 5 shares only the key of record 2. A
  // record takes 433 bytes, so record 8 starts at 7 * 433 = 3031 and record 4 at 1299, the offsets
  // in the messages.
  std::vector<registrero> damaged = {bank[0], bank[1], bank[2], bank[1],
                                     other,   bank[3], bank[4], bank[2]};
  WriteBank(Bank(), damaged);
  const std::string fragment = RecordBytes(MakeRecord("frag", 1, "cut")).substr(0, 20);
  WriteBytes(Bank(), ReadBytes(Bank()) + fragment);
  const std::string damagedBytes = ReadBytes(Bank());

  // Without --repair nothing is written.
  EXPECT_EQ(Run({"check"}).status, 1);
  EXPECT_TRUE(ReadBytes(Bank()) == damagedBytes);

  const auto ran = Run({"check", "--repair"});
  EXPECT_EQ(ran.status, 1) << "the repeated key is left to report";
  const auto files = Files();
  ASSERT_EQ(files.size(), 2u);
  // "B.DAT" is a prefix of the side file's name and therefore sorts before it.
  const std::string side = files[1];
  ASSERT_EQ(side.rfind("B.DAT.fragment-", 0), 0u) << side;
  // sizeof counts the closing NUL of the literal, which the subtraction takes off again. The
  // letters only stand for the digits of the time.
  EXPECT_EQ(side.size(), sizeof "B.DAT.fragment-YYYYMMDD-HHMMSS" - 1);
  EXPECT_EQ(ReadBytes(dir_ / side), fragment);
  std::string said = "saved the trailing fragment of 20 bytes after record 8 to ";
  said += side;
  EXPECT_EQ(ran.out,
            said +
                " and cut it off\n"
                "removed record 8 (byte 3031), key \"geo\" 3: a copy of record 3\n"
                "removed record 4 (byte 1299), key \"geo\" 2: a copy of record 2\n"
                "key \"geo\" 2 occurs 2 times: records 2, 5; only record 2 can be reached by "
                "its key\n");
  // Record 8 was cut; record 7 then moved into slot 4.
  std::string expected;
  // The copies go from the back to the front: cutting record 8 leaves record 7 as the last, and
  // that one fills the gap of record 4. The other question with the same key keeps its place.
  for (const auto& r : {bank[0], bank[1], bank[2], bank[4], other, bank[3]})
    expected += RecordBytes(r);
  EXPECT_TRUE(ReadBytes(Bank()) == expected);

  // Mended once: a second repair changes nothing and saves no other file.
  const auto again = Run({"check", "--repair"});
  EXPECT_EQ(again.out.find("saved"), std::string::npos) << again.out;
  EXPECT_EQ(again.out.find("removed"), std::string::npos) << again.out;
  EXPECT_EQ(Files().size(), 2u);

  // A fragment side file is never overwritten: the next one of that second
  // takes -1 (or a later second's name).
  WriteBytes(Bank(), ReadBytes(Bank()) + "xy");
  // Still 1, because the repeated key remains to be reported even after the new fragment is saved.
  ASSERT_EQ(Run({"check", "--repair"}).status, 1);
  ASSERT_EQ(Files().size(), 3u);
  EXPECT_EQ(ReadBytes(dir_ / side), fragment);
}

// No delete changes what another key shows, and no edit is undone by a
// delete that was interrupted before it: bank [a1, k1 v1, k1 v2] keeps
// showing v1 for k 1; and when a delete was killed with a copy of the moved
// record still at the end, the next writer finishes it before the teacher's
// correction goes in, so the next delete cannot move the stale copy ahead.
TEST_F(Clean, NoDeleteChangesWhatAnotherKeyShowsNorUndoesAnEdit) {
  const registrero a = MakeRecord("a", 1, "a");
  const registrero v1 = MakeRecord("k", 1, "v1");
  const registrero v2 = MakeRecord("k", 1, "v2");
  WriteBank(Bank(), {a, v1, v2});
  ASSERT_EQ(Run({"delete", "a", "1"}).status, 0);
  EXPECT_NE(Run({"show", "k", "1"}).out.find("v1"), std::string::npos);
  EXPECT_TRUE(ReadBytes(Bank()) == RecordBytes(v1) + RecordBytes(v2));

  // "delete b 1" of [a1, b1, z1] killed after moving z 1 into b 1's slot.
  const registrero z = MakeRecord("z", 1, "stale", 0, "a", "b", "c");
  WriteBank(Bank(), {a, z, z});
  const auto corrected = Run({"add", "--category", "z", "--number", "1", "--question", "corrected",
                              "--answer", "a", "--answer", "b", "--answer", "c"});
  ASSERT_EQ(corrected.status, 0) << corrected.err;
  EXPECT_EQ(corrected.err.rfind("demandaro-cli: Mi finis interrompitan forigon en B.DAT: la lasta "
                                "registro 3 estis kopio de la registro 2\n",
                                0),
            0u)
      << corrected.err;
  ASSERT_EQ(Run({"delete", "a", "1"}).status, 0);
  const auto shown = Run({"show", "z", "1"});
  EXPECT_NE(shown.out.find("corrected"), std::string::npos) << shown.out;
  EXPECT_EQ(Run({"check"}).status, 0) << "no copy is left behind";
}

// The repair puts the fragment on the disk elsewhere before it cuts the
// bank: when the side file or its directory cannot be flushed, or the disk is
// full, the bank keeps its bytes and no side file stays behind.
TEST_F(Clean, ARepairCutsNothingThatIsNotSafelySavedFirst) {
  struct Case {
    const char* what;
    testsupport::Fault fault;
  };
  const Case cases[] = {
      {"the side file not flushed", {testsupport::Op::kFsync, 1, EIO}},
      {"its directory not flushed", {testsupport::Op::kFsync, 2, EIO}},
      {"no room for the side file", {testsupport::Op::kWrite, 1, ENOSPC}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBank(Bank(), Five());
    WriteBytes(Bank(), ReadBytes(Bank()) + "xy");
    const std::string before = ReadBytes(Bank());
    const int fd = ::open(Bank().c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::vector<std::string> changes;
    {
      testsupport::FaultInjector faults;
      faults.Add(c.fault);
      EXPECT_FALSE(cli::RepairBank(fd, Bank(), false, changes));
      EXPECT_EQ(faults.Fired(), 1);
    }
    ::close(fd);
    EXPECT_TRUE(changes.empty());
    EXPECT_TRUE(ReadBytes(Bank()) == before);
    EXPECT_EQ(Files(), std::vector<std::string>{"B.DAT"});
  }
}

// check's bounds, one record each: a correct answer of 0, 1 or 2 is sound,
// any other is told.
TEST_F(Clean, CheckTellsEveryCorrectAnswerOutsideZeroToTwo) {
  for (const int bona : {-128, -1, 0, 1, 2, 3, 127}) {
    SCOPED_TRACE(bona);
    WriteBank(Bank(), {MakeRecord("geo", 1, "q", bona, "a", "b", "c")});
    const int fd = ::open(Bank().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::vector<std::string> findings = cli::CheckBank(fd);
    ::close(fd);
    if (bona >= 0 && bona <= 2) {
      EXPECT_TRUE(findings.empty()) << findings.front();
    } else {
      EXPECT_EQ(findings, std::vector<std::string>{"record 1 (byte 0), key \"geo\" 1: the correct "
                                                   "answer (BonaResp) is " +
                                                   std::to_string(bona) + ", outside 0 to 2"});
    }
  }
}

TEST_F(Clean, BackupCopiesTheBankAndNeverOverwritesWithoutForce) {
  WriteBank(Bank(), Five());
  WriteBytes(Bank(), ReadBytes(Bank()) + "frag");
  const std::string bytes = ReadBytes(Bank());

  const auto named = Run({"backup", "copy.DAT"});
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(named.out, "copied 5 records and a trailing fragment of 4 bytes to copy.DAT\n");
  EXPECT_TRUE(ReadBytes(dir_ / "copy.DAT") == bytes);

  // A short marker in place of the copy shows whether the refused backup touched the file.
  WriteBytes(dir_ / "copy.DAT", "keep");
  const auto refused = Run({"backup", "copy.DAT"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
  EXPECT_EQ(ReadBytes(dir_ / "copy.DAT"), "keep");
  EXPECT_EQ(Run({"backup", "copy.DAT", "--force"}).status, 0);
  EXPECT_TRUE(ReadBytes(dir_ / "copy.DAT") == bytes);

  // Three spellings of the bank's own name, the last with a drive that maps to the working folder.
  // --force permits replacing another file but not copying the bank onto itself.
  for (const char* self : {"B.DAT", "./B.DAT", "C:\\B.DAT"}) {
    const auto ran = Run({"backup", self, "--force"});
    EXPECT_EQ(ran.status, 1) << self;
    EXPECT_NE(ran.err.find("Tio estas la dosiero de la demandoj"), std::string::npos) << ran.err;
  }
  EXPECT_TRUE(ReadBytes(Bank()) == bytes);

  // The default names, two in one second apart: neither overwrites the other.
  std::filesystem::remove(dir_ / "copy.DAT");
  ASSERT_EQ(Run({"backup"}).status, 0);
  ASSERT_EQ(Run({"backup"}).status, 0);
  // '-' sorts before '.', so the two backups come first and B.DAT last.
  const auto files = Files();
  ASSERT_EQ(files.size(), 3u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(files[i].rfind("B-", 0), 0u) << files[i];
    // At least this long, not exactly: a second backup within the same second needs a longer name
    // to stay apart.
    EXPECT_GE(files[i].size(), sizeof "B-YYYYMMDD-HHMMSS.DAT" - 1) << files[i];
    EXPECT_TRUE(ReadBytes(dir_ / files[i]) == bytes);
  }
}

}  // namespace
