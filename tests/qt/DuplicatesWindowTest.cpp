// The upkeep menu's window of near-duplicate pairs, once on the headless
// backend and once through real Qt input: the pairs the companion's
// duplicates finds, both cards of a chosen line, and what another program's
// changes since the listing make of a line.

#include <gtest/gtest.h>

#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/upkeep_duplicates.h"
#include "lists/list_content.h"
#include "store/file_lock.h"
#include "store/new_file.h"
#include "tests/qt/person.h"
#include "tests/qt/qt_environment.h"
#include "tests/qt/qt_program.h"
#include "tests/support/fault_injector.h"
#include "tests/support/test_support.h"

namespace {

using platform::Model;
using testsupport::BackendKind;
using testsupport::MakeRecord;

// The byte \x85 is the Windows-1252 ellipsis, and the tests compare this text with the menu entry
// byte for byte, so three dots in its place would not match.
constexpr char kDuoblajhoj[] = "&Duoblajhoj\x85";
constexpr char kForigu[] = "&Forigu la demandon";

// Look-alike questions as a teacher's bank gathers them: one recorded again
// under another key with its answers moved, one with a stray blank, and one
// key twice over (a bank put together by hand), beside some that are only
// somewhat alike.
const std::vector<registrero>& Bank() {
  // The order of the records matters as much as their text. Tests take the two "geo 5" records as
  // [6] and [7], and overwrite "hist 1" in the file as the record at index 3, so a record inserted
  // in the middle breaks them.
  static const std::vector<registrero> bank = {
      MakeRecord("geo", 1, "Kiu estas la chefurbo de A\xF9strio?", 0, "Vieno", "Prago", "Berno"),
      MakeRecord("geo", 2, "Kiu estas la chefurbo de A\xF9strujo?", 0, "Vieno", "Graz", "Linz"),
      MakeRecord("geo", 3, "Kiu rivero fluas tra Parizo?", 1, "Rejno", "Sejno", "Danubo"),
      MakeRecord("hist", 1, "Kiu rivero fluas tra Parizo ?", 1, "Rejno", "Sejno", "Danubo"),
      MakeRecord("bio", 1, "Kiom da kruroj havas araneo?", 0, "8", "6", "10"),
      MakeRecord("geo", 4, "Kiu rivero fluas tra Parizo?", 0, "Sejno", "Rejno", "Danubo"),
      MakeRecord("geo", 5,
                 "Kiu estas la plej alta monto de E\xF9ropo, se oni ne kalkulas Ka\xF9kazon?", 0,
                 "Mont-Blanc", "Elbruso", "Matterhorn"),
      MakeRecord("geo", 5,
                 "Kiu estas la plej alta monto de E\xF9ropo, se oni ne kalkulas Ka\xF9kazon?", 2,
                 "Elbruso", "Matterhorn", "Mont-Blanc"),
  };
  return bank;
}

// The lines the window shows for Bank(), written out by hand.
const std::vector<std::string> kLines = {
    "1,000 geo 3 Kiu rivero fluas tra Parizo? | geo 4 Kiu rivero fluas tra Parizo?",
    "1,000 geo 5 Kiu estas la plej alta monto de E\xF9ropo,\x85 | "
    "geo 5 Kiu estas la plej alta monto de E\xF9ropo,\x85",
    "0,857 geo 3 Kiu rivero fluas tra Parizo? | hist 1 Kiu rivero fluas tra Parizo ?",
    "0,857 hist 1 Kiu rivero fluas tra Parizo ? | geo 4 Kiu rivero fluas tra Parizo?",
};

// The companion run in `dir`, as a script would; its standard output.
std::string Companion(const std::string& dir, const std::string& args, int* status = nullptr) {
  // The directory goes into the shell command in single quotes, so its path must not contain one.
  // Standard error is dropped, leaving the status as the sign of a failure.
  const std::string command = "cd '" + dir + "' && '" DEMANDARO_CLI "' " + args + " 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  // A failed start leaves *status untouched, so a caller that wants to notice it must set the
  // status to something other than 0 beforehand.
  if (pipe == nullptr) return {};
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  const int ended = ::pclose(pipe);
  // pclose gives a wait status, not an exit code. A companion ended by a signal is reported as -1,
  // which cannot be taken for the exit code 0.
  if (status != nullptr) *status = WIFEXITED(ended) ? WEXITSTATUS(ended) : -1;
  return out;
}

std::vector<std::string> Split(const std::string& text, char at) {
  // There is one part from the start, so n separators give n + 1 parts: "a\n" becomes "a" and "",
  // and an empty text becomes one empty part. Callers splitting output into lines have to expect
  // that last empty one.
  std::vector<std::string> parts(1);
  for (const char c : text) {
    if (c == at)
      parts.emplace_back();
    else
      parts.back() += c;
  }
  return parts;
}

// "0.857 geo 3 | hist 1" from the companion's TSV line or from a window's
// line: the likeness to three decimals and both keys.
std::string PairOfCompanion(const std::string& tsv) {
  // Of the 11 fields, 0 is the likeness, 2 and 3 are the first key, 6 and 7 the second. A line of
  // another shape comes back behind a "?", so that the comparison fails and shows the line itself.
  const std::vector<std::string> f = Split(tsv, '\t');
  if (f.size() != 11) return "?" + tsv;
  // The likeness is cut to five characters, not rounded, so a field beginning "0.857" gives
  // "0.857" whatever digits follow.
  return f[0].substr(0, 5) + " " + f[2] + " " + f[3] + " | " + f[6] + " " + f[7];
}
std::string PairOfLine(const std::string& line) {
  // The first " | " parts the two questions. "0,857 geo 3 Kiu ... | hist 1 Kiu ..." gives the
  // likeness and "geo 3" from the left half, "hist 1" from the right, and the decimal comma
  // becomes a point: "0.857 geo 3 | hist 1". Reading by words works as long as a category has no
  // blank in it.
  const std::size_t bar = line.find(" | ");
  if (bar == std::string::npos) return "?" + line;
  std::istringstream first(line.substr(0, bar)), second(line.substr(bar + 3));
  std::string likeness, c1, n1, c2, n2;
  first >> likeness >> c1 >> n1;
  second >> c2 >> n2;
  if (likeness.size() > 1 && likeness[1] == ',') likeness[1] = '.';
  return likeness + " " + c1 + " " + n1 + " | " + c2 + " " + n2;
}

// Runs the program in a temporary directory under a scripted person, once for each backend. A test
// queues its steps with Then and starts them with Run; what the steps put into local variables is
// checked after Run has returned. Steps share menuChoice_, which names the entry to pick when the
// next menu appears. The main window has to be closed by a last step, or Run would not come back.
class DuplicatesWindow : public ::testing::TestWithParam<BackendKind> {
 protected:
  DuplicatesWindow() : dir_(/*enter=*/true), person_(testsupport::MakePerson(GetParam())) {
    // The menu's entry of this window is chosen; every other menu escaped.
    person_->AnswerMenus([this](const platform::PopupMenuCall& call) {
      // menuChoice_ is read when a menu appears, not when this answer is set up, so a step can
      // choose the entry just before it opens the menu.
      return testsupport::EntryOf(call, menuChoice_);
    });
  }

