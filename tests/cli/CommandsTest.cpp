// Every command of demandaro-cli as a separate program on a temporary bank:
// exit status, output, and the UTF-8 edge.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/headless/headless_form.h"
#include "cli/commands.h"
#include "search/cmpstr.h"
#include "tests/cli/cli_runner.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using clitest::Ran;
using testsupport::MakeRecord;
using testsupport::ReadBank;
using testsupport::ReadBytes;
using testsupport::WriteBank;
using testsupport::WriteBytes;

// The tests run demandaro-cli on a bank in a temporary folder, then compare the exit status, both
// output streams and the bytes on the disk. GoogleTest builds a new fixture object for each test,
// but within one test the files stay from one run to the next, so the order of the runs is part of
// what is tested. Status 2 stands for a refused command line or text, and 1 for a run that failed
// or, with check, one that found something.
class Cli : public clitest::BankFolderTest {
 protected:
  // The sort is needed because a directory iterator gives its entries in no promised order, and
  // the tests compare the result with a literal list. Subfolders are listed by name but not
  // entered, and leftover temporary files show up here too.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// The companion as a separate program under conditions RunCli does not set:
// a file-size limit (SIGXFSZ at its default, as a shell leaves it), another
// user than root, and an alarm that ends a run that would hang.
struct Apart {
  // RunApart hands this on as it is. Tests that want no limit leave it at -1, and the size-limit
  // test sets 200 bytes.
  long long fileSizeLimit = -1;
  bool asNobody = false;
};
// Standard output goes to a file in a folder of its own, so that it never appears among the names
// Files() returns. The text has to be read back before the return, while that temporary folder
// still exists.
Ran RunApart(const std::vector<std::string>& args, const std::string& dir, const Apart& how) {
  testsupport::TempDir output;
  const clitest::Into into{
      .out = output / "out", .fileSizeLimit = how.fileSizeLimit, .asNobody = how.asNobody};
  Ran ran = clitest::RunInto(args, dir, into);
  ran.out = ReadBytes(into.out);
  return ran;
}

// Builds a complete add command with the answers a, b and c, so a case needs to name only what it
// is about. The extra options go last. Without --correct among them the tests expect a correct
// answer of 0, which is answer a.
std::vector<std::string> AddArgs(const std::string& category, const std::string& question,
                                 std::vector<std::string> more = {}) {
  std::vector<std::string> args = {"add",    "--category", category, "--question",
                                   question, "--answer",   "a",      "--answer",
                                   "b",      "--answer",   "c"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Each bad line must leave standard output empty, so that a script reading it never takes an error
// text for data. The usage text must follow the message on standard error.
TEST_F(Cli, BadCommandLinesPrintUsageAndExitWithTwo) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The range is that of a signed 16-bit number, so 40000 is refused although it is a well-formed
  // number, and 7x is refused because of what follows the digit.
  const std::string number = "NUMBER is a whole number from -32768 to 32767";
  const Case cases[] = {
      {{}, "no command given"},
      {{"frobnicate"}, "unknown command frobnicate"},
      {{"--prefix", "X"}, "--prefix given twice"},
      {{"list", "--format", "xml"}, "--format is tsv or json, not xml"},
      {{"list", "--format", "json", "--header"}, "--header goes with --format tsv"},
      {{"list", "extra"}, "too many arguments"},
      {{"show", "geo"}, "show takes CATEGORY NUMBER, or --record N"},
      {{"show", "geo", "7x"}, number},
      {{"show", "geo", "40000"}, number},
      {{"show", "a-category-too-long", "1"}, "the category is longer than 15 characters"},
      {{"search", "--limit", "-1"}, "--limit takes a number from 0 to 32767"},
      {{"search", "--weights", "1,2,3"}, "--weights takes four weights: ND_TD,NR_TD,ND_TR,NR_TR"},
      {{"search", "--answer", "a", "--answer", "b", "--answer", "c", "--answer", "d"},
       "--answer given more than 3 times"},
      {{"search", "--frob"}, "unknown option --frob"},
      {{"search", "-q"}, "unknown option -q"},
      {{"search", "--question", std::string(201, 'x')},
       "the question is longer than 200 characters"},
      {{"add", "--question", "q"}, "add needs --category and --question"},
      {{"add", "--category", "g", "--question", "q", "--answer", "a"},
       "add needs three answers, each with --answer"},
      {AddArgs("g", "q", {"--correct", "d"}), "--correct is a, b or c"},
      {AddArgs("g", "q", {"--number", "1.5"}), "--number is a whole number from -32768 to 32767"},
      {AddArgs("sixteen-letters!", "q"), "the category is longer than 15 characters"},
      {{"export", "--format", "xlsx"},
       "--format is lis, gift, aiken, moodlexml, html or csv, not xlsx"},
      {{"import", "--format", "json"}, "--format and --header go with --dry-run"},
      {{"duplicates", "--min-similarity", "1.5"}, "--min-similarity takes a number from 0 to 1"},
      {{"duplicates", "--min-similarity", "x"}, "--min-similarity takes a number from 0 to 1"},
      {{"score", "a"}, "too few arguments"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    // This case is picked out by its message, so the text here and the one in the table must
    // change together. If they differ, the extra word is no longer put in front, and the case runs
    // a different command line without saying so.
    if (c.message == "--prefix given twice") args.insert(args.begin(), "--prefix");
    const Ran ran = Run(args);
    const std::string shown = ::testing::PrintToString(args);
    EXPECT_EQ(ran.status, 2) << shown;
    EXPECT_EQ(ran.out, "") << shown;
    // Takes the first line with its line feed. If there is no line feed at all, find gives npos,
    // npos + 1 wraps to 0 and the cut text is empty, so the comparison fails instead of passing on
    // a half-written message.
    EXPECT_EQ(ran.err.substr(0, ran.err.find('\n') + 1), "demandaro-cli: " + c.message + "\n")
        << shown;
    EXPECT_NE(ran.err.find("\nusage: demandaro-cli [--prefix PREFIX] "), std::string::npos)
        << shown;
  }
  // Looked at once, after all the cases, because a file made by any one of them would still be in
  // the folder.
  EXPECT_TRUE(Files().empty()) << "bad usage never creates a bank";
}

// rfind with position 0 can match only at the very start, so comparing its result with 0 asks
// whether the text begins with the given words. The version is checked the same way, up to its
// number, so a new version number needs no change here.
TEST_F(Cli, EveryCommandHasHelpAndTheProgramItsVersion) {
  for (const char* command :
       {"search", "show", "add", "export", "import", "check", "list", "score", "duplicates"}) {
    const Ran ran = Run({command, "--help"});
    EXPECT_EQ(ran.status, 0) << command;
    EXPECT_EQ(ran.out.rfind(std::string("usage: demandaro-cli [--prefix PREFIX] ") + command, 0),
              0u)
        << ran.out;
    EXPECT_EQ(ran.err, "");
  }
  const Ran help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("duplicates  list the pairs of alike questions"), std::string::npos);
  const Ran version = Run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("demandaro-cli ", 0), 0u);
  EXPECT_TRUE(Files().empty());
}

TEST_F(Cli, ShortOptionsAndTheHelpCommandGiveTheSameTextsAsTheLongOnes) {
  // The reference texts come from the long forms in the same run and are not typed in here. A
  // reworded help text therefore cannot break this test; only a difference between two spellings
  // can.
  const std::string general = Run({"--help"}).out;
  const std::string importHelp = Run({"import", "--help"}).out;
  const std::string version = Run({"--version"}).out;
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {{"-h"}, general},
      {{"help"}, general},
      {{"-V"}, version},
      {{"import", "-h"}, importHelp},
      {{"help", "import"}, importHelp},
  };
  for (const Case& c : cases) {
    const Ran ran = Run(c.args);
    EXPECT_EQ(ran.status, 0) << c.args[0];
    EXPECT_EQ(ran.out, c.out) << c.args[0];
    EXPECT_EQ(ran.err, "");
  }
  // Asking for help on an unknown command counts as a usage error with status 2, with the same
  // message as running that command would give.
  const Ran unknown = Run({"help", "nosuch"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.err.rfind("demandaro-cli: unknown command nosuch\n", 0), 0u) << unknown.err;
  EXPECT_TRUE(Files().empty());
}

TEST_F(Cli, ADashIsStandardInputForImportAndStandardOutputForExport) {
  WriteBank(BankPath(),
            {MakeRecord("geo", 1, "Kiu rivero fluas tra Parizo?", 1, "Rejno", "Sejno", "Danubo")});
  // The list uses semicolons, quoted texts and CRLF line ends, which is also the form export
  // writes for its list file.
  const std::string list = "\"b\";2;\"q\";2;\"r\";\"s\";\"t\"\r\n";
  const Ran dry =
      clitest::RunOn(Prefix(), {"import", "-", "--dry-run"}, dir_.path().string(), list);
  EXPECT_EQ(dry.status, 0) << dry.err;
  // After the question come six tabs for six empty columns: the similarity, the other category,
  // number and question, and the similarity and order of the answers. They stay even when no other
  // question is alike, so every row has the same number of columns.
  EXPECT_EQ(dry.out, "1\tnew\tb\t2\tq\t\t\t\t\t\t\n");
  const Ran imported = clitest::RunOn(Prefix(), {"import", "-"}, dir_.path().string(), list);
  EXPECT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(imported.out, "1\n");
  ASSERT_EQ(ReadBank(BankPath()).size(), 2u);

  // The plain export writes BANK.LIS, which then serves as the reference for what the dash must
  // print, byte for byte.
  ASSERT_EQ(Run({"export"}).status, 0);
  const Ran listOut = Run({"export", "-"});
  EXPECT_EQ(listOut.status, 0) << listOut.err;
  EXPECT_EQ(listOut.out, ReadBytes(Prefix() + ".LIS"));
  const Ran gift = Run({"export", "-", "--format", "gift"});
  EXPECT_EQ(gift.status, 0) << gift.err;
  // GIFT goes to standard output even without a file name, so here the dash must change nothing.
  EXPECT_EQ(gift.out, Run({"export", "--format", "gift"}).out);
  // Shows that the dash was not taken for a file name, and that the GIFT exports left no file of
  // their own.
  EXPECT_EQ(Files(), (std::vector<std::string>{"BANK.DAT", "BANK.LIS"}));
}

TEST_F(Cli, TsvNeverPassesAControlCharacterToTheTerminal) {
  // ESC and BEL as a colleague's list file may bring them, and two of the
  // bytes that Windows-1252 leaves undefined (C1 controls once converted).
  WriteBank(BankPath(), {MakeRecord("k", 1, "\x1B[2Jq\x07", 0, "\x81", "\x9D", "\x7F")});
  const Ran ran = Run({"list"});
  EXPECT_EQ(ran.status, 0) << ran.err;
  // Each such byte is printed as four visible characters, a backslash, an x and two lower-case hex
  // digits: the byte 0x1B becomes \x1b. The printable [2J after it stays as it is, so the reader
  // still sees what the record holds.
  EXPECT_EQ(ran.out, "k\t1\t\\x1b[2Jq\\x07\t0\t\\x81\t\\x9d\t\\x7f\n");
}

// The steps share one bank and build on each other, so their order matters. The next free number
// is the highest of the category plus one: after 1, 2 and 7 it is 8, and asking for 0 then gives
// 9. Another category starts again at 1.
TEST_F(Cli, AddRecordsAsRegistruDoesAndPrintsTheNumber) {
  struct Step {
    std::vector<std::string> args;
    std::string printed;
    std::string said = "";  // replacing another question is said
  };
  const Step steps[] = {
      {AddArgs("geo", "unua"), "1\n"},                     // a new bank
      {AddArgs("geo", "dua", {"--correct", "c"}), "2\n"},  // next free number
      {AddArgs("geo", "sepa", {"--number", "7"}), "7\n"},  // as given
      {AddArgs("geo", "oka"), "8\n"},                      // gaps are not refilled
      {AddArgs("geo", "nulo", {"--number", "0"}), "9\n"},  // 0: the next free one
      {AddArgs("hist", "alia"), "1\n"},                    // categories apart
      {AddArgs("geo", "dua denove", {"--number", "2", "--correct", "b"}), "2\n",
       "demandaro-cli: replaced geo 2\n"},
      {AddArgs("geo", "negativa", {"--number", "-5"}), "-5\n"},
  };
  for (const Step& s : steps) {
    const Ran ran = Run(s.args);
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out, s.printed);
    EXPECT_EQ(ran.err, s.said);
  }
  // New records go to the end of the file in the order they were added. The replaced geo 2 keeps
  // its second place and takes the new question and answer b, stored as 1; it is not removed and
  // added again.
  const std::vector<registrero> expected = {
      MakeRecord("geo", 1, "unua", 0, "a", "b", "c"),
      MakeRecord("geo", 2, "dua denove", 1, "a", "b", "c"),
      MakeRecord("geo", 7, "sepa", 0, "a", "b", "c"),
      MakeRecord("geo", 8, "oka", 0, "a", "b", "c"),
      MakeRecord("geo", 9, "nulo", 0, "a", "b", "c"),
      MakeRecord("hist", 1, "alia", 0, "a", "b", "c"),
      MakeRecord("geo", -5, "negativa", 0, "a", "b", "c"),
  };
  const std::vector<registrero> bank = ReadBank(BankPath());
  ASSERT_EQ(bank.size(), expected.size());
  for (std::size_t i = 0; i < bank.size(); ++i) EXPECT_RECORD_EQ(expected[i], bank[i]) << i;
}

