/*
 * Runs the main window from start-up to close and checks its defaults, layout, focus order, keys,
 * help and the file a session leaves. Tests on the MainWindow fixture queue steps with Then; Run
 * plays them through the real message loop, and the values they captured are checked afterwards.
 * Input and the look at its result are mostly put in separate steps, because the loop has to
 * handle the input in between. The KeyboardFilter tests leave the loop out and hand single
 * messages straight to KBHANDLER. Rows are indexes from 1 into RES and HCTLOBJ, and FOCUS is the
 * row the program itself keeps.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/window_model.h"
#include "tests/support/test_support.h"

namespace {

using platform::Model;
using platform::Rect;
using testsupport::MakeRecord;
using testsupport::ReadBank;
using testsupport::RecordBytes;

class MainWindow : public testsupport::AppFixture {
 protected:
  // Looks up the window that really has the focus instead of trusting FOCUS, so the Tab tests see
  // where typing would go. The result is 0 when no row has it.
  int FocusedRow() const {
    for (int k = 1; k <= NBRCTL; ++k)
      if (HCTLOBJ[k] == GetFocus()) return k;
    return 0;
  }
  void CloseMain() {
    Then([this] { backend_.Close(HWND); });
  }
};

TEST_F(MainWindow, StartsWithTheDefaultsAndEndsWithCodeZero) {
  std::vector<std::string> seen;
  bool ticked = false;
  std::string title;
  Then([&] {
    for (int id : {ID_DISKSTOKEJO, ID_SNDTD, ID_SNRTD, ID_SNDTR, ID_SNRTR, ID_KATEG, ID_DEMANDO})
      seen.push_back(Text(id));
    ticked = REDEFISDLGBUTTONCHECKED(HWND, ID_AUTOFORVISHO) == 1;
    const platform::Window* main = Model::Instance().Find(HWND);
    ASSERT_NE(main, nullptr);
    title = main->text;
    EXPECT_EQ(FOCUS, 1);
    EXPECT_EQ(GetFocus(), HCTLOBJ[1]);
  });
  CloseMain();
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"C:\\MIRLOKAV", "1", "1", "1", "1", "", ""}));
  EXPECT_TRUE(ticked);
  EXPECT_EQ(title, "Administrado de demandaro");
  // No bank was written before Run, so the file can only come from start-up, which creates it even
  // when nothing is recorded.
  EXPECT_TRUE(std::filesystem::exists(BankPath()));
  EXPECT_TRUE(backend_.messageBoxes().empty());
  EXPECT_TRUE(Model::Instance().TopLevelWindows().empty());
}

// The headless form runs the window program's start-up, on its own prefix.
TEST(HeadlessFormStart, StartsAsTheWindowProgramDoesButWithAmFvClear) {
  testsupport::TempDir dir;
  const std::string prefix = dir / "BANK";
  // FOCUS is global and may still hold a row from an earlier test. Set to 0, it shows that the 1
  // checked below was set by this start-up.
  FOCUS = 0;
  HeadlessForm form(prefix);
  std::vector<std::string> seen;
  for (int id : {ID_DISKSTOKEJO, ID_SNDTD, ID_SNRTD, ID_SNDTR, ID_SNRTR, ID_KATEG, ID_DEMANDO})
    seen.push_back(form.Text(id));
  EXPECT_EQ(seen, (std::vector<std::string>{prefix, "1", "1", "1", "1", "", ""}));
  EXPECT_EQ(FOCUS, 1);
  EXPECT_EQ(form.Checked(ID_AUTOFORVISHO), 0);
  EXPECT_TRUE(std::filesystem::exists(dir / "BANK.DAT"));
  EXPECT_TRUE(form.backend().messageBoxes().empty());
}

TEST_F(MainWindow, CreatesControlsByTheCreationConversion) {
  Rect row1, row7;
  Then([&] {
    // Shown windows have been laid out already; recompute from a fresh create.
    CREATECONTROLS(HWND, NBRCTL, RES, HCTLOBJ);
    // Looked up after the create call, since HCTLOBJ now holds the handles of the new controls.
    const platform::Window* label = Model::Instance().Find(HCTLOBJ[1]);
    const platform::Window* demando = Model::Instance().Find(HCTLOBJ[7]);
    ASSERT_NE(label, nullptr);
    ASSERT_NE(demando, nullptr);
    row1 = label->rect;
    row7 = demando->rect;
  });
  CloseMain();
  Run();
  EXPECT_EQ(row1, (Rect{10, 34, 74, 15}));
  EXPECT_EQ(row7, (Rect{86, 60, 494, 25}));
}

TEST_F(MainWindow, LaysOutEveryControlInProportionOnEachSizeChange) {
  struct Case {
    int cw, ch, row;
    Rect expected;
  };
  // Doubling the client area from 300 x 180 to 600 x 360 doubles row 7 in each value: 43, 40, 247,
  // 17 become 86, 80, 494, 34. The last case follows the 0 x 0 one on the same row, so the layout
  // must come from the client size and not from the rectangle before, which had shrunk to nothing.
  const Case cases[] = {
      {300, 180, 7, {43, 40, 247, 17}}, {600, 360, 7, {86, 80, 494, 34}},
      {450, 200, 3, {64, 23, 70, 15}},  {0, 0, 44, {0, 0, 0, 0}},
      {300, 180, 44, {48, 2, 80, 15}},
  };
  std::vector<Rect> got;
  // c is captured by copy because the loop variable is gone by the time the step runs; the other
  // captures outlive Run.
  for (const Case& c : cases)
    Then([&, c] {
      backend_.Resize(HWND, c.cw, c.ch);
      const platform::Window* control = Model::Instance().Find(HCTLOBJ[c.row]);
      ASSERT_NE(control, nullptr) << "row " << c.row;
      got.push_back(control->rect);
    });
  CloseMain();
  Run();
  // A step that stops at its ASSERT adds no rectangle, and the later ones would then be compared
  // with the wrong case. The sizes are therefore checked before the pairs.
  ASSERT_EQ(got.size(), std::size(cases));
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], cases[i].expected) << i;
}

TEST_F(MainWindow, TabVisitsEveryNonLabelRowAndWrapsBothWays) {
  // Holds 35 different rows and then 3 again, so the last of the 36 Tabs tests the wrap past row
  // 47. Row 1, where the focus starts, is a label and does not come back.
  const std::vector<int> order{3,  5,  7,  9,  10, 11, 12, 13, 14, 15, 16, 17,
                               18, 19, 21, 23, 25, 27, 28, 29, 30, 31, 32, 36,
                               37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 3};
  std::vector<int> forward, backward;
  for (std::size_t i = 0; i < order.size(); ++i) {
    Then([&] { backend_.Tab(); });
    Then([&] { forward.push_back(FocusedRow()); });
  }
  Then([&] { backend_.Tab(true); });
  Then([&] { backward.push_back(FocusedRow()); });
  Then([&] { backend_.Tab(true); });
  Then([&] { backward.push_back(FocusedRow()); });
  CloseMain();
  Run();
  EXPECT_EQ(forward, order);
  // The forward pass ended on row 3, the first row Tab stops at, so one Shift+Tab wraps to 47 and
  // the next steps down to 46.
  EXPECT_EQ(backward, (std::vector<int>{47, 46}));
}

TEST_F(MainWindow, FirstShiftTabFromTheStartLandsOnTheLastRow) {
  int row = 0;
  Then([&] { backend_.Tab(true); });
  Then([&] { row = FocusedRow(); });
  CloseMain();
  Run();
  EXPECT_EQ(row, 47);
}

TEST_F(MainWindow, AltWithAMnemonicPressesItsButton) {
  Then([&] {
    backend_.TypeInto(Control(ID_KATEG), "geo");
    backend_.TypeInto(Control(ID_DEMANDO), "Kio?");
    REDEFSETDLGITEMTEXT(HWND, ID_NOMBRO, "5");
    // With the box unticked the form keeps its texts after recording, so the next step has to
    // change just the number to record a second question.
    REDEFCHECKDLGBUTTON(HWND, ID_AUTOFORVISHO, 0);
    backend_.Alt('r');
  });
  Then([&] {
    REDEFSETDLGITEMTEXT(HWND, ID_NOMBRO, "6");
    // The capital must press the same button as the small letter did; the second record, number 6,
    // is the proof.
    backend_.Alt('R', /*shift=*/true);
  });
  Then([&] { backend_.Alt('a'); });  // no caption marks a: not consumed
  CloseMain();
  EXPECT_EQ(Run(), 0);
  auto bank = ReadBank(BankPath());
  ASSERT_EQ(bank.size(), 2u);
  EXPECT_EQ(int{bank[0].Nombro}, 5);
  EXPECT_EQ(int{bank[1].Nombro}, 6);
  // A mnemonic also moves the focus to its button, here row 15. The Alt+A that matches no caption
  // leaves it there.
  EXPECT_EQ(FOCUS, 15);
}

