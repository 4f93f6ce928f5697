/*
 * Drives the form's editing commands as a user would and checks the outcome in three places: the
 * fields, the message boxes and the bank file read back from disk. A test usually fills the
 * fields, calls a command such as Registru or Legu on the window, and then looks at what changed.
 * Message boxes pile up in the backend, so loops that expect an exact count clear them before each
 * round. Automatic clearing is switched off where a test needs the fields after recording.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "tests/support/test_support.h"

namespace {

using testsupport::MakeRecord;
using testsupport::ReadBank;
using testsupport::WriteBank;

class Editing : public testsupport::FormFixture {
 protected:
  // The file is written before the form opens it, so the form starts with these records in place.
  void Bank(const std::vector<registrero>& records) {
    WriteBank(BankPath(), records);
    Open(Prefix());
  }
  void AutoClear(bool on) { REDEFCHECKDLGBUTTON(main_, ID_AUTOFORVISHO, on); }
};

TEST_F(Editing, RecordingGivesTheNextFreeNumberWhenTheFieldReadsZero) {
  // The highest number of "geo" is 7, so the next is 8: the gap at 3 is not filled, and the 30 of
  // "hist" does not count.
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
    // The rounds build on each other: 8 must be recorded before 9 can be next. Text that reads as
    // a number other than zero is left in the field as typed, so "12x" stays while the record gets
    // 12.
    Fill("geo", c.typed, "q");
    wnd_->Registru(msg_);
    EXPECT_EQ(Text(ID_NOMBRO), c.shown) << c.typed;
    EXPECT_EQ(int{ReadBank(BankPath()).back().Nombro}, c.recorded) << c.typed;
  }
  EXPECT_EQ(ReadBank(BankPath()).size(), 9u);
}

// The first recording puts the number it chose, 1, into the field. With clearing off, the second
// one finds that number there and replaces the record instead of adding number 2.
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
  // Marks count from 0 in the record, so the 2 given to Fill is the third answer's button.
  EXPECT_EQ(Checked(ID_RESP3BONA), 1) << "marks keep their state";
  EXPECT_EQ(GetFocus(), Control(ID_KATEG));
  EXPECT_RECORD_EQ(MakeRecord("geo", 4, "Kio?", 2, "a", "b", "c"), ReadBank(BankPath())[0]);
}

TEST_F(Editing, FieldsAreCutToTheirRecordWidths) {
  AutoClear(false);
  Fill("abcdefghijklmnopqrst", "1", std::string(250, 'q'), 0, std::string(70, 'x'));
  wnd_->Registru(msg_);
  registrero stored = ReadBank(BankPath())[0];
  // The fields keep 15, 200 and 60 characters. Reading them as C strings also needs the cut to
  // leave a NUL after the last one.
  EXPECT_EQ(std::string(stored.Kateg), "abcdefghijklmno");
  EXPECT_EQ(std::string(stored.Demando), std::string(200, 'q'));
  EXPECT_EQ(std::string(stored.Respondo[0]), std::string(60, 'x'));
}

TEST_F(Editing, NoMarkKeepsTheLastCorrectAnswerAndNoneBeforeAnyIsZero) {
  AutoClear(false);
  // -1 ticks no button, so the correct answer comes from what the window's record r already holds:
  // 0 at first, then the 2 set below.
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
  // "003" reads as 3, and a successful read writes the number back in its plain form.
  Fill("geo", "003", "", -1, "", "", "");
  wnd_->Legu(msg_);
  EXPECT_EQ(Text(ID_NOMBRO), "3");
  EXPECT_EQ(Text(ID_DEMANDO), "Kio?");
  EXPECT_EQ(Text(ID_RESPONDO2), "Y");
  EXPECT_EQ(Checked(ID_RESP2BONA), 1);
  EXPECT_EQ(Checked(ID_RESP1BONA) + Checked(ID_RESP3BONA), 0);

  // No record has this key. The key stays in the fields and the four texts are emptied, but the
  // mark of the question read before remains.
  Set(ID_NOMBRO, "4");
  wnd_->Legu(msg_);
  EXPECT_EQ(Text(ID_KATEG), "geo");
  EXPECT_EQ(Text(ID_NOMBRO), "4");
  EXPECT_EQ(Text(ID_DEMANDO), "");
  EXPECT_EQ(Text(ID_RESPONDO1), "");
  EXPECT_EQ(Checked(ID_RESP2BONA), 1) << "marks stay";

  // Unlike a missing key, a record that is found sets the marks anew. Its 7 matches none of the
  // three buttons, so the old tick goes too.
  Fill("bad", "1", "");
  wnd_->Legu(msg_);
  EXPECT_EQ(Checked(ID_RESP1BONA) + Checked(ID_RESP2BONA) + Checked(ID_RESP3BONA), 0)
      << "BonaResp 7 ticks no mark";
}

TEST_F(Editing, PageKeysStepTheNumberAndRead) {
  Bank({MakeRecord("geo", 1, "unu"), MakeRecord("geo", 2, "du")});
  // An empty number counts as 0, so the first step forward lands on 1.
  Fill("geo", "", "");
  wnd_->LeguSekvanta(+1);
  EXPECT_EQ(Text(ID_NOMBRO), "1");
  EXPECT_EQ(Text(ID_DEMANDO), "unu");
  wnd_->LeguSekvanta(+1);
  EXPECT_EQ(Text(ID_DEMANDO), "du");
  // Two steps back from 2 pass 1 and reach 0. No record has number 0, so the texts are emptied
  // while the number still shows where the user is.
  wnd_->LeguSekvanta(-1);
  wnd_->LeguSekvanta(-1);
  EXPECT_EQ(Text(ID_NOMBRO), "0");
  EXPECT_EQ(Text(ID_DEMANDO), "");
}

TEST_F(Editing, ClearingTouchesOnlyTheSixTextsOfTheNewQuestion) {
  Fill("geo", "1", "q", 1);
  Set(ID_TDEMANDO, "found");
  wnd_->Forvishu(msg_);
  // A second clearing, on fields already empty, must change nothing more.
  wnd_->Forvishu(msg_);
  EXPECT_EQ(Text(ID_KATEG), "");
  EXPECT_EQ(Text(ID_RESPONDO3), "");
  EXPECT_EQ(Checked(ID_RESP2BONA), 1);
  EXPECT_EQ(Text(ID_TDEMANDO), "found");
  EXPECT_EQ(Text(ID_SNDTD), "1");
}

TEST_F(Editing, ChangingToAnUnopenablePrefixKeepsReadingTheOldFile) {
  Bank({MakeRecord("geo", 1, "old")});
  // The directory does not exist, so opening fails. The form must then hold on to the file it
  // already has, which the read below proves.
  Set(ID_DISKSTOKEJO, dir_ / "missing\\dir\\x");
  wnd_->Shanghu(msg_);
  ASSERT_EQ(backend_.messageBoxes().size(), 1u);
  Fill("geo", "1", "");
  wnd_->Legu(msg_);
  EXPECT_EQ(Text(ID_DEMANDO), "old");
}

TEST_F(Editing, RecordingWithNoOpenFileKeepsTheQuestionAndSaysSo) {
  // Leaves the form without an open file. Clearing is on, so the text that survives shows that the
  // fields are emptied after a successful recording and not before.
  wnd_->fd.Reset();
  AutoClear(true);
  Fill("geo", "1", "precious");
  wnd_->Registru(msg_);
  ASSERT_EQ(backend_.messageBoxes().size(), 1u);
  EXPECT_EQ(backend_.messageBoxes()[0].caption, "Problemo");
  EXPECT_EQ(backend_.messageBoxes()[0].text,
            "Mi ne povas skribi " + Prefix() + ".DAT\nNeniu dosiero estas malfermita");
  EXPECT_EQ(Text(ID_DEMANDO), "precious");
}

// A number the form shows must be the number recorded: one outside what a
// question can have is refused, never wrapped onto another key.
TEST_F(Editing, NumbersOutsideTheRangeAreRefusedAndNothingIsRecorded) {
  // -25536 is 40000 - 65536, the number 40000 would become in 16 bits. If it wrapped, recording
  // would overwrite this record and reading would show it.
  Bank({MakeRecord("geo", -25536, "kept")});
  const std::string before = testsupport::ReadBytes(BankPath());
  AutoClear(true);
  struct Case {
    const char* typed;
    void (*command)(TAppliWindow&, TMessage&);
    const char* verb;
  };
  const auto record = [](TAppliWindow& w, TMessage& m) { w.Registru(m); };
  const auto read = [](TAppliWindow& w, TMessage& m) { w.Legu(m); };
  // Both neighbours of the range are tried, -32769 and 32768, and a number too long for 64 bits.
  // "32768x" shows that trailing letters do not hide a number that is too large.
  for (const Case& c : {Case{"40000", record, "registri"}, Case{"-32769", record, "registri"},
                        Case{"99999999999999999999", record, "registri"},
                        Case{"40000", read, "legi"}, Case{"32768x", read, "legi"}}) {
    SCOPED_TRACE(c.typed);
    backend_.ClearMessageBoxes();
    Fill("geo", c.typed, "precious");
    c.command(*wnd_, msg_);
    ASSERT_EQ(backend_.messageBoxes().size(), 1u);
    EXPECT_EQ(backend_.messageBoxes()[0].text, std::string("Mi ne povas ") + c.verb +
                                                   " la nombron " + c.typed +
                                                   "\nLa nombro estu de -32768 ghis 32767");
    EXPECT_EQ(Text(ID_NOMBRO), c.typed);
    EXPECT_EQ(Text(ID_DEMANDO), "precious") << "the form keeps the question";
    EXPECT_EQ(testsupport::ReadBytes(BankPath()), before);
  }
  // The ends themselves are numbers like any other.
  for (const char* typed : {"32767", "-32768"}) {
    // Both ends are recorded without complaint, which brings the file from one record to three.
    backend_.ClearMessageBoxes();
    Fill("geo", typed, "end");
    wnd_->Registru(msg_);
    EXPECT_TRUE(backend_.messageBoxes().empty()) << typed;
  }
  EXPECT_EQ(ReadBank(BankPath()).size(), 3u);
}

TEST_F(Editing, PageKeysStopAtTheEndsOfTheRange) {
  // Both ends hold a record, so a step that wrapped from 32767 to -32768 would show "first" and
  // could not pass for an empty result.
  Bank({MakeRecord("geo", 32767, "last"), MakeRecord("geo", -32768, "first")});
  for (auto [typed, step] : {std::pair{"32767", +1}, std::pair{"-32768", -1}}) {
    backend_.ClearMessageBoxes();
    Fill("geo", typed, "");
    wnd_->LeguSekvanta(step);
    ASSERT_EQ(backend_.messageBoxes().size(), 1u) << typed;
    EXPECT_EQ(Text(ID_NOMBRO), typed) << "no wrap to the other end";
    EXPECT_EQ(Text(ID_DEMANDO), "");
  }
}

// Numbering never reuses a recorded key: past 32767 it takes the smallest
// free number, and with none free it refuses.
TEST_F(Editing, AutomaticNumberingAtTheTopTakesTheSmallestFreeNumber) {
  Bank({MakeRecord("geo", 1), MakeRecord("geo", 2), MakeRecord("geo", 4),
        MakeRecord("geo", 32767, "top"), MakeRecord("geo", -32768, "kept")});
  AutoClear(false);
  // With 32767 taken there is no next number, so the gaps are used. 1, 2 and 4 are taken, which
  // gives 3; once that is recorded, the smallest free number is 5.
  for (const char* shown : {"3", "5"}) {
    Fill("geo", "", "new");
    wnd_->Registru(msg_);
    EXPECT_TRUE(backend_.messageBoxes().empty());
    EXPECT_EQ(Text(ID_NOMBRO), shown);
  }
  // Only the key is filled in here; the read supplies the rest. -32768 is where 32767 + 1 would
  // land in 16 bits, so its text must be untouched.
  registrero kept = MakeRecord("geo", -32768);
  ASSERT_EQ(wnd_->LeguRegistreron(&kept), 1);
  EXPECT_STREQ(kept.Demando, "kept");
}

TEST_F(Editing, AutomaticNumberingOfAFullCategoryIsRefused) {
  std::vector<registrero> full;
  // n is an int because a 16-bit counter could never go past 32767 to end the loop.
  for (int n = 1; n <= 32767; ++n) full.push_back(MakeRecord("plena", n));
  Bank(full);
  const std::string before = testsupport::ReadBytes(BankPath());
  Fill("plena", "", "one too many");
  wnd_->Registru(msg_);
  ASSERT_EQ(backend_.messageBoxes().size(), 1u);
  EXPECT_EQ(backend_.messageBoxes()[0].text,
            "Mi ne povas numeri la demandon\nChiuj nombroj de 1 ghis 32767 de la kategorio "
            "\"plena\" estas uzataj");
  EXPECT_EQ(testsupport::ReadBytes(BankPath()), before);
  EXPECT_EQ(Text(ID_DEMANDO), "one too many");
}

// "&Registru" says nothing until the record is on the disk.
TEST_F(Editing, RecordingFlushesTheRecordAndShowsAFailedFlush) {
  AutoClear(true);
  {
    // No fault is added, so this injector just counts the calls. Its block ends before the next
    // injector is made.
    testsupport::FaultInjector faults;
    Fill("geo", "", "durable");
    wnd_->Registru(msg_);
    EXPECT_EQ(faults.Calls(testsupport::Op::kFdatasync), 1);
    EXPECT_TRUE(backend_.messageBoxes().empty());
  }
  testsupport::FaultInjector faults;
  // The first flush fails with EIO. Although automatic clearing is on, the question has to stay in
  // the form so that the user can record it again.
  faults.Add({testsupport::Op::kFdatasync, 1, EIO});
  Fill("geo", "", "maybe lost");
  wnd_->Registru(msg_);
  ASSERT_EQ(backend_.messageBoxes().size(), 1u);
  EXPECT_EQ(backend_.messageBoxes()[0].text,
            "Mi ne povas skribi " + Prefix() + ".DAT\n" + std::strerror(EIO));
  EXPECT_EQ(Text(ID_DEMANDO), "maybe lost") << "not cleared as if it were safe";
}

// What a Windows 3.x edit field never held: a control byte typed or pasted
// is dropped, so no text can break the list file's lines.
TEST_F(Editing, ControlBytesTypedOrPastedIntoAFieldAreDropped) {
  // The literal is split because a hex escape takes in every hex digit that follows: \x1A directly
  // before d, or \x7F before f, would be read as one longer number.
  platform::Model::Instance().EditChanged(Control(ID_DEMANDO),
                                          "a\nb\rc\x1A"
                                          "d\te\x7F"
                                          "f\x01g");
  EXPECT_EQ(Text(ID_DEMANDO), "abcdefg");
  // The same rule by the other road: characters arrive one at a time as WM_CHAR messages, where
  // the field above received its text in one piece.
  Set(ID_RESPONDO1, "");
  for (char c : std::string("x\ny\x1A"
                            "z"))
    SendMessage(Control(ID_RESPONDO1), WM_CHAR, static_cast<unsigned char>(c), 1);
  EXPECT_EQ(Text(ID_RESPONDO1), "xyz");
}

}  // namespace