TEST_F(Cli, TextsCrossTheEdgeAsTheWindowProgramConvertsThem) {
  // Esperanto letters take their h-spelling, ŭ becomes ù; what Windows-1252
  // has is kept.
  const Ran added = Run({"add", "--category", "ĝeo", "--question", "Ĉu ŝi ĵaŭdas en Zürich?",
                         "--answer", "ĥoro", "--answer", "Ŭa", "--answer", "5 €"});
  ASSERT_EQ(added.status, 0) << added.err;
  const std::vector<registrero> bank = ReadBank(BankPath());
  ASSERT_EQ(bank.size(), 1u);
  // The texts are split after some hex escapes because an escape in C++ runs on over every hex
  // digit that follows. In \xF9 followed by das, the letters d and a would be read as part of the
  // number. No split is needed in Z\xFCrich, as r is not a hex digit.
  EXPECT_RECORD_EQ(MakeRecord("gheo", 1,
                              "Chu shi jha\xF9"
                              "das en Z\xFCrich?",
                              0, "hhoro",
                              "\xD9"
                              "a",
                              "5 \x80"),
                   bank[0]);
  const Ran listed = Run({"list"});
  // Printing turns the bytes back into UTF-8 but cannot undo the spelling: Chu and ù stay as they
  // were recorded, since the bank keeps no trace of the original letters.
  EXPECT_EQ(listed.out, "gheo\t1\tChu shi jhaùdas en Zürich?\t0\thhoro\tÙa\t5 €\n");

  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The second case spells ő as o with the combining accent U+030B, and must get the same message
  // as the single character, so texts are composed before they are judged. The byte FF can never
  // occur in UTF-8. U+200B is written as bytes here because it has no visible shape.
  const Case refused[] = {
      {AddArgs("geo", "Kiu ő?"), "the question holds ő (U+0151), which Windows-1252 lacks"},
      {AddArgs("geo", "o\xCC\x8B"), "the question holds ő (U+0151), which Windows-1252 lacks"},
      {AddArgs("ge→", "q"), "the category holds → (U+2192), which Windows-1252 lacks"},
      {{"add", "--category", "g", "--question", "q", "--answer", "a", "--answer", "😀", "--answer",
        "c"},
       "an answer holds 😀 (U+1F600), which Windows-1252 lacks"},
      {{"search", "--answer", "😀"}, "an answer holds 😀 (U+1F600), which Windows-1252 lacks"},
      {{"score", "\xFF", "a"}, "TEXT1 holds bytes that are not UTF-8"},
      {{"show", "\xE2\x80\x8B", "1"},
       "the category holds \xE2\x80\x8B (U+200B), which "
       "Windows-1252 lacks"},
  };
  for (const Case& c : refused) {
    const Ran ran = Run(c.args);
    EXPECT_EQ(ran.status, 2) << c.message;
    EXPECT_EQ(ran.err.substr(0, ran.err.find('\n') + 1), "demandaro-cli: " + c.message + "\n");
  }
  // The prefix itself is what is refused here, so the whole command line is given to RunCli
  // instead of letting Run supply the prefix of the fixture.
  const Ran badPrefix = clitest::RunCli({"--prefix", dir_ / "BANKő", "list"}, dir_.path().string());
  EXPECT_EQ(badPrefix.status, 2);
  EXPECT_EQ(badPrefix.err.substr(0, badPrefix.err.find('\n') + 1),
            "demandaro-cli: the prefix holds ő (U+0151), which Windows-1252 lacks\n");
  EXPECT_EQ(ReadBank(BankPath()).size(), 1u) << "a refused text records nothing";
}

