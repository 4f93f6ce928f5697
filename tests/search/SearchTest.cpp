/*
 * Drives the search through the form, as a user would, and checks both the ranking array and the
 * fields shown. Bank writes a question file and opens it, Find fills the upper fields and
 * searches, and Next and Previous move wnd_->vs through the ranking and show the entry there in
 * the lower fields. The ranking holds scores and keys, while the texts shown are those the file
 * has under the key at that moment. Later tests run the whole window from the keyboard and compare
 * searches with the plain reference while the file grows.
 */
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "search/cmpstr.h"
#include "search/ranking_entries.h"
#include "search/ranking_reference.h"
#include "store/file_lock.h"
#include "tests/support/fault_injector.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::MakeRecord;
using testsupport::WriteBank;

class Search : public testsupport::FormFixture {
 protected:
  // Writes the file before opening it, and may be called again within a test to start over with
  // other records.
  void Bank(const std::vector<registrero>& records) {
    WriteBank(BankPath(), records);
    Open(Prefix());
  }
  // Only the question against the found question counts.
  void QuestionOnly() {
    Set(ID_SNDTD, "1");
    for (int id : {ID_SNRTD, ID_SNDTR, ID_SNRTR}) Set(id, "0");
  }
  // Gives the number "1", so Serchu has no empty number field to fill; a test of that filling must
  // call Fill itself.
  void Find(const std::string& demando, const std::string& r1 = "", const std::string& r2 = "",
            const std::string& r3 = "") {
    Fill("nova", "1", demando, 0, r1, r2, r3);
    wnd_->Serchu(msg_);
  }
  void Next() { wnd_->Sekvanta(msg_); }
  void Previous() { wnd_->Antaua(msg_); }
  // The key shown in the lower fields.
  std::string Shown() const { return Text(ID_TKATEG) + " " + Text(ID_TNOMBRO); }
  void ExpectEntry(int i, std::int64_t sim, const char* kateg, int nombro) {
    EXPECT_EQ(wnd_->simil[i].sim, sim) << "entry " << i;
    EXPECT_EQ(std::string(wnd_->simil[i].r.Kateg), kateg) << "entry " << i;
    EXPECT_EQ(wnd_->simil[i].r.Nombro, nombro) << "entry " << i;
  }
  // An unused entry has total 0, an empty category and number 0. A ranked record that scored 0
  // differs from it by its key.
  void ExpectEmptyFrom(int first) {
    for (int i = first; i < NBRSIMIL; ++i) ExpectEntry(i, 0, "", 0);
  }
};

// Letters of "abcdefg" in falling order share no run with it: one point each.
TEST_F(Search, RanksByTotalAndPutsTheLaterOfEqualTotalsFirst) {
  Bank({MakeRecord("geo", 1, "edcba"), MakeRecord("geo", 2, "gfedcba"),
        MakeRecord("geo", 3, "gfedc")});
  Find("abcdefg");
  ExpectEntry(0, 7, "geo", 2);
  ExpectEntry(1, 5, "geo", 3);
  // Records 1 and 3 both total 5. Record 3 stands later in the file and so comes before record 1.
  ExpectEntry(2, 5, "geo", 1);
  ExpectEmptyFrom(3);
  EXPECT_EQ(wnd_->vs, 0);
  EXPECT_EQ(Shown(), "geo 2");
  EXPECT_EQ(Text(ID_TDEMANDO), "gfedcba");
}

TEST_F(Search, KeepsTheLastFiveHundredWhenEveryRecordScoresZero) {
  std::vector<registrero> bank;
  for (int i = 1; i <= 600; ++i) bank.push_back(MakeRecord("geo", i, "xyz"));
  Bank(bank);
  Find("abc");
  // All 600 records tie at 0, and each goes in ahead of the earlier ones. Entry 0 is number 600
  // and entry 499 is number 101; the first 100 records have dropped out.
  for (int i = 0; i < NBRSIMIL; ++i) ExpectEntry(i, 0, "geo", 600 - i);
}

TEST_F(Search, NeverRanksNegativeTotals) {
  Bank({MakeRecord("geo", 1, "abc", 0, "a"), MakeRecord("geo", 2, "cab")});
  Set(ID_TDEMANDO, "antaua");
  // The question pairs score 10 for "abc" and 5 for "cab", counted here as -10 and -5. With the
  // other weights at 1, the answer "a" adds 3 to the first and 1 to the second, so both totals
  // stay negative.
  Set(ID_SNDTD, "-1");
  Find("abc", "a");
  ExpectEmptyFrom(0);
  // Entry 0 is unused, so the key shown is an empty category and number 0, while the question text
  // from before stays.
  EXPECT_EQ(Shown(), " 0");
  EXPECT_EQ(Text(ID_TDEMANDO), "antaua");
}

