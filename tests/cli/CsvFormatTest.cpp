// The spreadsheet format: our export as Python's csv module reads it, files
// as spreadsheets write them, and each row that cannot come in named by its
// line.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "formats/bank_text.h"
#include "formats/csv_format.h"
#include "tests/cli/cli_runner.h"
#include "tests/support/test_support.h"

namespace {

using clitest::Ran;
using testsupport::MakeRecord;
using testsupport::ReadBank;
using testsupport::ReadBytes;
using testsupport::WriteBank;
using testsupport::WriteBytes;

// Runs the companion's CSV import and export on a bank in a folder of its own, with Python's csv
// module as the independent second party, then calls formats::ReadCsv directly for the finer
// cases. In the command tests, data goes from Python or a literal file through import into the
// bank file, or from the bank through export into PythonRows, and is compared text for text. Text
// travels to and from Python as hex, so quotes, blanks and line breaks survive the shell. The
// reader tests need no bank: they compare the questions and the reports of one ReadResult, with
// the file line each belongs to.
class Csv : public clitest::BankFolderTest {};

// Two lowercase digits for each byte, the high half first, so 0xE9 gives "e9". An empty text gives
// "-", the same mark the script in PythonRows prints, so an empty cell still shows between the
// separating spaces. The loop variable is unsigned because a negative char would index before the
// digits.
std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out.empty() ? "-" : out;
}

// Every field of every row as Python's csv module reads the file, in hex;
// nothing when there is no python3.
std::optional<std::string> PythonRows(const std::string& path) {
  // A Python program that does nothing tells whether python3 can be started. Only this case gives
  // nullopt; later failures come back as text.
  if (std::system("python3 -c '' 2>/dev/null") != 0) return std::nullopt;
  // The codec utf-8-sig drops a leading byte-order mark, and newline='' leaves the line breaks to
  // the csv module, so a CR LF inside a cell is reported as it stands. The path goes between
  // single quotes and so must not hold one itself.
  const std::string command =
      "timeout 60 python3 -c \""
      "import csv, sys\n"
      "with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:\n"
      "    for row in csv.reader(f):\n"
      "        print(' '.join(c.encode().hex() or '-' for c in row))\n"
      "\" '" +
      path + "'";
  FILE* p = ::popen(command.c_str(), "r");
  // A failure is returned as a text, which cannot equal the expected rows, so the comparison in
  // the test shows it.
  if (p == nullptr) return "popen failed";
  std::string out;
  char buffer[4096];
  // Only the n bytes just read are appended, since the buffer is not a terminated string. The loop
  // ends when fread gives 0, at the end of the output.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
  // pclose waits for the script and gives its exit status, so rows printed before an error or the
  // timeout are not taken for a complete answer.
  return ::pclose(p) == 0 ? out : "python3 failed: " + out;
}

// Writes `rows` with Python's csv module as a spreadsheet script would: its
// own quoting, `delimiter`, a byte-order mark; false when python3 is missing.
bool PythonWrites(const std::string& path, char delimiter,
                  const std::vector<std::vector<std::string>>& rows) {
  if (std::system("python3 -c '' 2>/dev/null") != 0) return false;
  // Each row becomes one argument: its cells in hex, separated by one space. The script turns them
  // back into text, so the shell never sees a quote or line break of a cell.
  std::string command =
      "timeout 60 python3 -c \""
      "import csv, sys\n"
      "with open(sys.argv[1], 'w', encoding='utf-8-sig', newline='') as f:\n"
      "    w = csv.writer(f, delimiter=sys.argv[2])\n"
      "    for row in sys.argv[3:]:\n"
      "        w.writerow([bytes.fromhex(c).decode() for c in row.split(' ')])\n"
      "\" '" +
      path + "' '" + std::string(1, delimiter) + "'";
  for (const auto& row : rows) {
    command += " '";
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i > 0) command.push_back(' ');
      // An empty cell is passed as nothing here, not as the "-" of Hex, which bytes.fromhex would
      // refuse. Python's split(' ') keeps empty pieces, so two spaces in a row still mean an empty
      // cell between them.
      command.append(row[i].empty() ? "" : Hex(row[i]));
    }
    command.push_back('\'');
  }
  // A failing script fails the test here, yet the function still returns true: the result tells
  // only whether python3 is there.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return true;
}

