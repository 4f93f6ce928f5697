// import --format gift|aiken|moodlexml through the companion: the golden
// quizzes recorded as their expected files say, every misfit reported with
// its line, the dry run's statuses, and the import recording exactly what
// its dry run announced.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "formats/bank_text.h"
#include "tests/cli/cli_runner.h"
#include "tests/support/test_support.h"

namespace {

using clitest::Ran;
using testsupport::MakeRecord;
using testsupport::ReadBank;
using testsupport::ReadBytes;
using testsupport::RecordBytes;
using testsupport::WriteBank;
using testsupport::WriteBytes;

// The same path is passed to the program and built into the expected messages, so both must come
// from here to match letter for letter.
std::string Golden(const std::string& name) {
  return std::string(CLI_GOLDEN_DIR) + "/" + name;
}

// A record as UTF-8 texts, to compare banks with what a file announces.
struct Question {
  // The order of the fields matters: BankQuestions and the expected lists fill them by position in
  // braces.
  std::string category;
  int number = 0;
  std::string question;
  int correct = 0;
  std::vector<std::string> answers;
  // Compares all five fields, the number included. Copies has to set the numbers to 0 before it
  // can use this to find alike questions.
  bool operator==(const Question&) const = default;
};

// GoogleTest prints a Question through this operator when a comparison fails, for example as "geo
// 1: Kiu? {0 |a |b |c}", where 0 is the index of the correct answer.
std::ostream& operator<<(std::ostream& os, const Question& q) {
  os << q.category << " " << q.number << ": " << q.question << " {" << q.correct;
  for (const std::string& a : q.answers) os << " |" << a;
  return os << "}";
}

// Keeps the order of the records in the file, so comparing two results also compares the order.
std::vector<Question> BankQuestions(const std::string& path) {
  std::vector<Question> out;
  for (const registrero& r : ReadBank(path)) {
    // The texts come back as the bank can hold them, not as a quiz spelled them: "ĉefurbo de
    // Aŭstrio" is read here as "chefurbo de Aùstrio". Expected texts have to be written in that
    // form.
    Question q{formats::FromBank(KampTeksto(r.Kateg)),
               r.Nombro,
               formats::FromBank(KampTeksto(r.Demando)),
               r.BonaResp,
               {}};
    for (const auto& a : r.Respondo) q.answers.push_back(formats::FromBank(KampTeksto(a)));
    out.push_back(q);
  }
  return out;
}

// What recording the questions of an expected file one after another makes of
// an empty bank: "-" takes one more than the highest number of its category,
// and a key already there is replaced in place. The reports come apart.
struct Expected {
  // In the order in which the questions were recorded; a replaced one keeps its old place.
  std::vector<Question> bank;
  // The line of the quiz file and the reason, without the program's name and the path, which
  // ReportLines adds.
  std::vector<std::pair<int, std::string>> reports;
};

// Reads one entry a line, either "12: reported: REASON" or "12: geo 4: Kiu? {=a ~b ~c}", where 12
// is a line of the quiz. An entry has to be well formed: the positions found are used without a
// check, and with fewer than three answers the last one would be taken again.
Expected FromExpectedFile(const std::string& text) {
  Expected e;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t colon = line.find(": ");
    const int at = std::stoi(line.substr(0, colon));
    std::string rest = line.substr(colon + 2);
    // Tested before the key is parsed, since a reason may hold ": " or braces of its own. The 10
    // below is the length of "reported: ".
    if (rest.rfind("reported: ", 0) == 0) {
      e.reports.emplace_back(at, rest.substr(10));
      continue;
    }
    // The marker makes a no-break space visible in the expected file. Its 6 characters become the
    // two UTF-8 bytes of U+00A0, and as these do not hold the marker the loop ends.
    for (std::size_t p; (p = rest.find("<nbsp>")) != std::string::npos;)
      rest.replace(p, 6, "\xC2\xA0");
    // The first ": " ends the key, so the question may hold another one but the category may not.
    const std::size_t keyEnd = rest.find(": ");
    const std::string key = rest.substr(0, keyEnd);
    // The last space splits the key, so a category may hold spaces: "nov kat 4" gives "nov kat"
    // and 4.
    const std::size_t space = key.rfind(' ');
    Question q;
    q.category = key.substr(0, space);
    // Searched from the end, so the question may hold " {" itself, but an answer may not.
    const std::size_t brace = rest.rfind(" {");
    q.question = rest.substr(keyEnd + 2, brace - keyEnd - 2);
    // Skips the two characters of " {" and leaves out the closing brace: the 3 is those two and
    // the brace.
    std::string answers = rest.substr(brace + 2, rest.size() - brace - 3);
    // Each pass takes one answer off the front. From "=a ~b ~c" the first pass finds the next mark
    // at 2, keeps "a" and sets the correct index to 0, then goes on with "~b ~c".
    for (int i = 0; i < 3; ++i) {
      if (answers[0] == '=') q.correct = i;
      // npos is the largest value of its type, so the minimum is the mark that was found when only
      // one was, and npos when none is left. The search starts at 1 to pass over the answer's own
      // mark.
      const std::size_t next = std::min(answers.find(" ~", 1), answers.find(" =", 1));
      q.answers.push_back(answers.substr(1, next == std::string::npos ? next : next - 1));
      if (next != std::string::npos) answers = answers.substr(next + 1);
    }
    if (key.substr(space + 1) == "-") {
      // Starting from 0 gives the first question of a new category the number 1. The entries read
      // so far are counted, so the order of the lines decides the numbers: after geo 7 and geo 10
      // a "-" becomes geo 11.
      int highest = 0;
      for (const Question& b : e.bank)
        if (b.category == q.category) highest = std::max(highest, b.number);
      q.number = highest + 1;
    } else {
      q.number = std::stoi(key.substr(space + 1));
    }
    // The question is overwritten where it stands and not moved to the end, because the test
    // compares the bank with its order.
    bool replaced = false;
    for (Question& b : e.bank)
      if (b.category == q.category && b.number == q.number) b = q, replaced = true;
    if (!replaced) e.bank.push_back(q);
  }
  return e;
}