TEST_F(Search, AnEmptyFileEmptiesTheKeyAndKeepsTheLowerTexts) {
  // Sets values that the search must either clear, as the key, or leave alone, as the texts and
  // the mark.
  Set(ID_TKATEG, "malnova");
  Set(ID_TNOMBRO, "9");
  Set(ID_TDEMANDO, "demando");
  Set(ID_TRESPONDO2, "respondo");
  REDEFCHECKDLGBUTTON(main_, ID_TRESP2BONA, 1);
  Find("abc");
  ExpectEmptyFrom(0);
  EXPECT_EQ(Text(ID_TKATEG), "");
  EXPECT_EQ(Text(ID_TNOMBRO), "0");
  EXPECT_EQ(Text(ID_TDEMANDO), "demando");
  EXPECT_EQ(Text(ID_TRESPONDO2), "respondo");
  EXPECT_EQ(Checked(ID_TRESP2BONA), 1);
}

TEST_F(Search, EachWeightFieldWeighsItsOwnGroup) {
  const registrero t = MakeRecord("geo", 1, "la kato", 0, "kato", "hundo", "la");
  Bank({t});
  const char* nd = "kato sidas";
  const char* nr[3] = {"hundo", "la", ""};
  auto s = [](const char* a, const char* b) { return std::int64_t{CMPSTR(a, b)}; };
  std::int64_t snrtr = 0;
  for (const char* n : nr)
    for (const char* f : {"kato", "hundo", "la"}) snrtr += s(n, f);
  struct Case {
    int field;
    std::int64_t group;
  };
  // Pairs each weight field with the scores it should weigh, in the order nova text against found
  // text. The third asked answer is empty and adds nothing, so the ID_SNRTD group needs only two
  // terms.
  const Case cases[] = {
      {ID_SNDTD, s(nd, "la kato")},
      {ID_SNDTR, s(nd, "kato") + s(nd, "hundo") + s(nd, "la")},
      {ID_SNRTD, s("hundo", "la kato") + s("la", "la kato")},
      {ID_SNRTR, snrtr},
  };
  for (const Case& c : cases) {
    // One field at a time reads as 3 and the rest as 0, so a weight applied to the wrong group
    // gives a wrong total.
    for (int id : {ID_SNDTD, ID_SNRTD, ID_SNDTR, ID_SNRTR}) Set(id, id == c.field ? " 3x" : "0");
    Find(nd, nr[0], nr[1], nr[2]);
    EXPECT_EQ(wnd_->simil[0].sim, 3 * c.group) << c.field;
  }
  // Weights past the 16-bit range hold at its end instead of wrapping.
  for (int id : {ID_SNDTD, ID_SNRTD, ID_SNDTR, ID_SNRTR}) Set(id, "0");
  // Wrapped to 16 bits, 40000 would become -25536 and 65537 would become 1; both must count as
  // 32767.
  Set(ID_SNDTD, "40000");
  Set(ID_SNRTR, "65537");
  Find(nd, nr[0], nr[1], nr[2]);
  EXPECT_EQ(wnd_->simil[0].sim, 32767 * (cases[0].group + snrtr));
  // An unreadable or empty field counts 1.
  Set(ID_SNDTD, "abc");
  Set(ID_SNRTR, "");
  Find(nd, nr[0], nr[1], nr[2]);
  EXPECT_EQ(wnd_->simil[0].sim, cases[0].group + snrtr);
}

TEST_F(Search, ALongQuestionFindsItsIdenticalCopyFirst) {
  const std::string question =
      "Kiu verkis la romanon pri la vojagho chirkau la mondo en okdek tagoj, kaj en kiu jaro "
      "aperis ghia unua eldono en la franca lingvo, antau chiuj la tradukoj?";
  ASSERT_GE(question.size(), 150u);
  const std::string copy = question.substr(0, 150);
  // Record 2 is the full copy, record 4 lacks only its last letter, and records 1 and 3 are its
  // two halves.
  Bank({MakeRecord("lit", 1, copy.substr(0, 75)), MakeRecord("lit", 2, copy),
        MakeRecord("lit", 3, copy.substr(75)), MakeRecord("lit", 4, copy.substr(0, 149))});
  QuestionOnly();
  Find(copy);
  ExpectEntry(0, CMPSTR(copy.c_str(), copy.c_str()), "lit", 2);
  // Past every 16-bit total, where a wrapped sum would have ranked it anywhere.
  EXPECT_GT(wnd_->simil[0].sim, 150 * 151 * 152 / 6 - 1);
  ExpectEntry(1, CMPSTR(copy.c_str(), copy.substr(0, 149).c_str()), "lit", 4);
}