TEST_F(Cli, ShowPrintsTheCardAsSlipoShowsIt) {
  WriteBank(BankPath(), {MakeRecord("GEO", 3, "Kio?", 1, "X", "Y", "Z"),
                         MakeRecord("GEO", 4, "Kiu ", 7, "\xF9", "", "c")});
  const Ran ran = Run({"show", "GEO", "3"});
  EXPECT_EQ(ran.status, 0);
  // The card is compared whole, blank lines included. The stored correct answer 1 becomes the
  // letter b, and the 7 of the next record becomes h, the seventh letter after a. The blank at the
  // end of the question Kiu must survive too.
  EXPECT_EQ(ran.out,
            " Kategorio GEO  Nombro 3\n\n Kio?\n\n\n a) X\n\n b) Y\n\n c) Z\n\nBona respondo: b\n");
  // The card gives the letter 'a' + BonaResp, whatever that is.
  EXPECT_EQ(Run({"show", "GEO", "4"}).out,
            " Kategorio GEO  Nombro 4\n\n Kiu \n\n\n a) ù\n\n b) \n\n c) c\n\nBona respondo: h\n");

  // A key that is not in the bank is a failed lookup with status 1, not a usage error, and nothing
  // goes to standard output that a script could take for a card.
  const Ran missing = Run({"show", "GEO", "5"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err,
            "demandaro-cli: no question with the key \"GEO\" 5 in " + Prefix() + ".DAT\n");
  EXPECT_EQ(Run({"show", "geo", "3"}).status, 1) << "categories differ in letter case";
}

// These commands must not create the bank they fail to find. An empty bank would turn the mistyped
// prefix behind many such failures into a normal-looking empty result the next time.
TEST_F(Cli, ReadingCommandsOnAMissingBankReportItAndCreateNothing) {
  const std::vector<std::vector<std::string>> commands = {
      {"list"},       {"check"},  {"search", "--question", "q"},  {"show", "g", "1"},
      {"duplicates"}, {"export"}, {"export", "--format", "gift"}, {"export", "--format", "aiken"}};
  for (const auto& args : commands) {
    const Ran ran = Run(args);
    EXPECT_EQ(ran.status, 1) << args[0];
    EXPECT_EQ(ran.out, "");
    // The message has three parts: what could not be opened, the reason the system gives, and a
    // hint at the commands that create a bank.
    EXPECT_EQ(ran.err, "demandaro-cli: Mi ne povas malfermi " + Prefix() +
                           ".DAT\nNo such file or directory\ndemandaro-cli: there is no bank " +
                           Prefix() +
                           ".DAT yet: add or import creates it, and --prefix picks another\n");
  }
  EXPECT_TRUE(Files().empty());
}

TEST_F(Cli, TheDefaultPrefixIsTheWindowProgramsAndMapsToTheWorkingDirectory) {
  // RunCli is used without a prefix, because Run would name the bank of the fixture and the
  // default would never be tried.
  const Ran added = clitest::RunCli(AddArgs("geo", "q"), dir_.path().string());
  EXPECT_EQ(added.status, 0) << added.err;
  EXPECT_EQ(Files(), std::vector<std::string>{"MIRLOKAV.DAT"});
  // The drive and the backslash are dropped and the rest is looked up in the working directory, so
  // D:\MIRLOKAV must find the very file that the default prefix has just written. This also covers
  // the spelling with an equals sign.
  const Ran typed = clitest::RunCli({"--prefix=D:\\MIRLOKAV", "list"}, dir_.path().string());
  EXPECT_EQ(typed.out, "geo\t1\tq\t0\ta\tb\tc\n");
  const Ran missing = clitest::RunCli({"--prefix", "C:\\ALIA", "list"}, dir_.path().string());
  EXPECT_EQ(missing.status, 1);
  // Named by the path it would have, which ls shows.
  EXPECT_EQ(missing.err,
            "demandaro-cli: Mi ne povas malfermi ./ALIA.DAT\nNo such file or directory\n"
            "demandaro-cli: there is no bank ./ALIA.DAT yet: add or import creates it, and "
            "--prefix picks another\n");
}

TEST_F(Cli, AWriteThatCannotOpenTheBankIsTheWindowProgramsProblem) {
  const std::string prefix = dir_ / "nowhere/BANK";
  const Ran ran = clitest::RunOn(prefix, AddArgs("geo", "q"), dir_.path().string());
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.out, "");
  // Here the hint that add creates the bank is absent, since the command was add. What is missing
  // is the folder, and add does not create folders.
  EXPECT_EQ(ran.err,
            "demandaro-cli: Mi ne povas malfermi " + prefix + ".DAT\nNo such file or directory\n");
}

