// Taking a record out of the question file: the file stays whole records,
// the removed record is the only one gone, no key shows another record than
// before, and the change mark moves so that no index believes the old order.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "store/change_mark.h"
#include "store/record_removal.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::MakeRecord;
using testsupport::ReadBank;
using testsupport::RecordBytes;
using testsupport::WriteBank;

// Each key's records in file order, by their questions.
std::map<std::string, std::vector<std::string>> ByKey(const std::vector<registrero>& bank) {
  std::map<std::string, std::vector<std::string>> keys;
  for (const registrero& r : bank)
    keys[std::string(KampTeksto(r.Kateg)) + " " + std::to_string(r.Nombro)].push_back(r.Demando);
  return keys;
}

TEST(RecordRemoval, RemovesExactlyOneRecordAndKeepsEveryKeysOrder) {
  struct Case {
    const char* what;
    std::vector<registrero> bank;
  };
  const Case cases[] = {
      {"distinct keys",
       {MakeRecord("geo", 1, "q1"), MakeRecord("geo", 2, "q2"), MakeRecord("geo", 3, "q3"),
        MakeRecord("geo", 4, "q4")}},
      // The last record's key also further up: [a1, k1 v1, k1 v2] and longer.
      {"the last key repeated",
       {MakeRecord("a", 1, "a"), MakeRecord("k", 1, "v1"), MakeRecord("k", 1, "v2")}},
      {"the last key three times among others",
       {MakeRecord("a", 1, "a"), MakeRecord("k", 1, "v1"), MakeRecord("b", 1, "b"),
        MakeRecord("k", 1, "v2"), MakeRecord("c", 1, "c"), MakeRecord("k", 1, "v3")}},
  };
  testsupport::TempDir dir;
  const std::string path = dir / "B.DAT";
  for (const Case& c : cases) {
    for (std::size_t index = 0; index < c.bank.size(); ++index) {
      SCOPED_TRACE(std::string(c.what) + ", record " + std::to_string(index + 1));
      WriteBank(path, c.bank);
      const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(store::LeaveChangeMark(fd), 0);
      const auto mark = store::ReadChangeMark(fd);
      int error = 0;
      ASSERT_TRUE(store::RemoveRecord(fd, static_cast<std::int64_t>(index),
                                      static_cast<std::int64_t>(c.bank.size()), error));
      EXPECT_NE(store::ReadChangeMark(fd), mark) << "the moves are marked";
      ::close(fd);

      const std::vector<registrero> after = ReadBank(path);
      std::vector<registrero> expected = c.bank;
      expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(index));
      EXPECT_EQ(ByKey(after), ByKey(expected));
      // The freed slot takes the last record when its key does not lie
      // between, and nothing else moves.
      if (std::string(c.what) == "distinct keys") {
        std::vector<registrero> layout = c.bank;
        layout[index] = layout.back();
        layout.pop_back();
        ASSERT_EQ(after.size(), layout.size());
        for (std::size_t i = 0; i < after.size(); ++i)
          EXPECT_EQ(RecordBytes(after[i]), RecordBytes(layout[i])) << "slot " << i + 1;
      }
    }
  }
}

}  // namespace
