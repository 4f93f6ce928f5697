#include "store/question_removal.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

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
  registrero changed = b;
  changed.BonaResp = 2;
  const std::string bc = RecordBytes(b) + RecordBytes(c);
  struct Case {
    const char* what;
    std::string bank;
    registrero key;
    const registrero* confirmed;
    bool dryRun;
    Outcome outcome;
    std::string after;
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

}  // namespace
