// The upkeep menu's backup and printed test, driven as a person would on
// both backends: the menu, the windows and boxes it leads to, and the files
// the bank and the companion would have.

#include <gtest/gtest.h>

#include <QTimer>
#include <QWidget>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "store/trailing_fragment.h"

#include "tests/cli/cli_runner.h"
#include "tests/qt/fake_opener.h"
#include "tests/qt/person.h"
#include "tests/qt/qt_environment.h"
#include "tests/qt/qt_program.h"
#include "tests/support/fault_injector.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::BackendKind;
using testsupport::MakeRecord;
using testsupport::RecordBytes;

constexpr char kSekurkopiu[] = "&Sekurkopiu";
// The \x85 is a single byte, the ellipsis of the program's one-byte text, where UTF-8 would need
// three. The caption has to carry it to name the menu's entry.
constexpr char kPresu[] = "&Presu teston\x85";

// Steps given to Then are queued and played while Run is under way. A test therefore lays out its
// files and its answers to menus and dialogs first, then queues its steps with CloseMain last,
// calls Run, and checks what the person recorded. The steps mostly capture the test's locals by
// reference, which holds because Run returns before those locals go out of scope.
class UpkeepEntries : public ::testing::TestWithParam<BackendKind> {
 protected:
  UpkeepEntries() : dir_(/*enter=*/true), person_(testsupport::MakePerson(GetParam())) {}

  int Run() { return testsupport::RunProgram(*person_); }
  void Then(testsupport::Person::Step step) { person_->Then(std::move(step)); }
  testsupport::Person& person() { return *person_; }
  // Control ids start at 100 while the table of handles starts at 0, so id 100 is slot 0 and id
  // 112 would be slot 12.
  HWINDOW Control(int id) const { return HCTLOBJ[id - 100]; }
  // This queues the close instead of doing it at once. It belongs after the other steps, because
  // closing the main window ends the program and lets Run return.
  void CloseMain() {
    Then([this] { person().Close(HWND); });
  }
  // Chooses the entry with that caption whenever the menu opens.
  void Choose(const char* caption) {
    // The lambda keeps the pointer and not a copy of the text, so the caption must outlive Run.
    // The constants at the top of the file do.
    person().AnswerMenus([caption](const platform::PopupMenuCall& call) {
      return testsupport::EntryOf(call, caption);
    });
  }
  // The files of the folder, other than those named.
  std::vector<std::string> FilesBut(const std::vector<std::string>& known) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      const std::string name = entry.path().filename().string();
      if (std::find(known.begin(), known.end(), name) == known.end()) names.push_back(name);
    }
    // A directory iterator gives names in no particular order, so they are sorted before a test
    // compares them with a list.
    std::sort(names.begin(), names.end());
    return names;
  }

  // The window "Presu teston" while it is open, and its controls in their
  // rows: the label, the list, "Ch&iuj", "&Neniu", "&Presu", "N&uligu".
  static HWINDOW ChoiceWindow() {
    // The window is found by exclusion: the first top-level window that is not the main one. That
    // identifies it as long as no other window is open beside them, and 0 means it is closed.
    for (HWINDOW h : platform::Model::Instance().TopLevelWindows())
      if (h != HWND) return h;
    return 0;
  }
  // Rows count from 1 in the order of the window's children, so ChoiceRow(2) is children[1], the
  // list, and ChoiceRow(5) is children[4], "&Presu". The row must be at least 1. A closed window
  // or a row past the last child gives 0.
  static HWINDOW ChoiceRow(int row) {
    const platform::Window* w = platform::Model::Instance().Find(ChoiceWindow());
    return w == nullptr || row > static_cast<int>(w->children.size())
               ? HWINDOW{0}
               : w->children[static_cast<std::size_t>(row - 1)];
  }
  // What the desktop was asked to open: the file each time.
  std::vector<std::string> Opened(const testsupport::FakeOpener& opener, std::size_t count) const {
    // One kind of person records the calls itself and returns a list; the other returns null, and
    // the fake opener's own record is read with the expected count. Both end as a list of file
    // names, so the tests need not know which backend ran.
    if (const auto* calls = person_->ShellExecutes()) {
      std::vector<std::string> files;
      for (const platform::ShellExecuteCall& call : *calls) {
        EXPECT_EQ(call.operation, "open");
        EXPECT_EQ(call.owner, HWND);
        // The call may name the file relative to the current folder, so the path is made absolute
        // and its "./" parts are removed before it is compared with one built from dir_.
        files.push_back(std::filesystem::absolute(call.file).lexically_normal().string());
      }
      return files;
    }
    return opener.Opened(count);
  }

  // The order of these two members matters: the person is destroyed first, while the folder it
  // worked in still exists.
  testsupport::TempDir dir_;
  std::unique_ptr<testsupport::Person> person_;
};