// Gives the whole expected standard error, in the order of the reports, so a missing, extra or
// moved message fails the comparison.
std::string ReportLines(const std::string& file,
                        const std::vector<std::pair<int, std::string>>& reports) {
  std::string out;
  for (const auto& [line, reason] : reports)
    out += "demandaro-cli: " + file + ":" + std::to_string(line) + ": " + reason + "\n";
  return out;
}

// The dry run's TSV rows, field by field.
std::vector<std::vector<std::string>> Rows(const std::string& tsv) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(tsv);
  for (std::string line; std::getline(lines, line);) {
    // A line starts with one empty field and each tab opens another, so empty fields at the end
    // are kept: the ten tabs of a "new" row give eleven fields. The tests use 0 to 4: line,
    // action, category, number and question.
    std::vector<std::string> fields(1);
    for (char c : line) {
      if (c == '\t')
        fields.emplace_back();
      else
        fields.back().push_back(c);
    }
    rows.push_back(fields);
  }
  return rows;
}

// How many records repeat an earlier one's category, texts and correct
// answer under another number.
std::size_t Copies(std::vector<Question> questions) {
  // The parameter is a copy, so the caller's numbers stay. With all of them 0, the equality used
  // by std::unique no longer sees the number.
  for (Question& q : questions) q.number = 0;
  // std::unique drops only equal neighbours, so the order has to cover every field but the number;
  // a field missing here could keep two alike questions apart.
  std::sort(questions.begin(), questions.end(), [](const Question& a, const Question& b) {
    return std::tie(a.category, a.question, a.answers, a.correct) <
           std::tie(b.category, b.question, b.answers, b.correct);
  });
  // std::unique leaves the size of the vector as it is and returns the end of what it keeps. Three
  // alike questions among five keep three, so the result is 2.
  const std::size_t all = questions.size();
  return all - static_cast<std::size_t>(std::unique(questions.begin(), questions.end()) -
                                        questions.begin());
}

// Empty on purpose: it gives these tests a suite name of their own on the shared fixture, which
// supplies the folder, the bank's path and Run.
class QuizImport : public clitest::BankFolderTest {};

// The file is looked up in the golden folder, with its expected outcome beside it under the same
// name plus ".expected".
struct GoldenCase {
  const char* file;
  std::vector<std::string> options;
};

const GoldenCase kGolden[] = {
    {"colleague.gift", {"--format", "gift"}},
    {"colleague.aiken", {"--format", "aiken", "--category", "kolego"}},
    {"colleague.moodle.xml", {"--format", "moodlexml"}},
    {"colleague-types.moodle.xml", {"--format", "moodlexml"}},
    {"colleague-answers.moodle.xml", {"--format", "moodlexml"}},
    {"colleague-texts.moodle.xml", {"--format", "moodlexml"}},
    {"colleague-categories.moodle.xml", {"--format", "moodlexml"}},
};