TEST_F(Csv, WhatPythonsCsvModuleWritesComesInTextForText) {
  // The cells cover both separators, quotes alone in a cell, a bare line feed and an empty number.
  // The last row gives its correct answer as a capital letter.
  const std::vector<std::vector<std::string>> rows = {
      {"category", "number", "question", "answer_a", "answer_b", "answer_c", "correct"},
      {"geo", "7", "Kiu rivero fluas tra \"Parizo\"?", "Rejno", "Sejno", "", "b"},
      {"a,b;c", "-3", " du\nlinioj ", "\"", "\"\"", ",;", "c"},
      {"hist", "", "Café € “kiu”?", "à", "x\u00A0y", "ÿ", "A"},
  };
  // The bank holds Windows-1252, so é is the single byte E9 and € is 80. The line break in the
  // second question becomes one space, the letters a to c become 0 to 2, and the empty number
  // becomes 1 because the category hist has no question yet.
  const std::vector<registrero> expected = {
      MakeRecord("geo", 7, "Kiu rivero fluas tra \"Parizo\"?", 1, "Rejno", "Sejno", ""),
      MakeRecord("a,b;c", -3, " du linioj ", 2, "\"", "\"\"", ",;"),
      MakeRecord("hist", 1, "Caf\xE9 \x80 \x93kiu\x94?", 0, "\xE0", "x\xA0y", "\xFF"),
  };
  for (const char delimiter : {',', ';'}) {
    SCOPED_TRACE(std::string(1, delimiter));
    // Each separator starts without a bank; otherwise the second import would meet the questions
    // of the first.
    std::remove(BankPath().c_str());
    // python3 is among the packages the tests install: without it the test fails.
    ASSERT_TRUE(PythonWrites(dir_ / "py.csv", delimiter, rows)) << "python3 did not write the file";
    const Ran ran = Run({"import", "py.csv", "--format", "csv"});
    ASSERT_EQ(ran.status, 0) << ran.err;
    const std::vector<registrero> bank = ReadBank(BankPath());
    ASSERT_EQ(bank.size(), expected.size());
    for (std::size_t i = 0; i < bank.size(); ++i) EXPECT_RECORD_EQ(expected[i], bank[i]);
  }
}