// The seed the box "Presita testo" gives, and the command it gives.
struct Printed {
  std::uint64_t seed = 0;
  std::string command;
};
// Returns nothing unless the caption, the opening words, the seed and the command are all in their
// places, so a test can use this both as a check of the box's form and as the way to get at its
// values.
std::optional<Printed> ReadPrintedBox(const platform::MessageBoxCall& box) {
  const std::string opening = "La semo de la miksado estas ";
  const std::string tail = ". La saman teston skribas denove:\n";
  const std::size_t seed = box.text.find(opening);
  // The search for the tail starts where the seed's sentence was found, so the tail must follow
  // it. If that sentence is missing, seed is npos and this search finds nothing either.
  const std::size_t command = box.text.find(tail, seed);
  if (box.caption != "Presita testo" || box.text.rfind("Mi skribis la teston de ", 0) != 0 ||
      seed == std::string::npos || command == std::string::npos)
    return std::nullopt;
  // The digits are what lies between the two phrases. The opening is 28 characters long, so with
  // it at 40 and the tail at 72 the digits start at 68 and number 72 - 40 - 28 = 4.
  const std::string digits =
      box.text.substr(seed + opening.size(), command - seed - opening.size());
  // This check comes before std::stoull, which would throw on an empty text and would accept
  // leading blanks, a sign, or digits followed by something else.
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  return Printed{std::stoull(digits), box.text.substr(command + tail.size())};
}

// A text with each time stamp of a side file (-YYYYMMDD-HHMMSS) put as those
// letters, and the stamps found.
std::string Unstamped(const std::string& text, std::vector<std::string>* stamps = nullptr) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    // A stamp with its leading dash takes 16 characters: the dash, 8 digits, a dash at index 9,
    // and 6 digits. In "-20240131-093000" the digits are at 1 to 8 and 10 to 15. Near the end of
    // the text the piece comes out shorter and fails the size test.
    const std::string piece = text.substr(i, 16);
    bool stamp = piece.size() == 16 && piece[0] == '-' && piece[9] == '-';
    // The loop stops at the first character that does not fit. The cast is needed because the
    // boxes hold bytes above 0x7F, and std::isdigit is undefined for negative values.
    for (std::size_t k = 1; stamp && k < piece.size(); ++k)
      stamp = k == 9 || std::isdigit(static_cast<unsigned char>(piece[k])) != 0;
    if (stamp) {
      // The stamp is kept without its leading dash, 15 characters, which is the form SideFileTime
      // is compared with.
      if (stamps != nullptr) stamps->push_back(piece.substr(1));
      out += "-YYYYMMDD-HHMMSS";
      i += 16;
    } else {
      // Without a match just one character is copied, so a stamp beginning at the very next
      // character is still found.
      out += text[i++];
    }
  }
  return out;
}

// ---- "&Sekurkopiu" ----------------------------------------------------------------