TEST_F(QuizImport, EachGoldenQuizIsRecordedAsItsExpectedFileSaysAndEveryMisfitIsReported) {
  for (const GoldenCase& g : kGolden) {
    SCOPED_TRACE(g.file);
    // Each quiz starts without a bank, as FromExpectedFile starts from an empty one; otherwise the
    // numbers given to keyless questions would differ.
    std::remove(BankPath().c_str());
    const Expected expected =
        FromExpectedFile(ReadBytes(Golden(std::string(g.file) + ".expected")));
    // The status 1 expected below holds only for a quiz with a misfit, so a golden file without
    // one has to stop the test here.
    ASSERT_FALSE(expected.reports.empty());
    std::vector<std::string> args = {"import", Golden(g.file)};
    args.insert(args.end(), g.options.begin(), g.options.end());
    const Ran ran = Run(args);
    // A misfit makes the status 1 but does not hold back the other questions, which are recorded
    // all the same.
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.err, ReportLines(Golden(g.file), expected.reports));
    int questions = 0;
    // Counts the lines of the expected file, one for each question or report. Without the reports
    // this is the number of questions taken, which may be more than the bank holds, since a
    // question that replaces an earlier one counts too.
    for (const std::string& l : {ReadBytes(Golden(std::string(g.file) + ".expected"))})
      for (std::size_t p = 0; (p = l.find('\n', p)) != std::string::npos; ++p) ++questions;
    EXPECT_EQ(ran.out,
              std::to_string(questions - static_cast<int>(expected.reports.size())) + "\n");
    EXPECT_EQ(BankQuestions(BankPath()), expected.bank);

    // The same file again changes nothing, and says so.
    const std::vector<std::string> before = {ReadBytes(BankPath())};
    std::vector<std::string> dry = args;
    dry.push_back("--dry-run");
    const Ran again = Run(dry);
    EXPECT_EQ(again.err, ran.err);
    // A question recorded already is unchanged, with a key or without one
    // (new only when a later key of the file took its number), and none
    // replaces another.
    const std::vector<Question> recorded = BankQuestions(BankPath());
    std::size_t fresh = 0;
    // There is no --header here, so the first row is already a question.
    for (const auto& row : Rows(again.out)) {
      EXPECT_NE(row[1], "replaces") << row[0];
      if (row[1] == "new") {
        ++fresh;
        // A question called new must really be absent from the bank. That happens when a keyless
        // question was given, say, geo 1 and a later "geo 1" of the same file replaced it.
        EXPECT_TRUE(std::none_of(recorded.begin(), recorded.end(), [&](const Question& q) {
          return q.question == row[4];
        })) << row[0];
      }
    }
    EXPECT_EQ(ReadBytes(BankPath()), before[0]);
    // Recorded again: no question more often than the file itself has it.
    EXPECT_EQ(Run(args).out, ran.out);
    const std::vector<Question> after = BankQuestions(BankPath());
    // Each row announced as new adds one record and no other row adds any. The comparison of
    // copies then allows alike questions that the file itself repeats, but no further ones.
    EXPECT_EQ(after.size(), recorded.size() + fresh);
    EXPECT_EQ(Copies(after), Copies(recorded));
  }
}

TEST_F(QuizImport, TheImportRecordsExactlyWhatItsDryRunAnnounced) {
  // The records set up one case each for the quiz below: geo 7 is met unchanged, geo 10 is
  // replaced, hist 3 is alike but in another category, and mat 32767 leaves no higher number, so
  // that with mat 1 taken the next keyless question gets mat 2.
  WriteBank(BankPath(),
            {MakeRecord("geo", 7, "Kiu rivero fluas tra Parizo?", 1, "Rejno", "Sejno", "Danubo"),
             MakeRecord("geo", 10, "Kiu rivero fluas tra Kairo?", 0, "Nilo", "Amazono", "Jangzio"),
             MakeRecord("hist", 3, "Kiu estas la chefurbo de A\xF9strio?", 0, "Vieno", "x", "y"),
             MakeRecord("mat", 32767, "Lasta", 0, "a", "b", "c"),
             MakeRecord("mat", 1, "Unua", 0, "a", "b", "c")});
  // Also alike within the file, and numbered past 32767 from the smallest
  // free number.
  const std::string quiz =
      "$CATEGORY: geo\n\n"
      "::geo 7::Kiu rivero fluas tra Parizo? {~Rejno =Sejno ~Danubo}\n\n"
      "::geo 10::[markdown]Kiu **granda** rivero fluas tra Kairo? {=Nilo ~Amazono ~Jangzio}\n\n"
      "Kiu estas la ĉefurbo de Aŭstrio? {=Vieno ~Prago ~Berno}\n\n"
      "::geo 20::Kiu monto estas la plej alta en Eŭropo? {=Mont Blanc ~Elbruso ~Matterhorn}\n\n"
      "Kiu monto estas la plej alta en Eŭropo?? {=Mont Blanc ~Elbruso ~Matterhorn}\n\n"
      "$CATEGORY: mat\n\n"
      "Kiom estas 2 + 3? {=5 ~6 ~7}\n\n"
      "Kiom estas 2 + 3? {=5 ~6 ~7 ~8}\n";
  WriteBytes(dir_ / "kolego.gift", quiz);
  const std::vector<Question> before = BankQuestions(BankPath());

  const Ran dry =
      Run({"import", dir_ / "kolego.gift", "--format", "gift", "--dry-run", "--header"});
  EXPECT_EQ(dry.status, 1);
  const std::string report =
      "demandaro-cli: " + dir_ / "kolego.gift" +
      ":17: it has 4 answers, not 3 (--trim-answers keeps the correct one and the first wrong "
      "ones)\n";
  EXPECT_EQ(dry.err, report);
  EXPECT_EQ(dry.out,
            "line\taction\tcategory\tnumber\tquestion\tsimilarity\tother_category\tother_number"
            "\tother_question\tanswers_similarity\tanswers_order\n"
            "3\tunchanged\tgeo\t7\tKiu rivero fluas tra Parizo?\t\t\t\t\t\t\n"
            "5\treplaces\tgeo\t10\tKiu granda rivero fluas tra Kairo?\t0.518956\tgeo\t10\t"
            "Kiu rivero fluas tra Kairo?\t1.000000\t\n"
            // The same question with other answers: alike by its words, not by its answers.
            "7\tnear-duplicate\tgeo\t11\tKiu estas la chefurbo de Aùstrio?\t1.000000\thist\t3\t"
            "Kiu estas la chefurbo de Aùstrio?\t0.333333\t\n"
            "9\tnew\tgeo\t20\tKiu monto estas la plej alta en Eùropo?\t\t\t\t\t\t\n"
            "11\tnear-duplicate\tgeo\t21\tKiu monto estas la plej alta en Eùropo??\t0.963957\tgeo\t"
            "20\tKiu monto estas la plej alta en Eùropo?\t1.000000\t\n"
            "15\tnew\tmat\t2\tKiom estas 2 + 3?\t\t\t\t\t\t\n");
  EXPECT_EQ(BankQuestions(BankPath()), before) << "a dry run writes nothing";

  const Ran imported = Run({"import", dir_ / "kolego.gift", "--format", "gift"});
  EXPECT_EQ(imported.status, 1);
  EXPECT_EQ(imported.err, report);
  const std::vector<std::vector<std::string>> rows = Rows(dry.out);
  // One row is the header. The count takes in unchanged and replaced questions too: here it is 6,
  // though only 4 records are added.
  EXPECT_EQ(imported.out, std::to_string(rows.size() - 1) + "\n");
  const std::vector<Question> after = BankQuestions(BankPath());
  std::size_t added = 0;
  // Starts at 1 to skip the header row.
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const auto& row = rows[i];
    std::size_t found = 0;
    for (const Question& q : after)
      if (q.category == row[2] && std::to_string(q.number) == row[3]) {
        EXPECT_EQ(q.question, row[4]) << row[0];
        ++found;
      }
    // Exactly one record has the announced key: 0 would mean it was not recorded, 2 that a second
    // one was added beside it.
    EXPECT_EQ(found, 1u) << row[0];
    // These two actions enlarge the bank; "unchanged" and "replaces" need a key that was there
    // before, which is checked next.
    if (row[1] == "new" || row[1] == "near-duplicate") ++added;
    if (row[1] == "unchanged" || row[1] == "replaces") {
      EXPECT_TRUE(std::any_of(before.begin(), before.end(), [&](const Question& q) {
        return q.category == row[2] && std::to_string(q.number) == row[3];
      })) << row[0];
    }
  }
  // The 5 records and the 4 added make 9.
  EXPECT_EQ(after.size(), before.size() + added);
  // What was not announced stays as it was.
  for (const Question& q : before)
    if (q.category == "hist" || q.number == 32767 || (q.category == "mat" && q.number == 1)) {
      EXPECT_NE(std::find(after.begin(), after.end(), q), after.end()) << q;
    }
}