// The second record carries what each format has to escape, along with a negative number and a
// correct answer of 7. Both numbers are to be printed as stored, without being judged.
TEST_F(Cli, ListPrintsEveryRecordInFileOrderInBothFormats) {
  WriteBank(BankPath(), {MakeRecord("geo", 7, "Kiu rivero?", 1, "Rejno", "Sejno", ""),
                         MakeRecord("k\tx", -3, "a\\b\nc \"q\"", 7, "\xF9", "", "\x80")});
  const Ran tsv = Run({"list", "--header"});
  EXPECT_EQ(tsv.status, 0);
  // A tab, a line feed and a backslash inside a text are written as two characters each, so a row
  // always stays on one line and its columns can be split at the tabs. Double quotes need no
  // escape here, while JSON escapes them as well.
  EXPECT_EQ(tsv.out,
            "category\tnumber\tquestion\tcorrect\tanswer1\tanswer2\tanswer3\n"
            "geo\t7\tKiu rivero?\t1\tRejno\tSejno\t\n"
            "k\\tx\t-3\ta\\\\b\\nc \"q\"\t7\tù\t\t€\n");
  const Ran json = Run({"list", "--format", "json"});
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(json.out, R"([
  {"category":"geo","number":7,"question":"Kiu rivero?","correct":1,"answers":["Rejno","Sejno",""]},
  {"category":"k\tx","number":-3,"question":"a\\b\nc \"q\"","correct":7,"answers":["ù","","€"]}
]
)");
  // An empty bank is not a missing one: the file is there, so the command succeeds. JSON must
  // still be a valid document and prints an empty array, while TSV prints nothing.
  WriteBank(BankPath(), {});
  EXPECT_EQ(Run({"list", "--format", "json"}).out, "[]\n");
  EXPECT_EQ(Run({"list"}).out, "");
}

TEST_F(Cli, SearchPrintsTheRankingBestFirstAndCutsItAtTheLimit) {
  WriteBank(BankPath(), {MakeRecord("a", 1, "la hundo kuras", 0, "x", "y", "z"),
                         MakeRecord("a", 2, "nenio komuna", 0, "q", "q", "q"),
                         MakeRecord("b", 1, "hundo", 0, "x", "y", "z")});
  // Only the question counts with weights 1,0,0,0.
  const auto score = [](const char* a, const char* b) { return std::to_string(CMPSTR(a, b)); };
  // With weights 1,0,0,0 the score of a record is that of its question alone. The exact word hundo
  // scores 35. The question la hundo kuras holds the same word and a second u in kuras, which adds
  // 1 and makes 36, so it comes first.
  const Ran ran = Run({"search", "--question", "hundo", "--weights", "1,0,0,0", "--header"});
  EXPECT_EQ(ran.status, 0) << ran.err;
  // Stray equal letters lift the longer question above the exact word.
  EXPECT_EQ(ran.out, "score\tcategory\tnumber\tquestion\n" + score("hundo", "la hundo kuras") +
                         "\ta\t1\tla hundo kuras\n" + score("hundo", "hundo") + "\tb\t1\thundo\n" +
                         score("hundo", "nenio komuna") + "\ta\t2\tnenio komuna\n");
  // The limit cuts after the ranking, so the one record left is the best one and not the first in
  // the file. In JSON the score is a number without quotes.
  const Ran cut = Run({"search", "--question", "hundo", "--weights", "1,0,0,0", "--limit", "1",
                       "--format", "json"});
  EXPECT_EQ(
      cut.out,
      "[\n  {\"score\":36,\"category\":\"a\",\"number\":1,\"question\":\"la hundo kuras\"}\n]\n");
  // A weight field without a number counts 1, as the form's field does.
  EXPECT_EQ(Run({"search", "--question", "hundo", "--weights", "x,0,0,0", "--limit", "1"}).out,
            "36\ta\t1\tla hundo kuras\n");
  EXPECT_EQ(Run({"search", "--weights", "0,0,0,0"}).out, "") << "nothing scores 1 or more";
}

TEST_F(Cli, ScorePrintsCmpstrOfTheConvertedTexts) {
  struct Case {
    std::vector<std::string> args;
    std::string printed;
  };
  // The values fit a sum over all pairs of equal runs of letters, one from each text, each adding
  // its length. For kato with itself that is 4·1 + 3·2 + 2·3 + 1·4 = 20; Kato shares only ato, 3 +
  // 4 + 3 = 10. For 100 equal letters the run length k occurs in (101 - k)² pairs, which adds up
  // to 8670850. A lone -- ends the options, so -ab after it is a text.
  const Case cases[] = {
      {{"kato", "kato"}, "20\n"},
      {{"abc", "cba"}, "3\n"},
      {{"hundo", "la hundo"}, "35\n"},
      {{"Kato", "kato"}, "10\n"},
      {{"", "abc"}, "0\n"},
      {{"ĉ", "ch"}, "4\n"},  // ĉ is ch in the bank
      {{"--", "-ab", "-ab"}, "10\n"},
      // Beyond the 16 bits of the classic score: exact.
      {{std::string(100, 'a'), std::string(100, 'a')}, "8670850\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"score"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Ran ran = Run(args);
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out, c.printed) << c.args[0];
  }
}

TEST_F(Cli, ExportWritesTheListFileAsKreuListonDoes) {
  // The records hold what the list format has to cope with: quotes and a semicolon inside a text,
  // an empty answer, negative numbers and bytes above 0x7F.
  const std::vector<registrero> records = {
      MakeRecord("geo", 7, "Kiu rivero fluas tra \"Parizo\"?", 1, "Rejno", "Sejno", ""),
      MakeRecord("o\xF9", -1, "a;b", -3, "\x80", "x", "y")};
  WriteBank(BankPath(), records);
  const Ran ran = Run({"export"});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.out, "");
  // Read now because KreuListon below writes to the same file name, and the bytes of the command
  // would be gone after that.
  const std::string byCli = ReadBytes(Prefix() + ".LIS");
  const Ran toFile = Run({"export", dir_ / "other.lis"});
  EXPECT_EQ(toFile.status, 0);
  EXPECT_EQ(ReadBytes(dir_ / "other.lis"), byCli);
  {
    // The block ends the form before the list file is read again, so nothing it still holds can be
    // missing from the comparison.
    HeadlessForm form(Prefix());
    TMessage msg;
    form.wnd().KreuListon(msg);
  }
  EXPECT_EQ(ReadBytes(Prefix() + ".LIS"), byCli);
  // This literal fixes the format itself, which comparing the two programs with each other cannot
  // do. Texts are quoted with inner quotes doubled, numbers stand bare, lines end in CRLF, and the
  // texts keep their Windows-1252 bytes without conversion.
  EXPECT_EQ(byCli,
            "\"geo\";7;\"Kiu rivero fluas tra \"\"Parizo\"\"?\";1;\"Rejno\";\"Sejno\";\"\"\r\n"
            "\"o\xF9\";-1;\"a;b\";-3;\"\x80\";\"x\";\"y\"\r\n");

  const std::string nowhere = dir_ / "nowhere/x.lis";
  const Ran failed = Run({"export", nowhere});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.err,
            "demandaro-cli: Mi ne povas malfermi " + nowhere + "\nNo such file or directory\n");
}