TEST_P(UpkeepEntries, ABackupCopiesTheOpenBankBesideItUnderTheCompanionsNameAndSaysIt) {
  // The bank the form has open, not the start one: "Shan&gu" to another
  // prefix first, whose bank ends in what a crash left.
  const std::string mine = RecordBytes(MakeRecord("geo", 1, "unu", 0, "a", "b", "c"));
  // Two records against one in the first bank, so that the two boxes differ in count, in singular
  // and plural, and in the mention of a fragment.
  const std::string theirs = RecordBytes(MakeRecord("geo", 1, "Kiu rivero?", 1, "R", "S", "D")) +
                             RecordBytes(MakeRecord("hist", 2, "Kiam?", 2, "1", "2", "3"));
  testsupport::WriteBytes(dir_ / "MIRLOKAV.DAT", mine);
  testsupport::WriteBytes(dir_ / "kolego.DAT", theirs + "torn");
  Choose(kSekurkopiu);
  // Taken before Run and again after it, these two times enclose the moment of both copies, so no
  // exact time has to be foreseen.
  const std::string before = store::SideFileTime();
  Then([&] { person().Key(VK_APPS); });  // the start bank
  Then([&] {
    // The twelve backspaces are enough to empty the field of a prefix such as C:\MIRLOKAV, which
    // has 11 characters. Alt+G then presses "Shan&gu".
    person().Click(Control(ID_DISKSTOKEJO));
    for (int i = 0; i < 12; ++i) person().Key(VK_BACK);
    person().Type("C:\\kolego");
    person().Alt('g');
  });
  // The second backup opens the menu with Shift+F10 where the first used the menu key, so both
  // keyboard ways to the menu are exercised.
  Then([&] { person().Key(VK_F10, /*shift=*/true); });
  CloseMain();
  EXPECT_EQ(Run(), 0);
  const std::string after = store::SideFileTime();

  // An ASSERT and not an EXPECT, because the loop below indexes the boxes and must not run with
  // fewer than two.
  ASSERT_EQ(person().Boxes().size(), 2u);
  struct Expected {
    const char* copied;
    const char* bank;
    const char* prefix;
    std::string bytes;
  };
  // The expected bytes of the second copy include the 4 stray ones: a backup takes the file as it
  // is and does not trim it to whole records.
  const Expected expected[] = {
      {"1 demandon", "C:\\MIRLOKAV.DAT", "MIRLOKAV", mine},
      {"2 demandojn kaj fragmenton de 4 bajtoj", "C:\\kolego.DAT", "kolego", theirs + "torn"}};
  std::vector<std::string> made;
  for (std::size_t i = 0; i < 2; ++i) {
    const platform::MessageBoxCall& box = person().Boxes()[i];
    EXPECT_EQ(box.caption, "Sekurkopio");
    EXPECT_EQ(box.type, MB_OK);
    EXPECT_EQ(box.owner, HWND);
    std::vector<std::string> stamps;
    // The stamp is replaced by letters so that the whole text can be compared exactly, while the
    // real stamp is collected for the checks that follow.
    EXPECT_EQ(Unstamped(box.text, &stamps), std::string("Mi kopiis ") + expected[i].copied +
                                                " de " + expected[i].bank + " al\nC:\\" +
                                                expected[i].prefix + "-YYYYMMDD-HHMMSS.DAT");
    ASSERT_EQ(stamps.size(), 1u) << box.text;
    // Stamped with the time of the copy, as the companion's name is.
    EXPECT_LE(before, stamps[0]);
    // Comparing stamps as strings orders them in time, since their fields have fixed widths and
    // run from year down to second.
    EXPECT_LE(stamps[0], after);
    const std::string file = std::string(expected[i].prefix) + "-" + stamps[0] + ".DAT";
    EXPECT_EQ(testsupport::ReadBytes(dir_ / file), expected[i].bytes) << file;
    // The names are gathered in the order FilesBut sorts them: "MIRLOKAV-..." comes before
    // "kolego-..." because capitals have lower byte values than small letters.
    made.push_back(file);
  }
  // Nothing else left behind, and the banks as they were.
  EXPECT_EQ(FilesBut({"MIRLOKAV.DAT", "kolego.DAT"}), made);
  EXPECT_EQ(testsupport::ReadBytes(dir_ / "MIRLOKAV.DAT"), mine);
  EXPECT_EQ(testsupport::ReadBytes(dir_ / "kolego.DAT"), theirs + "torn");
}

