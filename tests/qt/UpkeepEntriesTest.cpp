// The upkeep menu's backup and printed test, driven as a person would on
// both backends: the menu, the windows and boxes it leads to, and the files
// the bank and the companion would have.

#include <gtest/gtest.h>

#include <QTimer>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "store/trailing_fragment.h"

#include "tests/qt/person.h"
#include "tests/qt/qt_environment.h"
#include "tests/support/fault_injector.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::BackendKind;
using testsupport::MakeRecord;
using testsupport::RecordBytes;

constexpr char kSekurkopiu[] = "&Sekurkopiu";

class UpkeepEntries : public ::testing::TestWithParam<BackendKind> {
 protected:
  UpkeepEntries() : dir_(/*enter=*/true), person_(testsupport::MakePerson(GetParam())) {}

  int Run() {
    QTimer watchdog;
    if (auto* qt = dynamic_cast<testsupport::QtPerson*>(person_.get())) {
      watchdog.setSingleShot(true);
      QObject::connect(&watchdog, &QTimer::timeout, [qt] {
        ADD_FAILURE() << "the program did not end in time";
        qt->backend().Stop();
      });
      watchdog.start(testsupport::kWatchdogMs);
    }
    return WINMAIN(1, 0, "", SW_SHOWNORMAL);
  }
  void Then(testsupport::Person::Step step) { person_->Then(std::move(step)); }
  testsupport::Person& person() { return *person_; }
  HWINDOW Control(int id) const { return HCTLOBJ[id - 100]; }
  void CloseMain() {
    Then([this] { person().Close(HWND); });
  }
  // Chooses the entry with that caption whenever the menu opens.
  void Choose(const char* caption) {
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
    std::sort(names.begin(), names.end());
    return names;
  }

  testsupport::TempDir dir_;
  std::unique_ptr<testsupport::Person> person_;
};

// ---- "&Sekurkopiu" ----------------------------------------------------------------

TEST_P(UpkeepEntries, ABackupCopiesTheOpenBankBesideItUnderTheCompanionsNameAndSaysIt) {
  // The bank the form has open, not the start one: "Shan&gu" to another
  // prefix first, whose bank ends in what a crash left.
  const std::string mine = RecordBytes(MakeRecord("geo", 1, "unu", 0, "a", "b", "c"));
  const std::string theirs = RecordBytes(MakeRecord("geo", 1, "Kiu rivero?", 1, "R", "S", "D")) +
                             RecordBytes(MakeRecord("hist", 2, "Kiam?", 2, "1", "2", "3"));
  testsupport::WriteBytes(dir_ / "MIRLOKAV.DAT", mine);
  testsupport::WriteBytes(dir_ / "kolego.DAT", theirs + "torn");
  Choose(kSekurkopiu);
  const std::string before = store::SideFileTime();
  Then([&] { person().Key(VK_APPS); });  // the start bank
  Then([&] {
    person().Click(Control(ID_DISKSTOKEJO));
    for (int i = 0; i < 12; ++i) person().Key(VK_BACK);
    person().Type("C:\\kolego");
    person().Alt('g');
  });
  Then([&] { person().Key(VK_F10, /*shift=*/true); });
  CloseMain();
  EXPECT_EQ(Run(), 0);
  const std::string after = store::SideFileTime();

  ASSERT_EQ(person().Boxes().size(), 2u);
  const std::regex shown(
      R"(Mi kopiis (.*) de (C:\\[a-zA-Z]+\.DAT) al\n(C:\\([a-zA-Z]+)-(\d{8}-\d{6})\.DAT))");
  struct Expected {
    const char* copied;
    const char* bank;
    const char* prefix;
    std::string bytes;
  };
  const Expected expected[] = {
      {"1 demandon", "C:\\MIRLOKAV.DAT", "MIRLOKAV", mine},
      {"2 demandojn kaj fragmenton de 4 bajtoj", "C:\\kolego.DAT", "kolego", theirs + "torn"}};
  std::vector<std::string> made;
  for (std::size_t i = 0; i < 2; ++i) {
    const platform::MessageBoxCall& box = person().Boxes()[i];
    EXPECT_EQ(box.caption, "Sekurkopio");
    EXPECT_EQ(box.type, MB_OK);
    EXPECT_EQ(box.owner, HWND);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(box.text, m, shown)) << box.text;
    EXPECT_EQ(m[1], expected[i].copied);
    EXPECT_EQ(m[2], expected[i].bank);
    EXPECT_EQ(m[4], expected[i].prefix);
    // Stamped with the time of the copy, as the companion's name is.
    EXPECT_LE(before, m[5].str());
    EXPECT_LE(m[5].str(), after);
    const std::string file = m[4].str() + "-" + m[5].str() + ".DAT";
    EXPECT_EQ(testsupport::ReadBytes(dir_ / file), expected[i].bytes) << file;
    made.push_back(file);
  }
  // Nothing else left behind, and the banks as they were.
  EXPECT_EQ(FilesBut({"MIRLOKAV.DAT", "kolego.DAT"}), made);
  EXPECT_EQ(testsupport::ReadBytes(dir_ / "MIRLOKAV.DAT"), mine);
  EXPECT_EQ(testsupport::ReadBytes(dir_ / "kolego.DAT"), theirs + "torn");
}