TEST_F(QuizImport, EveryFormatHasItsDryRunInEitherTable) {
  WriteBytes(dir_ / "k.aiken", "Kiu?\nA) a\nB) b\nC) c\nANSWER: C\n");
  WriteBytes(dir_ / "k.xml",
             "<quiz><question type=\"multichoice\"><name><text>geo 4</text></name>"
             "<questiontext format=\"plain_text\"><text>Kiu?</text></questiontext>"
             "<single>true</single><answer fraction=\"100\"><text>a</text></answer>"
             "<answer fraction=\"0\"><text>b</text></answer>"
             "<answer fraction=\"0\"><text>c</text></answer></question></quiz>\n");
  // Aiken has no place for a category or a number, so the option gives the one and an empty bank
  // makes the other 1.
  const Ran aiken = Run({"import", dir_ / "k.aiken", "--format", "aiken", "--category", "geo",
                         "--dry-run", "--output", "json"});
  EXPECT_EQ(aiken.status, 0) << aiken.err;
  // The JSON row of a new question leaves out the similarity fields, which the TSV row below keeps
  // as empty columns.
  EXPECT_EQ(aiken.out,
            "[\n  {\"line\":1,\"action\":\"new\",\"category\":\"geo\",\"number\":1,"
            "\"question\":\"Kiu?\"}\n]\n");
  const Ran xml =
      Run({"import", dir_ / "k.xml", "--format", "moodlexml", "--category", "geo", "--dry-run"});
  EXPECT_EQ(xml.status, 0) << xml.err;
  // The number 4 comes from the question's name, "geo 4".
  EXPECT_EQ(xml.out, "1\tnew\tgeo\t4\tKiu?\t\t\t\t\t\t\n");
  // The old way of naming the table still works.
  EXPECT_EQ(Run({"import", "-", "--dry-run", "--format", "json"}).status, 0);
  EXPECT_FALSE(std::filesystem::exists(BankPath())) << "a dry run creates no bank";
}