TEST_F(MainWindow, PageKeysStepWhicheverFieldHasTheFocus) {
  testsupport::WriteBank(BankPath(), {MakeRecord("geo", 1, "unu"), MakeRecord("geo", 2, "du")});
  std::vector<std::string> shown;
  Then([&] {
    backend_.TypeInto(Control(ID_KATEG), "geo");
    // Typing an empty text puts the focus into the question field and changes nothing, so the page
    // keys arrive there and not in the number field.
    backend_.TypeInto(Control(ID_DEMANDO), "");
    backend_.Key(VK_NEXT);
    backend_.Key(VK_NEXT);
  });
  Then([&] {
    shown.push_back(Text(ID_DEMANDO));
    backend_.Key(VK_PRIOR);
  });
  Then([&] { shown.push_back(Text(ID_DEMANDO)); });
  CloseMain();
  Run();
  // The two Page Downs reach geo 1 and then geo 2, which is "du"; Page Up goes back to geo 1.
  EXPECT_EQ(shown, (std::vector<std::string>{"du", "unu"}));
}

TEST_F(MainWindow, HelpShowsTheFiveLinesWithThePrefix) {
  Then([&] { backend_.Alt('h'); });
  Then([&] {
    REDEFSETDLGITEMTEXT(HWND, ID_DISKSTOKEJO, "");
    backend_.Click(Control(ID_HELPU));
  });
  CloseMain();
  Run();
  ASSERT_EQ(backend_.messageBoxes().size(), 2u);
  EXPECT_EQ(backend_.messageBoxes()[0].caption, "Helpo");
  EXPECT_EQ(backend_.messageBoxes()[0].text, testsupport::HelpText("C:\\MIRLOKAV"));
  // The fixed text has 816 characters and C:\MIRLOKAV adds 11, so the prefix stands in it once.
  EXPECT_EQ(backend_.messageBoxes()[0].text.size(), 816u + 11u);
  EXPECT_EQ(backend_.messageBoxes()[1].text, testsupport::HelpText(""));
}