TEST_P(UpkeepEntries, ABackupThatFailsSaysWhyInAProblemBoxAndLeavesNoFile) {
  const std::string bank = RecordBytes(MakeRecord("geo", 1, "unu", 0, "a", "b", "c"));
  struct Case {
    const char* what;
    testsupport::Fault fault;
    std::string file;  // the name the box gives, as a pattern
    int error;
  };
  const Case cases[] = {
      {"the disk is full",
       {testsupport::Op::kWrite, 1, ENOSPC},
       R"(C:\\MIRLOKAV-\d{8}-\d{6}\.DAT)",
       ENOSPC},
      {"the copy cannot be made",
       {testsupport::Op::kTmpfile, 1, EACCES, testsupport::kFromThenOn},
       R"(C:\\MIRLOKAV-\d{8}-\d{6}\.DAT)",
       EACCES},
      {"the copy cannot be flushed",
       {testsupport::Op::kFsync, 1, EIO, testsupport::kFromThenOn},
       R"(C:\\MIRLOKAV-\d{8}-\d{6}\.DAT)",
       EIO},
      {"the bank cannot be read",
       {testsupport::Op::kPread, 1, EIO, testsupport::kFromThenOn},
       R"(C:\\MIRLOKAV\.DAT)",
       EIO},
  };
  testsupport::WriteBytes(dir_ / "MIRLOKAV.DAT", bank);
  Choose(kSekurkopiu);
  std::unique_ptr<testsupport::FaultInjector> faults;
  for (const Case& c : cases) {
    Then([&] {
      faults = std::make_unique<testsupport::FaultInjector>();
      faults->Add(c.fault);
      person().Key(VK_APPS);
    });
    Then([&] { faults.reset(); });
  }
  CloseMain();
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(person().Boxes().size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const platform::MessageBoxCall& box = person().Boxes()[i];
    EXPECT_EQ(box.caption, "Problemo") << cases[i].what;
    const std::regex text("Mi ne povas (skribi|malfermi|legi) " + cases[i].file + "\n" +
                          std::strerror(cases[i].error));
    EXPECT_TRUE(std::regex_match(box.text, text)) << cases[i].what << ": " << box.text;
  }
  EXPECT_EQ(FilesBut({"MIRLOKAV.DAT"}), std::vector<std::string>{});
  EXPECT_EQ(testsupport::ReadBytes(dir_ / "MIRLOKAV.DAT"), bank);
}

INSTANTIATE_TEST_SUITE_P(Backends, UpkeepEntries,
                         ::testing::Values(BackendKind::Memory, BackendKind::Qt),
                         [](const auto& info) { return testsupport::BackendName(info.param); });

}  // namespace