TEST_F(Csv, PythonsCsvModuleReadsEveryTextOfOurExportBack) {
  // Texts a spreadsheet's quoting must carry: separators of both kinds,
  // quotes, a line break, blanks at the edges, Windows-1252 past ASCII.
  const std::vector<registrero> bank = {
      MakeRecord("geo", 7, "Kiu rivero fluas tra \"Parizo\"?", 1, "Rejno", "Sejno", ""),
      MakeRecord("a,b;c", -32768, " du\r\nlinioj ", 2, "\"", "\"\"", ",;"),
      MakeRecord("hist", 32767, "Caf\xE9 \x80 \x93 \x84kiu\x93?", 0, "\xE0", "x\xA0y", "\xFF"),
      MakeRecord("ekstere", 1, "BonaResp 5", 5, "a", "b", "c"),
  };
  // The numbers -32768 and 32767 are the two ends of the range a record can hold. The fourth
  // record's answer 5 has no letter among a to c, so it cannot become a row.
  WriteBank(BankPath(), bank);
  // Leaving a record out is told on the error stream, but the exit status stays 0.
  const Ran ran = Run({"export", "q.csv", "--format", "csv"});
  ASSERT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.err,
            "demandaro-cli: left out of the CSV file: record 4, key \"ekstere\" 1: its correct "
            "answer is 5, not 0 to 2\n");
  const std::string bytes = ReadBytes(dir_ / "q.csv");
  EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
  // Four rows with CR LF, and the one line break of a text.
  std::size_t lf = 0, crlf = 0;
  // The comma joins both counts into one statement under the if, so each line feed is counted once
  // and again when a carriage return stands before it. Equal totals mean that no bare line feed
  // was written. The test of i keeps the first byte from looking before the string.
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] == '\n') ++lf, crlf += i > 0 && bytes[i - 1] == '\r';
  EXPECT_EQ(lf, 5u);
  EXPECT_EQ(crlf, 5u);

  const std::optional<std::string> rows = PythonRows(dir_ / "q.csv");
  ASSERT_TRUE(rows) << "python3 did not read the file";
  std::vector<std::vector<std::string>> fields = {
      {"category", "number", "question", "answer_a", "answer_b", "answer_c", "correct"}};
  // Only the first three records are expected, since the export leaves the fourth out.
  for (std::size_t i = 0; i < 3; ++i) {
    const registrero& r = bank[i];
    fields.push_back({formats::FromBank(KampTeksto(r.Kateg)), std::to_string(r.Nombro),
                      formats::FromBank(KampTeksto(r.Demando))});
    for (const auto& a : r.Respondo) fields.back().push_back(formats::FromBank(KampTeksto(a)));
    // The index becomes a letter: a BonaResp of 1 gives 'a' + 1, which is "b".
    fields.back().push_back(std::string(1, static_cast<char>('a' + r.BonaResp)));
  }
  // Puts the expected cells into the shape PythonRows returns: hex cells joined by one space, each
  // row ended by a line feed. One comparison then covers the header, the order of the rows and
  // every cell.
  std::string expected;
  for (const auto& row : fields) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i > 0) expected.push_back(' ');
      expected.append(Hex(row[i]));
    }
    expected.push_back('\n');
  }
  EXPECT_EQ(*rows, expected);
}

TEST_F(Csv, OurExportComesBackAsTheSameBankAndAgainAsUnchanged) {
  // No text here holds a line break, because the import turns one into a space and the record
  // would then differ from the one exported.
  const std::vector<registrero> bank = {
      MakeRecord("geo", 7, "Kiu rivero fluas tra \"Parizo\"?", 1, "Rejno", "Sejno", ""),
      MakeRecord("a,b;c", -3, " blanks at the edges ", 2, "\"", "\"\"", ",;"),
      MakeRecord("hist", 0, "Caf\xE9 \x80 \x93kiu\x94?", 0, "\xE0", "x\xA0y", "\xFF"),
  };
  WriteBank(BankPath(), bank);
  ASSERT_EQ(Run({"export", "q.csv", "--format", "csv"}).status, 0);
  // The import goes to a second bank, OTHER, in the same folder. It does not exist yet, so all
  // three questions are new and the count printed is 3.
  const Ran imported =
      clitest::RunOn(dir_ / "OTHER", {"import", "q.csv", "--format", "csv"}, dir_.path().string());
  ASSERT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(imported.out, "3\n");
  const std::vector<registrero> back = ReadBank(dir_ / "OTHER.DAT");
  ASSERT_EQ(back.size(), bank.size());
  for (std::size_t i = 0; i < bank.size(); ++i) EXPECT_RECORD_EQ(bank[i], back[i]);

  // The same file against the bank it came from: each question meets its own record and nothing is
  // left to change.
  const Ran again = Run({"import", "q.csv", "--format", "csv", "--dry-run"});
  EXPECT_EQ(again.status, 0) << again.err;
  // The first column is the line in the file, so the first question is at 2, below the header. The
  // six columns after the question, which would describe a similar one, stay empty for an
  // unchanged question.
  EXPECT_EQ(again.out,
            "2\tunchanged\tgeo\t7\tKiu rivero fluas tra \"Parizo\"?\t\t\t\t\t\t\n"
            "3\tunchanged\ta,b;c\t-3\t blanks at the edges \t\t\t\t\t\t\n"
            "4\tunchanged\thist\t0\tCafé € “kiu”?\t\t\t\t\t\t\n");
}