TEST_F(Search, FillsAnEmptyNumberFieldWithTheNextFreeNumber) {
  Bank({MakeRecord("geo", 1, "abc"), MakeRecord("geo", 4, "abd"), MakeRecord("hist", 9, "x")});
  Fill("geo", "", "abc");
  wnd_->Serchu(msg_);
  // The highest "geo" number is 4, so 5 follows; the gap at 2 and 3 is not used, and number 9
  // belongs to another category.
  EXPECT_EQ(Text(ID_NOMBRO), "5");
  EXPECT_EQ(int{wnd_->r.Nombro}, 5);  // by value: the record is packed
  // "12x" is no plain number, but the field is not empty, so the search leaves it as typed.
  Fill("geo", "12x", "abc");
  wnd_->Serchu(msg_);
  EXPECT_EQ(Text(ID_NOMBRO), "12x");
  EXPECT_EQ(Text(ID_DEMANDO), "abc");
}

TEST_F(Search, MarksTheCorrectAnswerOfTheFoundQuestion) {
  struct Case {
    int bona;
    int marks[3];
  };
  for (const Case& c : {Case{0, {1, 0, 0}}, Case{1, {0, 1, 0}}, Case{2, {0, 0, 1}},
                        Case{7, {0, 0, 0}}, Case{-1, {0, 0, 0}}}) {
    Bank({MakeRecord("geo", 1, "abc", c.bona, "unu", "du", "tri")});
    // All three marks are set beforehand, so the test also proves that the wrong ones are cleared.
    // The loop relies on the three control ids being consecutive.
    for (int i = 0; i < 3; ++i) REDEFCHECKDLGBUTTON(main_, ID_TRESP1BONA + i, 1);
    Find("abc");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Checked(ID_TRESP1BONA + i), c.marks[i]) << c.bona;
    EXPECT_EQ(Text(ID_TRESPONDO1) + Text(ID_TRESPONDO2) + Text(ID_TRESPONDO3), "unudutri");
  }
}

TEST_F(Search, BrowsesOntoTheFirstZeroEntryAndStopsAtBothEnds) {
  // Against "ab" the totals are 0 for "zzz", 4 for "ab" and 1 for "a", so browsing goes through
  // geo 2, geo 3 and geo 1.
  Bank({MakeRecord("geo", 1, "zzz"), MakeRecord("geo", 2, "ab"), MakeRecord("geo", 3, "a")});
  Find("ab");
  Previous();
  EXPECT_EQ(wnd_->vs, 0);
  EXPECT_EQ(Shown(), "geo 2");
  Next();
  EXPECT_EQ(Shown(), "geo 3");
  EXPECT_EQ(Text(ID_TDEMANDO), "a");
  Next();  // onto the zero-score record
  EXPECT_EQ(wnd_->vs, 2);
  EXPECT_EQ(Shown(), "geo 1");
  EXPECT_EQ(Text(ID_TDEMANDO), "zzz");
  // Browsing may reach the first entry with total 0 but not go past it, so vs stays at 2. Of the
  // three steps back that follow, the third finds vs already at 0.
  Next();
  EXPECT_EQ(wnd_->vs, 2);
  Previous();
  Previous();
  Previous();
  EXPECT_EQ(wnd_->vs, 0);
  EXPECT_EQ(Text(ID_TDEMANDO), "ab");
}

TEST_F(Search, StopsAtTheLastEntryWhenAllFiveHundredScore) {
  std::vector<registrero> bank;
  for (int i = 1; i <= 501; ++i) bank.push_back(MakeRecord("geo", i, "a"));
  Bank(bank);
  Find("a");
  // 600 steps are more than the ranking has entries, so vs must stop at the last index, 499, and
  // not run past the array.
  for (int i = 0; i < 600; ++i) Next();
  EXPECT_EQ(wnd_->vs, 499);
  EXPECT_EQ(Shown(), "geo 2");  // the first record fell off the ranking
}