// Four faults are tried in one run of the program, one per opening of the menu, which also shows
// that the program goes on working after each failure.
TEST_P(UpkeepEntries, ABackupThatFailsSaysWhyInAProblemBoxAndLeavesNoFile) {
  const std::string bank = RecordBytes(MakeRecord("geo", 1, "unu", 0, "a", "b", "c"));
  struct Case {
    const char* what;
    testsupport::Fault fault;
    std::string problem;  // the box's text, its time stamp as letters
    int error;
  };
  // Each fault names the operation, the first call it hits and the errno it gives. The text
  // expected depends on where the copying stopped: opening the copy, writing or flushing it, or
  // reading the bank.
  const Case cases[] = {
      {"the disk is full",
       {testsupport::Op::kWrite, 1, ENOSPC},
       "Mi ne povas skribi C:\\MIRLOKAV-YYYYMMDD-HHMMSS.DAT\n",
       ENOSPC},
      {"the copy cannot be made",
       {testsupport::Op::kTmpfile, 1, EACCES, testsupport::kFromThenOn},
       "Mi ne povas malfermi C:\\MIRLOKAV-YYYYMMDD-HHMMSS.DAT\n",
       EACCES},
      {"the copy cannot be flushed",
       {testsupport::Op::kFsync, 1, EIO, testsupport::kFromThenOn},
       "Mi ne povas skribi C:\\MIRLOKAV-YYYYMMDD-HHMMSS.DAT\n",
       EIO},
      {"the bank cannot be read",
       {testsupport::Op::kPread, 1, EIO, testsupport::kFromThenOn},
       "Mi ne povas legi C:\\MIRLOKAV.DAT\n",
       EIO},
  };
  testsupport::WriteBytes(dir_ / "MIRLOKAV.DAT", bank);
  Choose(kSekurkopiu);
  // Held by pointer so that an injector exists just for the case at hand, and declared outside the
  // loop because the steps use it later, during Run.
  std::unique_ptr<testsupport::FaultInjector> faults;
  for (const Case& c : cases) {
    Then([&] {
      // The injector is installed right before the key that opens the menu, so the count of calls
      // starts at the backup and does not take in earlier work of the program.
      faults = std::make_unique<testsupport::FaultInjector>();
      faults->Add(c.fault);
      person().Key(VK_APPS);
    });
    // The fault is lifted in a step of its own, after the one that pressed the key, so that the
    // next case and the closing of the program meet a working disk.
    Then([&] { faults.reset(); });
  }
  CloseMain();
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(person().Boxes().size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const platform::MessageBoxCall& box = person().Boxes()[i];
    EXPECT_EQ(box.caption, "Problemo") << cases[i].what;
    // The reason is taken from std::strerror for the same errno, so the test depends on no
    // particular wording of the system.
    EXPECT_EQ(Unstamped(box.text), cases[i].problem + std::strerror(cases[i].error))
        << cases[i].what;
  }
  EXPECT_EQ(FilesBut({"MIRLOKAV.DAT"}), std::vector<std::string>{});
  EXPECT_EQ(testsupport::ReadBytes(dir_ / "MIRLOKAV.DAT"), bank);
}

// ---- "&Presu teston…" -------------------------------------------------------------

const std::vector<registrero> kBank = {
    MakeRecord("geo", 1, "Kiu rivero fluas tra Parizo?", 1, "Rejno", "Sejno", "Danubo"),
    MakeRecord("mat", 1, "Kiom estas 2 + 2?", 2, "3", "5", "4"),
    MakeRecord("geo", 2, "Kiu estas la chefurbo de A\xF9strio?", 0, "Vieno", "Prago", "Berno"),
    MakeRecord("hist", 1, "Kiam finighis la dua mondmilito?", 0, "1945", "1918", "1989"),
    MakeRecord("geo", 3, "Kie estas Montblanko?", 2, "Azio", "Afriko", "E\xF9ropo"),
    MakeRecord("mat", 2, "Kiom estas 3 \xB7 3?", 1, "6", "9", "12"),
};