TEST_F(Csv, ALibreOfficeFileWithSemicolonsAndAByteOrderMarkComesIn) {
  // As LibreOffice Calc saves a sheet with the "CSV" filter in a locale
  // whose separator is the semicolon: its own column order, quotes only where
  // a cell needs them, a blank row, a cell with a line break.
  WriteBank(BankPath(), {MakeRecord("geo", 4, "Jam registrita", 0, "a", "b", "c")});
  WriteBytes(dir_ / "sheet.csv",
             "\xEF\xBB\xBFquestion;answer_a;answer_b;answer_c;correct;Category;number\r\n"
             "\"Kiu rivero fluas tra \"\"Parizo\"\"?\";Rejno;Sejno;Danubo;B;geo;\r\n"
             ";;;;;;\r\n"
             "\"Kio estas 2 + 2;\r\nkaj 3 + 3?\";4; 6;\"4, 6\";c ;mat;12\r\n"
             "\"Ĉu \"\"ĝi\"\" fartas bone?\";Jes;Ne;Eble;a;geo;\r\n");
  // Its name tells its format.
  const Ran dry = Run({"import", "sheet.csv", "--dry-run"});
  EXPECT_EQ(dry.status, 0) << dry.err;
  // The rows without a number continue their category: geo has 4 recorded, so they take 5 and 6,
  // the second counting the one before it in the same file. The row of mat keeps its own 12.
  EXPECT_EQ(dry.out,
            "2\tnew\tgeo\t5\tKiu rivero fluas tra \"Parizo\"?\t\t\t\t\t\t\n"
            "4\tnew\tmat\t12\tKio estas 2 + 2; kaj 3 + 3?\t\t\t\t\t\t\n"
            "6\tnew\tgeo\t6\tChu \"ghi\" fartas bone?\t\t\t\t\t\t\n");
  // The dry run has written nothing: the bank still holds the one record.
  EXPECT_EQ(ReadBank(BankPath()).size(), 1u);

  const Ran ran = Run({"import", "sheet.csv", "--format", "csv"});
  ASSERT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.out, "3\n");
  const std::vector<registrero> bank = ReadBank(BankPath());
  ASSERT_EQ(bank.size(), 4u);
  // The record already there stays at index 0, and the new ones follow in the order of the file.
  EXPECT_RECORD_EQ(
      MakeRecord("geo", 5, "Kiu rivero fluas tra \"Parizo\"?", 1, "Rejno", "Sejno", "Danubo"),
      bank[1]);
  // The blank before the 6 is part of the answer and stays, while the blank after the letter in "c
  // " does not matter: it is read as answer 2.
  EXPECT_RECORD_EQ(MakeRecord("mat", 12, "Kio estas 2 + 2; kaj 3 + 3?", 2, "4", " 6", "4, 6"),
                   bank[2]);
  EXPECT_RECORD_EQ(MakeRecord("geo", 6, "Chu \"ghi\" fartas bone?", 0, "Jes", "Ne", "Eble"),
                   bank[3]);

  // --category puts every question in it, and the column may then be missing.
  WriteBytes(dir_ / "plain.csv",
             "number,question,answer_a,answer_b,answer_c,correct\n1,Kiu?,a,b,c,a\n");
  const Ran given = Run({"import", "plain.csv", "--format", "csv", "--category", "nova"});
  ASSERT_EQ(given.status, 0) << given.err;
  EXPECT_RECORD_EQ(MakeRecord("nova", 1, "Kiu?", 0, "a", "b", "c"), ReadBank(BankPath()).back());
}