TEST_F(QuizImport, OurOwnExportsComeBackAsTheSameBank) {
  // The texts hold what either format uses as markup: braces, "=", "~", "#", a backslash alone, a
  // leading "%" and "[html]" for GIFT, and "<b>" and "]]>" for XML. The category "a/b" must not be
  // split at its slash, and the number -3 must keep its sign.
  const std::vector<registrero> bank = {
      MakeRecord("geo", 7, "Kiu rivero fluas tra \"Parizo\"? {a=b} ~c #d ]]> <b>", 1, "Rejno",
                 "%Sejno", "[html]Danubo"),
      MakeRecord("mat", -3, "Kiom: 2 + 3 \\ 1?", 2, "4", "\\", "5"),
      MakeRecord("a/b", 1, "Kiu ŝipo? Ĝi!", 0, "x", "y", "z"),
  };
  for (const char* format : {"gift", "moodlexml"}) {
    SCOPED_TRACE(format);
    WriteBank(BankPath(), bank);
    const Ran exported = Run({"export", dir_ / "q", "--format", format});
    ASSERT_EQ(exported.status, 0) << exported.err;
    // The bank is removed so that the records can come only from the exported file.
    std::remove(BankPath().c_str());
    const Ran imported = Run({"import", dir_ / "q", "--format", format});
    EXPECT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(imported.out, "3\n");
    // Compares the bytes of the file, not the texts, so a change in the order or in the padding of
    // a field is seen too. The lambda is called on the spot to join the expected records.
    EXPECT_EQ(ReadBytes(BankPath()), [&] {
      std::string bytes;
      for (const registrero& r : bank) bytes += testsupport::RecordBytes(r);
      return bytes;
    }());
  }
  // XML 1.0 cannot hold the character U+0001, so the record is left out with a message, and the
  // export still ends with 0.
  WriteBank(BankPath(), {MakeRecord("geo", 1, "Kiu\x01?", 0, "a", "b", "c")});
  const Ran left = Run({"export", "-", "--format", "moodlexml"});
  EXPECT_EQ(left.status, 0);
  // rfind with position 0 matches only at the start, so this checks the beginning of the message
  // and leaves the reason after it open.
  EXPECT_EQ(left.err.rfind(
                "demandaro-cli: left out of the Moodle XML file: record 1, key \"geo\" 1: ", 0),
            0u)
      << left.err;
}

TEST_F(QuizImport, BadCommandLinesAndMissingFilesCreateNoBank) {
  WriteBytes(dir_ / "k.aiken", "Kiu?\nA) a\nB) b\nC) c\nANSWER: C\n");
  // Each case pairs one faulty command line with the first line of its message.
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"import", dir_ / "k.aiken", "--format", "aiken"},
       "--format aiken needs --category C: Aiken names no category"},
      {{"import", "--format", "gift"}, "--format gift needs FILE, or - for standard input"},
      {{"import", "--format", "xlsx"}, "--format is lis, gift, aiken, moodlexml or csv, not xlsx"},
      {{"import", "--output", "json"}, "--output goes with --dry-run"},
      {{"import", "--dry-run", "--output", "xml"}, "--output is tsv or json, not xml"},
      {{"import", "--dry-run", "--output", "json", "--header"}, "--header goes with --output tsv"},
      {{"import", "--dry-run", "--output", "json", "--format", "tsv"},
       "--output and --format tsv both name the table: give one"},
      {{"import", "--category", "geo"},
       "--category goes with --format gift, aiken, moodlexml or csv"},
      {{"import", "--trim-answers"}, "--trim-answers goes with --format gift, aiken or moodlexml"},
      {{"import", dir_ / "k.aiken", "--format", "aiken", "--category", "tro longa kategorio"},
       "the category is longer than 15 characters"},
  };
  for (const Case& c : cases) {
    const Ran ran = Run(c.args);
    // Status 2 stands for a command line that makes no sense; a file that cannot be opened gives
    // 1, as below.
    EXPECT_EQ(ran.status, 2) << c.message;
    // Only the first line is compared, and what follows it is left open. If no line break is
    // found, npos + 1 wraps to 0, the text is empty and the check fails.
    EXPECT_EQ(ran.err.substr(0, ran.err.find('\n') + 1), "demandaro-cli: " + c.message + "\n");
  }
  const Ran missing = Run({"import", dir_ / "neniu.gift", "--format", "gift"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "demandaro-cli: Mi ne povas malfermi " + dir_ / "neniu.gift" +
                             "\nNo such file or directory\n");
  // One check at the end is enough for all the runs, since nothing in this test removes the bank.
  EXPECT_FALSE(std::filesystem::exists(BankPath()));
}

