// The scripted-person scenarios, once on the headless backend and once
// through real Qt input, with the same expectations.

#include <gtest/gtest.h>

#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "store/file_lock.h"

#include "tests/qt/person.h"
#include "tests/qt/qt_environment.h"
#include "tests/qt/qt_program.h"
#include "tests/support/test_support.h"

namespace {

using platform::Model;
using platform::Rect;
using testsupport::BackendKind;
using testsupport::MakeRecord;
using testsupport::ReadBank;

// Every scenario first queues its steps with Then(), then calls Run(), which plays them against
// the running program, and for the most part checks afterwards what the steps stored in locals.
// The steps capture those locals by reference, which holds because Run() returns before the test
// body ends. Input and the reading of its effect usually sit in two successive steps, so the
// program can handle the input in between.
class Conformance : public ::testing::TestWithParam<BackendKind> {
 protected:
  Conformance() : dir_(/*enter=*/true), person_(testsupport::MakePerson(GetParam())) {}

  // Runs WINMAIN until it returns; the script ends by closing the window.
  int Run() { return testsupport::RunProgram(*person_); }
  void Then(testsupport::Person::Step step) { person_->Then(std::move(step)); }
  testsupport::Person& person() { return *person_; }
  // Control ids start at 101 while HCTLOBJ counts its rows from 1, so id 107 is row 7. The handle
  // is looked up when the call runs, so the tests call this inside steps, once the windows exist.
  HWINDOW Control(int id) const { return HCTLOBJ[id - 100]; }
  std::string Text(int id) const {
    char buffer[1024];
    REDEFGETDLGITEMTEXT(HWND, id, buffer, sizeof buffer);
    return buffer;
  }
  // The row that has the focus in the model, or 0 when none of the main window's rows has it.
  // Compare person().ShownFocus(), which asks what the backend shows.
  int FocusedRow() const {
    for (int k = 1; k <= NBRCTL; ++k)
      if (HCTLOBJ[k] == GetFocus()) return k;
    return 0;
  }
  std::string BankPath() const { return dir_ / "MIRLOKAV.DAT"; }
  void CloseMain() {
    // HWND is read when the step runs, not when it is queued: no main window exists yet while the
    // script is being put together.
    Then([this] { person().Close(HWND); });
  }
  // The list window, once "List&o" has opened it.
  static HWINDOW ListWindow() {
    // Takes the first top-level window that is not the main one, so it is meant for moments when
    // the list is the only other window open. It gives 0 when the main window stands alone, and
    // tests use that to tell that the list did not open.
    for (HWINDOW h : Model::Instance().TopLevelWindows())
      if (h != HWND) return h;
    return 0;
  }

