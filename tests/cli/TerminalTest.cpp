// The companion at a terminal: no bank text acts on it, messages name what
// a shell user can ls, options go where a shell user puts them, and what a
// command did (a replacement, a fragment, nothing matched) is said.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/cli_runner.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using clitest::Ran;
using testsupport::MakeRecord;
using testsupport::ReadBank;
using testsupport::ReadBytes;
using testsupport::RecordBytes;
using testsupport::WriteBank;
using testsupport::WriteBytes;

class Terminal : public clitest::BankFolderTest {
 protected:
  Ran RunHere(const std::vector<std::string>& args) {
    return clitest::RunCli(args, dir_.path().string());
  }
  std::vector<std::string> Files(const fs::path& in) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(in))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// The first byte of `s` that would act on a terminal: a C0 control but line
// feed and tab, DEL, or a C1 control in UTF-8 (C2 80 to C2 9F); npos if none.
std::size_t FirstControl(const std::string& s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto u = static_cast<unsigned char>(s[i]);
    if ((u < 0x20 && u != '\n' && u != '\t') || u == 0x7F) return i;
    if (u == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(s[i + 1]) <= 0x9F)
      return i;
  }
  return std::string::npos;
}

// A colleague's bank whose texts set the terminal's title (ESC ] ... BEL)
// and hold the bytes Windows-1252 leaves undefined, which are C1 controls
// (0x81, 0x9D): through every command that prints bank text, as a pipe gets
// it (a terminal gets the same bytes).
TEST_F(Terminal, NoCommandWritesABanksControlBytes) {
  const std::string title = "title\x1b]0;PWNED\x07 \x9d";
  registrero odd = MakeRecord("geo\x1b[2J", 7, "Kiu\x81?", 9, "a", "b", "c");
  WriteBank(BankPath(),
            {MakeRecord("geo", 10, title, 0, "Rejno\x1b", "Sejno\x7f", "Dan\x90ubo"), odd,
             MakeRecord("geo", 11, title, 0, "Rejno\x1b", "Sejno\x7f", "Dan\x90ubo"), odd});
  WriteBytes(dir_ / "kolego.LIS", "\"geo\";12;\"" + title + "\";1;\"a\";\"b\";\"c\"\r\n");
  const std::string escaped = "title\\x1b]0;PWNED\\x07 \\x9d";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string shows;  // in standard output
  };
  const Case cases[] = {
      {{"show", "geo", "10"}, 0, " " + escaped + "\n"},
      {{"show", "--record", "2"}, 0, "Kategorio geo\\x1b[2J  Nombro 7"},
      {{"delete", "geo", "10", "--dry-run"}, 0, " a) Rejno\\x1b\n"},
      {{"list"}, 0, "geo\t10\t" + escaped + "\t0\tRejno\\x1b\tSejno\\x7f\tDan\\x90ubo\n"},
      {{"list", "--format", "json"}, 0, "\"title\\u001b]0;PWNED\\u0007 \\u009d\""},
      {{"search", "--question", "title"}, 0, "\tgeo\t10\t" + escaped + "\n"},
      {{"duplicates"}, 0, "\t1\tgeo\t10\t" + escaped + "\t3\tgeo\t11\t" + escaped},
      {{"duplicates", "--format", "json"}, 0, "\\u001b]0;PWNED\\u0007"},
      {{"import", "kolego.LIS", "--dry-run"}, 0, "\tgeo\t10\t" + escaped},
      {{"import", "kolego.LIS", "--dry-run", "--output", "json"}, 0, "\\u001b]0;PWNED\\u0007"},
      {{"check"}, 1, "key \"geo\\u001b[2J\" 7: the correct answer (BonaResp) is 9"},
      {{"check", "--repair"}, 1, "removed record 4 (byte 1299), key \"geo\\u001b[2J\" 7"},
      {{"export", "-", "--format", "html"}, 0, "]0;PWNED"},
      {{"delete", "geo", "11"}, 0, "Bona respondo: a\n"},
  };
  for (const Case& c : cases) {
    const std::string shown = ::testing::PrintToString(c.args);
    const Ran ran = Run(c.args);
    EXPECT_EQ(ran.status, c.status) << shown << ran.err;
    EXPECT_EQ(FirstControl(ran.out), std::string::npos) << shown << ": " << ran.out;
    EXPECT_EQ(FirstControl(ran.err), std::string::npos) << shown << ": " << ran.err;
    EXPECT_NE(ran.out.find(c.shows), std::string::npos) << shown << ": " << ran.out;
  }
  // The card is the program's own, line for line, the texts escaped.
  EXPECT_EQ(Run({"show", "geo", "10"}).out, " Kategorio geo  Nombro 10\n\n " + escaped +
                                                "\n\n\n a) Rejno\\x1b\n\n b) Sejno\\x7f\n\n"
                                                " c) Dan\\x90ubo\n\nBona respondo: a\n");
  // The delete took out the record the card named, nothing else.
  EXPECT_EQ(ReadBank(BankPath()).size(), 2u);
}