// Each case goes through three steps: open the window, choose and press, then read the file
// written. The comparison with the companion waits until Run has returned, because it needs the
// seeds that the boxes give.
TEST_P(UpkeepEntries, APrintedTestIsTheCompanionsOfTheChosenCategoriesOpenedInTheBrowser) {
  testsupport::WriteBank(dir_ / "MIRLOKAV.DAT", kBank);
  const testsupport::FakeOpener opener;
  struct Case {
    const char* what;
    std::function<void()> choose;         // in the window, every category selected
    std::function<void()> print;          // how the teacher presses "&Presu"
    std::vector<int> chosen;              // the lines then selected
    std::vector<std::string> categories;  // the companion's --category, none: all
  };
  const Case cases[] = {
      {"all of them, with Return", [] {}, [&] { person().Key(VK_RETURN); }, {0, 1, 2}, {}},
      {"one clicked away, with Alt+P",
       [&] { person().ClickLine(ChoiceRow(2), 1); },
       [&] { person().Alt('p'); },
       {0, 2},
       {"geo", "mat"}},
      {"none, then one, with a click on the button",
       [&] {
         person().Click(ChoiceRow(4));
         person().ClickLine(ChoiceRow(2), 1);
       },
       [&] { person().Click(ChoiceRow(5)); },
       {1},
       {"hist"}},
      {"none and all again, then Space on one",
       [&] {
         person().Alt('n');
         person().Alt('i');
         person().Tab(/*shift=*/true);  // back to the list, its caret on the first line
         person().Key(VK_SPACE);
       },
       [&] { person().Key(VK_RETURN); },
       {1, 2},
       {"hist", "mat"}},
  };
  Choose(kPresu);
  std::size_t chooser = 0;
  person().AnswerFileDialogs([&](const platform::FileDialogCall&) {
    // The counter goes up once per chooser, so case 0 is saved as testo-0.html and case 1 as
    // testo-1.html, and no file overwrites another.
    return std::optional<std::string>(dir_ / ("testo-" + std::to_string(chooser++) + ".html"));
  });
  std::vector<std::string> titles, lines;
  std::vector<std::vector<int>> firstSelection, chosen;
  std::vector<std::string> written;
  for (const Case& c : cases) {
    Then([&] { person().Key(VK_APPS); });
    Then([&] {
      const platform::Window* w = platform::Model::Instance().Find(ChoiceWindow());
      // Inside a step an ASSERT leaves that lambda alone and not the test. The later steps still
      // run, and the checks after Run still judge what was recorded.
      ASSERT_NE(w, nullptr) << c.what;
      titles.push_back(w->text);
      lines = platform::Model::Instance().Find(ChoiceRow(2))->lines;
      firstSelection.push_back(person().ShownSelection(ChoiceRow(2)));
      c.choose();
    });
    Then([&] {
      // The selection has to be read before the test is printed, as the window and its list are
      // gone afterwards.
      chosen.push_back(person().ShownSelection(ChoiceRow(2)));
      c.print();
    });
    Then([&] {
      // The file's number is the count of those read so far, worked out before push_back adds the
      // new one, so the first read takes testo-0.html.
      written.push_back(
          testsupport::ReadBytes(dir_ / ("testo-" + std::to_string(written.size()) + ".html")));
    });
  }
  CloseMain();
  EXPECT_EQ(Run(), 0);

  EXPECT_EQ(titles, std::vector<std::string>(std::size(cases), "Presu teston"));
  // The counts come from kBank, and the categories are in alphabetical order although the bank has
  // mat before hist.
  EXPECT_EQ(lines, (std::vector<std::string>{"geo  (3)", "hist  (1)", "mat  (2)"}));
  ASSERT_EQ(chosen.size(), std::size(cases));
  ASSERT_EQ(person().FileDialogs().size(), std::size(cases));
  ASSERT_EQ(person().Boxes().size(), std::size(cases));
  // The number of files expected is passed on to the fake opener's record; the size is checked
  // next, before opened is indexed.
  const std::vector<std::string> opened = Opened(opener, std::size(cases));
  ASSERT_EQ(opened.size(), std::size(cases));
  std::vector<std::uint64_t> seeds;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(firstSelection[i], (std::vector<int>{0, 1, 2})) << c.what;
    EXPECT_EQ(chosen[i], c.chosen) << c.what;
    const platform::FileDialogCall& asked = person().FileDialogs()[i];
    EXPECT_EQ(asked.kind, platform::FileDialogKind::Save);
    EXPECT_EQ(asked.owner, HWND);
    EXPECT_EQ(asked.title, "Presu teston");
    EXPECT_EQ(asked.filters,
              (std::vector<platform::FileFilter>{{"Retpagho (*.html)", {"*.html", "*.htm"}}}));
    EXPECT_EQ(asked.defaultExtension, "html");
    EXPECT_EQ(asked.proposed, "./MIRLOKAV-testo.html");
    EXPECT_EQ(asked.flags, OFN_OVERWRITEPROMPT);

    const std::string file = dir_ / ("testo-" + std::to_string(i) + ".html");
    EXPECT_EQ(opened[i], file) << c.what;
    const platform::MessageBoxCall& box = person().Boxes()[i];
    EXPECT_EQ(box.owner, HWND);
    const std::optional<Printed> printed = ReadPrintedBox(box);
    ASSERT_TRUE(printed) << box.caption << ": " << box.text;
    seeds.push_back(printed->seed);
    // Byte for byte the companion's test of the same bank and seed.
    std::vector<std::string> args = {"export",
                                     "companion.html",
                                     "--format",
                                     "html",
                                     "--key",
                                     "--shuffle",
                                     std::to_string(printed->seed)};
    // With no categories listed the option is left out entirely, which is how the companion is
    // told to export the whole bank.
    for (const std::string& category : c.categories) {
      args.push_back("--category");
      args.push_back(category);
    }
    const clitest::Ran ran = clitest::RunCli(args, dir_.path().string());
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(written[i], testsupport::ReadBytes(dir_ / "companion.html")) << c.what;
    // The command the box gives, run as the teacher would paste it, writes
    // the same file again.
    std::filesystem::remove(file);
    // The command begins with the plain program name, 13 characters, which is cut off and replaced
    // by the path of the built program in quotes for the shell. The file was removed just before,
    // so the comparison below cannot succeed on the old one.
    const std::string command =
        "'" DEMANDARO_CLI "'" + printed->command.substr(std::string("demandaro-cli").size());
    // The shell inherits the current folder, which is the test's own, so relative names in the
    // command lead to the same bank.
    EXPECT_EQ(std::system(command.c_str()), 0) << printed->command;
    EXPECT_EQ(testsupport::ReadBytes(file), written[i]) << printed->command;
  }
  // A fresh seed each time.
  std::sort(seeds.begin(), seeds.end());
  // After sorting, equal seeds would stand side by side and std::unique would return an earlier
  // position than the end.
  EXPECT_EQ(std::unique(seeds.begin(), seeds.end()), seeds.end());
}

