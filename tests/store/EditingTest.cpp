#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"

namespace {

using testsupport::MakeRecord;
using testsupport::ReadBank;
using testsupport::WriteBank;

class Editing : public testsupport::FormFixture {
 protected:
  void Bank(const std::vector<registrero>& records) {
    WriteBank(BankPath(), records);
    Open(Prefix());
  }
  void AutoClear(bool on) { REDEFCHECKDLGBUTTON(main_, ID_AUTOFORVISHO, on); }
};

TEST_F(Editing, RecordingGivesTheNextFreeNumberWhenTheFieldReadsZero) {
  Bank({MakeRecord("geo", 1), MakeRecord("geo", 2), MakeRecord("geo", 7), MakeRecord("hist", 30)});
  AutoClear(false);
  struct Case {
    const char* typed;
    const char* shown;
    int recorded;
  };
  // Each case records one more question of "geo".
  for (const Case& c : {Case{"", "8", 8}, Case{"abc", "9", 9}, Case{"0", "10", 10},
                        Case{"12x", "12x", 12}, Case{"  -3", "  -3", -3}}) {
    Fill("geo", c.typed, "q");
    wnd_->Registru(msg_);
    EXPECT_EQ(Text(ID_NOMBRO), c.shown) << c.typed;
    EXPECT_EQ(int{ReadBank(BankPath()).back().Nombro}, c.recorded) << c.typed;
  }
  EXPECT_EQ(ReadBank(BankPath()).size(), 9u);
}

TEST_F(Editing, RecordingTwiceWithoutClearingRewritesTheFirst) {
  AutoClear(false);
  Fill("nova", "", "unua", 1);
  wnd_->Registru(msg_);
  Set(ID_DEMANDO, "dua");
  wnd_->Registru(msg_);
  auto bank = ReadBank(BankPath());
  ASSERT_EQ(bank.size(), 1u);
  EXPECT_RECORD_EQ(MakeRecord("nova", 1, "dua", 1, "a", "b", "c"), bank[0]);
}

TEST_F(Editing, AutomaticClearingEmptiesTheTextsAndFocusesTheCategory) {
  AutoClear(true);
  Fill("geo", "4", "Kio?", 2);
  wnd_->Registru(msg_);
  for (int id : {ID_KATEG, ID_NOMBRO, ID_DEMANDO, ID_RESPONDO1, ID_RESPONDO2, ID_RESPONDO3})
    EXPECT_EQ(Text(id), "") << id;
  EXPECT_EQ(Checked(ID_RESP3BONA), 1) << "marks keep their state";
  EXPECT_EQ(GetFocus(), Control(ID_KATEG));
  EXPECT_RECORD_EQ(MakeRecord("geo", 4, "Kio?", 2, "a", "b", "c"), ReadBank(BankPath())[0]);
}

TEST_F(Editing, FieldsAreCutToTheirRecordWidths) {
  AutoClear(false);
  Fill("abcdefghijklmnopqrst", "1", std::string(250, 'q'), 0, std::string(70, 'x'));
  wnd_->Registru(msg_);
  registrero stored = ReadBank(BankPath())[0];
  EXPECT_EQ(std::string(stored.Kateg), "abcdefghijklmno");
  EXPECT_EQ(std::string(stored.Demando), std::string(200, 'q'));
  EXPECT_EQ(std::string(stored.Respondo[0]), std::string(60, 'x'));
}

TEST_F(Editing, NoMarkKeepsTheLastCorrectAnswerAndNoneBeforeAnyIsZero) {
  AutoClear(false);
  Fill("geo", "1", "q", -1);
  wnd_->Registru(msg_);
  EXPECT_EQ(ReadBank(BankPath())[0].BonaResp, 0);
  wnd_->r.BonaResp = 2;
  Fill("geo", "2", "q", -1);
  wnd_->Registru(msg_);
  EXPECT_EQ(ReadBank(BankPath())[1].BonaResp, 2);
}

TEST_F(Editing, ReadingShowsTheRecordAndAMissingKeyEmptiesOnlyTheTexts) {
  Bank({MakeRecord("geo", 3, "Kio?", 1, "X", "Y", "Z"), MakeRecord("bad", 1, "b", 7)});
  Fill("geo", "003", "", -1, "", "", "");
  wnd_->Legu(msg_);
  EXPECT_EQ(Text(ID_NOMBRO), "3");
  EXPECT_EQ(Text(ID_DEMANDO), "Kio?");
  EXPECT_EQ(Text(ID_RESPONDO2), "Y");
  EXPECT_EQ(Checked(ID_RESP2BONA), 1);
  EXPECT_EQ(Checked(ID_RESP1BONA) + Checked(ID_RESP3BONA), 0);

  Set(ID_NOMBRO, "4");
  wnd_->Legu(msg_);
  EXPECT_EQ(Text(ID_KATEG), "geo");
  EXPECT_EQ(Text(ID_NOMBRO), "4");
  EXPECT_EQ(Text(ID_DEMANDO), "");
  EXPECT_EQ(Text(ID_RESPONDO1), "");
  EXPECT_EQ(Checked(ID_RESP2BONA), 1) << "marks stay";

  Fill("bad", "1", "");
  wnd_->Legu(msg_);
  EXPECT_EQ(Checked(ID_RESP1BONA) + Checked(ID_RESP2BONA) + Checked(ID_RESP3BONA), 0)
      << "BonaResp 7 ticks no mark";
}

TEST_F(Editing, PageKeysStepTheNumberAndRead) {
  Bank({MakeRecord("geo", 1, "unu"), MakeRecord("geo", 2, "du")});
  Fill("geo", "", "");
  wnd_->LeguSekvanta(+1);
  EXPECT_EQ(Text(ID_NOMBRO), "1");
  EXPECT_EQ(Text(ID_DEMANDO), "unu");
  wnd_->LeguSekvanta(+1);
  EXPECT_EQ(Text(ID_DEMANDO), "du");
  wnd_->LeguSekvanta(-1);
  wnd_->LeguSekvanta(-1);
  EXPECT_EQ(Text(ID_NOMBRO), "0");
  EXPECT_EQ(Text(ID_DEMANDO), "");
}

TEST_F(Editing, ClearingTouchesOnlyTheSixTextsOfTheNewQuestion) {
  Fill("geo", "1", "q", 1);
  Set(ID_TDEMANDO, "found");
  wnd_->Forvishu(msg_);
  wnd_->Forvishu(msg_);
  EXPECT_EQ(Text(ID_KATEG), "");
  EXPECT_EQ(Text(ID_RESPONDO3), "");
  EXPECT_EQ(Checked(ID_RESP2BONA), 1);
  EXPECT_EQ(Text(ID_TDEMANDO), "found");
  EXPECT_EQ(Text(ID_SNDTD), "1");
}

TEST_F(Editing, ChangingToAnUnopenablePrefixKeepsReadingTheOldFile) {
  Bank({MakeRecord("geo", 1, "old")});
  Set(ID_DISKSTOKEJO, dir_ / "missing\\dir\\x");
  wnd_->Shanghu(msg_);
  ASSERT_EQ(backend_.messageBoxes().size(), 1u);
  Fill("geo", "1", "");
  wnd_->Legu(msg_);
  EXPECT_EQ(Text(ID_DEMANDO), "old");
}

TEST_F(Editing, RecordingWithNoOpenFileKeepsTheQuestionAndSaysSo) {
  ::close(wnd_->fd);
  wnd_->fd = -1;
  AutoClear(true);
  Fill("geo", "1", "precious");
  wnd_->Registru(msg_);
  ASSERT_EQ(backend_.messageBoxes().size(), 1u);
  EXPECT_EQ(backend_.messageBoxes()[0].caption, "Problemo");
  EXPECT_EQ(backend_.messageBoxes()[0].text,
            "Mi ne povas skribi " + Prefix() + ".DAT\nNeniu dosiero estas malfermita");
  EXPECT_EQ(Text(ID_DEMANDO), "precious");
}

}  // namespace