  int Run() { return testsupport::RunProgram(*person_); }
  void Then(testsupport::Person::Step step) { person_->Then(std::move(step)); }
  testsupport::Person& person() { return *person_; }
  std::string BankPath() const { return dir_ / "MIRLOKAV.DAT"; }
  std::string Dir() const { return dir_.path().string(); }
  // Another program puts a bank in the place of the one open, as a backup
  // put back with mv: the window opens the name again.
  void ReplaceBank(const std::vector<registrero>& bank) {
    // The new bank is written in full under another name and then renamed, so the bank's name
    // never stands for a half-written file. A descriptor opened earlier still refers to the old
    // file.
    testsupport::WriteBank(dir_ / "NEW.DAT", bank);
    std::filesystem::rename(dir_ / "NEW.DAT", BankPath());
  }
  // The entry, from the menu key of the main window.
  void OpenWindow() {
    // The choice is set inside the step because a test queues several steps before Run. Set
    // outside, it would hold the last value queued by the time the menus open.
    Then([this] {
      menuChoice_ = kDuoblajhoj;
      SetFocus(HCTLOBJ[ID_KATEG - 100]);
      person().Key(VK_APPS);
    });
  }
  // The window of pairs, when it is open.
  static HWINDOW Window() {
    // Both signs are needed: the handle is among the top-level windows and WNDDUOBLAJHOJ is set. A
    // handle left over from an earlier opening therefore does not count as an open window.
    for (HWINDOW h : Model::Instance().TopLevelWindows())
      if (h == HWNDDUOBLAJHOJ && WNDDUOBLAJHOJ != nullptr) return h;
    return 0;
  }
  // Control 1 is the list; the buttons follow from 2 on. The result is 0 while the window is
  // closed, so steps ask Window() before they click in it.
  static HWINDOW List() { return Window() != 0 ? HCTLOBJDUOBLAJHOJ[1] : 0; }
  // The pairs window goes first, in a step of its own, and is passed over if it never opened.
  // Closing the main window then ends the program.
  void CloseAll() {
    Then([this] {
      if (Window() != 0) person().Close(Window());
    });
    Then([this] { person().Close(HWND); });
  }
  std::vector<std::string> BoxesTitled(const std::string& caption) const {
    std::vector<std::string> texts;
    for (const auto& box : person_->Boxes())
      if (box.caption == caption) texts.push_back(box.text);
    return texts;
  }