TEST_P(UpkeepEntries, EachDismissalOfAPrintedTestWritesNothingAndOpensNothing) {
  testsupport::WriteBank(dir_ / "MIRLOKAV.DAT", kBank);
  const testsupport::FakeOpener opener;
  struct Case {
    const char* what;
    std::function<void()> act;  // in the window
    // Whether the chooser would give a file if asked. It is true for the ways out that should not
    // reach it, so a dismissal that went on to print would leave a file and be noticed.
    bool chooserAnswers;
  };
  const Case cases[] = {
      {"Escape in the window", [&] { person().Key(VK_ESCAPE); }, true},
      // The main window takes nothing meanwhile, and its close box does not
      // end the program: the choice keeps the keyboard.
      {"a click on \"&Helpu\", the main close box, then Escape",
       [&] {
         person().Click(HCTLOBJ[ID_HELPU - 100]);
         person().Close(HWND);
         person().Key(VK_ESCAPE);
       },
       true},
      {"N&uligu", [&] { person().Alt('u'); }, true},
      {"its close box", [&] { person().Close(ChoiceWindow()); }, true},
      {"the chooser dismissed", [&] { person().Key(VK_RETURN); }, false},
  };
  Choose(kPresu);
  bool answer = false;
  person().AnswerFileDialogs([&](const platform::FileDialogCall&) {
    // The variable is read when the chooser opens, not when this answer is set up, so each case's
    // own value applies.
    return answer ? std::optional<std::string>(dir_ / "testo.html") : std::nullopt;
  });
  std::vector<bool> closed;
  for (const Case& c : cases) {
    Then([&] {
      answer = c.chooserAnswers;
      person().Key(VK_APPS);
    });
    Then([&] { c.act(); });
    // The window is looked for in a separate step, once the keys and clicks of the one before have
    // been dealt with.
    Then([&] { closed.push_back(ChoiceWindow() == 0); });
  }
  // The main window takes its keys again: "&Legu" of a key runs.
  Then([&] {
    // The key geo 2 is the third record of kBank. Seeing its question in the form proves that the
    // main window reacts to typing and to Alt+L again.
    person().TypeInto(HCTLOBJ[ID_KATEG - 100], "geo");
    person().TypeInto(HCTLOBJ[ID_NOMBRO - 100], "2");
    person().Alt('l');
  });
  std::string read;
  Then([&] {
    char text[300];
    REDEFGETDLGITEMTEXT(HWND, ID_DEMANDO, text, sizeof text);
    read = text;
  });
  CloseMain();
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(closed, std::vector<bool>(std::size(cases), true));
  EXPECT_EQ(person().FileDialogs().size(), 1u) << "only the last one got to the chooser";
  EXPECT_TRUE(person().Boxes().empty());
  EXPECT_EQ(FilesBut({"MIRLOKAV.DAT"}), std::vector<std::string>{});
  // Nothing is expected, so the count handed over is 0.
  EXPECT_EQ(Opened(opener, 0), std::vector<std::string>{});
  EXPECT_EQ(read, "Kiu estas la chefurbo de A\xF9strio?");
}

