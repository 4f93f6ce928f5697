// The companion as a separate program with names and list files past ASCII:
// names on the disk are UTF-8, list files may be either encoding.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/cli_runner.h"
#include "tests/support/test_support.h"
#include "text/cp1252.h"

namespace {

namespace fs = std::filesystem;
using clitest::Ran;
using testsupport::MakeRecord;
using testsupport::ReadBank;
using testsupport::ReadBytes;
using testsupport::WriteBank;
using testsupport::WriteBytes;

// Drives the command line end to end: a test puts a bank or a list into a temporary directory,
// runs the program through RunIn, then compares the exit status, the two output streams and the
// bytes left on the disk. Google Test builds a new fixture for each test, so no bank carries over
// between tests, while runs inside one test build on the files of the earlier ones. In the
// literals a lone escape such as \xFC is one Windows-1252 byte, as bank records hold it; a letter
// written out is UTF-8.
class CliNames : public ::testing::Test {
 protected:
  std::string Dir() const { return dir_.path().string(); }
  // Relative names in args resolve against the temporary directory, so tests pass list.lis and
  // look for it under dir_; input is what a file argument of "-" reads.
  Ran RunIn(const std::vector<std::string>& args, const std::string& input = "") {
    return clitest::RunCli(args, Dir(), input);
  }
  // Bare names, so comparing the whole list also fails when a run leaves a second file under
  // another spelling. They are sorted because directory_iterator promises no order.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  testsupport::TempDir dir_;
};

TEST_F(CliNames, APrefixPastAsciiIsTheUtf8NameOnTheDisk) {
  // As typed into "Diskstokejo": a drive letter and a backslash.
  const Ran added = RunIn({"--prefix", "C:\\Zürich", "add", "--category", "geo", "--question",
                           "Kie?", "--answer", "a", "--answer", "b", "--answer", "c"});
  ASSERT_EQ(added.status, 0) << added.err;
  EXPECT_EQ(Files(), (std::vector<std::string>{"Zürich.DAT"}));

  WriteBank(dir_ / "Français.DAT", {MakeRecord("geo", 1, "Kie estas Parizo?")});
  const Ran listed = RunIn({"--prefix", "Français", "list"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  // Seven fields between tabs: category, number, question, correct answer and three answers, here
  // empty, so the line ends in three tabs.
  EXPECT_EQ(listed.out, "geo\t1\tKie estas Parizo?\t0\t\t\t\n");

  // Messages name the file on the disk, in UTF-8.
  const Ran missing = RunIn({"--prefix", "C:\\Genève", "list"});
  EXPECT_EQ(missing.status, 1);
  // Keeps the first two lines: the inner find gives the first newline, the outer one the second,
  // and the last +1 includes it. With fewer than two newlines npos + 1 wraps to 0, and the empty
  // string left fails the comparison.
  EXPECT_EQ(missing.err.substr(0, missing.err.find('\n', missing.err.find('\n') + 1) + 1),
            "demandaro-cli: Mi ne povas malfermi ./Genève.DAT\nNo such file or directory\n");
}

TEST_F(CliNames, TheWindowProgramsListFileOfAPrefixPastAscii) {
  // "Legu l&iston" and "&Kreu liston" on the headless form: PREFIX.LIS.
  WriteBytes(dir_ / "Zürich.LIS", "geo;1;Z\xFCrich\r\n");
  const Ran imported = RunIn({"--prefix", "C:\\Zürich", "import"});
  ASSERT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(imported.out, "1\n");
  const auto bank = ReadBank(dir_ / "Zürich.DAT");
  ASSERT_EQ(bank.size(), 1u);
  EXPECT_RECORD_EQ(MakeRecord("geo", 1, "Z\xFCrich"), bank[0]);
  // Removed first so that the bytes checked below can only come from the export.
  fs::remove(dir_ / "Zürich.LIS");
  ASSERT_EQ(RunIn({"--prefix", "C:\\Zürich", "export"}).status, 0);
  // Export puts quotes round text, leaves numbers bare and writes all seven fields, so the line
  // differs from the imported one though the record is the same.
  EXPECT_EQ(ReadBytes(dir_ / "Zürich.LIS"), "\"geo\";1;\"Z\xFCrich\";0;\"\";\"\";\"\"\r\n");
  EXPECT_EQ(Files(), (std::vector<std::string>{"Zürich.DAT", "Zürich.LIS"}));
}

TEST_F(CliNames, FileArgumentsAreUsedAsGiven) {
  WriteBank(dir_ / "BANK.DAT", {});
  fs::create_directory(dir_ / "Téléchargements");
  const struct {
    const char* what;
    std::string name;
  } cases[] = {
      {"Windows-1252 has every letter", "Téléchargements/kolego.lis"},
      {"an Esperanto letter, which the program spells with h", "ĉefurbo.lis"},
      {"Windows-1252 has none", "中文.lis"},
      {"not even UTF-8", "\xFF.lis"},
  };
  // Counts the records and also serves as each question's number, so no import replaces an earlier
  // one: the first case adds k 1 and kvizo 2, and the bank must then hold 2 records.
  int recorded = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(dir_ / c.name, "k;" + std::to_string(++recorded) + ";q\n");
    const Ran imported = RunIn({"--prefix", "BANK", "import", c.name});
    EXPECT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(imported.out, "1\n");
    EXPECT_EQ(ReadBank(dir_ / "BANK.DAT").size(), static_cast<std::size_t>(recorded));

    const std::string out = c.name + ".out";
    const Ran exported = RunIn({"--prefix", "BANK", "export", out});
    EXPECT_EQ(exported.status, 0) << exported.err;
    EXPECT_TRUE(fs::exists(dir_ / out));
    const Ran gift = RunIn({"--prefix", "BANK", "export", out + ".gift", "--format", "gift"});
    EXPECT_EQ(gift.status, 0) << gift.err;
    EXPECT_TRUE(fs::exists(dir_ / (out + ".gift")));

    // A name that is not there is named as given, not as the program spells it.
    const Ran missing = RunIn({"--prefix", "BANK", "import", "x" + c.name});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err,
              "demandaro-cli: Mi ne povas malfermi x" + c.name + "\nNo such file or directory\n");
    const Ran dry = RunIn({"--prefix", "BANK", "import", "--dry-run", "x" + c.name});
    EXPECT_EQ(dry.err, missing.err);

    // A colleague's quiz under the same name.
    WriteBytes(dir_ / (c.name + ".gift"),
               "$CATEGORY: kvizo\n::kvizo " + std::to_string(++recorded) + "::q {=a ~b ~c}\n");
    const Ran quiz = RunIn({"--prefix", "BANK", "import", c.name + ".gift", "--format", "gift"});
    EXPECT_EQ(quiz.status, 0) << quiz.err;
    EXPECT_EQ(quiz.out, "1\n");
    EXPECT_EQ(ReadBank(dir_ / "BANK.DAT").size(), static_cast<std::size_t>(recorded));
  }
}

TEST_F(CliNames, AUtf8ListIsConvertedAndAWindows1252OneReadByteForByte) {
  WriteBank(dir_ / "BANK.DAT", {});
  // The last two cases hold the same bytes, C4 89: taken as UTF-8 they are ĉ, recorded as "ch";
  // under cp1252 they stay two characters. In the "UTF-8 given" case é becomes the byte E9, while
  // ő has no Windows-1252 byte and is recorded as a plain o.
  const struct {
    const char* what;
    std::vector<std::string> options;
    std::string list;
    std::string question;  // as recorded, Windows-1252
  } cases[] = {
      {"UTF-8, told from its bytes", {}, "geo;1;ĉefurbo\n", "chefurbo"},
      {"UTF-8 with a byte-order mark", {}, "\xEF\xBB\xBFgeo;1;Z\xC3\xBCrich\n", "Z\xFCrich"},
      {"Windows-1252", {}, "geo;1;caf\xE9\n", "caf\xE9"},
      {"UTF-8 given", {"--encoding", "utf-8"}, "geo;1;caf\xC3\xA9 \xC5\x91\n", "caf\xE9 o"},
      {"Windows-1252 given", {"--encoding", "cp1252"}, "geo;1;\xC4\x89\n", "\xC4\x89"},
      {"auto given", {"--encoding", "auto"}, "geo;1;\xC4\x89\n", "ch"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(dir_ / "list.lis", c.list);
    for (const bool fromStandardInput : {false, true}) {
      std::vector<std::string> args = {"--prefix", "BANK", "import",
                                       fromStandardInput ? "-" : "list.lis"};
      args.insert(args.end(), c.options.begin(), c.options.end());
      const Ran imported = RunIn(args, fromStandardInput ? c.list : "");
      ASSERT_EQ(imported.status, 0) << imported.err;
      const auto bank = ReadBank(dir_ / "BANK.DAT");
      // Every case writes geo 1, so an import replaces that record and the bank stays at one
      // without being reset.
      ASSERT_EQ(bank.size(), 1u);
      EXPECT_RECORD_EQ(MakeRecord("geo", 1, c.question), bank[0]);

      // Runs after the real import, so the record is already there and the row says unchanged.
      args.push_back("--dry-run");
      const Ran dry = RunIn(args, fromStandardInput ? c.list : "");
      EXPECT_EQ(dry.status, 0) << dry.err;
      // The row is UTF-8 whatever the list was: the recorded bytes C4 89 show as Ä‰.
      EXPECT_EQ(dry.out, "1\tunchanged\tgeo\t1\t" + cp1252::ToUtf8(c.question) + "\t\t\t\t\t\t\n");
    }
  }
}

TEST_F(CliNames, TheListReaderSaysWhatItChangedOnStandardErrorAndGoesOn) {
  WriteBank(dir_ / "BANK.DAT", {});
  WriteBytes(dir_ / "list.lis",
             std::string("a;1\rb\0c;2\r", 10) + std::string(1000, 'x') + "\rd;4");
  const std::string notes =
      "demandaro-cli: list.lis:1: note: the lines end in CR alone: each CR is read as a line end\n"
      "demandaro-cli: list.lis:2: note: a NUL byte ends the line's text: nothing after it on "
      "the line is read\n"
      "demandaro-cli: list.lis:3: note: the line is longer than 999 characters: each 999 of them "
      "are read as a line\n"
      "demandaro-cli: list.lis:4: note: the last line has no line end: it is read all the same\n";
  const Ran dry = RunIn({"--prefix", "BANK", "import", "list.lis", "--dry-run"});
  EXPECT_EQ(dry.status, 0);
  EXPECT_EQ(dry.err, notes);
  EXPECT_EQ(std::count(dry.out.begin(), dry.out.end(), '\n'), 5);
  const Ran ran = RunIn({"--prefix", "BANK", "import", "list.lis"});
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.err, notes);
  EXPECT_EQ(ran.out, "5\n");
  const auto bank = ReadBank(dir_ / "BANK.DAT");
  ASSERT_EQ(bank.size(), 5u);
  // The NUL cut off ";2" as well, so the number is 0.
  EXPECT_RECORD_EQ(MakeRecord("b", 0), bank[1]);
  EXPECT_RECORD_EQ(MakeRecord("d", 4), bank[4]);
}

TEST_F(CliNames, AListThatIsNotUtf8AsGivenStopsWithTheWayOut) {
  WriteBank(dir_ / "BANK.DAT", {});
  WriteBytes(dir_ / "list.lis", "a;1\ncaf\xE9;2\n");
  // The dry run goes first and prints no word of a stopped import. The real run records a;1 before
  // it meets E9, which would open a three-byte sequence but is followed by a semicolon.
  for (const bool dry : {true, false}) {
    std::vector<std::string> args = {"--prefix", "BANK",       "import",
                                     "list.lis", "--encoding", "utf-8"};
    if (dry) args.push_back("--dry-run");
    const Ran ran = RunIn(args);
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(
        ran.err,
        "demandaro-cli: Mi ne povas legi list.lis\nLa linio 2 ne estas UTF-8 (la bajto "
        "0xE9).\nListo en Windows-1252 legighas per demandaro-cli import --encoding cp1252\n" +
            std::string(dry ? ""
                            : "demandaro-cli: list.lis: the import stopped after 1 line; "
                              "that one is recorded\n"));
  }
  EXPECT_EQ(ReadBank(dir_ / "BANK.DAT").size(), 1u) << "the line before is recorded";
  const Ran wayOut = RunIn({"--prefix", "BANK", "import", "list.lis", "--encoding", "cp1252"});
  EXPECT_EQ(wayOut.status, 0) << wayOut.err;
  EXPECT_RECORD_EQ(MakeRecord("caf\xE9", 2), ReadBank(dir_ / "BANK.DAT").back());
}

TEST_F(CliNames, ExportWritesUtf8WhenAskedAndWindows1252Otherwise) {
  WriteBank(dir_ / "BANK.DAT", {MakeRecord("geo", 1, "Z\xFCrich \x80", 2, "\xE9")});
  // The two expected lines have the same layout and differ in three characters: ü is FC or C3 BC,
  // € is 80 or E2 82 AC, é is E9 or C3 A9.
  const std::string cp1252 = "\"geo\";1;\"Z\xFCrich \x80\";2;\"\xE9\";\"\";\"\"\r\n";
  const std::string utf8 = "\"geo\";1;\"Zürich €\";2;\"é\";\"\";\"\"\r\n";
  ASSERT_EQ(RunIn({"--prefix", "BANK", "export", "a.lis"}).status, 0);
  EXPECT_EQ(ReadBytes(dir_ / "a.lis"), cp1252);
  ASSERT_EQ(RunIn({"--prefix", "BANK", "export", "b.lis", "--encoding", "cp1252"}).status, 0);
  EXPECT_EQ(ReadBytes(dir_ / "b.lis"), cp1252);
  ASSERT_EQ(RunIn({"--prefix", "BANK", "export", "c.lis", "--encoding", "utf-8"}).status, 0);
  EXPECT_EQ(ReadBytes(dir_ / "c.lis"), utf8);
  EXPECT_EQ(RunIn({"--prefix", "BANK", "export", "-", "--encoding", "utf-8"}).out, utf8);
  ASSERT_EQ(RunIn({"--prefix", "BANK", "export", "--encoding", "utf-8"}).status, 0);
  EXPECT_EQ(ReadBytes(dir_ / "BANK.LIS"), utf8);
  // What it wrote reads back into the same bank.
  WriteBank(dir_ / "BANK.DAT", {});
  // No --encoding here: the list has to be recognised as UTF-8 from its bytes, and the bank was
  // emptied so that the record can only come from it.
  ASSERT_EQ(RunIn({"--prefix", "BANK", "import", "c.lis"}).out, "1\n");
  const auto bank = ReadBank(dir_ / "BANK.DAT");
  ASSERT_EQ(bank.size(), 1u);
  EXPECT_RECORD_EQ(MakeRecord("geo", 1, "Z\xFCrich \x80", 2, "\xE9"), bank[0]);
}

TEST_F(CliNames, EncodingOptionsAreCheckedAsUsage) {
  WriteBank(dir_ / "BANK.DAT", {});
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"import", "--encoding", "latin1"}, "--encoding is auto, cp1252 or utf-8, not latin1"},
      {{"import", "q.gift", "--format", "gift", "--encoding", "utf-8"},
       "--encoding goes with --format lis: a quiz is UTF-8"},
      {{"export", "--encoding", "auto"}, "--encoding is cp1252 or utf-8, not auto"},
      {{"export", "--format", "gift", "--encoding", "utf-8"},
       "--encoding goes with --format lis: the other formats are UTF-8"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--prefix", "BANK"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // Usage errors exit with 2, where a file that cannot be opened or read gives 1. Only the first
    // line of the message is compared.
    const Ran ran = RunIn(args);
    EXPECT_EQ(ran.status, 2) << c.message;
    EXPECT_EQ(ran.err.substr(0, ran.err.find('\n')), "demandaro-cli: " + c.message);
  }
}

}  // namespace