  // Declared before person_, and so destroyed after it: the directory is still there while the
  // person is taken down.
  testsupport::TempDir dir_;
  std::unique_ptr<testsupport::Person> person_;
  std::string menuChoice_;
};

// Compares three accounts of the same bank: the lines written out by hand, the lines in the
// window, both from the model and as the backend shows them, and the companion's output. The
// companion runs before the program starts, on the file the window will read.
TEST_P(DuplicatesWindow, TheEntryListsExactlyTheCompanionsPairsInAWindowLikeTheList) {
  testsupport::WriteBank(BankPath(), Bank());
  const std::string companion = Companion(Dir(), "duplicates");
  std::vector<std::string> menu, lines, shown, buttons;
  std::string title;
  int width = 0, height = 0;
  HWINDOW focus = 0;
  OpenWindow();
  Then([&] {
    const HWINDOW w = Window();
    // A failed ASSERT leaves just this step, not the test. The steps queued by CloseAll still
    // follow, so Run ends and the checks below report the empty values.
    ASSERT_NE(w, 0) << "the entry opened no window";
    title = person().Shown(w);
    const platform::Window* model = Model::Instance().Find(w);
    width = model->clientWidth;
    height = model->clientHeight;
    lines = Model::Instance().Find(List())->lines;
    shown = Split(person().Shown(List()), '\n');
    // The rows after the list are the buttons. The check below expects two texts, so the loop has
    // to cover exactly rows 2 and 3.
    for (int row = 2; row <= NBRCTLLISTO; ++row)
      buttons.push_back(person().Shown(HCTLOBJDUOBLAJHOJ[row]));
    focus = person().ShownFocus();
  });
  CloseAll();
  EXPECT_EQ(Run(), 0);
  ASSERT_FALSE(person().Menus().empty());
  for (const platform::MenuEntry& entry : person().Menus()[0].entries) menu.push_back(entry.text);

  // The entry is in the menu, with a mnemonic of its own.
  EXPECT_EQ(std::count(menu.begin(), menu.end(), std::string(kDuoblajhoj)), 1);
  // insert reports false for a letter already in the set, so two entries sharing a mnemonic fail
  // here. Upper case makes "&F" and "&f" count as the same key.
  std::set<char> mnemonics;
  for (const std::string& entry : menu)
    EXPECT_TRUE(mnemonics.insert(static_cast<char>(std::toupper(CTLKEY(entry.c_str())))).second)
        << entry;

  EXPECT_EQ(title, "Duoblajhoj");
  EXPECT_EQ(lines, kLines);
  EXPECT_EQ(shown, kLines);
  // The companion's pairs, in its order.
  std::vector<std::string> fromCompanion, fromWindow;
  for (const std::string& tsv : Split(companion, '\n'))
    if (!tsv.empty()) fromCompanion.push_back(PairOfCompanion(tsv));
  // Both sides are brought to the same form, key and likeness without the question text, so the
  // order of the pairs is compared too.
  for (const std::string& line : lines) fromWindow.push_back(PairOfLine(line));
  EXPECT_EQ(fromWindow, fromCompanion);
  EXPECT_EQ(fromCompanion.size(), 4u) << companion;
  // Listo's size (552 x 273 less the frame: the model's 16 x 39, or the 2
  // pixels all round of the offscreen platform), controls and keys; the show
  // button says there are two.
  EXPECT_EQ(width, GetParam() == BackendKind::Memory ? 536 : 548);
  // 273 - 39 = 234 for the model's frame, and 273 - 2 * 2 = 269 for the offscreen one.
  EXPECT_EQ(height, GetParam() == BackendKind::Memory ? 234 : 269);
  EXPECT_EQ(buttons, (std::vector<std::string>{"&Montru slipojn", "&Fermu"}));
  EXPECT_EQ(focus, HCTLOBJDUOBLAJHOJ[1]);
  EXPECT_TRUE(person().Boxes().empty());
}

TEST_P(DuplicatesWindow, ALineShowsBothCardsOneAfterTheOther) {
  testsupport::WriteBank(BankPath(), Bank());
  struct Way {
    const char* what;
    std::function<void(testsupport::Person&)> choose;  // line 1
  };
  // The two ways by keyboard click the line first, because a key acts on the line that is
  // selected.
  const std::vector<Way> ways = {
      {"a double click", [](testsupport::Person& p) { p.DoubleClickLine(List(), 1); }},
      {"Return",
       [](testsupport::Person& p) {
         p.ClickLine(List(), 1);
         p.Key(VK_RETURN);
       }},
      {"Alt+M",
       [](testsupport::Person& p) {
         p.ClickLine(List(), 1);
         p.Alt('m');
       }},
  };
  std::vector<HWINDOW> windows;
  std::vector<std::size_t> boxesAfter;
  OpenWindow();
  // The steps hold references to the elements of ways, which must stay in place until Run is over.
  // The window stays open from one way to the next.
  for (const Way& way : ways) {
    Then([&] {
      windows.push_back(Window());
      if (Window() != 0) way.choose(person());
    });
    // Counted in a later step than the choice, when both boxes have been answered. With two cards
    // a way the counts are 2, 4 and 6, and way 1 owns boxes 2 and 3.
    Then([&] { boxesAfter.push_back(person().Boxes().size()); });
  }
  CloseAll();
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(windows.size(), ways.size());
  ASSERT_NE(windows[0], 0) << "the entry opened no window";
  // Both records of the key, each as the bank holds it, for each way.
  const std::vector<std::string> pair = {SLIPTEKSTO(Bank()[6]), SLIPTEKSTO(Bank()[7])};
  // rfind from position 0 tests for a prefix. It makes sure that index 7 still is a "geo 5"
  // record, should Bank() be changed.
  ASSERT_EQ(pair[1].rfind(" Kategorio geo  Nombro 5\n", 0), 0u);
  std::size_t from = 0;
  for (std::size_t i = 0; i < ways.size(); ++i) {
    std::vector<std::string> cards;
    for (std::size_t k = from; k < boxesAfter[i]; ++k) {
      const platform::MessageBoxCall& box = person().Boxes()[k];
      EXPECT_EQ(box.owner, windows[0]) << ways[i].what;
      cards.push_back(box.caption + ": " + box.text);
    }
    // The order counts as well: the card of the pair's first question comes before that of the
    // second.
    EXPECT_EQ(cards, (std::vector<std::string>{"Slipo: " + pair[0], "Slipo: " + pair[1]}))
        << ways[i].what;
    from = boxesAfter[i];
  }
}

TEST_P(DuplicatesWindow, NoPairGivesABoxSayingSoAndNoWindow) {
  const std::vector<std::vector<registrero>> banks = {
      {}, {Bank()[0], Bank()[1], Bank()[4]},  // alike, but not as much as that
  };
  std::vector<std::vector<HWINDOW>> windows;
  // Each bank is put in place by a step before the entry is chosen, so a single run of the program
  // meets both the empty bank and the one of three questions.
  for (const auto& bank : banks) {
    Then([&] { ReplaceBank(bank); });
    OpenWindow();
    Then([&] { windows.push_back(Model::Instance().TopLevelWindows()); });
  }
  Then([&] { person().Close(HWND); });
  EXPECT_EQ(Run(), 0);
  // Each snapshot must hold the main window and nothing else; a pairs window opened beside the box
  // would show up as a second handle.
  EXPECT_EQ(windows, std::vector<std::vector<HWINDOW>>(banks.size(), {HWND}));
  ASSERT_EQ(person().Boxes().size(), banks.size());
  for (const auto& box : person().Boxes()) {
    EXPECT_EQ(box.caption, "Duoblajhoj");
    EXPECT_EQ(box.text, "Neniuj du demandoj en C:\\MIRLOKAV.DAT similas almena\xF9 je 0,800.");
    EXPECT_EQ(box.owner, HWND);
  }
}

// Another program's lock on the bank, taken before the window reads it.
class OtherProgramsLock {
 public:
  // A flock belongs to the open file description, so this separate open conflicts with a flock the
  // program takes through its own, although both are in one process.
  explicit OtherProgramsLock(const std::string& bank) : fd_(::open(bank.c_str(), O_RDWR)) {
    EXPECT_GE(fd_, 0);
    // Without LOCK_NB this waits for as long as another description holds the lock.
    EXPECT_EQ(::flock(fd_, LOCK_EX), 0);
  }
  // Closing the one descriptor releases the lock. A copy of the object would close the same number
  // twice, hence no copying.
  ~OtherProgramsLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  OtherProgramsLock(const OtherProgramsLock&) = delete;
  OtherProgramsLock& operator=(const OtherProgramsLock&) = delete;