TEST_F(Search, ShowsWhatTheFileHoldsUnderTheKeyNowAndKeepsTheTextsOfAMissingKey) {
  Bank({MakeRecord("geo", 1, "ab", 2, "x", "y", "z"), MakeRecord("geo", 2, "abc", 1, "u")});
  Find("abc");
  EXPECT_EQ(Text(ID_TDEMANDO), "abc");
  // The best record is gone from the file, the other one rewritten.
  WriteBank(BankPath(), {MakeRecord("geo", 1, "nova teksto", 0, "n")});
  Next();
  EXPECT_EQ(Text(ID_TDEMANDO), "nova teksto");
  EXPECT_EQ(Text(ID_TRESPONDO1), "n");
  EXPECT_EQ(Checked(ID_TRESP1BONA), 1);
  Previous();
  EXPECT_EQ(Shown(), "geo 2");
  // The key field moves on to geo 2, but the file has no such record now, so the texts and the
  // mark of geo 1 stay from the step before.
  EXPECT_EQ(Text(ID_TDEMANDO), "nova teksto");
  EXPECT_EQ(Text(ID_TRESPONDO1), "n");
  EXPECT_EQ(Checked(ID_TRESP1BONA), 1);
}

TEST_F(Search, AFailedReadIsShownAndTheRankingHoldsWhatCameBeforeIt) {
  std::vector<registrero> records;
  for (int i = 1; i <= 400; ++i) records.push_back(MakeRecord("k", i, "abc"));
  Bank(records);
  QuestionOnly();
  {
    // A bad sector from the 301st record on: it and what follows are never read.
    testsupport::FaultInjector faults;
    // The fault applies from the byte offset of the record with index 300. The inner block ends
    // with Find, so the faults cover only the search.
    faults.Add({testsupport::Op::kPread, 1, EIO, testsupport::kFromThenOn, testsupport::kWhole,
                300 * static_cast<off_t>(REGISTRERO_GRANDO)});
    Find("abc");
  }
  const auto& boxes = backend_.messageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Problemo");
  EXPECT_EQ(boxes[0].text, "Mi ne povas legi " + Prefix() + ".DAT\n" + std::strerror(EIO));
  // The later of equal totals first: records 300 down to 1.
  ExpectEntry(0, 10, "k", 300);
  ExpectEntry(299, 10, "k", 1);
  ExpectEmptyFrom(300);
}

TEST_F(Search, TakesDamagedTextsOnlyUpToTheEndOfTheirFields) {
  // Kateg and Demando are filled to their last byte without a NUL, so only the field sizes can end
  // them.
  registrero damaged = MakeRecord("", 3, "", 0, "xxxx");
  std::memset(damaged.Kateg, 'k', sizeof damaged.Kateg);
  std::memset(damaged.Demando, 'x', sizeof damaged.Demando);
  damaged.BonaResp = 'x';
  Bank({damaged});
  QuestionOnly();
  Find("x");
  // The single "x" matches each of the 201 bytes of Demando once, so 201 in all; reading on into
  // further x's would give more.
  EXPECT_EQ(wnd_->simil[0].sim, 201);
  EXPECT_EQ(Shown(), std::string(16, 'k') + " 3");
  EXPECT_EQ(Text(ID_TDEMANDO), std::string(201, 'x'));
}

class SearchWindow : public testsupport::AppFixture {};

TEST_F(SearchWindow, SearchesAndBrowsesFromTheKeyboard) {
  WriteBank(BankPath(), {MakeRecord("geo", 1, "Kie estas Parizo?"),
                         MakeRecord("geo", 2, "Kie estas la kafejo?")});
  std::vector<std::string> shown;
  // Each step records what the previous key brought up and then presses the next one: S searches,
  // N goes to the next entry and T goes back. The last step closes the window so that Run can
  // return.
  Then([&] {
    backend_.TypeInto(Control(ID_DEMANDO), "kafejo");
    backend_.Alt('S');
  });
  Then([&] {
    shown.push_back(Text(ID_TDEMANDO));
    backend_.Alt('N');
  });
  Then([&] {
    shown.push_back(Text(ID_TDEMANDO));
    backend_.Alt('T');
  });
  Then([&] {
    shown.push_back(Text(ID_TDEMANDO));
    backend_.Close(HWND);
  });
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(shown, (std::vector<std::string>{"Kie estas la kafejo?", "Kie estas Parizo?",
                                             "Kie estas la kafejo?"}));
}