TEST_F(MainWindow, AFailingStartUpOpenIsReportedAndTheProgramRunsOn) {
  std::filesystem::create_directory(dir_ / "MIRLOKAV.DAT");  // a directory cannot be opened
  // The help box proves that the loop still takes commands after the failed open; it has to come
  // second, behind the report.
  Then([&] { backend_.Alt('h'); });
  CloseMain();
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(backend_.messageBoxes().size(), 2u);
  EXPECT_EQ(backend_.messageBoxes()[0].caption, "Problemo");
  // rfind with position 0 tests how the text begins. What follows the first line is not compared.
  EXPECT_EQ(backend_.messageBoxes()[0].text.rfind("Mi ne povas malfermi C:\\MIRLOKAV.DAT\n", 0),
            0u);
  EXPECT_EQ(backend_.messageBoxes()[1].caption, "Helpo");
}

TEST_F(MainWindow, ATypicalSessionLeavesExactlyTheExpectedFile) {
  std::string shown;
  Then([&] {
    // Neither recording step types a number. The expected file has 1 and 2, so the program numbers
    // the questions within their category itself.
    backend_.TypeInto(Control(ID_KATEG), "geo");
    backend_.TypeInto(Control(ID_DEMANDO), "Kiu rivero fluas tra Parizo?");
    backend_.TypeInto(Control(ID_RESPONDO1), "Rejno");
    backend_.TypeInto(Control(ID_RESPONDO2), "Sejno");
    backend_.Click(Control(ID_RESP2BONA));
    backend_.Alt('r');
  });
  Then([&] {
    backend_.TypeInto(Control(ID_KATEG), "geo");
    backend_.TypeInto(Control(ID_DEMANDO), "Kio estas Berlino?");
    backend_.Click(Control(ID_RESP1BONA));
    backend_.Alt('r');
  });
  Then([&] {
    backend_.TypeInto(Control(ID_KATEG), "geo");
    backend_.TypeInto(Control(ID_NOMBRO), "1");
    backend_.Alt('l');
  });
  Then([&] {
    shown = Text(ID_DEMANDO);
    backend_.Key(VK_NEXT);
  });
  Then([&] { shown.append("|").append(Text(ID_DEMANDO)).append("|").append(Text(ID_NOMBRO)); });
  CloseMain();
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(shown, "Kiu rivero fluas tra Parizo?|Kio estas Berlino?|2");
  std::string expected =
      RecordBytes(MakeRecord("geo", 1, "Kiu rivero fluas tra Parizo?", 1, "Rejno", "Sejno", "")) +
      RecordBytes(MakeRecord("geo", 2, "Kio estas Berlino?", 0));
  // Compared byte by byte, so the order of the records, the unused bytes in their fields and the
  // length of the file count as well as the texts.
  EXPECT_EQ(testsupport::ReadBytes(BankPath()), expected);
}

}  // namespace