TEST_F(Cli, ImportRecordsEveryLineAndPrintsHowManyItRecorded) {
  WriteBank(BankPath(), {MakeRecord("a", 1, "malnova", 0, "x", "y", "z")});
  // A line longer than the reader's 999 characters comes in as two lines, and
  // a last line without its line feed is read all the same; both are noted.
  const std::string list = "a;1;nova;1;x;y;z\n\"b\";2;\"q\";2;\"r\";\"s\";\"t\"\r\n" +
                           std::string("c;3;") + std::string(1200, 'w') + "\nd;4;lasta;0;x;y;z";
  WriteBytes(Prefix() + ".LIS", list);
  const Ran ran = Run({"import"});
  EXPECT_EQ(ran.status, 0) << ran.err;
  // The file has four lines but five records are counted. The third line is 4 + 1200 = 1204
  // characters long and comes in as one piece of 999 and one of 205.
  EXPECT_EQ(ran.out, "5\n");
  const std::string lis = Prefix() + ".LIS";
  // The notes count the lines of the file and not the pieces read, so the last line is number 4
  // although it gave the fifth record. Notes go to standard error and leave the status at 0.
  EXPECT_EQ(ran.err, "demandaro-cli: " + lis +
                         ":3: note: the line is longer than 999 characters: each 999 of them "
                         "are read as a line\ndemandaro-cli: " +
                         lis +
                         ":4: note: the last line has no line end: it is read all the same\n");
  const std::vector<registrero> bank = ReadBank(BankPath());
  // One record was there before, and five were recorded: a 1 was replaced in its place and four
  // others were added, which makes five and not six.
  ASSERT_EQ(bank.size(), 5u);
  EXPECT_RECORD_EQ(MakeRecord("a", 1, "nova", 1, "x", "y", "z"), bank[0]);
  EXPECT_RECORD_EQ(MakeRecord("b", 2, "q", 2, "r", "s", "t"), bank[1]);
  EXPECT_EQ(std::string(bank[2].Kateg), "c");
  // The second piece is nothing but the letter w without a semicolon, so all of it falls to the
  // category, which is cut to the 15 characters that fit.
  EXPECT_EQ(std::string(bank[3].Kateg), std::string(15, 'w'));
  EXPECT_RECORD_EQ(MakeRecord("d", 4, "lasta", 0, "x", "y", "z"), bank[4]);

  WriteBytes(dir_ / "kolego.lis", "e;5;alia;0;x;y;z\r\n");
  EXPECT_EQ(Run({"import", dir_ / "kolego.lis"}).out, "1\n");
  EXPECT_EQ(ReadBank(BankPath()).size(), 6u);

  const Ran missing = Run({"import", dir_ / "neniu.lis"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "demandaro-cli: Mi ne povas malfermi " + (dir_ / "neniu.lis") +
                             "\nNo such file or directory\n");
}

// Works out the expected similarity apart from the program: the score of the two texts, divided by
// the root of the product of their scores with themselves. With scores of 10, 20 and 20 this gives
// 10 / √400 = 0.500000, and equal texts give 1.000000. Neither text may be empty, as that would
// divide 0 by 0. Six decimals match what the program prints.
std::string Similarity6(const std::string& a, const std::string& b) {
  const double ab = static_cast<double>(CMPSTR_REFERENCE(a.data(), a.size(), b.data(), b.size()));
  const double aa = static_cast<double>(CMPSTR_REFERENCE(a.data(), a.size(), a.data(), a.size()));
  const double bb = static_cast<double>(CMPSTR_REFERENCE(b.data(), b.size(), b.data(), b.size()));
  char s[32];
  std::snprintf(s, sizeof s, "%.6f", ab / std::sqrt(aa * bb));
  return s;
}

TEST_F(Cli, ADryRunTellsWhatEachLineWouldDoAndWritesNothing) {
  const std::string parizo = "Kiu rivero fluas tra Parizo?";
  const std::string francio = "Kio estas la chefurbo de Francio?";
  WriteBank(BankPath(), {MakeRecord("geo", 1, parizo, 1, "Rejno", "Sejno", "Danubo"),
                         MakeRecord("geo", 2, francio, 0, "Parizo", "Liono", "Nico")});
  const std::string before = ReadBytes(BankPath());
  // Differs from the first question of the bank only by the blank before the question mark, so it
  // is alike but not equal and has a similarity just below 1.
  const std::string alike = "Kiu rivero fluas tra Parizo ?";
  WriteBytes(Prefix() + ".LIS",
             "\"geo\";1;\"" + parizo +
                 "\";1;\"Rejno\";\"Sejno\";\"Danubo\"\r\n"  // unchanged
                 "\"geo\";2;\"" +
                 francio +
                 "\";1;\"Parizo\";\"Liono\";\"Nico\"\r\n"  // the mark moved
                 "\"hist\";1;\"" +
                 alike +
                 "\";0;\"a\";\"b\";\"c\"\r\n"                                // new, alike
                 "\"hist\";2;\"Tute alia demando\";0;\"a\";\"b\";\"c\"\r\n"  // new
                 "\"hist\";1;\"Dua versio\";0;\"a\";\"b\";\"c\"\r\n");       // replaces line 3
  const Ran ran = Run({"import", "--dry-run", "--header"});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.out,
            "line\taction\tcategory\tnumber\tquestion\tsimilarity\tother_category\tother_number\t"
            "other_question\tanswers_similarity\tanswers_order\n"
            "1\tunchanged\tgeo\t1\t" +
                parizo +
                "\t\t\t\t\t\t\n"
                "2\treplaces\tgeo\t2\t" +
                francio + "\t1.000000\tgeo\t2\t" + francio +
                "\t1.000000\t\n"
                "3\tnew\thist\t1\t" +
                alike + "\t" + Similarity6(alike, parizo) + "\tgeo\t1\t" + parizo +
                // Only a) and b) are like Danubo, a little.
                "\t0.044544\tacb\n"
                "4\tnew\thist\t2\tTute alia demando\t\t\t\t\t\t\n"
                "5\treplaces\thist\t1\tDua versio\t" +
                Similarity6("Dua versio", alike) + "\thist\t1\t" + alike + "\t1.000000\t\n");
  EXPECT_EQ(ReadBytes(BankPath()), before);
  EXPECT_EQ(Files(), (std::vector<std::string>{"BANK.DAT", "BANK.LIS"}));

  // JSON nests the other question under what it is to the line, and leaves
  // it out where there is none.
  const Ran json = Run({"import", "--dry-run", "--format", "json"});
  EXPECT_EQ(json.status, 0) << json.err;
  // A question that the line would overwrite stands under recorded, and one that is merely similar
  // under alike. JSON spells out the unchanged order as abc, where TSV leaves the column empty.
  EXPECT_EQ(json.out,
            "[\n"
            R"(  {"line":1,"action":"unchanged","category":"geo","number":1,"question":")" +
                parizo + "\"},\n" +
                R"(  {"line":2,"action":"replaces","category":"geo","number":2,"question":")" +
                francio + R"(","recorded":{"similarity":1.000000,"category":"geo","number":2,)" +
                R"("question":")" + francio +
                R"(","answers_similarity":1.000000,"answers_order":"abc"}},)" + "\n" +
                R"(  {"line":3,"action":"new","category":"hist","number":1,"question":")" + alike +
                R"(","alike":{"similarity":)" + Similarity6(alike, parizo) +
                R"(,"category":"geo","number":1,"question":")" + parizo +
                R"(","answers_similarity":0.044544,"answers_order":"acb"}},)" + "\n" +
                R"(  {"line":4,"action":"new","category":"hist","number":2,)" +
                R"("question":"Tute alia demando"},)" + "\n" +
                R"(  {"line":5,"action":"replaces","category":"hist","number":1,)" +
                R"("question":"Dua versio","recorded":{"similarity":)" +
                Similarity6("Dua versio", alike) + R"(,"category":"hist","number":1,"question":")" +
                alike + R"(","answers_similarity":1.000000,"answers_order":"abc"}})" + "\n]\n");

  // Without a bank every line is new, and still nothing is written.
  fs::remove(BankPath());
  // Unlike the plain reading commands, a dry run does not fail on a missing bank, because the real
  // import would create it.
  const Ran fresh = Run({"import", "--dry-run"});
  EXPECT_EQ(fresh.status, 0) << fresh.err;
  EXPECT_EQ(fresh.out.substr(0, fresh.out.find('\n')),
            "1\tnew\tgeo\t1\t" + parizo + "\t\t\t\t\t\t");
  EXPECT_EQ(Files(), std::vector<std::string>{"BANK.LIS"});
}