TEST_P(UpkeepEntries, WhatTheCompanionRefusesToPrintIsAProblemBoxWithItsReasonAndNoFile) {
  const std::string bank = dir_ / "MIRLOKAV.DAT";
  struct Case {
    const char* what;
    std::vector<registrero> records;
    // Null when no window is expected to open. The loop then queues no step for it, since calling
    // an empty std::function would throw.
    std::function<void()> act;           // in the window
    std::string answer;                  // the chooser's
    std::vector<std::string> companion;  // its export of the same, whose reason the box gives
    std::string problem;                 // or the box's text itself
  };
  const std::string dir = dir_.path().string();
  // The first two cases are refused before a file is asked for, so their text is given here. The
  // last two depend on the file chosen, and their text comes from the companion. Its seed of 1 is
  // arbitrary, as a refused export prints nothing.
  const Case cases[] = {
      {"an empty bank",
       {},
       nullptr,
       "",
       {},
       "Mi ne povas presi teston\nC:\\MIRLOKAV.DAT estas malplena"},
      {"no category chosen",
       kBank,
       [&] { person().Alt('n'), person().Alt('p'); },
       "",
       {},
       "Mi ne povas presi teston\n"
       "Neniu demando estas en la elektitaj kategorioj; nenio estas skribita"},
      {"a folder that is not there",
       kBank,
       [&] { person().Key(VK_RETURN); },
       dir + "/nenie/testo.html",
       {"export", dir + "/nenie/testo.html", "--format", "html", "--key", "--shuffle", "1"},
       ""},
      {"the bank itself",
       kBank,
       [&] { person().Key(VK_RETURN); },
       bank,
       {"export", bank, "--format", "html", "--key", "--shuffle", "1"},
       ""},
  };
  Choose(kPresu);
  std::string answer;
  person().AnswerFileDialogs(
      [&](const platform::FileDialogCall&) { return std::optional<std::string>(answer); });
  std::vector<std::string> files;
  for (const Case& c : cases) {
    Then([&] {
      // The bank is written inside the step, just before the menu opens. Written in the loop
      // itself, all four banks would be laid down before Run and the last would serve every case.
      testsupport::WriteBank(bank, c.records);
      answer = c.answer;
      person().Key(VK_APPS);
    });
    if (c.act) Then([&] { c.act(); });
    Then([&] {
      // Left-over files are gathered after each case, so that one case cannot remove what an
      // earlier one left.
      const auto left = FilesBut({"MIRLOKAV.DAT"});
      files.insert(files.end(), left.begin(), left.end());
    });
  }
  CloseMain();
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(person().Boxes().size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    std::string expected = c.problem;
    if (!c.companion.empty()) {
      // The companion runs after the program has ended, on the bank the last case wrote. That is
      // kBank, the same records both of these cases used.
      const clitest::Ran ran = clitest::RunCli(c.companion, dir);
      EXPECT_EQ(ran.status, 1) << c.what;
      const std::string opening = "demandaro-cli: ";
      ASSERT_EQ(ran.err.substr(0, opening.size()), opening) << ran.err;
      // The program's name, 15 characters with its colon and blank, and the final newline are cut
      // off: an error of 60 bytes leaves 60 - 15 - 1 = 44.
      expected = ran.err.substr(opening.size(), ran.err.size() - opening.size() - 1);
    }
    EXPECT_EQ(person().Boxes()[i].caption, "Problemo") << c.what;
    EXPECT_EQ(person().Boxes()[i].text, expected) << c.what;
  }
  EXPECT_EQ(files, std::vector<std::string>{});
  // The last case chose the bank as the file to write to, and the companion was given the same
  // path. All six records must still be there after both.
  EXPECT_EQ(testsupport::ReadBank(bank).size(), kBank.size());
}