// A platform's export: a course's long category, a question of four answers
// and one the bank cannot hold.
TEST_F(QuizImport, APlatformExportComesInWithCategoryAndTrimAnswers) {
  const std::string quiz =
      "$CATEGORY: $course$/top/Default for Geografio 2024\n\n"
      "::Q1::Kiu rivero fluas tra Parizo? {~Rejno ~Danubo ~Tamizo =Sejno}\n\n"
      "::Q2::Что это? {=a ~b ~c}\n\n"
      "::Q3::La ĉefurbo de Aŭstrio estas {=Vieno ~Prago ~Berno}.\n";
  const std::string file = dir_ / "platform.gift";
  WriteBytes(file, quiz);
  const std::string at = "demandaro-cli: " + file + ":";

  const Ran plain = Run({"import", file, "--format", "gift"});
  EXPECT_EQ(plain.status, 1);
  EXPECT_EQ(plain.out, "0\n");
  const std::string tooLong = ": the category is 26 bytes, longer than 15: give --category C\n";
  EXPECT_EQ(plain.err, at + "3" + tooLong + at + "5" + tooLong + at + "7" + tooLong);

  const Ran given =
      Run({"import", file, "--format", "gift", "--category", "geo", "--trim-answers"});
  EXPECT_EQ(given.status, 1) << "the Cyrillic question is refused";
  EXPECT_EQ(given.out, "2\n");
  EXPECT_EQ(given.err, at + "3: note: kept answers a, b and d of its 4\n" + at +
                           "5: the question holds Ч (U+0427), which the bank cannot hold\n");
  // "Sejno" was the fourth answer and is now the third, so the correct index is 2. The names Q1
  // and Q3 are no keys; the questions are numbered 1 and 2, as the refused Q2 uses up no number.
  // Where the answers stood inside the sentence, a gap of underscores is recorded.
  const std::vector<Question> expected = {
      {"geo", 1, "Kiu rivero fluas tra Parizo?", 2, {"Rejno", "Danubo", "Sejno"}},
      {"geo", 2, "La chefurbo de Aùstrio estas _____.", 0, {"Vieno", "Prago", "Berno"}},
  };
  EXPECT_EQ(BankQuestions(BankPath()), expected);

  // Without the refused question, a note alone is no failure, in the dry
  // run as in the import; without the option, the four answers are refused.
  WriteBytes(file, quiz.substr(0, quiz.find("::Q2")));
  // Without this the question would be found in the bank and reported as unchanged, not new.
  std::remove(BankPath().c_str());
  const Ran dry =
      Run({"import", file, "--format", "gift", "--category", "geo", "--trim-answers", "--dry-run"});
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_EQ(dry.err, at + "3: note: kept answers a, b and d of its 4\n");
  EXPECT_EQ(dry.out, "3\tnew\tgeo\t1\tKiu rivero fluas tra Parizo?\t\t\t\t\t\t\n");
  const Ran trimmed =
      Run({"import", file, "--format", "gift", "--category", "geo", "--trim-answers"});
  EXPECT_EQ(trimmed.status, 0) << trimmed.err;
  EXPECT_EQ(trimmed.out, "1\n");
  const Ran untrimmed = Run({"import", file, "--format", "gift", "--category", "geo"});
  EXPECT_EQ(untrimmed.status, 1);
  // The question is already recorded in its trimmed form, but its four answers are refused all the
  // same.
  EXPECT_EQ(untrimmed.err, at + "3: it has 4 answers, not 3 (--trim-answers keeps the correct one "
                                "and the first wrong ones)\n");
  // Neither the refused run nor the dry run added anything to the one trimmed question.
  EXPECT_EQ(BankQuestions(BankPath()).size(), 1u);
}

// "Kiu?" with answers a, b, c (the first correct) as each format writes a
// question without a key, and a second question only its fixed version has.
struct KeylessCase {
  const char* format;
  std::string file;
  std::string quiz;
  std::string fixed;  // the quiz with a refused question mended
};

// Answer i has the letter 'a' + i as its text, and the first one is correct, with the fraction
// 100. A count other than 3 makes a question that the import refuses. The name matters: "geo 3"
// serves as a key, while "Demando 1" with --category geo does not.
std::string MoodleQuestion(const std::string& name, const std::string& text, int answers) {
  std::string q = "<question type=\"multichoice\"><name><text>" + name +
                  "</text></name><questiontext format=\"plain_text\"><text>" + text +
                  "</text></questiontext><single>true</single>";
  for (int i = 0; i < answers; ++i)
    q += std::string("<answer fraction=\"") + (i == 0 ? "100" : "0") + "\"><text>" +
         static_cast<char>('a' + i) + "</text></answer>";
  return q + "</question>";
}