namespace {

TEST(Mnemonics, CtlkeyTakesTheCharacterAfterTheFirstAmpersand) {
  struct Case {
    const char* caption;
    char key;
  };
  // An ampersand at the end marks nothing and gives 0, and a doubled one is no escape: it gives
  // the second ampersand. The literal with \xF9 is split because the hex escape would otherwise
  // take the following a as another digit.
  for (const Case& c :
       {Case{"Sekva&nta", 'n'}, Case{"Am.fv.", 0}, Case{"", 0}, Case{"abc&", 0}, Case{"&&x", '&'},
        Case{"An&ta\xF9"
             "a",
             't'},
        Case{"a&b&c", 'b'}})
    EXPECT_EQ(CTLKEY(c.caption), c.key) << c.caption;
}

class KeyboardFilter : public testsupport::FormFixture {
 protected:
  // Passes one message by hand, with the program's own table and FOCUS, and returns 1 when the
  // filter consumed it or 0 when it is left to normal handling.
  int Filter(UINT message, WPARAM wParam) {
    MSG msg = platform::Msg(main_, message, wParam);
    return KBHANDLER(&msg, main_, NBRCTL, RES, HCTLOBJ, &FOCUS);
  }
};

TEST_F(KeyboardFilter, ConsumesOnlyTabAndKnownMnemonics) {
  EXPECT_EQ(Filter(WM_KEYDOWN, VK_TAB), 0) << "the key-down is left to translation";
  EXPECT_EQ(Filter(WM_CHAR, 'x'), 0);
  EXPECT_EQ(Filter(WM_SYSCHAR, 'a'), 0) << "no caption marks a";
  EXPECT_EQ(Filter(WM_CHAR, 9), 1);
  EXPECT_EQ(FOCUS, 3);
  Set(ID_DEMANDO, "");
  EXPECT_EQ(Filter(WM_SYSCHAR, 'F'), 1);
  EXPECT_EQ(FOCUS, 17);
  EXPECT_EQ(GetFocus(), Control(ID_FORVISHU));
}

TEST_F(KeyboardFilter, ATableOfLabelsOnlyGivesTheFocusBackToTheStart) {
  // Tables are read from row 1, so three rows need four elements and row 0 stays empty.
  resource_item labels[4] = {};
  HWINDOW handles[4] = {};
  for (int k = 1; k <= 3; ++k) {
    std::strcpy(labels[k].name, "LTEXT");
    handles[k] = HCTLOBJ[k];
  }
  int focus = 2;
  // Takes the focus away first, so the final check can only hold if KBHANDLER gave it back.
  SetFocus(0);
  MSG tab = platform::Msg(main_, WM_CHAR, 9);
  EXPECT_EQ(KBHANDLER(&tab, main_, 3, labels, handles, &focus), 1);
  // From row 2 the search passes 3 and 1, finds labels alone and ends where it began, instead of
  // going round for ever.
  EXPECT_EQ(focus, 2);
  EXPECT_EQ(GetFocus(), handles[2]);
}

TEST_F(MainWindow, IsShownWithTheStartUpShowMode) {
  int mode = -1;
  Then([&] {
    const platform::Window* main = Model::Instance().Find(HWND);
    ASSERT_NE(main, nullptr);
    mode = main->showMode;
  });
  CloseMain();
  EXPECT_EQ(Run(SW_SHOWMINIMIZED), 0);
  EXPECT_EQ(mode, SW_SHOWMINIMIZED);
}

}  // namespace