  // Declared before person_, so the directory is made before the person and removed only after the
  // person is gone.
  testsupport::TempDir dir_;
  std::unique_ptr<testsupport::Person> person_;
};

TEST_P(Conformance, StartsLaidOutInItsClientAreaAndEndsWithCodeZeroOnClose) {
  Rect row7, shown7, row44, shown44;
  HWINDOW focus = 0;
  int clientWidth = 0, clientHeight = 0;
  // Everything is copied out here because the windows no longer exist once Run() returns.
  Then([&] {
    const platform::Window* main = Model::Instance().Find(HWND);
    // An ASSERT inside a step leaves only that step, not the test. The script still goes on to
    // close the window, and the values left at zero then fail the checks below.
    ASSERT_NE(main, nullptr);
    clientWidth = main->clientWidth;
    clientHeight = main->clientHeight;
    const platform::Window* demando = Model::Instance().Find(Control(ID_DEMANDO));
    const platform::Window* prefix = Model::Instance().Find(Control(ID_DISKSTOKEJO));
    ASSERT_NE(demando, nullptr);
    ASSERT_NE(prefix, nullptr);
    row7 = demando->rect;
    shown7 = person().ShownBox(Control(ID_DEMANDO));
    row44 = prefix->rect;
    shown44 = person().ShownBox(Control(ID_DISKSTOKEJO));
    focus = person().ShownFocus();
  });
  CloseMain();
  EXPECT_EQ(Run(), 0);
  // 600 x 290 less the frame: the model's own 16 x 39 headless, on Qt the
  // frame the platform reports (the offscreen one's is 2 pixels all round).
  // Rows 7 (43, 40, 247, 17) and 44 (48, 2, 80, 15) scaled to that client.
  struct Expected {
    int clientWidth, clientHeight;
    Rect row7, row44;
  };
  // Positions scale from a 300 x 180 layout and drop the fraction. Headless the client is
  // 600-16=584 by 290-39=251, so row 7 gets x = 43*584/300 = 83 and y = 40*251/180 = 55. On Qt it
  // is 596 by 286, which gives 85 and 63.
  const Expected expected = GetParam() == BackendKind::Memory
                                ? Expected{584, 251, {83, 55, 480, 23}, {93, 2, 155, 20}}
                                : Expected{596, 286, {85, 63, 490, 27}, {95, 3, 158, 23}};
  EXPECT_EQ(clientWidth, expected.clientWidth);
  EXPECT_EQ(clientHeight, expected.clientHeight);
  EXPECT_EQ(row7, expected.row7);
  // The model and the backend must agree on the box, not merely each be plausible.
  EXPECT_EQ(shown7, row7);
  EXPECT_EQ(row44, expected.row44);
  EXPECT_EQ(shown44, row44);
  EXPECT_EQ(focus, HCTLOBJ[1]);
  // Closing must also take the window out of the model, not just end the loop.
  EXPECT_TRUE(Model::Instance().TopLevelWindows().empty());
}

TEST_P(Conformance, TypedEsperantoLettersStayInTheHSystemInTheFieldAndTheFile) {
  std::string model, shown;
  Then([&] {
    person().TypeInto(Control(ID_KATEG), "geo");
    person().TypeInto(Control(ID_DEMANDO), "Ĉu ŝi manĝas ĥoraĵon? Ŭa ő ☃");
  });
  // The field is read before Alt+R is pressed, so these values show what typing alone left there;
  // the file is checked separately after the run.
  Then([&] {
    model = Text(ID_DEMANDO);
    shown = person().Shown(Control(ID_DEMANDO));
    person().Alt('r');
  });
  CloseMain();
  EXPECT_EQ(Run(), 0);
  // A letter with a circumflex becomes its base letter and an h (Ĉ gives Ch, ĵ gives jh), Ŭ
  // becomes the single byte D9, ő loses its accent and the snowman turns into a question mark. The
  // literal is split after \xD9 because the a that follows is a hex digit and would be read as
  // part of the escape.
  const std::string expected =
      "Chu shi manghas hhorajhon? \xD9"
      "a o ?";
  EXPECT_EQ(model, expected);
  EXPECT_EQ(shown, expected);
  auto bank = ReadBank(BankPath());
  ASSERT_EQ(bank.size(), 1u);
  EXPECT_EQ(std::string(bank[0].Demando), expected);
  EXPECT_EQ(std::string(bank[0].Kateg), "geo");
}

TEST_P(Conformance, AltRRecordsExactlyOnce) {
  Then([&] {
    person().TypeInto(Control(ID_KATEG), "geo");
    person().TypeInto(Control(ID_DEMANDO), "Kio?");
  });
  Then([&] { person().Alt('r'); });
  CloseMain();
  EXPECT_EQ(Run(), 0);
  auto bank = ReadBank(BankPath());
  // One record exactly: a key press handled twice, once by the field and once as a shortcut, would
  // leave two.
  ASSERT_EQ(bank.size(), 1u);
  // No number was typed, so the program chose it: the first question of a category in an empty
  // bank gets 1.
  EXPECT_EQ(bank[0].Nombro, 1);
  EXPECT_EQ(FOCUS, 15);
}

TEST_P(Conformance, TabAndShiftTabFollowTheProgramsOrderAndNothingElseMovesTheFocus) {
  // The focus starts on row 1, so the first Tab lands on 3. The closing 3 is the wrap from row 47
  // back to the start of the cycle.
  const std::vector<int> order{3,  5,  7,  9,  10, 11, 12, 13, 14, 15, 16, 17,
                               18, 19, 21, 23, 25, 27, 28, 29, 30, 31, 32, 36,
                               37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 3};
  std::vector<int> forward, backward;
  std::vector<int> strayed;  // rows where what shows the focus differs from the model
  // Notes the model's row and, separately, any moment when the backend shows the focus elsewhere.
  // An empty strayed list at the end means the two agreed after every key press.
  auto record = [&](std::vector<int>& into) {
    into.push_back(FocusedRow());
    if (person().ShownFocus() != GetFocus()) strayed.push_back(FocusedRow());
  };
  for (std::size_t i = 0; i < order.size(); ++i) {
    Then([&] { person().Tab(); });
    Then([&] { record(forward); });
  }
  // The forward run ended on row 3, so going back must wrap to 47 first and then reach 46.
  for (int i = 0; i < 2; ++i) {
    Then([&] { person().Tab(/*shift=*/true); });
    Then([&] { record(backward); });
  }
  CloseMain();
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(forward, order);
  EXPECT_EQ(backward, (std::vector<int>{47, 46}));
  EXPECT_EQ(strayed, std::vector<int>{});
}

TEST_P(Conformance, PageDownAndPageUpStepFromInsideTheQuestionField) {
  testsupport::WriteBank(BankPath(), {MakeRecord("geo", 1, "unu"), MakeRecord("geo", 2, "du")});
  std::vector<std::string> shown;
  Then([&] {
    person().TypeInto(Control(ID_KATEG), "geo");
    // The empty text adds no letters; the call is there so that the paging keys are pressed from
    // inside the question field.
    person().TypeInto(Control(ID_DEMANDO), "");
  });
  Then([&] {
    // With no card shown yet, the first Page Down brings number 1 and the second number 2. Page Up
    // in the next step goes back to 1, hence du/2 and then unu/1.
    person().Key(VK_NEXT);
    person().Key(VK_NEXT);
  });
  Then([&] {
    shown.push_back(person().Shown(Control(ID_DEMANDO)) + "/" + Text(ID_NOMBRO));
    person().Key(VK_PRIOR);
  });
  Then([&] { shown.push_back(person().Shown(Control(ID_DEMANDO)) + "/" + Text(ID_NOMBRO)); });
  CloseMain();
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(shown, (std::vector<std::string>{"du/2", "unu/1"}));
}

TEST_P(Conformance, AClickOnARadioClearsItsBlockAndAProgrammaticTickDoesNot) {
  const int ids[] = {ID_RESP1BONA,  ID_RESP2BONA,  ID_RESP3BONA,
                     ID_TRESP1BONA, ID_TRESP2BONA, ID_TRESP3BONA};
  std::vector<int> afterTicks, afterClick, shownAfterClick;
  Then([&] {
    // Ticking two radios of one block from code must leave both ticked, a state that clicks cannot
    // produce. The tick in the second block is there to show that a click in the first leaves it
    // alone.
    REDEFCHECKDLGBUTTON(HWND, ID_RESP1BONA, 1);
    REDEFCHECKDLGBUTTON(HWND, ID_RESP2BONA, 1);
    REDEFCHECKDLGBUTTON(HWND, ID_TRESP1BONA, 1);
    for (int id : ids) afterTicks.push_back(REDEFISDLGBUTTONCHECKED(HWND, id));
    person().Click(Control(ID_RESP3BONA));
  });
  Then([&] {
    for (int id : ids) {
      afterClick.push_back(REDEFISDLGBUTTONCHECKED(HWND, id));
      shownAfterClick.push_back(person().ShownCheck(Control(id)));
    }
  });
  CloseMain();
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(afterTicks, (std::vector<int>{1, 1, 0, 1, 0, 0}));
  // The click on the third radio cleared the first two of its own block, while the fourth value,
  // in the other block, is still 1.
  EXPECT_EQ(afterClick, (std::vector<int>{0, 0, 1, 1, 0, 0}));
  EXPECT_EQ(shownAfterClick, afterClick);
}

TEST_P(Conformance, EachClickOnTheCheckBoxTogglesIt) {
  std::vector<int> states;
  for (int i = 0; i < 2; ++i) {
    Then([&] { person().Click(Control(ID_AUTOFORVISHO)); });
    Then([&] {
      states.push_back(REDEFISDLGBUTTONCHECKED(HWND, ID_AUTOFORVISHO));
      states.push_back(person().ShownCheck(Control(ID_AUTOFORVISHO)));
    });
  }
  CloseMain();
  EXPECT_EQ(Run(), 0);
  // Each click adds two entries, the model's state and then the shown one. The box starts ticked,
  // so the first click gives 0, 0 and the second 1, 1.
  EXPECT_EQ(states, (std::vector<int>{0, 0, 1, 1}));
}

TEST_P(Conformance, TheHelpBoxShowsItsTitleAndTextOwnedByTheMainWindow) {
  Then([&] { person().Alt('h'); });
  Then([&] { person().Click(Control(ID_HELPU)); });
  CloseMain();
  EXPECT_EQ(Run(), 0);
  // One box from Alt+H and one from the click on the button: both ways must lead to the same help,
  // each exactly once.
  ASSERT_EQ(person().Boxes().size(), 2u);
  for (const auto& box : person().Boxes()) {
    EXPECT_EQ(box.caption, "Helpo");
    // The help names the folder as the program presents it to its user, not the temporary
    // directory the test runs in.
    EXPECT_EQ(box.text, testsupport::HelpText("C:\\MIRLOKAV"));
    EXPECT_EQ(box.owner, HWND);
  }
}

TEST_P(Conformance, AFileThatCannotBeOpenedAtStartIsReportedBeforeTheWindowShows) {
  // Taking away permissions would not do instead, since they do not stop a run as root.
  std::filesystem::create_directory(dir_ / "MIRLOKAV.DAT");  // a directory cannot be opened
  Then([&] { person().Alt('h'); });
  CloseMain();
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(person().Boxes().size(), 2u);
  // The problem comes first in the list, ahead of the help box that the first step asks for, so it
  // was raised before the script began. It already has the main window as its owner.
  EXPECT_EQ(person().Boxes()[0].caption, "Problemo");
  // rfind with position 0 is a test for a prefix: what follows the first line of the message is
  // left open.
  EXPECT_EQ(person().Boxes()[0].text.rfind("Mi ne povas malfermi C:\\MIRLOKAV.DAT\n", 0), 0u);
  EXPECT_EQ(person().Boxes()[0].owner, HWND);
  EXPECT_EQ(person().Boxes()[1].caption, "Helpo");
}

TEST_P(Conformance, AResizeLaysTheControlsOutInProportion) {
  struct Case {
    int cw, ch, row;
    Rect expected;
  };
  // The first case is the 300 x 180 size the layout is written for, so row 7 keeps its own
  // numbers. The last doubles both sides and so every number: 43 becomes 86 and 17 becomes 34. The
  // middle one stretches width and height by different factors.
  const Case cases[] = {
      {300, 180, 7, {43, 40, 247, 17}},
      {450, 200, 3, {64, 23, 70, 15}},
      {600, 360, 7, {86, 80, 494, 34}},
  };
  std::vector<Rect> model, shown;
  for (const Case& c : cases) {
    Then([&, c] { person().Resize(HWND, c.cw, c.ch); });
    Then([&, c] {
      const platform::Window* control = Model::Instance().Find(HCTLOBJ[c.row]);
      ASSERT_NE(control, nullptr) << "row " << c.row;
      model.push_back(control->rect);
      shown.push_back(person().ShownBox(HCTLOBJ[c.row]));
    });
  }
  CloseMain();
  EXPECT_EQ(Run(), 0);
  // A step that finds no control stores nothing, which would shift the later results against their
  // cases, so the count is checked before anything is compared by index.
  ASSERT_EQ(model.size(), std::size(cases));
  for (std::size_t i = 0; i < model.size(); ++i) {
    EXPECT_EQ(model[i], cases[i].expected) << i;
    EXPECT_EQ(shown[i], cases[i].expected) << i;
  }
}

TEST_P(Conformance, ADoubleClickOnAListLineShowsItsCard) {
  testsupport::WriteBank(BankPath(), {MakeRecord("geo", 3, "Kio?", 1, "X", "Y", "Z")});
  HWINDOW list = 0;
  Then([&] {
    person().TypeInto(Control(ID_DEMANDO), "Kio?");
    person().Alt('s');
  });
  Then([&] { person().Alt('o'); });
  Then([&] {
    list = ListWindow();
    ASSERT_NE(list, 0) << "\"List&o\" opened no window";
    person().DoubleClickLine(HCTLOBJLISTO[1], 0);
  });
  Then([&] {
    // Closes the list only if it opened; otherwise the failure is reported after the run and the
    // script still reaches its end.
    if (list != 0) person().Close(list);
  });
  CloseMain();
  EXPECT_EQ(Run(), 0);
  ASSERT_NE(list, 0) << "\"List&o\" opened no window";
  std::vector<std::string> cards;
  for (const auto& box : person().Boxes())
    if (box.caption == "Slipo") {
      // Only the card boxes are collected, so the comparison below says how many cards were shown
      // as well as what they said.
      cards.push_back(box.text);
      EXPECT_EQ(box.owner, list);
    }
  // The record's right answer is stored as 1, counted from zero, so the card names the second
  // answer, b.
  EXPECT_EQ(cards, (std::vector<std::string>{
                       " Kategorio geo  Nombro 3\n\n Kio?\n\n\n a) X\n\n b) Y\n\n c) Z\n\n"
                       "Bona respondo: b\n"}));
}

TEST_P(Conformance, ArrowKeysMoveTheListSelectionAndAltMShowsThatCard) {
  testsupport::WriteBank(BankPath(), {MakeRecord("geo", 1, "Kio?", 0, "X", "Y", "Z"),
                                      MakeRecord("geo", 2, "Kio estas?", 2, "X", "Y", "Z")});
  HWINDOW list = 0;
  std::vector<int> lines, shownLines;
  std::string second;
  Then([&] {
    person().TypeInto(Control(ID_DEMANDO), "Kio?");
    person().Alt('s');
  });
  Then([&] { person().Alt('o'); });
  Then([&] { list = ListWindow(); });
  // Without a list window the keys would go to the main window: none is sent.
  for (int vk : {VK_DOWN, VK_DOWN, VK_DOWN, VK_UP, VK_END}) {
    // vk is copied because the loop variable is gone by the time the step runs.
    Then([&, vk] {
      ASSERT_NE(list, 0) << "\"List&o\" opened no window";
      person().Key(vk);
    });
    Then([&] {
      ASSERT_NE(list, 0);
      lines.push_back(static_cast<int>(SendMessage(HCTLOBJLISTO[1], LB_GETCURSEL, 0, 0)));
      shownLines.push_back(person().ShownLine(HCTLOBJLISTO[1]));
    });
  }
  Then([&] {
    ASSERT_NE(list, 0);
    // The expected heading is taken from the program's own second match, so the test does not
    // depend on the order in which the search ranks the two records. It is read before Alt+M,
    // while the list is open.
    second = std::string(" Kategorio ") + WND->simil[1].r.Kateg + "  Nombro " +
             std::to_string(WND->simil[1].r.Nombro) + "\n";
    person().Alt('m');
  });
  Then([&] {
    if (list != 0) person().Close(list);
  });
  CloseMain();
  EXPECT_EQ(Run(), 0);
  ASSERT_NE(list, 0) << "\"List&o\" opened no window";
  EXPECT_EQ(lines, (std::vector<int>{0, 1, 1, 0, 1}));
  EXPECT_EQ(shownLines, lines);
  ASSERT_EQ(person().Boxes().size(), 1u);
  EXPECT_EQ(person().Boxes()[0].caption, "Slipo");
  EXPECT_EQ(person().Boxes()[0].text.rfind(second, 0), 0u) << person().Boxes()[0].text;
}

TEST_P(Conformance, ClosingTheMainWindowWhileTheListIsOpenEndsWithCodeZero) {
  bool opened = false;
  Then([&] { person().Alt('o'); });
  Then([&] {
    opened = ListWindow() != 0;
    // The list is left open on purpose: closing the main window must take it along, or the program
    // would not end and a window would remain in the model.
    person().Close(HWND);
  });
  EXPECT_EQ(Run(), 0);
  ASSERT_TRUE(opened) << "\"List&o\" opened no window";
  EXPECT_TRUE(Model::Instance().TopLevelWindows().empty());
}

// Another program's lock on the bank, which a command of ours waits for:
// work that takes as long as a test needs, on any machine.
class OtherProgramsLock {
 public:
  // The bank must exist already, since O_RDWR alone does not create it. An flock belongs to the
  // open file description, so this one conflicts with a lock taken through another open of the
  // same file, even within one process.
  explicit OtherProgramsLock(const std::string& bank) : fd_(::open(bank.c_str(), O_RDWR)) {
    EXPECT_GE(fd_, 0);
    EXPECT_EQ(::flock(fd_, LOCK_EX), 0);
  }
  ~OtherProgramsLock() { Release(); }
  // A copy would hold the same descriptor and close it a second time.
  OtherProgramsLock(const OtherProgramsLock&) = delete;
  OtherProgramsLock& operator=(const OtherProgramsLock&) = delete;
  // Closing the descriptor drops the lock. Setting it to -1 makes a second call do nothing, so the
  // destructor may follow an explicit release.
  void Release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

TEST_P(Conformance, TheWaitCursorShowsWhileACommandWorksLongerThanAMomentAndGoesAfter) {
  testsupport::WriteBank(BankPath(), {MakeRecord("geo", 1, "Kiu rivero fluas tra Parizo?", 1,
                                                 "Rejno", "Sejno", "Danubo")});
  int afterShortWork = -1;
  // Atomic because the other thread writes it while the test's own thread is busy in the program.
  std::atomic<bool> seenWhileWorking{false};
  bool shownAfter = true;
  std::string found;
  std::unique_ptr<OtherProgramsLock> lock;
  std::thread other;
  Then([&] {
    person().TypeInto(Control(ID_DEMANDO), "Parizo");
    person().Tab();
  });
  Then([&] {
    // Typing and a Tab are quick work, so the count must still be 0 before the search begins.
    afterShortWork = person().WaitCursorsShown();
    // The lock is taken after the press but in the same step: the test counts on the command
    // starting only when this step has ended, by which time the lock is held.
    person().Alt('s');
    // "&Serchu" waits for the lock: the other program lets it go once the
    // wait cursor shows, or after a while without it.
    lock = std::make_unique<OtherProgramsLock>(BankPath());
    other = std::thread([&] {
      // The deadline keeps a missing wait cursor from hanging the run: after three seconds the
      // lock is freed anyway and the check on seenWhileWorking fails instead.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
      while (!person().ShownWaitCursor() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      // Sampled before the release, while the search is still held up; afterwards the cursor could
      // already be gone.
      seenWhileWorking = person().ShownWaitCursor();
      lock->Release();
    });
  });
  Then([&] {
    other.join();
    shownAfter = person().ShownWaitCursor();
    found = Text(ID_TDEMANDO);
    person().Close(HWND);
  });
  EXPECT_EQ(Run(), 0);
  // Covers a run that ended before the step with the join: destroying a thread that is still
  // joinable would terminate the whole test program.
  if (other.joinable()) other.join();
  EXPECT_EQ(afterShortWork, 0);
  EXPECT_TRUE(seenWhileWorking);
  EXPECT_FALSE(shownAfter);
  // Once in the whole run: the search showed it, and neither the typing before nor the closing
  // after added another.
  EXPECT_EQ(person().WaitCursorsShown(), 1);
  EXPECT_EQ(found, "Kiu rivero fluas tra Parizo?");
  EXPECT_TRUE(person().Boxes().empty());
}

TEST_P(Conformance, ABoxThatInterruptsALongCommandShowsTheUsualCursor) {
  testsupport::WriteBank(BankPath(), {MakeRecord("geo", 1, "Kiu?", 0, "a", "b", "c")});
  // LockPatience() hands out a reference to a setting that outlives this test, so the old value is
  // kept and put back.
  const auto patience = store::LockPatience();
  store::LockPatience() = std::chrono::milliseconds(400);
  const OtherProgramsLock lock(BankPath());  // for good: "&Serchu" gives up
  std::vector<bool> waitCursorOverBox;
  // Runs while the box is up, the one moment at which the cursor over it can be observed.
  person().OnMessageBox([&](const platform::MessageBoxCall&) {
    waitCursorOverBox.push_back(person().ShownWaitCursor());
  });
  bool shownAfter = true;
  Then([&] {
    person().TypeInto(Control(ID_DEMANDO), "Kiu");
    person().Alt('s');
  });
  Then([&] {
    shownAfter = person().ShownWaitCursor();
    person().Close(HWND);
  });
  EXPECT_EQ(Run(), 0);
  // Restored before the ASSERT below, which could leave the test early and pass the short patience
  // on to later tests.
  store::LockPatience() = patience;
  ASSERT_EQ(person().Boxes().size(), 1u);
  EXPECT_EQ(person().Boxes()[0].caption, "Problemo");
  EXPECT_EQ(waitCursorOverBox, std::vector<bool>{false});
  EXPECT_FALSE(shownAfter);
  // The wait cursor did appear once before the box, so the false recorded over the box means it
  // was taken away, not that it never came.
  EXPECT_EQ(person().WaitCursorsShown(), 1);
}

// ---- the upkeep menu ----------------------------------------------------------

constexpr char kForigu[] = "&Forigu la demandon";

// A point of the main window's client area that no control covers, labels
// included: the background.
POINT BackgroundPoint() {
  // Searches rows from the bottom up and every third column from the left, and returns the first
  // point outside every child's rectangle. Right and bottom edges do not belong to a rectangle. If
  // the controls cover every point tried, the result is 0, 0.
  const platform::Window* main = Model::Instance().Find(HWND);
  for (int y = main->clientHeight - 2; y > 0; --y) {
    for (int x = 2; x < main->clientWidth; x += 3) {
      const bool covered =
          std::any_of(main->children.begin(), main->children.end(), [&](HWINDOW c) {
            const Rect& r = Model::Instance().Find(c)->rect;
            return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
          });
      if (!covered) return POINT{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)};
    }
  }
  return POINT{};
}

// Menus record their place in screen coordinates, so points in a window are converted before they
// are compared.
POINT Screen(HWINDOW h, int x, int y) {
  POINT p{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)};
  ClientToScreen(h, &p);
  return p;
}

// The rectangle is relative to the main window's client area, so the result suits a click sent to
// HWND. For {83, 55, 480, 23} it is 323, 66.
POINT CenterOf(HWINDOW control) {
  const Rect& r = Model::Instance().Find(control)->rect;
  return POINT{static_cast<std::int16_t>(r.x + r.width / 2),
               static_cast<std::int16_t>(r.y + r.height / 2)};
}

TEST_P(Conformance, TheUpkeepMenuOpensOnTheBackgroundAndFromTheKeysOfTheMainWindowOnly) {
  struct Case {
    const char* what;
    std::function<void()> act;
    std::function<POINT()> at;  // where the menu opens; none: no menu
  };
  // Set by the first case's act and read by its at one step later, so both speak of the same
  // point.
  POINT background;
  const Case cases[] = {
      {"a right click on the background",
       [&] {
         background = BackgroundPoint();
         person().RightClick(HWND, background.x, background.y);
       },
       [&] { return Screen(HWND, background.x, background.y); }},
      {"a right click on an edit field",
       [&] {
         const POINT c = CenterOf(Control(ID_DEMANDO));
         person().RightClick(HWND, c.x, c.y);
       },
       nullptr},
      {"a right click on a button",
       [&] {
         const POINT c = CenterOf(Control(ID_LEGU));
         person().RightClick(HWND, c.x, c.y);
       },
       nullptr},
      {"Shift+F10 in the category field", [&] { person().Key(VK_F10, /*shift=*/true); },
       [&] {
         return Screen(Control(ID_KATEG), 0,
                       Model::Instance().Find(Control(ID_KATEG))->rect.height);
       }},
      {"the Menu key in the category field", [&] { person().Key(VK_APPS); },
       [&] {
         return Screen(Control(ID_KATEG), 0,
                       Model::Instance().Find(Control(ID_KATEG))->rect.height);
       }},
  };
  // Running totals, not menus per case: 1, 1, 1, 2, 3, 3 means one for the background, none for
  // the field or the button, one for each key, and none from the list window.
  std::vector<std::size_t> menusAfter;
  std::vector<POINT> expectedAt;
  // Leaves the focus in the category field, which is where the two keyboard cases expect their
  // menu, at the field's lower left corner.
  Then([&] { person().TypeInto(Control(ID_KATEG), "geo"); });
  for (const Case& c : cases) {
    Then([&] { c.act(); });
    Then([&] {
      menusAfter.push_back(person().Menus().size());
      // Stored only for cases that open a menu, so expectedAt runs parallel to the menus and not
      // to the cases.
      if (c.at) expectedAt.push_back(c.at());
    });
  }
  // The list window has no menu of its own, and the main window's is not
  // its: neither key opens one there.
  HWINDOW list = 0;
  Then([&] { person().Alt('o'); });
  Then([&] {
    list = ListWindow();
    person().Key(VK_APPS);
    person().Key(VK_F10, /*shift=*/true);
  });
  Then([&] {
    menusAfter.push_back(person().Menus().size());
    if (list != 0) person().Close(list);
  });
  CloseMain();
  EXPECT_EQ(Run(), 0);
  EXPECT_NE(list, 0) << "\"List&o\" opened no window";
  EXPECT_EQ(menusAfter, (std::vector<std::size_t>{1, 1, 1, 2, 3, 3}));
  ASSERT_EQ(person().Menus().size(), 3u);
  for (std::size_t i = 0; i < person().Menus().size(); ++i) {
    const platform::PopupMenuCall& menu = person().Menus()[i];
    EXPECT_EQ(menu.owner, HWND) << cases[i].what;
    ASSERT_GE(menu.entries.size(), 1u);
    EXPECT_EQ(menu.entries[0].text, kForigu);
    EXPECT_EQ(menu.entries[0].flags, MF_STRING);
    ASSERT_LT(i, expectedAt.size());
    EXPECT_EQ(menu.at.x, expectedAt[i].x) << i;
    EXPECT_EQ(menu.at.y, expectedAt[i].y) << i;
  }
  // Escape dismissed each: nothing was asked, typed or written.
  EXPECT_TRUE(person().Boxes().empty());
  EXPECT_FALSE(std::filesystem::exists(BankPath()) && !ReadBank(BankPath()).empty());
}

TEST_P(Conformance, DeletingTheQuestionShownAsksAndOnlyJesRemovesExactlyThatRecord) {
  const std::vector<registrero> bank{
      MakeRecord("geo", 1, "unu", 0, "a", "b", "c"),
      MakeRecord("geo", 2,
                 "Kiu rivero fluas tra Parizo, la chefurbo de Francujo, kaj kien ghi fluas?", 1,
                 "Rejno", "Sejno", "Danubo"),
      MakeRecord("geo", 3, "tri", 2, "d", "e", "f")};
  testsupport::WriteBank(BankPath(), bank);
  const std::string before = testsupport::ReadBytes(BankPath());
  // Escape, "&Ne", Return (the default) and then "&Jes".
  const std::vector<int> answers{testsupport::Person::kEscape, IDNO, testsupport::Person::kReturn,
                                 IDYES};
  std::size_t asked = 0;
  // Only the delete question uses up an answer. Any other box gets IDOK, so an unexpected one
  // cannot shift the sequence; it shows up in the box count instead.
  person().AnswerBoxes([&](const platform::MessageBoxCall& call) {
    return call.caption == "Forigo" && asked < answers.size() ? answers[asked++] : IDOK;
  });
  person().AnswerMenus(
      [](const platform::PopupMenuCall& call) { return testsupport::EntryOf(call, kForigu); });
  std::vector<std::string> files, forms;
  Then([&] {
    person().TypeInto(Control(ID_KATEG), "geo");
    person().TypeInto(Control(ID_NOMBRO), "2");
    person().Alt('l');
  });
  for (std::size_t i = 0; i < answers.size(); ++i) {
    // The same question is asked about four times over, which works only if each refusal leaves
    // the card in the form.
    Then([&] { person().Key(VK_APPS); });
    Then([&] {
      files.push_back(testsupport::ReadBytes(BankPath()));
      forms.push_back(person().Shown(Control(ID_KATEG)) + "/" + person().Shown(Control(ID_NOMBRO)) +
                      "/" + person().Shown(Control(ID_DEMANDO)).substr(0, 3));
    });
  }
  CloseMain();
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(person().Boxes().size(), answers.size());
  for (const auto& box : person().Boxes()) {
    EXPECT_EQ(box.caption, "Forigo");
    // The long question is cut at a word boundary: 57 characters, up to kaj, then a single byte in
    // place of the rest.
    EXPECT_EQ(box.text,
              "Chu forigi la demandon \"geo\" 2?\n\n"
              "Kiu rivero fluas tra Parizo, la chefurbo de Francujo, kaj\x85");
    // The second button is the default, so Return, the third answer, means no.
    EXPECT_EQ(box.type, MB_YESNO | MB_DEFBUTTON2);
    EXPECT_EQ(box.owner, HWND);
  }
  ASSERT_EQ(files.size(), answers.size());
  for (std::size_t i = 0; i + 1 < answers.size(); ++i) {
    EXPECT_EQ(files[i], before) << "answer " << answers[i];
    EXPECT_EQ(forms[i], "geo/2/Kiu") << "answer " << answers[i];
  }
  // The last question takes the place of the one removed, as the companion's
  // delete leaves it.
  EXPECT_EQ(files.back(), testsupport::RecordBytes(bank[0]) + testsupport::RecordBytes(bank[2]));
  // All three fields are empty after the delete, so only the slashes remain.
  EXPECT_EQ(forms.back(), "//");
}

TEST_P(Conformance, AfterADeleteTheWindowFindsAndRecordsByKeyAsBefore) {
  testsupport::WriteBank(BankPath(), {MakeRecord("geo", 1, "unu"), MakeRecord("geo", 2, "du"),
                                      MakeRecord("geo", 3, "tri")});
  person().AnswerBoxes(
      [](const platform::MessageBoxCall& call) { return call.caption == "Forigo" ? IDYES : IDOK; });
  person().AnswerMenus(
      [](const platform::PopupMenuCall& call) { return testsupport::EntryOf(call, kForigu); });
  std::vector<std::string> read;
  // Queues two steps: clear the form, then type the key and read its card. number is copied into
  // the step because the parameter is gone when the step runs; the string literals it points to
  // are not.
  auto leguKey = [&](const char* number) {
    Then([&] { person().Alt('f'); });
    Then([&, number] {
      person().TypeInto(Control(ID_KATEG), "geo");
      person().TypeInto(Control(ID_NOMBRO), number);
      person().Alt('l');
    });
  };
  leguKey("1");  // the window's key index covers the bank from here on
  Then([&] { person().Key(VK_F10, /*shift=*/true); });
  // Number 1 was just deleted, so the last of these must find nothing and leave the question
  // empty, while 3 and 2 must still be found although 3 has moved in the file.
  for (const char* number : {"3", "2", "1"}) {
    leguKey(number);
    Then([&] { read.push_back(Text(ID_DEMANDO)); });
  }
  Then([&] { person().Alt('f'); });
  Then([&] {
    person().TypeInto(Control(ID_KATEG), "geo");
    person().TypeInto(Control(ID_DEMANDO), "kvar");
    person().Alt('r');
  });
  // A key not recorded: the usual box, and nothing asked.
  leguKey("9");
  Then([&] {
    read.push_back(Text(ID_DEMANDO));
    person().Key(VK_APPS);
  });
  CloseMain();
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(read, (std::vector<std::string>{"tri", "du", "", ""}));
  const auto after = ReadBank(BankPath());
  std::vector<std::string> keys;
  for (const registrero& r : after) keys.push_back(std::string(r.Kateg) + std::to_string(r.Nombro));
  // Record 3 took the first place when 1 was removed, giving 3, 2. The new question is added at
  // the end with 4, one above the highest number left, so the freed 1 is not used again.
  EXPECT_EQ(keys, (std::vector<std::string>{"geo3", "geo2", "geo4"}));
  // One question for the real delete and one problem for number 9. Reading the missing keys 1 and
  // 9 raised no box of its own.
  ASSERT_EQ(person().Boxes().size(), 2u);
  EXPECT_EQ(person().Boxes()[0].caption, "Forigo");
  EXPECT_EQ(person().Boxes()[1].caption, "Problemo");
  EXPECT_EQ(
      person().Boxes()[1].text,
      "Mi ne povas forigi la demandon \"geo\" 9\nGhi ne estas registrita en C:\\MIRLOKAV.DAT");
  EXPECT_EQ(person().Boxes()[1].owner, HWND);
}

// Every scenario runs once per backend, and BackendName supplies the suffix of the test's name.
// GoogleTest requires such suffixes to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Backends, Conformance,
                         ::testing::Values(BackendKind::Memory, BackendKind::Qt),
                         [](const auto& info) { return testsupport::BackendName(info.param); });

}  // namespace