// The reader on its own: each row refused with the reason the import shows
// beside its line, the rows around it read.
TEST(CsvReader, EachRowThatCannotComeInIsNamedByItsLine) {
  // Each entry is one line of the file, so the row at index i is at line i + 2, below the header.
  // A cell made only of blanks or a vertical tab counts as no category, and cells beyond the
  // header are refused only when they hold text.
  const struct {
    const char* row;
    const char* reason;  // "" for a row that comes in
  } rows[] = {
      {"geo,1,Что это?,a,b,c,a", "the question holds Ч (U+0427), which the bank cannot hold"},
      {"geo,2,Kiu?,a,Docker 🐳,c,a", "answer b holds 🐳 (U+1F433), which the bank cannot hold"},
      {"Ελλάδα,3,Kiu?,a,b,c,a", "the category holds Ε (U+0395), which the bank cannot hold"},
      {"geo,4,Caf\xC3\xA9 \xE2\x82\xAC 5?,a,b,c,a", ""},
      {"geo,5,Kiu?,a,b,c,d", "its correct answer is \"d\", not a, b or c"},
      {"geo,6,Kiu?,a,b,c,", "its correct cell names no answer: it is a, b or c"},
      {"geo,7.5,Kiu?,a,b,c,a", "its number \"7.5\" is not a whole number from -32768 to 32767"},
      {"geo,40000,Kiu?,a,b,c,a", "its number \"40000\" is not a whole number from -32768 to 32767"},
      {"geo,9,Kiu?,a,b", "it has 5 cells, the header 7"},
      {"geo,10,Kiu?,a,b,c,a,more",
       "its cell in column 8 has text, but the header names no column "
       "there"},
      {"geo,11,Kiu?,a,b,c,a,,", ""},
      {",12,Kiu?,a,b,c,a", "it has no category: fill its category cell, or give --category"},
      {"  ,12,Kiu?,a,b,c,a", "it has no category: fill its category cell, or give --category"},
      {"\v,12,Kiu?,a,b,c,a", "it has no category: fill its category cell, or give --category"},
      {"geo,13,\"Kiu\"?,a,b,c,a", "text follows the closing quote of its cell in column 3"},
      {"geography-and-more,14,Kiu?,a,b,c,a",
       "the category is 18 bytes, longer than 15: give --category C"},
      {"geo,15,Kiu\x01?,a,b,c,a", "the question holds a control character"},
      {"geo,16,Ĉu bone?,Ŭa,ő,e\xCC\x81,b", ""},
  };
  std::string file = "category,number,question,answer_a,answer_b,answer_c,correct\r\n";
  for (const auto& r : rows) file += std::string(r.row) + "\r\n";
  // The open quote swallows the rest of the file, so this row has to be the last. Its report names
  // the line where the row starts, not the one where the file ends.
  file += "geo,17,\"never\r\nends,a,b,c,a\r\n";
  const formats::ReadResult result = formats::ReadCsv(file, {});

  std::vector<std::string> expected, got;
  std::vector<int> comesIn;
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    if (*rows[i].reason != '\0')
      expected.push_back(std::to_string(i + 2) + ": " + rows[i].reason);
    else
      comesIn.push_back(static_cast<int>(i + 2));
  }
  expected.push_back(std::to_string(std::size(rows) + 2) +
                     ": its quoted cell in column 3 does not end before the file does");
  for (const formats::Report& r : result.reports)
    got.push_back(std::to_string(r.line) + ": " + r.reason);
  // Comparing the whole lists also catches a report too many, one missing, or reports that are not
  // in the order of the file.
  EXPECT_EQ(got, expected);
  std::vector<int> lines;
  for (const formats::IncomingQuestion& q : result.questions)
    lines.push_back(static_cast<int>(q.line));
  EXPECT_EQ(lines, comesIn);
  ASSERT_EQ(result.questions.size(), 3u);
  EXPECT_EQ(result.questions[0].question, "Caf\xE9 \x80 5?");
  // The Esperanto letters take the bank's spelling, a letter with a mark
  // that Windows-1252 lacks loses it, and a combining mark composes.
  const formats::IncomingQuestion& q = result.questions[2];
  EXPECT_EQ(q.question, "Chu bone?");
  // The literal is split after \xD9 because a hex escape takes every hex digit that follows it,
  // and the letter a is one.
  EXPECT_EQ(q.answers, (std::array<std::string, 3>{"\xD9"
                                                   "a",
                                                   "o", "\xE9"}));
  EXPECT_EQ(q.correct, 1);
  EXPECT_EQ(q.number, std::optional<std::int16_t>(16));
}

