// The GIFT and Aiken texts of a small bank that holds every character GIFT
// escapes, against golden files. DEMANDARO_UPDATE_GOLDEN=1 rewrites them.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "tests/cli/cli_runner.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::MakeRecord;

// The order of this list is part of the tests: messages name a record by its place, counted from
// 1, so an entry put in the middle shifts the numbers in both expected reports. The categories are
// interleaved on purpose of the grouping test: "geo" stands at places 1, 3 and 5.
std::vector<registrero> EscapeBank() {
  // MakeRecord takes the category, the number, the question, the index of the correct answer from
  // 0, and the three answers. "\x93" is a literal of its own because a hex escape takes in the hex
  // digits after it, and the c of "citita" is one.
  return {
      MakeRecord("geo", 1, "Kiu rivero fluas tra \"Parizo\"?", 1, "Rejno", "Sejno", "Danubo"),
      MakeRecord("mat", 1, "Kiom estas 2 + 3 = ? {ne 4}", 0, "5", "~6", "#7"),
      MakeRecord("geo", 2, "Kio kostas 5 \x80 en Z\xFCrich, o\xF9 la vojo estas C:\\urbo?", 2,
                 "\x93"
                 "citita\x94",
                 "a:b", "c\\d"),
      MakeRecord("a=b#c", 1, "A) tio aspektas kiel respondo", 0, "x", "y", "z"),
      MakeRecord("geo", 3, "Kies respondo ne ekzistas?", 5, "x", "y", "z"),
      MakeRecord("mat", 2, "Unua linio\r\ndua linio", 2, "1", "2", "3"),
      MakeRecord("mat", 3, "Kio mankas?", 1, "x", "y", ""),
      MakeRecord("a=b#c", 2, "ANSWER: B estas chu ghusta?", 1, "jes", "ne", "eble"),
      MakeRecord("a=b#c", 3, "Kiu verkis la Fundamenton?", 1, "Goethe", "Zamenhof", "Hugo"),
      // What a platform's Aiken reader takes for an answer line, or drops.
      MakeRecord("en", 1, "U.S. capital?", 0, "Washington", "New York", "Boston"),
      MakeRecord("en", 2, "B)ut why?", 0, "x", "y", "z"),
      MakeRecord("en", 3, "?", 0, "x", "y", "z"),
      // {=one ~ ~}, which breaks a GIFT parser.
      MakeRecord("en", 4, "Which one?", 0, "one", " ", ""),
      // Bytes that would act on a terminal: ESC, BEL, DEL.
      MakeRecord("en", 5, "Which\x1b[2J one?", 0, "x", "y", "z"),
      MakeRecord("en\x07", 6, "Which one?", 0, "x", "y", "z"),
      MakeRecord("en", 7, "Which one?", 0, "x", "y", "z\x7f"),
  };
}

// GoogleTest builds this fixture anew for each test, so a test may overwrite the bank or leave
// files behind without touching the next one.
class PlainFormats : public ::testing::Test {
 protected:
  // dir_ is declared further down but is already built here, since members are initialised before
  // the constructor's body runs.
  PlainFormats() { testsupport::WriteBank(dir_ / "BANK.DAT", EscapeBank()); }

  // With the update variable set to exactly "1" the golden file is written first and then read
  // back, so the comparison passes and the new text has to be checked by eye in the diff. With
  // another value, or none, the file is only read.
  void ExpectGolden(const std::string& name, const std::string& actual) {
    const std::string path = std::string(CLI_GOLDEN_DIR) + "/" + name;
    const char* update = std::getenv("DEMANDARO_UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1") testsupport::WriteBytes(path, actual);
    EXPECT_EQ(testsupport::ReadBytes(path), actual) << name;
  }
  // The program is given the prefix "BANK" without its extension, while the constructor writes
  // "BANK.DAT".
  clitest::Ran Run(const std::vector<std::string>& args) {
    return clitest::RunOn(dir_ / "BANK", args, dir_.path().string());
  }

  testsupport::TempDir dir_;
};

TEST_F(PlainFormats, GiftEscapesEveryMarkupCharacterAndGroupsByCategory) {
  // Without a FILE argument the text goes to standard output and the reports to standard error, so
  // each can be compared whole.
  const clitest::Ran ran = Run({"export", "--format", "gift"});
  EXPECT_EQ(ran.status, 0);
  ExpectGolden("bank.gift", ran.out);
  const std::string left = "demandaro-cli: left out of the GIFT text: record ";
  EXPECT_EQ(ran.err,
            left + "5, key \"geo\" 3: its correct answer is 5, not 0 to 2\n" + left +
                "7, key \"mat\" 3: answer c is empty: a platform's GIFT import drops it\n" + left +
                "13, key \"en\" 4: answer b is empty: a platform's GIFT import drops it\n" + left +
                "14, key \"en\" 5: the question holds a control character, which GIFT cannot "
                "carry\n" +
                left +
                "15, key \"en\\u0007\" 6: the category holds a control character, which GIFT "
                "cannot carry\n" +
                left +
                "16, key \"en\" 7: answer c holds a control character, which GIFT cannot carry\n");
  // To a file, the same bytes.
  EXPECT_EQ(Run({"export", dir_ / "bank.gift", "--format", "gift"}).status, 0);
  EXPECT_EQ(testsupport::ReadBytes(dir_ / "bank.gift"), ran.out);
}