 private:
  int fd_;
};

TEST_P(DuplicatesWindow, WhatTheCompanionRefusesTheWindowRefusesWithTheSameReason) {
  testsupport::WriteBank(BankPath(), Bank());
  std::unique_ptr<testsupport::FaultInjector> faults;
  std::unique_ptr<OtherProgramsLock> lock;
  // Both limits are kept by reference outside this test, so their values are saved here and put
  // back after the run; otherwise later tests in the process would inherit the short ones.
  const std::int64_t longest = store::LongestCopyOfADevice();
  const auto patience = store::LockPatience();
  struct Case {
    const char* what;
    std::function<void()> stage;  // as the entry is chosen
    std::string problem;
  };
  const std::vector<Case> cases = {
      {"a read error",
       [&] {
         // Set up as the entry is chosen, so the program's reads before that are not touched.
         faults = std::make_unique<testsupport::FaultInjector>();
         faults->Add({testsupport::Op::kPread, 1, EIO, testsupport::kFromThenOn});
       },
       std::string("Mi ne povas legi C:\\MIRLOKAV.DAT\n") + std::strerror(EIO)},
      {"another program's lock",
       [&] {
         // Shortened before the lock is taken: the window gives up after about 400 ms rather than
         // the usual patience.
         store::LockPatience() = std::chrono::milliseconds(400);
         lock = std::make_unique<OtherProgramsLock>(BankPath());
       },
       "Mi ne povas legi C:\\MIRLOKAV.DAT\nLa dosiero estas uzata de alia programo"},
      // Put in the bank's place: the window opens the name again.
      {"a bank that never ends",
       [&] {
         // /dev/zero never reports an end, so the limit, 1,048,576 here, is what stops the
         // reading. The old file must be removed first because create_symlink does not replace an
         // existing name. This case comes last since the bank is gone after it.
         store::LongestCopyOfADevice() = 1 << 20;
         std::filesystem::remove(BankPath());
         std::filesystem::create_symlink("/dev/zero", BankPath());
       },
       "Mi ne povas legi C:\\MIRLOKAV.DAT\nGhi ne estas dosiero kaj ne finighas"},
  };
  std::vector<std::vector<HWINDOW>> windows;
  int waitCursors = -1;
  for (const Case& c : cases) {
    Then([&] {
      c.stage();
      menuChoice_ = kDuoblajhoj;
      person().Key(VK_APPS);
    });
    Then([&] {
      // By this step the refusal has been answered. The windows are noted first, then the fault or
      // lock is taken away, so that it cannot spill into the next case.
      windows.push_back(Model::Instance().TopLevelWindows());
      // A lock exists in the second case alone, so the count is taken there; -1 would mean that
      // this step was never reached.
      if (lock != nullptr) waitCursors = person().WaitCursorsShown();
      faults.reset();
      lock.reset();
    });
  }
  Then([&] { person().Close(HWND); });
  EXPECT_EQ(Run(), 0);
  // Put back before the first ASSERT, which could leave the test early.
  store::LongestCopyOfADevice() = longest;
  store::LockPatience() = patience;
  EXPECT_EQ(windows, std::vector<std::vector<HWINDOW>>(cases.size(), {HWND}));
  ASSERT_EQ(person().Boxes().size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(person().Boxes()[i].caption, "Problemo") << cases[i].what;
    EXPECT_EQ(person().Boxes()[i].text, cases[i].problem) << cases[i].what;
    EXPECT_EQ(person().Boxes()[i].owner, HWND) << cases[i].what;
  }
  // Waiting for the lock is a long command: the wait cursor showed.
  EXPECT_EQ(waitCursors, 1);
}

// Each case lists a fresh bank, changes the file while the window is open, and then chooses a line
// of the now outdated list. The window must find the listed questions again or say which one it
// cannot show; when one of the pair fails, no card is expected for the other either.
TEST_P(DuplicatesWindow, ALineWhoseQuestionChangedSinceTheListingSaysSoInsteadOfAWrongCard) {
  const std::string cannot = "Mi ne povas montri la demandon ";
  struct Case {
    const char* what;
    std::function<void()> meanwhile;  // between listing and choosing
    int line;
    std::vector<std::string> cards;  // shown, or
    std::string problem;
  };
  auto companion = [this](const std::string& args) {
    // Starts at -1 so that a companion that could not be started fails the check.
    int status = -1;
    Companion(Dir(), args, &status);
    EXPECT_EQ(status, 0) << args;
  };
  // Lines count from 0 in kLines. In the third case "bio 1" at index 4 is deleted and the last
  // record, index 7, moves into its place. The second "geo 5" now lies before the first, yet the
  // cards must still come in the order of the listing.
  const std::vector<Case> cases = {
      {"another program rewrote a question",
       [&] {
         const int fd = ::open(BankPath().c_str(), O_RDWR);
         const registrero other =
             MakeRecord("hist", 1, "Kiu rivero fluas tra Londono?", 1, "Tamizo", "Sejno", "Danubo");
         // "hist 1" is the fourth record, so it begins at 3 * sizeof other. Its key stays the same
         // and the question differs, which is why the window should call it changed and not gone.
         EXPECT_EQ(::pwrite(fd, &other, sizeof other, 3 * sizeof other), ssize_t{sizeof other});
         ::close(fd);
       },
       2,
       {},
       cannot + "\"hist\" 1\nGhi estas shanghita, de kiam la listo estis farita"},
      {"another program deleted it, the last record taking its place",
       [&] { companion("delete hist 1"); },
       2,
       {},
       cannot + "\"hist\" 1\nGhi ne plu estas registrita en C:\\MIRLOKAV.DAT"},
      {"another program deleted another, moving a question of the pair",
       [&] { companion("delete bio 1"); },
       1,
       {SLIPTEKSTO(Bank()[6]), SLIPTEKSTO(Bank()[7])},
       ""},
      {"the window's own delete",
       [&] {
         // The person turns to the main window first, as a window manager
         // takes a click on it.
         if (auto* qt = dynamic_cast<testsupport::QtPerson*>(&person())) qt->ClickWindow(HWND);
         person().TypeInto(HCTLOBJ[ID_KATEG - 100], "geo");
         person().TypeInto(HCTLOBJ[ID_NOMBRO - 100], "3");
         // The same answer to menus now picks the delete; the next OpenWindow would set the choice
         // back.
         menuChoice_ = kForigu;
         person().Key(VK_APPS);
       },
       0,
       {},
       cannot + "\"geo\" 3\nGhi ne plu estas registrita en C:\\MIRLOKAV.DAT"},
  };
  // The delete in the last case asks in a box titled "Forigo" and needs a yes; other boxes are
  // just acknowledged.
  person().AnswerBoxes(
      [](const platform::MessageBoxCall& call) { return call.caption == "Forigo" ? IDYES : IDOK; });
  std::vector<HWINDOW> windows;
  std::vector<std::size_t> boxesBefore;
  for (const Case& c : cases) {
    Then([&] {
      // The changes of the case before are still in the file, so the bank is replaced before each
      // listing.
      ReplaceBank(Bank());
      boxesBefore.push_back(person().Boxes().size());
    });
    OpenWindow();
    Then([&] {
      windows.push_back(Window());
      if (Window() != 0) c.meanwhile();
    });
    Then([&] {
      if (Window() != 0) person().DoubleClickLine(List(), c.line);
    });
    Then([&] {
      if (Window() != 0) person().Close(Window());
    });
  }
  Then([&] { person().Close(HWND); });
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(windows.size(), cases.size());
  // A closing count lets case i own the boxes from boxesBefore[i] up to boxesBefore[i + 1], the
  // last case included: four cases, five counts.
  boxesBefore.push_back(person().Boxes().size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_NE(windows[i], 0) << "the entry opened no window";
    std::vector<std::string> cards, problems;
    for (std::size_t k = boxesBefore[i]; k < boxesBefore[i + 1]; ++k) {
      const auto& box = person().Boxes()[k];
      // Boxes with other captions, such as the question before the delete, are passed over.
      if (box.caption == "Slipo") cards.push_back(box.text);
      if (box.caption == "Problemo") problems.push_back(box.text);
    }
    EXPECT_EQ(cards, cases[i].cards);
    // An empty problem stands for no box at all, not for a box with an empty text.
    EXPECT_EQ(problems, cases[i].problem.empty() ? std::vector<std::string>{}
                                                 : std::vector<std::string>{cases[i].problem});
  }
}

TEST_P(DuplicatesWindow, EscapeAltFAndTheCloseBoxCloseItAndTheEntryOpensItAnew) {
  testsupport::WriteBank(BankPath(), Bank());
  // The third way reads HWNDDUOBLAJHOJ when it runs, and so gets the handle of the window opened
  // in that round.
  const std::vector<std::function<void(testsupport::Person&)>> closes = {
      [](testsupport::Person& p) { p.Key(VK_ESCAPE); },
      [](testsupport::Person& p) { p.Alt('f'); },
      [](testsupport::Person& p) { p.Close(HWNDDUOBLAJHOJ); },
  };
  std::vector<int> openBefore, openAfter;
  for (const auto& close : closes) {
    OpenWindow();
    Then([&] {
      openBefore.push_back(Window() != 0);
      if (Window() != 0) close(person());
    });
    // WNDDUOBLAJHOJ is asked separately: a pointer left set after the window has gone would count
    // as still open.
    Then([&] { openAfter.push_back(Window() != 0 || WNDDUOBLAJHOJ != nullptr); });
  }
  Then([&] { person().Close(HWND); });
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(openBefore, std::vector<int>(closes.size(), 1));
  EXPECT_EQ(openAfter, std::vector<int>(closes.size(), 0));
  EXPECT_TRUE(person().Boxes().empty());
  EXPECT_TRUE(Model::Instance().TopLevelWindows().empty());
}

// Each test above runs twice, and the backend's name in the test's name tells which run failed.
INSTANTIATE_TEST_SUITE_P(Backends, DuplicatesWindow,
                         ::testing::Values(BackendKind::Memory, BackendKind::Qt),
                         [](const auto& info) { return testsupport::BackendName(info.param); });

}  // namespace
