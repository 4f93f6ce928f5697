/*
 * Opens the ranking list over a prepared ranking and drives it with simulated clicks and keys
 * while the message loops run. A test writes a bank and queues its steps with Then; they take
 * effect only inside Run, in the order queued. The steps note what they see in the test's locals,
 * which outlive the loops, and most checks follow once Run has returned. The order counts:
 * OpenList first, then the steps that use the window, and the closing of the main window last,
 * since a step queued behind that is not run.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/listo_window.h"
#include "lists/list_content.h"
#include "platform/window_model.h"
#include "tests/support/test_support.h"

namespace {

using platform::Model;
using platform::Rect;
using testsupport::MakeRecord;
using testsupport::WriteBank;

// A ranking entry in short form. The category is only a pointer, copied as such into the queued
// step, so it must outlive Run, as a string literal does.
struct Entry {
  std::int64_t sim;
  const char* kateg;
  std::int16_t nombro;
};

class ListWindow : public testsupport::AppFixture {
 protected:
  // Puts a ranking in place as a search would, entry 0 first.
  static void Rank(const std::vector<Entry>& entries) {
    ASSERT_NE(WND, nullptr);
    // The zeroed totals behind the given entries end the list, as it stops at the first total
    // below one.
    std::memset(WND->simil, 0, sizeof WND->simil);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      WND->simil[i].sim = entries[i].sim;
      // At most 15 characters are copied, so the last byte keeps its zero from the memset and the
      // category always ends in a NUL.
      std::strncpy(WND->simil[i].r.Kateg, entries[i].kateg, 15);
      WND->simil[i].r.Nombro = entries[i].nombro;
    }
  }
  // Opens the list over `entries`; the steps after it run inside its loop.
  void OpenList(const std::vector<Entry>& entries) {
    // The entries are captured by value: the step runs after OpenList has returned, when the
    // caller's temporary vector is gone.
    Then([this, entries] {
      Rank(entries);
      backend_.Alt('o');
    });
    Then([] {
      EXPECT_NE(WNDLISTO, nullptr) << "\"List&o\" opened no window";
      EXPECT_TRUE(IsWindow(HWNDLISTO));
    });
  }
  // The slots are used from 1: the list box, the button that shows the card, the button that
  // closes the window.
  static HWINDOW ListBox() { return HCTLOBJLISTO[1]; }
  // A missing list box also gives no lines, so an empty result means an empty list only once
  // OpenList's own checks have passed.
  static std::vector<std::string> Lines() {
    const platform::Window* w = Model::Instance().Find(ListBox());
    return w != nullptr ? w->lines : std::vector<std::string>{};
  }
  std::vector<std::string> Cards() const {
    std::vector<std::string> cards;
    for (const auto& box : backend_.messageBoxes()) {
      EXPECT_EQ(box.caption, "Slipo");
      cards.push_back(box.text);
    }
    return cards;
  }
  void CloseMain() {
    Then([this] { backend_.Close(HWND); });
  }
};

const registrero kGeo = MakeRecord("GEO", 3, "Kio?", 1, "X", "Y", "Z");
const char kGeoCard[] =
    " Kategorio GEO  Nombro 3\n\n Kio?\n\n\n a) X\n\n b) Y\n\n c) Z\n\nBona respondo: b\n";

TEST_F(ListWindow, ListsTheRankingAndShowsTheCardOfTheChosenLine) {
  WriteBank(BankPath(), {MakeRecord("A", 1), kGeo});
  std::vector<std::string> lines;
  // A value the check cannot accept, so that a step that never ran is noticed.
  std::size_t boxesAfterClick = 99;
  HWINDOW listo = 0;
  std::string title;
  bool topLevel = false;
  Rect frame;
  OpenList({{9, "GEO", 3}});
  Then([&] {
    // A failed ASSERT leaves only this step; the steps queued after it still run.
    ASSERT_NE(WNDLISTO, nullptr);
    listo = HWNDLISTO;
    const platform::Window* w = Model::Instance().Find(listo);
    ASSERT_NE(w, nullptr);
    title = w->text;
    topLevel = w->parent == 0 && w->className == "Listo";
    frame = w->rect;
    lines = Lines();
    EXPECT_EQ(FOCUSLISTO, 1);
    EXPECT_EQ(GetFocus(), ListBox());
    EXPECT_EQ(WNDLISTO->HWindow, listo);
    backend_.ClickLine(ListBox(), 0);
  });
  // The boxes are counted in a step of their own, after the click has had its effect. The double
  // click and then the key each show the card of the selected line, which makes the two cards
  // expected below.
  Then([&] {
    boxesAfterClick = backend_.messageBoxes().size();
    backend_.DoubleClickLine(ListBox(), 0);
    backend_.Alt('m');
    backend_.Alt('f');
  });
  Then([&] {
    EXPECT_FALSE(IsWindow(listo));
    EXPECT_EQ(WNDLISTO, nullptr);
    EXPECT_EQ(Model::Instance().TopLevelWindows(), std::vector<HWINDOW>{HWND});
  });
  CloseMain();
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(title, "Listo");
  EXPECT_TRUE(topLevel);
  EXPECT_EQ(frame.width, 552);
  EXPECT_EQ(frame.height, 273);
  EXPECT_EQ(lines, std::vector<std::string>{"GEO 3 Kio?  a)X *b)Y  c)Z"});
  EXPECT_EQ(boxesAfterClick, 0u) << "a single click only selects";
  EXPECT_EQ(Cards(), (std::vector<std::string>{kGeoCard, kGeoCard}));
  ASSERT_EQ(backend_.messageBoxes().size(), 2u);
  EXPECT_EQ(backend_.messageBoxes()[0].owner, listo);
  EXPECT_EQ(std::count(std::begin(kGeoCard), std::end(kGeoCard), '\n'), 12);
}

// The search has to wait for a lock, which keeps the wait cursor up long enough to be recorded.
TEST_F(ListWindow, TheWaitCursorOfALongCommandCoversBothWindows) {
  WriteBank(BankPath(), {kGeo});
  HWINDOW list = 0;
  int other = -1;
  std::thread release;
  OpenList({});
  Then([&] {
    list = HWNDLISTO;
    // Another program holds the bank until the wait cursor shows, or for
    // 3 s at most: the search in the main window waits for it.
    other = ::open(BankPath().c_str(), O_RDWR);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    // The lock needs a second thread to release it, because the main one is held up in the search.
    // Closing the descriptor drops the lock, and the deadline keeps a cursor that never shows from
    // hanging the test.
    release = std::thread([&] {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
      while (!backend_.WaitCursorShown() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ::close(other);
    });
    backend_.Click(Control(ID_SERCHU));
  });
  Then([&] { backend_.Close(list); });
  CloseMain();
  EXPECT_EQ(Run(), 0);
  // There is no thread to join when the step stopped at its failed lock.
  if (release.joinable()) release.join();
  const auto changes = backend_.cursorChanges();
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_TRUE(changes[0].wait);
  EXPECT_FALSE(changes[1].wait);
  // Sorted because the recorded windows are compared in ascending order, whichever handle is the
  // larger.
  std::vector<HWINDOW> both = {HWND, list};
  std::sort(both.begin(), both.end());
  for (const auto& change : changes) EXPECT_EQ(change.windows, both);
}

TEST_F(ListWindow, ListsEachRankingAnewUpToTheFirstEntryBelowOne) {
  WriteBank(BankPath(),
            {MakeRecord("A", 1, "a?"), MakeRecord("B", 2, "b?"), MakeRecord("C", 3, "c?"),
             MakeRecord("D", 4, "d?"), kGeo, MakeRecord("K", 1, "Q", 3, "A", "B", "C")});
  std::vector<std::vector<std::string>> seen;
  auto capture = [&] {
    seen.push_back(Lines());
    backend_.ClickLine(ListBox(), 0);
    backend_.Alt('m');
    backend_.ClickLine(ListBox(), 1);
    backend_.Alt('m');
    backend_.Alt('f');
  };
  OpenList({});
  Then(capture);
  // Totals 9, 4 and 1 are listed; the 0 of D ends the list, so GEO is left out although its total
  // is 5.
  OpenList({{9, "A", 1}, {4, "B", 2}, {1, "C", 3}, {0, "D", 4}, {5, "GEO", 3}});
  Then([&] {
    backend_.ClearMessageBoxes();
    capture();
  });
  OpenList({{7, "K", 1}, {3, "NO", 5}});
  Then([&] {
    backend_.ClearMessageBoxes();
    capture();
  });
  CloseMain();
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], std::vector<std::string>{}) << "before a search the list is empty";
  EXPECT_EQ(seen[1], (std::vector<std::string>{"A 1 a? *a)  b)  c)", "B 2 b? *a)  b)  c)",
                                               "C 3 c? *a)  b)  c)"}));
  // No star for BonaResp 3; a key the file lacks shows empty texts, a) marked.
  EXPECT_EQ(seen[2], (std::vector<std::string>{"K 1 Q  a)A  b)B  c)C", "NO 5  *a)  b)  c)"}));
  // Only the third list's cards remain, the boxes being cleared before it. The letter counts on
  // from a: BonaResp 3 gives d, and the key the file lacks gives a.
  EXPECT_EQ(Cards(),
            (std::vector<std::string>{
                " Kategorio K  Nombro 1\n\n Q\n\n\n a) A\n\n b) B\n\n c) C\n\nBona respondo: d\n",
                " Kategorio NO  Nombro 5\n\n \n\n\n a) \n\n b) \n\n c) \n\nBona respondo: a\n"}));
}

TEST_F(ListWindow, ShowsNothingWhenNoLineIsSelected) {
  WriteBank(BankPath(), {kGeo});
  OpenList({{9, "GEO", 3}});
  Then([&] {
    backend_.Alt('m');
    backend_.Click(HCTLOBJLISTO[2]);
  });
  Then([&] { backend_.Alt('f'); });
  CloseMain();
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(backend_.messageBoxes().empty());
}

TEST_F(ListWindow, ASearchWhileItIsOpenLeavesTheListAndTheCardFollowsTheNewRanking) {
  const registrero parizo =
      MakeRecord("geo", 1, "Kiu rivero fluas tra Parizo?", 1, "Rejno", "Sejno", "Danubo");
  const registrero berlino = MakeRecord("geo", 2, "Kio estas Berlino?", 0, "urbo", "lando", "");
  WriteBank(BankPath(), {parizo, berlino});
  std::vector<std::string> before, after;
  std::int16_t best = 0;
  OpenList({{5, "geo", 2}});
  Then([&] {
    before = Lines();
    backend_.TypeInto(Control(ID_DEMANDO), "Kiu rivero fluas tra Parizo?");
    backend_.Click(Control(ID_SERCHU));
  });
  Then([&] {
    after = Lines();
    best = WND->simil[0].r.Nombro;
    backend_.ClickLine(ListBox(), 0);
    backend_.Alt('m');
    backend_.Alt('f');
  });
  CloseMain();
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(before, std::vector<std::string>{"geo 2 Kio estas Berlino? *a)urbo  b)lando  c)"});
  EXPECT_EQ(after, before);
  EXPECT_EQ(best, 1) << "the search ranked the Paris question first";
  EXPECT_EQ(Cards(), std::vector<std::string>{SLIPTEKSTO(parizo)});
}

TEST_F(ListWindow, ClosingTheMainWindowEndsBothLoops) {
  WriteBank(BankPath(), {kGeo});
  OpenList({{9, "GEO", 3}});
  Then([&] { backend_.Close(HWND); });
  // Queued behind the closing, this step would run only if one of the loops went on.
  bool ranAfterTheEnd = false;
  Then([&] { ranAfterTheEnd = true; });
  EXPECT_EQ(Run(), 0);
  EXPECT_FALSE(ranAfterTheEnd);
  EXPECT_TRUE(Model::Instance().TopLevelWindows().empty());
  EXPECT_EQ(WNDLISTO, nullptr);
}

TEST_F(ListWindow, OnceClosedEitherWayItIsReleasedAndTheMainLoopFiltersAgain) {
  WriteBank(BankPath(), {kGeo});
  HWINDOW listo = 0;
  std::vector<std::string> demando;
  // Shared by both ways of closing. The typed x makes the empty field telling: it is wiped only if
  // Alt+F reaches the main window's button again.
  auto closed = [&] {
    EXPECT_FALSE(IsWindow(listo));
    EXPECT_EQ(WNDLISTO, nullptr);
    backend_.TypeInto(Control(ID_DEMANDO), "x");
    backend_.Alt('f');  // "&Forvishu" again, not "&Fermu"
  };
  OpenList({{9, "GEO", 3}});
  Then([&] {
    listo = HWNDLISTO;
    backend_.Close(listo);  // the close box
  });
  Then(closed);
  // Read one step later, when the typing and the key have been handled.
  Then([&] { demando.push_back(Text(ID_DEMANDO)); });
  OpenList({{9, "GEO", 3}});
  Then([&] {
    listo = HWNDLISTO;
    backend_.Alt('f');  // "&Fermu", from inside the list window's filter
  });
  // A filtered message right after it is the main loop's already.
  Then([&] { backend_.Type("\t"); });
  Then([&] { EXPECT_EQ(GetFocus(), Control(ID_KATEG)); });
  Then(closed);
  Then([&] { demando.push_back(Text(ID_DEMANDO)); });
  CloseMain();
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(demando, (std::vector<std::string>{"", ""}));
}

TEST_F(ListWindow, ListoWhileItIsOpenBringsTheOpenWindowForward) {
  WriteBank(BankPath(), {kGeo});
  std::size_t windows = 0;
  HWINDOW focus = 0, listo = 0;
  OpenList({{9, "GEO", 3}});
  Then([&] {
    listo = HWNDLISTO;
    // Moves the focus off the list box, where opening puts it, so that a window opened anew or
    // reset would show in the focus.
    backend_.Tab();  // to "&Montru slipon"
    backend_.Click(Control(ID_LISTO));
  });
  Then([&] {
    windows = Model::Instance().TopLevelWindows().size();
    focus = GetFocus();
    EXPECT_EQ(HWNDLISTO, listo);
    backend_.Alt('f');
  });
  CloseMain();
  EXPECT_EQ(Run(), 0);
  // The main window and the one list, no second list.
  EXPECT_EQ(windows, 2u);
  EXPECT_EQ(focus, HCTLOBJLISTO[2]);
}

TEST_F(ListWindow, LaysOutAndCyclesItsControlsAndShowsAsTheProgramStarted) {
  std::vector<Rect> boxes;
  std::vector<int> rows;
  int mode = -1;
  // Turns the focused control into its slot number, or 0 when the focus is on none of them.
  auto row = [] {
    for (int k = 1; k <= NBRCTLLISTO; ++k)
      if (HCTLOBJLISTO[k] == GetFocus()) return k;
    return 0;
  };
  OpenList({});
  Then([&] {
    const platform::Window* listo = Model::Instance().Find(HWNDLISTO);
    const platform::Window* list = Model::Instance().Find(ListBox());
    const platform::Window* fermu = Model::Instance().Find(HCTLOBJLISTO[3]);
    ASSERT_NE(listo, nullptr);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(fermu, nullptr);
    mode = listo->showMode;
    // The frame of 552 x 273 leaves a client area of 536 x 234 here.
    boxes.push_back(list->rect);
    // Only the height changes, from 273 to 338, yet all four numbers expected for the list box
    // differ, so one rectangle cannot be had from the other by adding 65.
    backend_.Resize(HWNDLISTO, 552, 338);
    boxes.push_back(list->rect);
    boxes.push_back(fermu->rect);
  });
  // From the list box in slot 1, four tabs give 2, 3, 1, 2: the focus wraps after the last
  // control. Each focus is read in the step after its tab.
  for (int i = 0; i < 4; ++i) {
    Then([&] { backend_.Tab(); });
    Then([&] { rows.push_back(row()); });
  }
  Then([&] { backend_.Alt('f'); });
  CloseMain();
  // The start mode given here must reach the list window too, though it is opened later.
  EXPECT_EQ(Run(SW_SHOWMINIMIZED), 0);
  EXPECT_EQ(mode, SW_SHOWMINIMIZED);
  EXPECT_EQ(boxes,
            (std::vector<Rect>{{21, 15, 495, 182}, {22, 22, 510, 264}, {214, 288, 102, 28}}));
  EXPECT_EQ(rows, (std::vector<int>{2, 3, 1, 2}));
}

}  // namespace