TEST_F(Cli, CheckFindsWhatTheWindowProgramLivesWithAndWritesNothing) {
  WriteBank(BankPath(), {MakeRecord("geo", 1, "bona", 0, "a", "b", "c"),
                         MakeRecord("geo", 2, "dua", 2, "a", "b", "c")});
  const Ran clean = Run({"check"});
  EXPECT_EQ(clean.status, 0);
  EXPECT_EQ(clean.out, "");

  // Filling the whole arrays overwrites the closing NUL as well, so these two fields have no end
  // within their size. Code that took them for C strings would read on into the fields behind
  // them.
  registrero full = MakeRecord("geo", 3, "", 0, "a", "b", "c");
  std::memset(full.Demando, 'x', sizeof full.Demando);
  std::memset(full.Respondo[2], 'y', sizeof full.Respondo[2]);
  // Put together as bytes because the 100 at the end are no whole record. A record is 433 bytes
  // long, so record n starts at 433·(n - 1): record 3 at 866, record 5 at 1732, and the fragment
  // at 2165.
  std::string bytes = testsupport::RecordBytes(MakeRecord("geo", 1, "bona", 0, "a", "b", "c")) +
                      testsupport::RecordBytes(MakeRecord("geo", 2, "dua", 7, "a", "b", "c")) +
                      testsupport::RecordBytes(full) +
                      testsupport::RecordBytes(MakeRecord("geo", 1, "kopio", 1, "a", "b", "c")) +
                      testsupport::RecordBytes(MakeRecord("geo", 1, "tria", -1, "a", "b", "c")) +
                      std::string(100, 'z');
  WriteBytes(BankPath(), bytes);
  const Ran ran = Run({"check"});
  // Findings are the result of the command and go to standard output. Only the status tells a
  // script that there were some.
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.err, "");
  // Findings about single records come first in file order, then the repeated keys, then the
  // fragment. Record 3 gives two lines, one for each unterminated field. A lookup by key stops at
  // the first match, which is why only record 1 of the three can be reached.
  EXPECT_EQ(
      ran.out,
      "record 2 (byte 433), key \"geo\" 2: the correct answer (BonaResp) is 7, outside 0 to 2\n"
      "record 3 (byte 866), key \"geo\" 3: the question (Demando) has no NUL within its 201 "
      "bytes\n"
      "record 3 (byte 866), key \"geo\" 3: answer c (Respondo 3) has no NUL within its 61 "
      "bytes\n"
      "record 5 (byte 1732), key \"geo\" 1: the correct answer (BonaResp) is -1, outside 0 to "
      "2\n"
      "key \"geo\" 1 occurs 3 times: records 1, 4, 5; only record 1 can be reached by its key\n"
      "a trailing fragment of 100 bytes follows record 5 (byte 2165)\n");
  EXPECT_EQ(ReadBytes(BankPath()), bytes);
}

TEST_F(Cli, DuplicatesListsAlikePairsFromTheMostAlikeDown) {
  WriteBank(
      BankPath(),
      {MakeRecord("a", 1, "Kiu rivero fluas tra Parizo?"), MakeRecord("a", 2, "Tute alia afero"),
       MakeRecord("b", 1, "Kiu rivero fluas tra Parizo ?"), MakeRecord("b", 2, ""),
       MakeRecord("b", 3, "Kiu rivero fluas tra Parizo?"), MakeRecord("b", 4, "")});
  const std::string p = "Kiu rivero fluas tra Parizo?", q = "Kiu rivero fluas tra Parizo ?";
  // Records 1, 3 and 5 are alike and give three pairs. Records 1 and 5 are equal and lead with
  // 1.000000. The other two pairs have the same similarity and follow in the order of their record
  // numbers. The empty questions of records 4 and 6 are not reported as a pair.
  const Ran ran = Run({"duplicates", "--header"});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.err, "") << "no progress when standard error is not a terminal";
  EXPECT_EQ(ran.out,
            "similarity\trecord1\tcategory1\tnumber1\tquestion1\trecord2\tcategory2\tnumber2\t"
            "question2\tanswers_similarity\tanswers_order\n"
            "1.000000\t1\ta\t1\t" +
                p + "\t5\tb\t3\t" + p + "\t1.000000\t\n" + Similarity6(p, q) + "\t1\ta\t1\t" + p +
                "\t3\tb\t1\t" + q + "\t1.000000\t\n" + Similarity6(p, q) + "\t3\tb\t1\t" + q +
                "\t5\tb\t3\t" + p + "\t1.000000\t\n");
  // At 0.99 only the pair of equal questions is left, as the version with the extra blank falls
  // below that bound.
  const Ran json = Run({"duplicates", "--min-similarity", "0.99", "--format", "json"});
  EXPECT_EQ(json.out,
            "[\n  {\"similarity\":1.000000,\"first\":{\"record\":1,\"category\":\"a\","
            "\"number\":1,\"question\":\"" +
                p +
                "\"},\"second\":{\"record\":5,"
                "\"category\":\"b\",\"number\":3,\"question\":\"" +
                p + "\"},\"answers_similarity\":1.000000,\"answers_order\":\"abc\"}\n]\n");
}