TEST_F(PlainFormats, AikenLeavesOutWhatItsReadersWouldMisread) {
  const clitest::Ran ran = Run({"export", dir_ / "bank.txt", "--format", "aiken"});
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.out, "");
  // The name bank.txt says nothing of Aiken; the --format option alone decides what is written.
  ExpectGolden("bank.aiken", testsupport::ReadBytes(dir_ / "bank.txt"));
  const std::string left = "demandaro-cli: left out of the Aiken text: record ";
  // Only records 1, 2, 3 and 9 remain. An answer line is recognised by a letter with a dot or a
  // bracket, even with no space after it: "U.S. capital?" and "B)ut why?" are both refused. The
  // line break of record 6 is a reason here but not in the GIFT reports.
  EXPECT_EQ(ran.err, left + "4, key \"a=b#c\" 1: the question starts like an answer line\n" + left +
                         "5, key \"geo\" 3: its correct answer is 5, not 0 to 2\n" + left +
                         "6, key \"mat\" 2: the question holds a line break\n" + left +
                         "7, key \"mat\" 3: answer c is empty\n" + left +
                         "8, key \"a=b#c\" 2: the question starts like the answer key\n" + left +
                         "10, key \"en\" 1: the question starts like an answer line\n" + left +
                         "11, key \"en\" 2: the question starts like an answer line\n" + left +
                         "12, key \"en\" 3: the question is shorter than two characters\n" + left +
                         "13, key \"en\" 4: answer b is empty\n" + left +
                         "14, key \"en\" 5: the question holds a control character, which Aiken "
                         "cannot carry\n" +
                         left +
                         "15, key \"en\\u0007\" 6: the category holds a control character, which "
                         "Aiken cannot carry\n" +
                         left +
                         "16, key \"en\" 7: answer c holds a control character, which Aiken "
                         "cannot carry\n");
}

TEST_F(PlainFormats, AFileThatCannotBeWrittenIsShownAsTheProgramShowsIt) {
  // Not every system has this device, whose writes fail with "No space left on device".
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full to fill";
  struct Case {
    std::string file;
    std::string shown;
  };
  // The folder "nowhere" is never made, so this case fails on opening the file, while /dev/full
  // opens and fails on writing; hence the two different messages.
  const std::string nowhere = dir_ / "nowhere/bank.gift";
  const Case cases[] = {
      {nowhere, "demandaro-cli: Mi ne povas malfermi " + nowhere + "\nNo such file or directory\n"},
      {"/dev/full", "demandaro-cli: Mi ne povas skribi /dev/full\nNo space left on device\n"},
  };
  for (const Case& c : cases) {
    for (const char* format : {"gift", "aiken"}) {
      const clitest::Ran ran = Run({"export", c.file, "--format", format});
      EXPECT_EQ(ran.status, 1) << c.file << " " << format;
      EXPECT_EQ(ran.out, "");
      // The problem comes last: what the text leaves out is said before it is
      // written.
      const std::size_t at = ran.err.rfind("demandaro-cli: Mi ne povas");
      // The check must stop the test here, because substr throws when it is given npos. Taking the
      // tail from the last match to the end also proves that nothing is printed after the problem.
      ASSERT_NE(at, std::string::npos) << ran.err;
      EXPECT_EQ(ran.err.substr(at), c.shown) << format;
    }
  }
}

TEST_F(PlainFormats, AnEmptyBankGivesEmptyTexts) {
  // This replaces the bank the constructor wrote. A bank without records is no error: no text, no
  // report and status 0.
  testsupport::WriteBank(dir_ / "BANK.DAT", {});
  for (const char* format : {"gift", "aiken"}) {
    const clitest::Ran ran = Run({"export", "--format", format});
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(ran.err, "");
  }
}

// The GIFT and Aiken files are made as the list file is: a full disk, a
// failed flush or rename leaves the old file as it was and no temporary.
TEST_F(PlainFormats, AFailedWriteLeavesTheOldFileWhole) {
  using testsupport::Op;
  const std::string file = dir_ / "quiz.txt";
  struct Case {
    const char* what;
    Op op;
    int error;
  };
  // Each case makes one step of the writing fail with its own errno value, which the message must
  // then show as text.
  for (const Case& c :
       {Case{"a full disk", Op::kWrite, ENOSPC}, Case{"the flush to the disk", Op::kFsync, EIO},
        Case{"the rename into place", Op::kRename, EIO}}) {
    for (const char* format : {"gift", "aiken"}) {
      SCOPED_TRACE(std::string(c.what) + ", " + format);
      // The old content is put back on every pass, so the check at the end does not depend on the
      // pass before.
      testsupport::WriteBytes(file, "the old quiz");
      testsupport::FaultInjector faults;
      faults.Add({c.op, 1, c.error});
      // The command line is spelled out with the program's name and --prefix because cli::Main is
      // called directly here, not through Run.
      std::vector<std::string> args = {"demandaro-cli", "--prefix", dir_ / "BANK", "export", file,
                                       "--format",      format};
      // The pointers lead into the strings of args, so args must neither grow nor change until
      // Main has returned.
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      ::testing::internal::CaptureStderr();
      const int status = cli::Main(static_cast<int>(argv.size()), argv.data());
      const std::string err = ::testing::internal::GetCapturedStderr();
      EXPECT_EQ(status, 1);
      EXPECT_EQ(err.substr(err.rfind("demandaro-cli: Mi ne povas")),
                "demandaro-cli: Mi ne povas skribi " + file + "\n" + std::strerror(c.error) + "\n");
      EXPECT_EQ(testsupport::ReadBytes(file), "the old quiz");
      // BANK.DAT and quiz.txt make two entries; a temporary left behind would make three.
      std::size_t files = 0;
      for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir_.path()))
        ++files;
      EXPECT_EQ(files, 2u) << "the bank and the old quiz only";
    }
  }
}

}  // namespace