// A bank with repeated keys, appended to by another program between two
// searches: the ranking is the plain one's, every entry shows the first
// record of its key, and the number is the next of its category, whether
// they come from the search's own scan (under its lock, as the companion
// reads them), from the key index (a later command) or from a plain scan.
TEST_F(Search, EntriesAndNumbersAreAPlainSearchsAcrossAppendsAndRepeatedKeys) {
  std::mt19937 rng(7);
  auto question = [&](int n) {
    static const char* const kWords[] = {"kapo", "urbo", "rivero", "monto", "lago", "maro"};
    std::string text;
    for (int w = 0; w < 3; ++w) text += std::string(kWords[rng() % 6]) + " ";
    text += std::to_string(n);
    const char* category = rng() % 2 ? "geo" : "hist";
    // Two categories with numbers from 1 to 60 allow 120 keys at most, so 700 records must repeat
    // many of them.
    return MakeRecord(category, static_cast<int>(rng() % 60) + 1, text, static_cast<int>(rng() % 3),
                      kWords[rng() % 6], "b", "c");
  };
  std::vector<registrero> start;
  for (int n = 0; n < 700; ++n) start.push_back(question(n));
  Bank(start);
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    {
      // Opened apart from the form's own descriptor, as another program would, and with O_APPEND
      // so that each record lands at the end of the file.
      const int other = ::open(BankPath().c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      ASSERT_GE(other, 0);
      for (int n = 0; n < 40; ++n) {
        const registrero r = question(1000 + round * 40 + n);
        ASSERT_EQ(::write(other, &r, sizeof r), static_cast<ssize_t>(sizeof r));
      }
      ::close(other);
    }
    // Read again after the append, so the expected values below include this round's 40 new
    // records.
    const std::vector<registrero> bank = testsupport::ReadBank(BankPath());
    // Walks the file in order and returns the first record with the entry's key, even if the
    // ranking scored a later one of that key. The empty record at the end only follows a failure
    // already reported.
    auto first = [&](const simil& e) {
      for (const registrero& r : bank)
        if (SamaKategorio(r.Kateg, e.r.Kateg) && r.Nombro == e.r.Nombro) return r;
      ADD_FAILURE() << "no record of an entry's key";
      return registrero{};
    };
    const registrero asked = question(0);
    // Starts at 0, so a category with no records would get number 1.
    int highest = 0;
    for (const registrero& r : bank)
      if (SamaKategorio(r.Kateg, asked.Kateg)) highest = std::max<int>(highest, r.Nombro);
    simil plain[NBRSIMIL];
    {
      const int fd = ::open(BankPath().c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      search::Pezoj weights;
      search::RANGIGU_REFERENCE(fd, asked, weights, plain);
      ::close(fd);
    }
    // Both ways of finding records and numbers, with the key index and without it, must give the
    // same answers on the same file.
    for (const bool indexed : {true, false}) {
      SCOPED_TRACE(indexed);
      wnd_->uzuIndekson = indexed;
      // The number is left empty so that Serchu has to work out the next one, which is compared
      // with highest + 1 below.
      Fill(std::string(KampTeksto(asked.Kateg)), "", asked.Demando, 0, asked.Respondo[0], "b", "c");
      std::vector<std::string> underTheSearchsLock;
      {
        // The lock is taken before the search and held while the entries are fetched, so both fall
        // under the same lock. It is released at the end of this block, before the later lookups.
        const store::FileLock lock = wnd_->Shlosu(store::Lock::kShared);
        wnd_->Serchu(msg_);
        // The entries' records come from the search's own scan: nothing is read again.
        testsupport::FaultInjector reads;  // no faults: it counts the calls
        for (int i = 0; i < NBRSIMIL && wnd_->simil[i].sim >= 1; ++i)
          underTheSearchsLock.push_back(testsupport::RecordBytes(search::REGISTRERODE(*wnd_, i)));
        EXPECT_EQ(reads.Calls(testsupport::Op::kPread), 0);
      }
      EXPECT_EQ(Text(ID_NOMBRO), std::to_string(highest + 1));
      // Compares whole entries byte for byte, not only totals and keys, so the reference and the
      // search must also fill the rest of each entry alike.
      ASSERT_EQ(std::memcmp(wnd_->simil, plain, sizeof plain), 0) << "the plain ranking";
      ASSERT_FALSE(underTheSearchsLock.empty());
      for (std::size_t i = 0; i < underTheSearchsLock.size(); ++i) {
        const std::string want = testsupport::RecordBytes(first(plain[i]));
        EXPECT_EQ(underTheSearchsLock[i], want) << "entry " << i;
        // The same entry is asked for again after the lock is gone and must still give the first
        // record of its key.
        EXPECT_EQ(testsupport::RecordBytes(search::REGISTRERODE(*wnd_, static_cast<int>(i))), want)
            << "entry " << i << ", a later command";
      }
    }
    wnd_->uzuIndekson = true;
  }
}

}  // namespace