TEST_F(QuizImport, ImportingTheSameFileAgainRecordsNoCopies) {
  // In each quiz "Kiom?" has the wrong number of answers: four, one and two. The GIFT quiz also
  // repeats "Kiu?" at its end with a space before the brace, which must still count as the same
  // question, so it has three rows where the others have two.
  const KeylessCase cases[] = {
      {"gift", "k.gift", "Kiu?{=a ~b ~c}\n\nKiom? {=1 ~2 ~3 ~4}\n\nKiu? {=a ~b ~c}\n",
       "Kiu?{=a ~b ~c}\n\nKiom? {=1 ~2 ~3}\n\nKiu? {=a ~b ~c}\n"},
      {"aiken", "k.aiken", "Kiu?\nA) a\nB) b\nC) c\nANSWER: A\n\nKiom?\nA) 1\nANSWER: A\n",
       "Kiu?\nA) a\nB) b\nC) c\nANSWER: A\n\nKiom?\nA) 1\nB) 2\nC) 3\nANSWER: A\n"},
      {"moodlexml", "k.xml",
       "<quiz>" + MoodleQuestion("Demando 1", "Kiu?", 3) + MoodleQuestion("Demando 2", "Kiom?", 2) +
           "</quiz>\n",
       "<quiz>" + MoodleQuestion("Demando 1", "Kiu?", 3) + MoodleQuestion("Demando 2", "Kiom?", 3) +
           "</quiz>\n"},
  };
  for (const KeylessCase& c : cases) {
    SCOPED_TRACE(c.format);
    std::remove(BankPath().c_str());
    // One question recorded before, which the file holds too.
    WriteBank(BankPath(), {MakeRecord("geo", 5, "Kiu?", 0, "a", "b", "c")});
    const std::string file = dir_ / c.file;
    // Runs the import with the same file, format and category each time; only the extra options
    // differ.
    auto import = [&](std::vector<std::string> more) {
      std::vector<std::string> args = {"import", file, "--format", c.format, "--category", "geo"};
      args.insert(args.end(), more.begin(), more.end());
      return Run(args);
    };
    WriteBytes(file, c.quiz);
    const Ran first = import({});
    EXPECT_EQ(first.status, 1) << "the refused question";
    const std::string bank = ReadBytes(BankPath());
    // The keyless question takes over the recorded geo 5 instead of becoming geo 6, so the file
    // stays one record long.
    EXPECT_EQ(bank, RecordBytes(MakeRecord("geo", 5, "Kiu?", 0, "a", "b", "c")))
        << "the file's question is the recorded one, once";

    // Mended and imported again: only the mended question is new.
    WriteBytes(file, c.fixed);
    const Ran dry = import({"--dry-run"});
    EXPECT_EQ(dry.status, 0) << dry.err;
    const std::vector<std::vector<std::string>> rows = Rows(dry.out);
    // Stops the test before the rows are indexed.
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0][1], "unchanged");
    EXPECT_EQ(rows[0][3], "5") << "named by the number it is recorded under";
    EXPECT_EQ(rows[1][1], "new");
    // One more than the highest number of the category, which is 5.
    EXPECT_EQ(rows[1][3], "6");
    for (std::size_t i = 2; i < rows.size(); ++i) EXPECT_EQ(rows[i][1], "unchanged") << i;
    const Ran fixed = import({});
    EXPECT_EQ(fixed.status, 0) << fixed.err;
    // Unchanged questions count as well, so the number is that of the rows, not of the records
    // added.
    EXPECT_EQ(fixed.out, std::to_string(rows.size()) + "\n");
    const std::string mended = ReadBytes(BankPath());
    // A record takes 433 bytes. The assertion guards the split below, which checks that the first
    // record is still the old one and the mended question came after it.
    ASSERT_EQ(mended.size(), 2 * 433u);
    EXPECT_EQ(mended.substr(0, 433), bank);
    EXPECT_EQ(import({}).out, std::to_string(rows.size()) + "\n");
    EXPECT_EQ(ReadBytes(BankPath()), mended) << "a third time changes nothing";

    // Unless copies are asked for: every question of the file again.
    const Ran copies = import({"--keep-copies"});
    EXPECT_EQ(copies.status, 0) << copies.err;
    // The two records stay and each question of the file is added again: for GIFT (2 + 3) * 433 =
    // 2165 bytes, for the others (2 + 2) * 433 = 1732.
    EXPECT_EQ(ReadBytes(BankPath()).size(), (2 + rows.size()) * 433u);
  }
  // Another correct answer is another question.
  WriteBank(BankPath(), {MakeRecord("geo", 5, "Kiu?", 0, "a", "b", "c")});
  WriteBytes(dir_ / "k.gift", "Kiu?{~a =b ~c}\n");
  // No --format is given, so the ending .gift decides. The question and answers are those of geo
  // 5, but b is correct instead of a, and a second record is added.
  EXPECT_EQ(Run({"import", dir_ / "k.gift", "--category", "geo"}).out, "1\n");
  EXPECT_EQ(ReadBank(BankPath()).size(), 2u);
}

