/*
 * Tests the removal of one question by its key, done in a single call on an open bank. The first
 * test gives each case as a bank of bytes and checks the bytes left behind, the outcome, and what
 * is reported of the removed record, of a fragment and of a copy left by an interrupted removal.
 * The second runs on the same bank twice: once with the separate steps finish, find and remove,
 * and once with the single call, and both files must be equal. It also counts the reads, which
 * must stay near one pass over the bank.
 */
#include "store/question_removal.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "store/file_io.h"
#include "store/record_removal.h"
#include "tests/support/test_support.h"

namespace {

using Outcome = store::KeyRemoval::Outcome;
using testsupport::MakeRecord;
using testsupport::RecordBytes;

TEST(QuestionRemoval, RemovesTheFirstRecordWithTheKeyAndNothingElse) {
  const registrero a = MakeRecord("geo", 1, "unu");
  const registrero b = MakeRecord("geo", 2, "du");
  const registrero c = MakeRecord("geo", 3, "tri");
  const registrero b2 = MakeRecord("geo", 2, "du, alia");
  // Same key as b but another BonaResp: a confirmation given for this record must not remove what
  // the bank now holds.
  registrero changed = b;
  changed.BonaResp = 2;
  const std::string bc = RecordBytes(b) + RecordBytes(c);
  struct Case {
    const char* what;
    std::string bank;
    registrero key;
    // Null asks for no comparison; otherwise the record found must equal it, or the outcome is
    // kChanged and the bank stays as it is.
    const registrero* confirmed;
    bool dryRun;
    Outcome outcome;
    std::string after;
    // Index of the record whose copy was cut from the end, or -1. In the bank a, b, c, a the last
    // a repeats record 0: the copy goes first, then c moves into b's slot, leaving a, c and the
    // value 0.
    std::int64_t finishedCopyOf;
  };
  const Case cases[] = {
      {"the middle record: the last takes its place", RecordBytes(a) + bc, b, nullptr, false,
       Outcome::kRemoved, RecordBytes(a) + RecordBytes(c), -1},
      {"the last record is only cut", RecordBytes(a) + bc, c, nullptr, false, Outcome::kRemoved,
       RecordBytes(a) + RecordBytes(b), -1},
      {"the first of two with one key", RecordBytes(b) + RecordBytes(a) + RecordBytes(b2), b,
       nullptr, false, Outcome::kRemoved, RecordBytes(b2) + RecordBytes(a), -1},
      {"a key not recorded", RecordBytes(a) + bc, MakeRecord("geo", 9), nullptr, false,
       Outcome::kNotRecorded, RecordBytes(a) + bc, -1},
      {"the confirmed question, unchanged", RecordBytes(a) + bc, b, &b, false, Outcome::kRemoved,
       RecordBytes(a) + RecordBytes(c), -1},
      {"the confirmed question, since changed", RecordBytes(a) + bc, b, &changed, false,
       Outcome::kChanged, RecordBytes(a) + bc, -1},
      {"a fragment at the end", RecordBytes(a) + bc + "torn", b, nullptr, false, Outcome::kFragment,
       RecordBytes(a) + bc + "torn", -1},
      {"an interrupted removal's copy is cut first", RecordBytes(a) + bc + RecordBytes(a), b,
       nullptr, false, Outcome::kRemoved, RecordBytes(a) + RecordBytes(c), 0},
      {"a dry run finishes and removes nothing", RecordBytes(a) + bc + RecordBytes(a), b, nullptr,
       true, Outcome::kRemoved, RecordBytes(a) + bc + RecordBytes(a), -1},
  };
  for (const Case& c : cases) {
    testsupport::TempDir dir;
    const std::string path = dir / "BANK.DAT";
    testsupport::WriteBytes(path, c.bank);
    const int fd = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    const store::KeyRemoval removal = store::RemoveByKey(fd, c.key, c.dryRun, c.confirmed);
    ::close(fd);
    EXPECT_EQ(removal.outcome, c.outcome) << c.what;
    EXPECT_EQ(testsupport::ReadBytes(path), c.after) << c.what;
    EXPECT_EQ(removal.finishedCopyOf, c.finishedCopyOf) << c.what;
    if (c.outcome == Outcome::kRemoved) {
      EXPECT_EQ(RecordBytes(removal.removed), RecordBytes(c.key)) << c.what;
    }
    if (c.outcome == Outcome::kFragment) {
      EXPECT_EQ(removal.fragment, 4) << c.what;
    }
  }
}

// The removal learns from one reading what its steps each read for: the
// bank must end as those steps, taken one by one, leave it, also where the
// key of the last record, or of the record ahead of a left copy, repeats.
TEST(QuestionRemoval, OneReadingRemovesAsTheStepsOneByOne) {
  const registrero a = MakeRecord("geo", 1, "unu");
  const registrero c1 = MakeRecord("geo", 3, "tri");
  const registrero c2 = MakeRecord("geo", 3, "tri, alia");
  const registrero x = MakeRecord("hist", 4, "kvar");
  const registrero x2 = MakeRecord("hist", 4, "kvar, alia");
  struct Case {
    const char* what;
    std::vector<registrero> bank;
    registrero key;
  };
  // With a, c1, x, c2 the freed slot is a's. Moving c2 there would put it ahead of c1, and the key
  // geo 3 would then show another question; the steps avoid that, and the single call has to match
  // them.
  const Case cases[] = {
      {"the last record's key between the slot and the end", {a, c1, x, c2}, a},
      {"twice between", {a, c1, x, c1, c2}, a},
      {"a left copy, and the key ahead of it repeated", {a, c1, x, c2, x}, a},
      {"a left copy of a repeated key", {a, x, x2, c1, x2}, a},
      {"a left copy, the key removed repeated", {a, x, a, c1, x}, a},
      {"the record ahead of the copy removed", {a, c1, c2, c2}, c1},
      {"the last a copy of the one ahead of it", {a, a}, a},
      {"nothing to move", {c1, a}, a},
  };
  // Filler ahead of each case's records, with keys no case uses, so that the scan covers more than
  // the few records at the end.
  constexpr int kOthers = 3000;
  std::string others;
  for (int n = 0; n < kOthers; ++n) others += RecordBytes(MakeRecord(n % 2 ? "alia" : "", n, "q"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bank = others;
    for (const registrero& r : c.bank) bank += RecordBytes(r);
    testsupport::TempDir dir;
    const std::string path = dir / "BANK.DAT";
    testsupport::WriteBytes(path, bank);
    int fd = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    std::int64_t count = kOthers + static_cast<std::int64_t>(c.bank.size());
    std::int64_t copied = -1;
    std::int64_t at = -1;
    int error = 0;
    bool writing = false;
    registrero found{};
    // The finish comes before the search: a copy left at the end must be gone before count tells
    // which record is the last.
    ASSERT_TRUE(store::FinishInterruptedRemoval(fd, count, copied, error, writing));
    ASSERT_TRUE(store::FindFirstWithKey(fd, count, c.key, found, at, error));
    ASSERT_GE(at, 0);
    ASSERT_TRUE(store::RemoveRecord(fd, at, count, error));
    ::close(fd);
    const std::string want = testsupport::ReadBytes(path);

    testsupport::WriteBytes(path, bank);
    fd = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    testsupport::FaultInjector reads;  // no faults: it counts the calls
    const store::KeyRemoval removal = store::RemoveByKey(fd, c.key);
    const int calls = reads.Calls(testsupport::Op::kPread);
    ::close(fd);
    EXPECT_EQ(removal.outcome, Outcome::kRemoved);
    EXPECT_EQ(removal.finishedCopyOf, copied);
    EXPECT_EQ(removal.at, at);
    EXPECT_EQ(testsupport::ReadBytes(path), want);
    // Each block of the bank once, beside single records: the last two, the
    // key's, the one removed and those that move.
    const auto blocks =
        static_cast<int>((bank.size() / REGISTRERO_GRANDO + store::kScanBlockRecords - 1) /
                         store::kScanBlockRecords);
    // With four records in the case the bank has 3004, and the limit is the number of blocks plus
    // 8.
    EXPECT_LE(calls, blocks + 4 + static_cast<int>(c.bank.size()));
  }
}

}  // namespace