TEST(CsvReader, AHeaderOrAFileItCannotReadIsTheOneReport) {
  const struct {
    const char* file;
    std::optional<std::string> category;
    std::size_t line;
    const char* reason;
  } cases[] = {
      {"category,number,question,answer_a,answer_b,correct\ngeo,1,Q,a,b,a\n", std::nullopt, 1,
       "the header has no column answer_c (it is "
       "category,number,question,answer_a,answer_b,answer_c,correct)"},
      {"number,question,answer_a,answer_b,answer_c,correct\n1,Q,a,b,c,a\n", std::nullopt, 1,
       "the header has no column category: add one, or give --category (it is "
       "category,number,question,answer_a,answer_b,answer_c,correct)"},
      {"category,number,question,answer_a,answer_b,answer_c,answer_d,correct\n", std::nullopt, 1,
       "the header's column 7 is \"answer_d\", none of "
       "category,number,question,answer_a,answer_b,answer_c,correct"},
      {"\n\ncategory;question;answer_a;answer_b;answer_c;correct;Question\n", std::nullopt, 3,
       "the header names the column question twice"},
      {"::geo 1::Kiu? {=a ~b ~c}\n", std::string("geo"), 1,
       "the header's column 1 is \"::geo 1::Kiu? {=a ~b ~c}\", none of "
       "category,number,question,answer_a,answer_b,answer_c,correct"},
      {"", std::nullopt, 1,
       "the file has no header row category,number,question,answer_a,answer_b,answer_c,correct"},
      {"category,number,question,answer_a,answer_b,answer_c,correct\r\ngeo,1,\"Du\r\nlinioj\","
       "a,b,c,a\r\ngeo,2,Caf\xE9?,a,b,c,a\r\n",
       std::nullopt, 4,
       "the file is not UTF-8 (the byte 0xE9): save the spreadsheet as CSV in UTF-8; none of it "
       "is recorded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const formats::ReadResult result = formats::ReadCsv(c.file, formats::ReadOptions{c.category});
    EXPECT_TRUE(result.questions.empty());
    ASSERT_EQ(result.reports.size(), 1u);
    EXPECT_EQ(result.reports[0].line, c.line);
    EXPECT_EQ(result.reports[0].reason, c.reason);
  }
}

TEST(CsvReader, LineEndsAndSeparatorsAsEverySpreadsheetWritesThem) {
  // The four files use CR LF, a lone CR, LF without a final line break, and a tab as separator.
  // The last two name their separator in a "sep=" line ahead of the header.
  const std::string rows[] = {
      "category,number,question,answer_a,answer_b,answer_c,correct\r\n"
      "geo,1,\"a\r\n\r\nb\tc\",x,y,z,a\r\n",
      "category;number;question;answer_a;answer_b;answer_c;correct\r"
      "geo;1;\"a\r\rb\tc\";x;y;z;a\r",
      "sep=;\ncategory;number;question;answer_a;answer_b;answer_c;correct\n"
      "geo;1;\"a\n\nb\tc\";x;y;z;a",
      "sep=\t\r\ncategory\tnumber\tquestion\tanswer_a\tanswer_b\tanswer_c\tcorrect\r\n"
      "geo\t1\t\"a\r\nb c\"\tx\ty\tz\ta\r\n",
  };
  for (const std::string& file : rows) {
    SCOPED_TRACE(file);
    const formats::ReadResult result = formats::ReadCsv(file, {});
    // The streamed part is evaluated only when the expectation fails, and then there is a first
    // report to show.
    EXPECT_TRUE(result.reports.empty()) << result.reports[0].line << result.reports[0].reason;
    ASSERT_EQ(result.questions.size(), 1u);
    // A run of line breaks becomes a single space, as in the first file where two CR LF stand
    // between a and b, and a tab inside a cell becomes a space as well.
    EXPECT_EQ(result.questions[0].question, "a b c");
    EXPECT_EQ(result.questions[0].answers[2], "z");
    EXPECT_EQ(result.questions[0].line, file.starts_with("sep") ? 3u : 2u);
  }
}

}  // namespace