// add onto a recorded key says what it replaced, and --no-replace keeps the
// recorded question; the same question again replaces nothing.
TEST_F(Terminal, AddSaysWhatItReplacesAndNoReplaceRefuses) {
  auto add = [&](const std::string& question, bool noReplace) {
    std::vector<std::string> args = {"add",        "--category", "geo",      "--number", "3",
                                     "--question", question,     "--answer", "a",        "--answer",
                                     "b",          "--answer",   "c"};
    if (noReplace) args.push_back("--no-replace");
    return Run(args);
  };
  struct Step {
    std::string question;
    bool noReplace;
    int status;
    std::string out, err, recorded;
  };
  const Step steps[] = {
      {"unua", true, 0, "3\n", "", "unua"},  // a new key
      {"unua", true, 0, "3\n", "", "unua"},  // the same question: nothing replaced
      {"dua", true, 1, "", "demandaro-cli: geo 3 holds another question; --no-replace keeps it\n",
       "unua"},
      {"dua", false, 0, "3\n", "demandaro-cli: replaced geo 3\n", "dua"},
  };
  for (const Step& s : steps) {
    const Ran ran = add(s.question, s.noReplace);
    EXPECT_EQ(ran.status, s.status) << s.question;
    EXPECT_EQ(ran.out, s.out) << s.question;
    EXPECT_EQ(ran.err, s.err) << s.question;
    const std::vector<registrero> bank = ReadBank(BankPath());
    ASSERT_EQ(bank.size(), 1u);
    EXPECT_EQ(KampTeksto(bank[0].Demando), s.recorded);
  }
}

// The companion's own messages name the file by its path; a missing bank
// says how to get one. (The window program's boxes keep the typed name.)
TEST_F(Terminal, MessagesNameTheFileAShellUserCanList) {
  const Ran missing = RunHere({"show", "geo", "1"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err,
            "demandaro-cli: Mi ne povas malfermi ./MIRLOKAV.DAT\nNo such file or directory\n"
            "demandaro-cli: there is no bank ./MIRLOKAV.DAT yet: add or import creates it, and "
            "--prefix picks another\n");
  WriteBank(dir_ / "MIRLOKAV.DAT", {MakeRecord("geo", 1, "q")});
  const Ran none = RunHere({"delete", "geo", "2"});
  EXPECT_EQ(none.err, "demandaro-cli: no question with the key \"geo\" 2 in ./MIRLOKAV.DAT\n");
  const Ran copied = RunHere({"backup"});
  ASSERT_EQ(copied.status, 0) << copied.err;
  ASSERT_EQ(copied.out.rfind("copied 1 records to ./MIRLOKAV-", 0), 0u) << copied.out;
  const std::string copy = copied.out.substr(copied.out.find("./") + 2);
  EXPECT_TRUE(fs::exists(dir_ / copy.substr(0, copy.size() - 1))) << copied.out;
}

// Where a shell user puts options and what they type amiss.
TEST_F(Terminal, CommandLinesAsAShellUserTypesThem) {
  WriteBank(dir_ / "kolego.DAT", {MakeRecord("geo", 1, "Kie?")});
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"list", "--prefix", "kolego"},
        std::vector<std::string>{"list", "--prefix=kolego"},
        std::vector<std::string>{"--prefix", "kolego", "list"}}) {
    const Ran ran = RunHere(args);
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out, "geo\t1\tKie?\t0\t\t\t\n");
  }
  struct Case {
    std::vector<std::string> args;
    std::string said;
  };
  const Case cases[] = {
      {{"serch", "--question", "x"}, "unknown command serch; did you mean search?"},
      {{"dublicates"}, "unknown command dublicates; did you mean duplicates?"},
      {{"help", "shwo"}, "unknown command shwo; did you mean show?"},
      {{"frobnicate"}, "unknown command frobnicate"},
      {{"sea\x1brch"}, "unknown command sea\\x1brch; did you mean search?"},
      {{"list", "--\x9b"}, "unknown option --\\x9b"},
      {{"search", "ĉefurbo"},
       "search takes its texts as options: --question \"ĉefurbo\" for the question, --answer "
       "for an answer"},
      {{"--prefix", "a", "list", "--prefix", "b"}, "--prefix given twice"},
      {{"show", "--record", "0"},
       "--record takes a record's position, counted from 1 as check counts them"},
      {{"delete", "geo", "1", "--record", "1"}, "--record takes the place of CATEGORY NUMBER"},
      {{"check", "--remove-damaged"}, "--remove-damaged goes with --repair"},
  };
  for (const Case& c : cases) {
    const Ran ran = RunHere(c.args);
    const std::string shown = ::testing::PrintToString(c.args);
    EXPECT_EQ(ran.status, 2) << shown;
    EXPECT_EQ(ran.err.substr(0, ran.err.find('\n')), "demandaro-cli: " + c.said) << shown;
  }
}

