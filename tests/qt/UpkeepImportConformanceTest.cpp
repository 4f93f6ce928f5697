// "&Importu kvizon..." of the upkeep menu, once on the headless backend and
// once through real Qt input (Qt's own file dialog, the box's buttons), with
// the same expectations: the bank ends exactly as the companion's import
// leaves it for the same files, and "&Ne" leaves it byte for byte.

#include <gtest/gtest.h>

#include <QTimer>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "lists/list_io.h"
#include "tests/qt/person.h"
#include "tests/qt/qt_environment.h"
#include "tests/qt/qt_program.h"
#include "tests/support/test_support.h"

namespace {

using platform::Model;
using testsupport::BackendKind;
using testsupport::MakeRecord;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

// Compared as a whole with the menu's text in the last test, so the mnemonic sign and the one-byte
// ellipsis must both be there.
constexpr char kImportu[] = "&Importu kvizon\x85";

// Runs the companion on `prefix` and waits for it, at most 60 s; its exit
// status, -1 when it had to be killed.
int Companion(const std::string& prefix, std::vector<std::string> args) {
  // The program and its prefix go in front, giving for example: program, --prefix, the prefix,
  // import, the file. The vector is taken by value, so the caller's list stays as it was.
  args.insert(args.begin(), {DEMANDARO_CLI, "--prefix", prefix});
  // execv wants writable pointers ended by a null. They point into the strings of args, so args
  // must not change after this. The list is built before the fork, which leaves the child nothing
  // to do but redirect its output and start the program.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // What it says is not the test's: the bank it leaves is.
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // With WNOHANG, waitpid returns 0 while the child is running, so the loop can watch the clock
  // between short sleeps. A child killed at the deadline is waited for once more, so that no
  // zombie remains.
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The status is meaningful only after a normal exit, so an end by signal gives -1 too. An exit
  // status of 127 is what the child returns when execv fails.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ImportEntry : public ::testing::TestWithParam<BackendKind> {
 protected:
  // The menu's answer is fixed here for the whole suite, so in these tests pressing the menu key
  // is enough to start an import.
  ImportEntry() : dir_(/*enter=*/true), person_(testsupport::MakePerson(GetParam())) {
    person_->AnswerMenus(
        [](const platform::PopupMenuCall& call) { return testsupport::EntryOf(call, kImportu); });
  }

  int Run() { return testsupport::RunProgram(*person_); }
  void Then(testsupport::Person::Step step) { person_->Then(std::move(step)); }
  testsupport::Person& person() { return *person_; }
  HWINDOW Control(int id) const { return HCTLOBJ[id - 100]; }
  std::string BankPath() const { return dir_ / "MIRLOKAV.DAT"; }

  // Declared before the person, so the folder is entered before the person is made and outlives
  // it.
  testsupport::TempDir dir_;
  std::unique_ptr<testsupport::Person> person_;
};

// The records are built on the first call and then shared, so both banks of a comparison start
// from the same ones.
const std::vector<registrero>& Bank() {
  static const std::vector<registrero> bank{
      MakeRecord("geo", 1, "Kiu rivero fluas tra Parizo?", 1, "Rejno", "Sejno", "Danubo"),
      MakeRecord("geo", 2, "Kiu estas la plej alta monto de Europo?", 1, "Monto Blanka", "Elbruso",
                 "Matterhorn")};
  return bank;
}

// A colleague's files of each kind, small and made by hand as the platforms
// and spreadsheets write them.
struct QuizFixture {
  const char* name;
  std::string bytes;
  // Null when the file names its categories itself, in which case nothing is typed and no option
  // is passed.
  const char* category;  // typed into the form, and given to the companion (Aiken names none)
};

// The files are imported in this order into one bank, and each must change it. GIFT replaces geo
// 2, for instance, and the CSV file later puts the bank's first question back under that key. They
// also bring in CRLF line ends, a byte order mark, an extension in capitals and doubled quotes.
std::vector<QuizFixture> Fixtures() {
  return {
      {"kolego.gift",
       "$CATEGORY: geo\n\n"
       "::geo 1::Kiu rivero fluas tra Parizo? {~Rejno =Sejno ~Danubo}\n\n"
       "::geo 2::Kiu estas la plej alta monto de Afriko? {~Kenjo =Kilimanjaro ~Atlaso}\n\n"
       "Kio estas 2+2? {=4 ~3 ~5 ~22}\n\n"
       "Kiu urbo estas la chefurbo de Italujo? {=Romo ~Milano ~Napolo}\n",
       nullptr},
      {"kolego.aiken",
       "Kio estas la chefurbo de Francujo?\r\nA) Liono\r\nB) Parizo\r\nC) Nico\r\nANSWER: B\r\n\r\n"
       "Kiom da kontinentoj estas?\r\nA. 5\r\nB. 7\r\nC. 9\r\nANSWER: B\r\n",
       "urboj"},
      {"kolego.xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<quiz>\n"
       "  <question type=\"category\"><category><text>$course$/Ge\xC5\xADgrafio</text></category>"
       "</question>\n"
       "  <question type=\"multichoice\"><name><text>Rivero</text></name>\n"
       "    <questiontext format=\"html\"><text><![CDATA[<p>Kiu rivero fluas tra "
       "<b>Londono</b>?</p>]]></text></questiontext>\n"
       "    <answer fraction=\"100\"><text>Tamizo</text></answer>\n"
       "    <answer fraction=\"0\"><text>Sejno</text></answer>\n"
       "    <answer fraction=\"0\"><text>Rejno</text></answer>\n"
       "  </question>\n</quiz>\n",
       nullptr},
      {"Kolego.CSV",
       "\xEF\xBB\xBF"
       "category,number,question,answer_a,answer_b,answer_c,correct\r\n"
       "geo,2,Kiu estas la plej alta monto de Europo?,Monto Blanka,Elbruso,Matterhorn,b\r\n"
       "geo,7,\"Kiu lago estas la plej granda, laŭ areo?\",Kaspia Maro,Supera Lago,Bajkalo,a\r\n",
       nullptr},
      {"kolego.lis",
       "\"geo\";1;\"Kiu rivero fluas tra Parizo?\";1;\"Rejno\";\"Sejno\";\"Danubo\"\r\n"
       "\"geo\";8;\"Kiu urbo havas la \"\"Eiffel\"\"-turon?\";0;\"Parizo\";\"Liono\";\"Nico\"\r\n"
       "\"hist\";1;\"Kiam finighis la dua mondmilito?\";2;\"1918\";\"1939\";\"1945\"\r\n",
       nullptr},
  };
}

// The expected banks are made first, by the companion alone. The program then imports the same
// files from the same start, and the two are compared byte for byte after each file.
TEST_P(ImportEntry, RecordsExactlyWhatTheCompanionsImportRecordsAndNeLeavesTheBank) {
  const std::vector<QuizFixture> fixtures = Fixtures();
  for (const QuizFixture& f : fixtures) WriteBytes(dir_ / f.name, f.bytes);
  // The companion's import of the same files, one after the other, into a
  // copy of the bank elsewhere.
  const testsupport::TempDir theirs;
  testsupport::WriteBank(theirs / "BANKO.DAT", Bank());
  const std::string start = ReadBytes(theirs / "BANKO.DAT");
  std::vector<std::string> expected;
  // Each import builds on the bank the one before left, so expected[i] is the bank after files 0
  // to i. Changing the order of the fixtures changes these results.
  for (const QuizFixture& f : fixtures) {
    std::vector<std::string> args{"import", dir_ / f.name};
    if (f.category != nullptr) args.insert(args.end(), {"--category", f.category});
    Companion(theirs / "BANKO", args);  // 1 for the refused question: the others are in
    expected.push_back(ReadBytes(theirs / "BANKO.DAT"));
    // The bank is compared with the previous one, or with the start for the first file. Without
    // this, a file that imported nothing on either side would pass unnoticed.
    EXPECT_NE(expected.back(), expected.size() > 1 ? expected[expected.size() - 2] : start)
        << f.name << " brought nothing in";
  }
  testsupport::WriteBank(BankPath(), Bank());

  std::string chosen;
  person().AnswerFileDialogs([&](const platform::FileDialogCall&) { return chosen; });
  int answer = IDNO;
  person().AnswerBoxes([&](const platform::MessageBoxCall& call) {
    // The question before the import is told from the box after it by its type: the one that is
    // not MB_OK gets the case's answer, and other boxes are just accepted.
    return call.caption == "Importo" && call.type != MB_OK ? answer : IDOK;
  });
  std::vector<std::string> afterNe, afterImportu;
  std::vector<std::size_t> boxesBefore;
  for (const QuizFixture& f : fixtures) {
    // "&Ne" comes first, while the bank is still as the previous file left it, so its effect can
    // be checked before the import changes anything.
    for (const int a : {IDNO, IDYES}) {
      // The answer is captured by value because the loop's variable is gone by the time the step
      // runs. The fixture can be captured by reference, as the vector lives until the end of the
      // test.
      Then([&, a] {
        chosen = dir_ / f.name;
        answer = a;
        boxesBefore.push_back(person().Boxes().size());
        // Aiken's category, typed once: the other formats name their own.
        if (f.category != nullptr && person().Shown(Control(ID_KATEG)).empty())
          person().TypeInto(Control(ID_KATEG), f.category);
        person().Key(VK_APPS);
      });
      Then([&, a] { (a == IDNO ? afterNe : afterImportu).push_back(ReadBytes(BankPath())); });
    }
  }
  Then([&] { person().Close(HWND); });
  EXPECT_EQ(Run(), 0);

  ASSERT_EQ(afterImportu.size(), fixtures.size());
  ASSERT_EQ(afterNe.size(), fixtures.size());
  for (std::size_t i = 0; i < fixtures.size(); ++i) {
    // After "&Ne" the bank must equal its state before this file: the start for the first one, and
    // expected[0] for the second.
    EXPECT_EQ(afterNe[i], i == 0 ? start : expected[i - 1])
        << fixtures[i].name << ": \"&Ne\" changed the bank";
    EXPECT_EQ(afterImportu[i], expected[i]) << fixtures[i].name;
  }
  // Each run: the dry run's box (twice), the result's box after "&Importu".
  ASSERT_EQ(person().Boxes().size(), 3 * fixtures.size());
  ASSERT_EQ(person().FileDialogs().size(), 2 * fixtures.size());
  for (const auto& chooser : person().FileDialogs()) {
    EXPECT_EQ(chooser.kind, platform::FileDialogKind::Open);
    EXPECT_EQ(chooser.owner, HWND);
    EXPECT_EQ(chooser.title, "Importu kvizon");
  }
  // The first file gives boxes 0 to 2: the question answered with "&Ne", the same question
  // answered with "&Importu", and the result.
  const platform::MessageBoxCall& gift = person().Boxes()[0];
  EXPECT_EQ(gift.caption, "Importo");
  EXPECT_EQ(gift.owner, HWND);
  // MB_DEFBUTTON2 makes the refusing button the default, so pressing Return without thought
  // imports nothing.
  EXPECT_EQ(gift.type, MB_YESNO | MB_DEFBUTTON2);
  EXPECT_EQ(gift.yesCaption, "&Importu");
  EXPECT_EQ(gift.noCaption, "");
  // The four questions fall into one new, one replaced, one unchanged and one refused. The literal
  // is split after \xF9 because a hex escape takes in as many hex digits as follow, and the "a" of
  // "as" is one.
  EXPECT_EQ(gift.text, dir_ / "kolego.gift" +
                           " (GIFT)\nen C:\\MIRLOKAV.DAT:\n\n"
                           "Novaj: 1\n"
                           "Novaj, tre similaj al registrita: 0\n"
                           "Anstata\xF9"
                           "as registritan: 1\n"
                           "Senshanghaj: 1\n"
                           "Rifuzitaj: 1\n\n"
                           "Chu importi?");
  EXPECT_EQ(gift.details,
            "linio 7: ghi havas 4 respondojn, ne 3 (demandaro-cli import --trim-answers tenas la "
            "ghustan kaj la unuajn malghustajn)\n");
  // The 3 counts the new, the replaced and the unchanged question together, and leaves out the
  // refused one.
  EXPECT_EQ(person().Boxes()[2].text,
            "Registritaj: 3 demandoj\nel " + dir_ / "kolego.gift" + "\nen C:\\MIRLOKAV.DAT");
  EXPECT_EQ(person().Boxes()[2].type, MB_OK);
  EXPECT_EQ(person().Boxes().back().text,
            "Registritaj: 3 linioj\nel " + dir_ / "kolego.lis" + "\nen C:\\MIRLOKAV.DAT");
}

TEST_P(ImportEntry, TheBankItselfIsRefusedWithTheCompanionsReasonAndTheMenuKeepsOneMnemonicEach) {
  testsupport::WriteBank(BankPath(), Bank());
  const std::string before = ReadBytes(BankPath());
  // The chooser hands back the very bank that is open, so the import's source and target would be
  // one file.
  person().AnswerFileDialogs([&](const platform::FileDialogCall&) { return BankPath(); });
  Then([&] { person().Key(VK_APPS); });
  Then([&] { person().Close(HWND); });
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(person().Boxes().size(), 1u);
  EXPECT_EQ(person().Boxes()[0].caption, "Problemo");
  EXPECT_EQ(person().Boxes()[0].owner, HWND);
  EXPECT_EQ(person().Boxes()[0].text,
            "Mi ne povas legi " + BankPath() + "\n" + lists::kEstasLaDemandaro);
  EXPECT_EQ(ReadBytes(BankPath()), before);

  ASSERT_EQ(person().Menus().size(), 1u);
  std::set<char> mnemonics;
  bool found = false;
  for (const platform::MenuEntry& entry : person().Menus()[0].entries) {
    // Entries with other flags, such as separators, are passed over, since the rule on mnemonics
    // applies to plain text entries.
    if (entry.flags != MF_STRING) continue;
    found = found || entry.text == kImportu;
    const auto amp = entry.text.find('&');
    ASSERT_NE(amp, std::string::npos) << entry.text;
    // Letters are compared in lower case, because Alt or a key press makes no difference between
    // "&I" and "&i". The insertion reports false when the letter was already taken.
    EXPECT_TRUE(mnemonics.insert(static_cast<char>(std::tolower(entry.text[amp + 1]))).second)
        << entry.text << " takes a letter another entry has";
  }
  // Makes sure the import entry was among those checked, so the loop cannot pass on a menu that
  // lacks it.
  EXPECT_TRUE(found);
}

// Both backends get the same expectations, and the backend's name becomes part of each test's
// name.
INSTANTIATE_TEST_SUITE_P(Backends, ImportEntry,
                         ::testing::Values(BackendKind::Memory, BackendKind::Qt),
                         [](const auto& info) { return testsupport::BackendName(info.param); });

}  // namespace