// "export MIRLOKAV.DAT --format gift" once replaced the whole bank with GIFT
// text, and a program that had the bank open went on writing into it.
TEST_F(Cli, ExportAndImportRefuseTheQuestionFileWhateverItsName) {
  WriteBank(BankPath(), {MakeRecord("geo", 1, "Kio?", 0, "a", "b", "c")});
  const std::string bank = ReadBytes(BankPath());
  // The two links are the cases that comparing path texts would miss. The symbolic link has
  // another path that leads to the bank, and the hard link is a second name of the same file with
  // no trace of the first.
  fs::create_symlink(BankPath(), dir_ / "LINK.TXT");
  fs::create_hard_link(BankPath(), dir_ / "HARD.TXT");
  const std::string refused = "\nTio estas la dosiero de la demandoj\n";
  for (const std::string& name : {BankPath(), dir_ / "LINK.TXT", dir_ / "HARD.TXT"}) {
    for (const char* format : {"lis", "gift", "aiken", "html"}) {
      const Ran ran = Run({"export", name, "--format", format});
      EXPECT_EQ(ran.status, 1) << name << " " << format;
      EXPECT_EQ(ran.err, "demandaro-cli: Mi ne povas skribi " + name + refused) << format;
      // Compared after every run, so that a damaged bank is reported with the name and format that
      // did it.
      EXPECT_EQ(ReadBytes(BankPath()), bank) << name << " " << format;
    }
    // Import refuses too, with legi in place of skribi: the bank is no list, and reading it as one
    // would add its own bytes to it as records. The dry run gives the same answer, so it foretells
    // the refusal.
    const Ran imported = Run({"import", name});
    EXPECT_EQ(imported.status, 1) << name;
    EXPECT_EQ(imported.err, "demandaro-cli: Mi ne povas legi " + name + refused);
    const Ran dry = Run({"import", name, "--dry-run"});
    EXPECT_EQ(dry.status, 1) << name;
    EXPECT_EQ(dry.err, "demandaro-cli: Mi ne povas legi " + name + refused);
    EXPECT_EQ(ReadBytes(BankPath()), bank) << name;
  }
  // The list file of the prefix itself may be a name of the bank.
  fs::create_symlink(BankPath(), Prefix() + ".LIS");
  // Without a file name export writes to BANK.LIS, which is now a link to the bank, so the check
  // must cover the default name as well as a name that was typed.
  EXPECT_EQ(Run({"export"}).status, 1);
  EXPECT_EQ(ReadBytes(BankPath()), bank);
  // And as the window program names it, from the working directory.
  fs::copy_file(BankPath(), dir_ / "MIRLOKAV.DAT");
  // No prefix is given, so the bank is the MIRLOKAV.DAT just copied into the working directory,
  // and the typed path with its drive letter must be recognised as that same file.
  const Ran typed =
      clitest::RunCli({"export", "C:\\MIRLOKAV.DAT", "--format", "gift"}, dir_.path().string());
  EXPECT_EQ(typed.status, 1);
  EXPECT_EQ(ReadBytes(dir_ / "MIRLOKAV.DAT"), bank);
}

TEST_F(Cli, AFailedReadIsReportedAndNeverTakenForTheEndOfAFile) {
  // Reading this fails with EIO at its first byte.
  fs::create_symlink("/proc/self/mem", dir_ / "MEM.DAT");
  // An old list is put in place first, because export meets the read error only while working on
  // the new one. Had it emptied the target before that, the old list would be lost.
  WriteBytes(dir_ / "MEM.LIS", "\"old\";1;\"list\";0;\"\";\"\";\"\"\r\n");
  const std::string list = ReadBytes(dir_ / "MEM.LIS");
  const std::string memBank =
      "demandaro-cli: Mi ne povas legi " + (dir_ / "MEM") + ".DAT\n" + std::strerror(EIO) + "\n";
  for (const char* format : {"lis", "gift"}) {
    const Ran ran = clitest::RunOn(dir_ / "MEM", {"export", dir_ / "MEM.LIS", "--format", format},
                                   dir_.path().string());
    EXPECT_EQ(ran.status, 1) << format;
    EXPECT_EQ(ran.err, memBank) << format;
    EXPECT_EQ(ReadBytes(dir_ / "MEM.LIS"), list) << "the old list stays";
  }
  // Standard output must stay empty: a partial or empty list with an error only in the status
  // could pass for a small bank.
  for (const char* command : {"list", "duplicates"}) {
    const Ran read = clitest::RunOn(dir_ / "MEM", {command}, dir_.path().string());
    EXPECT_EQ(read.status, 1) << command;
    EXPECT_EQ(read.out, "") << command;
    EXPECT_EQ(read.err, memBank) << command;
  }
  fs::create_directory(dir_ / "DIR.LIS");
  struct Case {
    std::string list;
    int error;
  };
  // A directory can be opened for reading on Linux and fails only at the first read, with EISDIR.
  // Both cases therefore get past the open and test the read itself, whose failure must not look
  // like an empty list with 0 lines recorded.
  for (const Case& c : {Case{dir_ / "DIR.LIS", EISDIR}, Case{"/proc/self/mem", EIO}}) {
    for (const bool dry : {false, true}) {
      std::vector<std::string> args = {"import", c.list};
      if (dry) args.push_back("--dry-run");
      const Ran ran = Run(args);
      EXPECT_EQ(ran.status, 1) << c.list << " dry " << dry;
      EXPECT_EQ(ran.out, "");
      EXPECT_EQ(ran.err,
                "demandaro-cli: Mi ne povas legi " + c.list + "\n" + std::strerror(c.error) + "\n");
    }
  }
}

TEST_F(Cli, ANamedPipeThatNoProgramOpensIsReportedNotWaitedForForever) {
  ASSERT_EQ(::mkfifo((dir_ / "PIPE.LIS").c_str(), 0600), 0);
  // Opening a named pipe for reading normally waits until some program opens it for writing, and
  // here none does. RunApart is used for its alarm, so that a program that waits makes the test
  // fail instead of blocking the whole suite.
  const Ran ran =
      RunApart({"--prefix", Prefix(), "import", dir_ / "PIPE.LIS"}, dir_.path().string(), {});
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.err, "demandaro-cli: Mi ne povas malfermi " + (dir_ / "PIPE.LIS") +
                         "\nNeniu programo skribas en ghin\n");
  EXPECT_EQ(Files(), std::vector<std::string>{"PIPE.LIS"}) << "no bank made for nothing";
}

// A line feed split the question's line in the list file, and one 0x1A made
// every later line vanish.
TEST_F(Cli, TextsWithControlCharactersAreRefusedNamingTheField) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The message names the field and the code point in four hex digits, so the user can find a
  // character that the terminal does not show. The cases cover the category, the question and an
  // answer, DEL as well as the codes below 0x20, and search as well as add.
  const Case cases[] = {
      {AddArgs("geo", "unua\nlinio"), "the question holds the control character U+000A"},
      {AddArgs("geo", "fino\x1A"), "the question holds the control character U+001A"},
      {AddArgs("g\teo", "q"), "the category holds the control character U+0009"},
      {{"add", "--category", "geo", "--question", "q", "--answer", "a\r", "--answer", "b",
        "--answer", "c"},
       "an answer holds the control character U+000D"},
      {AddArgs("geo", "q\x7F"), "the question holds the control character U+007F"},
      {{"search", "--question", "\x01"}, "the question holds the control character U+0001"},
  };
  for (const Case& c : cases) {
    const Ran ran = Run(c.args);
    EXPECT_EQ(ran.status, 2) << c.message;
    EXPECT_EQ(ran.err.substr(0, ran.err.find('\n') + 1), "demandaro-cli: " + c.message + "\n");
  }
  EXPECT_TRUE(Files().empty());
}