// utf8 is as good a name of the encoding as utf-8, both ways.
TEST_F(Terminal, TheEncodingMayBeSpelledUtf8) {
  WriteBytes(dir_ / "in.LIS", "\"geo\";1;\"Kiu estas la ĉefurbo?\";0;\"a\";\"b\";\"c\"\r\n");
  const Ran imported = Run({"import", dir_ / "in.LIS", "--encoding", "utf8"});
  EXPECT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(KampTeksto(ReadBank(BankPath()).at(0).Demando), "Kiu estas la chefurbo?");
  const Ran exported = Run({"export", dir_ / "out.LIS", "--encoding", "UTF8"});
  EXPECT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(ReadBytes(dir_ / "out.LIS"),
            "\"geo\";1;\"Kiu estas la chefurbo?\";0;\"a\";\"b\";\"c\"\r\n");
}

// A test that no question went into is said, and no page is left to print.
TEST_F(Terminal, ATestOfNoQuestionIsSaidAndNotWritten) {
  const std::string page = dir_ / "x.html";
  struct Case {
    std::vector<registrero> bank;
    std::vector<std::string> choose;
    std::string said;
  };
  const Case cases[] = {
      {{MakeRecord("geo", 1, "q", 0, "a", "b", "c")},
       {"--category", "nenio"},
       "no question matched the categories and numbers asked for; nothing written"},
      {{MakeRecord("geo", 1, "q", 0, "a", "b", "c")},
       {"--number-range", "5-9"},
       "no question matched the categories and numbers asked for; nothing written"},
      {{}, {}, "no question to print: " + Prefix() + ".DAT is empty"},
  };
  for (const Case& c : cases) {
    WriteBank(BankPath(), c.bank);
    std::vector<std::string> args = {"export", page, "--format", "html"};
    args.insert(args.end(), c.choose.begin(), c.choose.end());
    const Ran ran = Run(args);
    EXPECT_EQ(ran.status, 1) << c.said;
    EXPECT_EQ(ran.err, "demandaro-cli: " + c.said + "\n");
    EXPECT_FALSE(fs::exists(page));
  }
  WriteBank(BankPath(), {MakeRecord("geo", 1, "q", 0, "a", "b", "c")});
  EXPECT_EQ(Run({"export", page, "--format", "html", "--category", "geo"}).status, 0);
  EXPECT_TRUE(fs::exists(page));
}

// list gives whole records only, as check counts them, and says that a
// fragment follows; backup into a folder takes its usual name there.
TEST_F(Terminal, ListStopsBeforeAFragmentAndBackupGoesIntoAFolder) {
  WriteBytes(BankPath(), RecordBytes(MakeRecord("geo", 1, "q")) + std::string("\x01\x02\x03", 3));
  const Ran listed = Run({"list"});
  EXPECT_EQ(listed.status, 0);
  EXPECT_EQ(listed.out, "geo\t1\tq\t0\t\t\t\n");
  EXPECT_EQ(listed.err,
            "demandaro-cli: a trailing fragment of 3 bytes follows record 1, not listed; 'check "
            "--repair' saves it and cuts it off\n");
  EXPECT_EQ(Run({"list", "--format", "json"}).out,
            "[\n  {\"category\":\"geo\",\"number\":1,\"question\":\"q\",\"correct\":0,"
            "\"answers\":[\"\",\"\",\"\"]}\n]\n");

  const fs::path folder = dir_ / "kopioj";
  fs::create_directory(folder);
  for (const std::string& given : {folder.string(), folder.string() + "/"}) {
    const Ran ran = Run({"backup", given});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out.rfind("copied 1 records and a trailing fragment of 3 bytes to " +
                                folder.string() + "/BANK-",
                            0),
              0u)
        << ran.out;
  }
  const std::vector<std::string> copies = Files(folder);
  ASSERT_EQ(copies.size(), 2u);  // the second took -1: none is overwritten
  for (const std::string& name : copies) {
    EXPECT_EQ(name.rfind("BANK-", 0), 0u) << name;
    EXPECT_EQ(ReadBytes(folder / name), ReadBytes(BankPath()));
  }
}