TEST_P(UpkeepEntries, APrintedTestThatNoBrowserOpensIsWrittenAndTheBoxSaysWhere) {
  testsupport::WriteBank(dir_ / "MIRLOKAV.DAT", kBank);
  // The missing browser is set up twice, once per way of opening: an opener that is not there, and
  // a ShellExecute that answers SE_ERR_FNF. SE_ERR_FNF is 2, the error number the box shows.
  const testsupport::FakeOpener missing(/*missing=*/true);
  person().AnswerShellExecute([](const platform::ShellExecuteCall&) { return SE_ERR_FNF; });
  Choose(kPresu);
  const std::string file = dir_ / "testo.html";
  person().AnswerFileDialogs(
      [&](const platform::FileDialogCall&) { return std::optional<std::string>(file); });
  Then([&] { person().Key(VK_APPS); });
  Then([&] { person().Key(VK_RETURN); });
  CloseMain();
  EXPECT_EQ(Run(), 0);
  // A failure to open does not cancel the print: the problem comes first, and the usual box with
  // seed and command still follows.
  ASSERT_EQ(person().Boxes().size(), 2u);
  EXPECT_EQ(person().Boxes()[0].caption, "Problemo");
  EXPECT_EQ(person().Boxes()[0].text, "Mi ne povas malfermi " + file +
                                          " en la retumilo\nLa testo estas skribita tie, sed "
                                          "xdg-open ne trovighas (eraro 2)");
  EXPECT_TRUE(ReadPrintedBox(person().Boxes()[1]));
  // Finding a question in the file shows that a real test was written, and not just an empty page.
  EXPECT_NE(testsupport::ReadBytes(file).find("class=\"question\""), std::string::npos);
}

// Every test above runs once per backend. The last argument puts the backend's name into the
// test's name, so a failure shows which one it was.
INSTANTIATE_TEST_SUITE_P(Backends, UpkeepEntries,
                         ::testing::Values(BackendKind::Memory, BackendKind::Qt),
                         [](const auto& info) { return testsupport::BackendName(info.param); });

}  // namespace