TEST_F(QuizImport, WithoutFormatTheFileNameTellsAndAListThatLooksLikeAQuizIsNamed) {
  const std::string gift = "$CATEGORY: geo\n\n::geo 3::Kiu? {=a ~b ~c}\n";
  const std::string aiken = "Kiu?\nA. a\nB. b\nC. c\nANSWER: A\n";
  const std::string xml =
      "<?xml version=\"1.0\"?>\n<quiz>" + MoodleQuestion("geo 3", "Kiu?", 3) + "</quiz>\n";
  // The question holds braces with answers as GIFT has them, yet this is a proper list line and
  // must bring no warning.
  const std::string list = "\"geo\";3;\"Kiu {=a ~b}?\";0;\"a\";\"b\";\"c\"\r\n";
  // Only the heading line, which is enough for the file to be taken for a spreadsheet.
  const std::string csv = "category,number,question,answer_a,answer_b,answer_c,correct\r\n";
  struct Case {
    std::string name;
    std::string content;
    std::vector<std::string> options;
    std::string question;  // what geo 3 (geo 1 for Aiken) then holds
    std::string warning;   // what the file looks like, when it is read as a list
  } cases[] = {
      {"k.gift", gift, {}, "Kiu?", ""},
      {"K.GIFT", gift, {}, "Kiu?", ""},
      {"k.aiken", aiken, {"--category", "geo"}, "Kiu?", ""},
      {"k.xml", xml, {"--category", "geo"}, "Kiu?", ""},
      {"k.lis", list, {}, "Kiu {=a ~b}?", ""},
      {"k.txt", list, {}, "Kiu {=a ~b}?", ""},
      // Any other name is a list file, as before, with a warning.
      {"k.txt", gift, {}, "", "a GIFT quiz"},
      {"k", "// a comment\n::geo 3::Kiu? {=a ~b ~c}\n", {}, "", "a GIFT quiz"},
      {"k.txt", aiken, {}, "", "an Aiken quiz"},
      {"k.txt", xml, {}, "", "a Moodle XML quiz"},
      {"k.txt", "\xEF\xBB\xBF" + csv, {}, "", "a CSV spreadsheet"},
      // A format given is taken, whatever the name.
      {"k.gift", list, {"--format", "lis"}, "Kiu {=a ~b}?", ""},
      {"k.txt", gift, {"--format", "gift"}, "Kiu?", ""},
  };
  for (const Case& c : cases) {
    // Several cases share the name k.txt, so the start of the content tells them apart in a
    // failure.
    SCOPED_TRACE(c.name + ": " + c.content.substr(0, 20));
    std::remove(BankPath().c_str());
    WriteBytes(dir_ / c.name, c.content);
    std::vector<std::string> args = {"import", dir_ / c.name};
    args.insert(args.end(), c.options.begin(), c.options.end());
    // The whole expected standard error: empty when the file is read as what it is. The dry run
    // and the import must both print exactly this.
    const std::string warning =
        c.warning.empty()
            ? ""
            : "demandaro-cli: warning: " + dir_ / c.name + " looks like " + c.warning +
                  ", but is read as a list file; give --format to read it as the "
                  "other format\n";
    std::vector<std::string> dry = args;
    dry.push_back("--dry-run");
    EXPECT_EQ(Run(dry).err, warning);
    const Ran ran = Run(args);
    EXPECT_EQ(ran.err, warning);
    // The warning alone does not change the status.
    EXPECT_EQ(ran.status, 0);
    // An empty question marks the files that are misread as a list; what the bank then holds is
    // not checked.
    if (c.question.empty()) continue;
    const std::vector<Question> bank = BankQuestions(BankPath());
    ASSERT_EQ(bank.size(), 1u);
    EXPECT_EQ(bank[0].category, "geo");
    // The Aiken quiz carries no key, so its question gets 1 in the empty bank; the others name geo
    // 3.
    EXPECT_EQ(bank[0].number, c.name == "k.aiken" ? 1 : 3);
    EXPECT_EQ(bank[0].question, c.question);
  }
  // Standard input has no name: a list file.
  const Ran piped = clitest::RunOn(Prefix(), {"import", "-"}, dir_.path().string(), list);
  // The piped list also holds text that looks like GIFT, and is read without a warning.
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.err, "");
}

TEST_F(QuizImport, AQuizLargerThanAnyPlatformWritesIsRefusedWithAMessage) {
  // A sparse file one byte past the limit: refused before it is read.
  const std::string large = dir_ / "large.gift";
  // The file has to exist before it can be resized.
  WriteBytes(large, "");
  // 64 MiB are 67108864 bytes, so the file has 67108865. Growing it this way needs no buffer of
  // that size in the test.
  std::filesystem::resize_file(large, (std::uintmax_t{64} << 20) + 1);
  // /dev/zero never ends, so the program has to stop reading by itself once the limit is passed.
  // The large file comes without options, so its .gift ending selects the format.
  struct Case {
    std::string file;
    std::vector<std::string> options;
  } cases[] = {
      {"/dev/zero", {"--format", "gift"}},
      {"/dev/zero", {"--format", "aiken", "--category", "geo"}},
      {"/dev/zero", {"--format", "moodlexml"}},
      {"/dev/zero", {"--format", "gift", "--dry-run"}},
      {large, {}},
  };
  for (const Case& c : cases) {
    // options[1] is the value after --format; the case without options is named by its file.
    SCOPED_TRACE(c.options.empty() ? c.file : c.options[1]);
    std::vector<std::string> args = {"import", c.file};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Ran ran = Run(args);
    EXPECT_EQ(ran.status, 1) << "no abort";
    // Nothing at all is printed, not even the count "0" that a quiz with only refused questions
    // gives.
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(ran.err, "demandaro-cli: " + c.file +
                           ": the quiz is larger than 64 MiB, more than any learning platform "
                           "writes: it is not read\n");
    EXPECT_FALSE(std::filesystem::exists(BankPath()));
  }
}

}  // namespace