// A record that check reports by itself cannot be named by its key: show and
// delete take it by its position, and check --repair saves it aside and
// removes it only with --remove-damaged.
TEST_F(Terminal, ADamagedRecordIsTakenByItsPositionAndRemovedOnlyWhenAsked) {
  registrero damaged = MakeRecord("x", 4, "kio?", 0, "a", "b", "c");
  std::fill(std::begin(damaged.Kateg), std::end(damaged.Kateg), 'X');
  registrero wrongMark = MakeRecord("geo", 2, "kie?", 5, "a", "b", "c");
  const registrero good = MakeRecord("geo", 1, "bona");
  WriteBank(BankPath(), {good, damaged, wrongMark, good});  // and a copy of the first
  const std::string key = "record 2 (byte 433), key \"XXXXXXXXXXXXXXXX\" 4: ";
  EXPECT_NE(Run({"check"}).out.find(key + "the category (Kateg) has no NUL within its 16 bytes"),
            std::string::npos);
  EXPECT_EQ(Run({"show", "--record", "2"}).out,
            " Kategorio XXXXXXXXXXXXXXXX  Nombro 4\n\n kio?\n\n\n a) a\n\n b) b\n\n c) c\n\n"
            "Bona respondo: a\n");
  const Ran beyond = Run({"show", "--record", "5"});
  EXPECT_EQ(beyond.status, 1);
  EXPECT_EQ(beyond.err,
            "demandaro-cli: no record 5 in " + Prefix() + ".DAT: it holds 4 whole records\n");
  EXPECT_EQ(Run({"delete", "--record", "2", "--dry-run"}).status, 0);
  EXPECT_EQ(ReadBank(BankPath()).size(), 4u);

  // --repair alone removes the copy, and leaves the damaged records.
  const Ran repaired = Run({"check", "--repair"});
  EXPECT_EQ(repaired.status, 1);
  EXPECT_NE(repaired.out.find("removed record 4"), std::string::npos) << repaired.out;
  EXPECT_EQ(ReadBank(BankPath()).size(), 3u);

  const Ran removed = Run({"check", "--repair", "--remove-damaged"});
  EXPECT_EQ(removed.status, 0) << removed.out << removed.err;
  EXPECT_NE(removed.out.find("saved " + key.substr(0, key.size() - 2) + ", as record 1 of "),
            std::string::npos)
      << removed.out;
  EXPECT_EQ(ReadBytes(BankPath()), RecordBytes(good));
  std::vector<std::string> side;
  for (const std::string& name : Files(dir_.path()))
    if (name.rfind("BANK.DAT.damaged-", 0) == 0) side.push_back(name);
  ASSERT_EQ(side.size(), 1u);
  EXPECT_EQ(ReadBytes(dir_ / side[0]), RecordBytes(damaged) + RecordBytes(wrongMark));

  // delete --record takes the one named, the last record moving into its place.
  WriteBank(BankPath(), {good, damaged, wrongMark});
  const Ran deleted = Run({"delete", "--record", "2"});
  EXPECT_EQ(deleted.status, 0) << deleted.err;
  EXPECT_EQ(deleted.out.rfind(" Kategorio XXXXXXXXXXXXXXXX  Nombro 4\n", 0), 0u);
  EXPECT_EQ(ReadBytes(BankPath()), RecordBytes(good) + RecordBytes(wrongMark));
}

// What the help texts promise is what the code does.
TEST_F(Terminal, HelpTextsSayWhatTheCodeDoes) {
  const std::string import = Run({"import", "--help"}).out;
  EXPECT_NE(import.find("every 8,192 records"), std::string::npos);
  EXPECT_EQ(import.find("4096"), std::string::npos);
  // Aiken keeps no key: its round trip numbers the questions anew.
  WriteBank(BankPath(), {MakeRecord("hist", 1, "Kiam?", 0, "a", "b", "c")});
  ASSERT_EQ(Run({"export", dir_ / "q.txt", "--format", "aiken"}).status, 0);
  fs::remove(BankPath());
  ASSERT_EQ(Run({"import", dir_ / "q.txt", "--format", "aiken", "--category", "geo"}).status, 0);
  EXPECT_EQ(KampTeksto(ReadBank(BankPath()).at(0).Kateg), "geo");
  const std::string exportHelp = Run({"export", "--help"}).out;
  EXPECT_NE(exportHelp.find("Aiken has no\nplace for a key"), std::string::npos);
  EXPECT_EQ(exportHelp.find("so that import gives the same\nbank back. GIFT"), std::string::npos);
}

}  // namespace
