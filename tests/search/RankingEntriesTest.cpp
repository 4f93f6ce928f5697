#include "search/ranking_entries.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using testsupport::MakeRecord;
using testsupport::WriteBank;

struct Entry {
  std::int64_t sim;
  const char* kateg;
  std::int16_t nombro;
};

class RankingEntries : public testsupport::FormFixture {
 protected:
  RankingEntries() {
    WriteBank(BankPath(), {MakeRecord("geo", 1, "unu", 1), MakeRecord("geo", 2, "du", 2)});
    Open(Prefix());
  }
  // Puts a ranking in place as a search would, entry 0 first.
  void Rank(const std::vector<Entry>& entries) {
    std::memset(wnd_->simil, 0, sizeof wnd_->simil);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      wnd_->simil[i].sim = entries[i].sim;
      std::strncpy(wnd_->simil[i].r.Kateg, entries[i].kateg, 15);
      wnd_->simil[i].r.Nombro = entries[i].nombro;
    }
  }
  static std::string Describe(const simil& e, const registrero& r) {
    return std::to_string(e.sim) + " " + std::string(KampTeksto(r.Kateg)) + " " +
           std::to_string(r.Nombro) + " " + std::string(KampTeksto(r.Demando)) + " " +
           std::to_string(r.BonaResp);
  }
  // What the walk hands, stopping once it has handed `most`.
  std::vector<std::string> Walk(std::size_t most = NBRSIMIL) {
    std::vector<std::string> seen;
    search::TRAIRURANGIGON(*wnd_, [&](const simil& e, const registrero& r) {
      seen.push_back(Describe(e, r));
      return seen.size() == most;
    });
    return seen;
  }
};

// A key the file no longer holds still counts, as the key alone; the walk
// ends at the first entry below 1 even with higher totals after it.
TEST_F(RankingEntries, TheWalkHandsEntriesFromTheTopWhileTheTotalIsOneOrMore) {
  Rank({{9, "geo", 2}, {4, "for", 7}, {1, "geo", 1}, {0, "geo", 2}, {7, "geo", 1}});
  const std::vector<std::string> all = {"9 geo 2 du 2", "4 for 7  0", "1 geo 1 unu 1"};
  EXPECT_EQ(Walk(), all);
  EXPECT_EQ(Walk(2), std::vector<std::string>(all.begin(), all.begin() + 2));

  Rank({{0, "geo", 1}, {5, "geo", 2}});
  EXPECT_TRUE(Walk().empty());

  std::vector<Entry> full(NBRSIMIL, Entry{3, "geo", 1});
  Rank(full);
  EXPECT_EQ(Walk().size(), std::size_t{NBRSIMIL});
}

TEST_F(RankingEntries, AnEntrysRecordIsTheOneTheFileHoldsNow) {
  Rank({{9, "geo", 2}, {4, "for", 7}});
  bool found = false;
  EXPECT_EQ(Describe(wnd_->simil[0], search::REGISTRERODE(*wnd_, 0, &found)), "9 geo 2 du 2");
  EXPECT_TRUE(found);
  EXPECT_EQ(Describe(wnd_->simil[1], search::REGISTRERODE(*wnd_, 1, &found)), "4 for 7  0");
  EXPECT_FALSE(found);

  WriteBank(BankPath(), {MakeRecord("geo", 2, "du, rewritten", 0)});
  EXPECT_EQ(Describe(wnd_->simil[0], search::REGISTRERODE(*wnd_, 0)), "9 geo 2 du, rewritten 0");
}

// A record written after a walk, by rewriting the file, is found by the next.
TEST_F(RankingEntries, AWalkFindsARecordWrittenAfterTheLast) {
  Rank({{9, "geo", 2}, {4, "for", 7}});
  Walk();
  WriteBank(BankPath(), {MakeRecord("geo", 2, "du", 2), MakeRecord("for", 7, "sep", 1)});
  bool found = false;
  EXPECT_EQ(Describe(wnd_->simil[1], search::REGISTRERODE(*wnd_, 1, &found)), "4 for 7 sep 1");
  EXPECT_TRUE(found);
}

}  // namespace