TEST_F(Cli, AnImportOfAListThatIsNotThereCreatesNoBank) {
  // The list has to be opened before the bank is created. In the other order a missing list would
  // leave an empty bank behind.
  const Ran ran = Run({"import"});
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.err, "demandaro-cli: Mi ne povas malfermi " + Prefix() +
                         ".LIS\nNo such file or directory\n");
  EXPECT_TRUE(Files().empty());
}

// The dry run reads the bank where it is: it needs no scratch folder, and
// the shared lock keeps a writer's half-done record out of what it reads.
TEST_F(Cli, ADryRunNeedsNoScratchCopyOfTheBank) {
  WriteBank(BankPath(), {MakeRecord("geo", 1, "q", 0, "a", "b", "c")});
  WriteBytes(Prefix() + ".LIS", "geo;1;q;0;a;b;c\r\ngeo;2;r;0;a;b;c\r\n");
  const char* saved = std::getenv("TMPDIR");
  // The value is copied because the pointer from getenv may no longer be valid once setenv changes
  // the variable.
  const std::string previous = saved != nullptr ? saved : "";
  ::setenv("TMPDIR", (dir_ / "no-such-folder").c_str(), 1);
  // The program inherits TMPDIR, which now names a folder that does not exist, so a scratch file
  // made there would fail. The variable is put back before the checks, and one that was unset is
  // removed again instead of being set to an empty text, as later tests in this process share the
  // environment.
  const Ran ran = Run({"import", "--dry-run"});
  if (saved != nullptr)
    ::setenv("TMPDIR", previous.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.out, "1\tunchanged\tgeo\t1\tq\t\t\t\t\t\t\n2\tnew\tgeo\t2\tr\t\t\t\t\t\t\n");
}

// A colleague's bank that this user may not write can still be searched,
// shown and exported; nothing is written to it.
TEST_F(Cli, ReadingCommandsWorkOnABankTheUserMayNotWrite) {
  WriteBank(BankPath(),
            {MakeRecord("geo", 1, "Kiu rivero fluas tra Parizo?", 1, "Rejno", "Sejno", "Danubo")});
  ASSERT_EQ(::chmod(BankPath().c_str(), 0444), 0);
  // The other user must be able to create the export files in this folder, so only the bank itself
  // is closed to writing.
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0777), 0);
  const std::string bank = ReadBytes(BankPath());
  // The order matters: the dry run at the end reads the out.lis that an earlier export in this
  // list has written.
  const std::vector<std::vector<std::string>> commands = {
      {"search", "--question", "rivero"},
      {"show", "geo", "1"},
      {"list"},
      {"export", dir_ / "out.gift", "--format", "gift"},
      {"export", dir_ / "out.lis"},
      {"export", "-"},
      {"import", "--dry-run", dir_ / "out.lis"},
  };
  for (const auto& args : commands) {
    std::vector<std::string> full = {"--prefix", Prefix()};
    full.insert(full.end(), args.begin(), args.end());
    // Run as another user because root may write to a file whatever its mode bits say, and the
    // test would then prove nothing. The -1 leaves the file size unlimited.
    const Ran ran = RunApart(full, dir_.path().string(), {-1, true});
    EXPECT_EQ(ran.status, 0) << args[0] << ": " << ran.err;
    EXPECT_NE(ran.out + ReadBytes(dir_ / "out.gift"), "") << args[0];
  }
  // Writing is still refused, as the window program refuses it.
  const Ran add = RunApart({"--prefix", Prefix(), "add", "--category", "geo", "--question", "q",
                            "--answer", "a", "--answer", "b", "--answer", "c"},
                           dir_.path().string(), {-1, true});
  // The refusal comes from opening the bank for writing and carries the reason the system gives.
  // It is not replaced by a fallback to the read-only access that the other commands used.
  EXPECT_EQ(add.status, 1);
  EXPECT_EQ(add.err, "demandaro-cli: Mi ne povas malfermi " + Prefix() + ".DAT\n" +
                         std::strerror(EACCES) + "\n");
  EXPECT_EQ(ReadBytes(BankPath()), bank);
}

// "add" prints its number only once the record is on the disk.
TEST_F(Cli, AddReportsAFailedFlushToTheDisk) {
  // The injected fault acts in this process, so this test calls cli::Main directly instead of
  // starting the program. The first fdatasync is made to fail with EIO.
  testsupport::FaultInjector faults;
  faults.Add({testsupport::Op::kFdatasync, 1, EIO});
  std::vector<std::string> args = {"demandaro-cli", "--prefix", Prefix()};
  for (const std::string& a : AddArgs("geo", "q")) args.push_back(a);
  // The pointers lead into the strings of args, so args must be complete before this loop and stay
  // unchanged until Main returns. Adding a string later could move them all.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  const int status = cli::Main(static_cast<int>(argv.size()), argv.data());
  // Both captures end before the first check, so that the failure messages of GoogleTest are not
  // swallowed with the output of the program.
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out, "");
  EXPECT_EQ(err,
            "demandaro-cli: Mi ne povas skribi " + Prefix() + ".DAT\n" + std::strerror(EIO) + "\n");
  // The flush is tried once. A second call that succeeded would not show that the data of the
  // first had reached the disk.
  EXPECT_EQ(faults.Calls(testsupport::Op::kFdatasync), 1);
}

// Under a file-size limit the GIFT export died of SIGXFSZ with no message and
// left a cut file where the old one was.
TEST_F(Cli, AFileSizeLimitIsAMessageAndTheOldExportStays) {
  std::vector<registrero> records;
  // Twenty records make every format longer than the 200 bytes allowed below, so each export hits
  // the limit while writing.
  for (int i = 1; i <= 20; ++i) records.push_back(MakeRecord("geo", i, "Kio?", 0, "a", "b", "c"));
  WriteBank(BankPath(), records);
  for (const char* format : {"gift", "aiken", "html", "lis"}) {
    const std::string file = dir_ / (std::string("old.") + format);
    WriteBytes(file, "old");
    const Ran ran = RunApart({"--prefix", Prefix(), "export", file, "--format", format},
                             dir_.path().string(), {200, false});
    EXPECT_EQ(ran.status, 1) << format << ": killed?";
    // Only the last message is compared, so other lines may stand before it. If it is missing,
    // rfind gives npos and substr throws, which GoogleTest also reports as a failure.
    EXPECT_EQ(ran.err.substr(ran.err.rfind("demandaro-cli: Mi ne povas")),
              "demandaro-cli: Mi ne povas skribi " + file + "\n" + std::strerror(EFBIG) + "\n");
    EXPECT_EQ(ReadBytes(file), "old") << format;
  }
  std::vector<std::string> left = Files();
  // The five names are the bank and one old file for each of the four formats. A sixth would be
  // the unfinished new export, left behind after the write failed.
  EXPECT_EQ(left.size(), 5u) << "no temporary file stays";
}

}  // namespace
