// The companion's duplicate search and its import's dry run show what the
// plain loops find, by question texts and by answers.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "formats/bank_text.h"
#include "search/cmpstr.h"
#include "search/near_duplicates.h"
#include "tests/cli/cli_runner.h"
#include "tests/search/alike_texts.h"
#include "tests/support/test_support.h"

namespace {

using alike::PlainAnswersLikeness;
using alike::TextLikeness;
using alike::TrickyTexts;

// Runs the companion's duplicates command and its import's dry run on small bank files and
// compares the printed lines with figures worked out by plain, slower scoring. The first test does
// this for a random bank without answers. The AlikeBank tests use four fixed questions, kept in
// memory and written to the bank in the same order, so that an expected line can be computed from
// the memory copy. A pair has two separate figures, one for the question texts and one for the
// answers, and the answers also have an order.
struct Question {
  std::string text;
  std::array<std::string, 3> answers;
};

TEST(Duplicates, TheCompanionListsWhatThePlainLoopFindsInARandomBank) {
  testsupport::TempDir dir;
  const std::vector<std::string> texts = TrickyTexts(5, 150);
  std::vector<registrero> records;
  // The number is the record's position from 1, so an index i of texts is record i + 1 in the
  // output.
  for (std::size_t i = 0; i < texts.size(); ++i)
    records.push_back(testsupport::MakeRecord("k", static_cast<int>(i + 1), texts[i]));
  testsupport::WriteBank(dir / "BANK.DAT", records);

  // The plain loop, with the unhurried score.
  std::vector<std::int64_t> self;
  // Each text's score with itself is worked out once, because Similarity needs those of both texts
  // for every pair.
  for (const std::string& t : texts)
    self.push_back(CMPSTR_REFERENCE(t.data(), t.size(), t.data(), t.size()));
  struct Expected {
    double similarity;
    std::size_t a, b;
  };
  std::vector<Expected> expected;
  for (std::size_t a = 0; a < texts.size(); ++a)
    for (std::size_t b = a + 1; b < texts.size(); ++b) {
      // A text that scores nothing with itself, such as an empty one, belongs to no pair.
      if (self[a] == 0 || self[b] == 0) continue;
      const double s = search::Similarity(
          CMPSTR_REFERENCE(texts[a].data(), texts[a].size(), texts[b].data(), texts[b].size()),
          self[a], self[b]);
      if (s >= 0.5) expected.push_back({s, a, b});
    }
  // The output is compared line by line, so pairs of equal similarity need a fixed order too. The
  // stable sort leaves them as the loops made them, by a and then by b.
  std::stable_sort(expected.begin(), expected.end(), [](const Expected& x, const Expected& y) {
    return x.similarity > y.similarity;
  });
  // Guards against a random bank with hardly any pairs, where the comparison below would prove
  // little.
  ASSERT_GT(expected.size(), 20u);

  const clitest::Ran ran =
      clitest::RunOn(dir / "BANK", {"duplicates", "--min-similarity", "0.5"}, dir.path().string());
  ASSERT_EQ(ran.status, 0) << ran.err;
  std::istringstream lines(ran.out);
  std::string line;
  std::size_t n = 0;
  while (std::getline(lines, line)) {
    // Stops at a line too many, before expected[n] would be read beyond its end.
    ASSERT_LT(n, expected.size());
    double similarity = 0;
    std::size_t r1 = 0, r2 = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%lf\t%zu\t", &similarity, &r1), 2) << line;
    // The second record's number is the first field after the first question.
    std::vector<std::string> fields(1);
    // Splitting by hand keeps empty fields, above all the last one. A line has ten tabs and so
    // eleven fields, with the second record's position at index 5.
    for (const char ch : line) {
      if (ch == '\t')
        fields.emplace_back();
      else
        fields.back() += ch;
    }
    ASSERT_EQ(fields.size(), 11u) << line;
    r2 = std::stoul(fields[5]);
    char shown[32];
    // The figures are compared as text of six decimals, the precision the command prints, so
    // rounding is the same on both sides.
    std::snprintf(shown, sizeof shown, "%.6f", expected[n].similarity);
    EXPECT_EQ(fields[0], shown) << n;
    // No answers at all: alike, in the given order.
    EXPECT_EQ(fields[9], "1.000000") << n;
    EXPECT_EQ(fields[10], "") << n;
    EXPECT_EQ(r1, expected[n].a + 1) << n;
    EXPECT_EQ(r2, expected[n].b + 1) << n;
    ++n;
  }
  // Catches the opposite case, output that ends before all expected pairs were shown.
  EXPECT_EQ(n, expected.size());
}

std::string Six(double v) {
  char s[32];
  std::snprintf(s, sizeof s, "%.6f", v);
  return s;
}

// How a TSV line shows the pairing.
std::string Order(const search::AnswersLikeness& l) {
  // Answers that match in place leave the column empty; otherwise it holds the letters, such as
  // "bca".
  return l.InGivenOrder() ? "" : l.Letters();
}

class AlikeBank : public ::testing::Test {
 protected:
  // The same question with other answers (1, 2), other words with the same
  // answers in another order (1, 3), and one unlike the others.
  void SetUp() override {
    bank_ = {{"Kiu estas la chefurbo de A\xF9strio?", {"Vieno", "Prago", "Berno"}},
             {"Kiu estas la chefurbo de A\xF9strio?", {"Graz", "Linz", "Salzburgo"}},
             {"Kiu estas la chefurbo de A\xF9strio ?", {"Berno", "Vieno", "Prago"}},
             {"Kiom da kruroj havas araneo?", {"8", "6", "10"}}};
    std::vector<registrero> records;
    for (std::size_t i = 0; i < bank_.size(); ++i) {
      const Question& q = bank_[i];
      records.push_back(testsupport::MakeRecord("geo", static_cast<int>(i + 1), q.text, 0,
                                                q.answers[0], q.answers[1], q.answers[2]));
    }
    testsupport::WriteBank(dir_ / "BANK.DAT", records);
  }

  // The bank is named without its extension, while SetUp writes BANK.DAT.
  clitest::Ran Run(const std::vector<std::string>& args) {
    return clitest::RunOn(dir_ / "BANK", args, dir_.path().string());
  }

  // A TSV line of duplicates for records a and b (from 0).
  std::string Line(std::size_t a, std::size_t b) const {
    // Both figures come from the plain scoring and not from the search under test. They appear in
    // each line whichever of them --by selects with.
    const double question = TextLikeness(bank_[a].text, bank_[b].text);
    const search::AnswersLikeness answers =
        PlainAnswersLikeness(bank_[a].answers, bank_[b].answers);
    return Six(question) + "\t" + std::to_string(a + 1) + "\tgeo\t" + std::to_string(a + 1) + "\t" +
           formats::FromBank(bank_[a].text) + "\t" + std::to_string(b + 1) + "\tgeo\t" +
           std::to_string(b + 1) + "\t" + formats::FromBank(bank_[b].text) + "\t" +
           Six(answers.similarity) + "\t" + Order(answers) + "\n";
  }

  testsupport::TempDir dir_;
  // The question at index i is record i + 1 of the bank file and number i + 1 of geo, its text in
  // the bank's own bytes.
  std::vector<Question> bank_;
};

TEST_F(AlikeBank, DuplicatesTellsTheSameQuestionWithOtherAnswersFromOtherWordsForTheSame) {
  // The cases below depend on these figures. The reworded question has to stay under 0.95, or the
  // last case would list it.
  const double reworded = TextLikeness(bank_[0].text, bank_[2].text);
  ASSERT_GE(reworded, 0.8);
  ASSERT_LT(reworded, 0.95);
  const search::AnswersLikeness same = PlainAnswersLikeness(bank_[0].answers, bank_[2].answers);
  ASSERT_EQ(same.similarity, 1.0);
  // Each letter tells where an answer of the first question stands in the second: Vieno is at b,
  // Prago at c and Berno at a.
  ASSERT_EQ(same.Letters(), "bca");
  ASSERT_LT(PlainAnswersLikeness(bank_[0].answers, bank_[1].answers).similarity, 0.8);
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // Without --by the question texts decide. Records 1 and 2 have the same text, so their pair
  // leads with 1.000000, and the two pairs with record 3 tie and follow in record order. With
  // both, each figure must reach the threshold: in the last case the answers do and the texts do
  // not.
  const std::vector<Case> cases = {
      {{"duplicates"}, Line(0, 1) + Line(0, 2) + Line(1, 2)},
      {{"duplicates", "--by", "question"}, Line(0, 1) + Line(0, 2) + Line(1, 2)},
      {{"duplicates", "--by", "answers"}, Line(0, 2)},
      {{"duplicates", "--by", "both"}, Line(0, 2)},
      {{"duplicates", "--by", "answers", "--min-similarity", "1"}, Line(0, 2)},
      {{"duplicates", "--by", "both", "--min-similarity", "0.95"}, ""},
  };
  for (const Case& c : cases) {
    const clitest::Ran ran = Run(c.args);
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out, c.out) << c.args.back();
  }

  // Though the answers select the pair here, "similarity" remains the figure of the question
  // texts.
  const clitest::Ran json = Run({"duplicates", "--by", "answers", "--format", "json"});
  EXPECT_EQ(json.out,
            "[\n  {\"similarity\":" + Six(reworded) +
                ",\"first\":{\"record\":1,\"category\":\"geo\",\"number\":1,\"question\":\"" +
                formats::FromBank(bank_[0].text) +
                "\"},\"second\":{\"record\":3,\"category\":\"geo\",\"number\":3,\"question\":\"" +
                formats::FromBank(bank_[2].text) +
                "\"},\"answers_similarity\":1.000000,\"answers_order\":\"bca\"}\n]\n");
  const clitest::Ran header = Run({"duplicates", "--by", "both", "--header"});
  EXPECT_EQ(header.out.substr(0, header.out.find('\n')),
            "similarity\trecord1\tcategory1\tnumber1\tquestion1\trecord2\tcategory2\tnumber2\t"
            "question2\tanswers_similarity\tanswers_order");

  // A value that is almost right is refused with status 2 and an empty output. The rfind from
  // position 0 tests that the message begins with this line.
  const clitest::Ran bad = Run({"duplicates", "--by", "answer"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err.rfind("demandaro-cli: --by takes question, answers or both\n", 0), 0u)
      << bad.err;
}

TEST_F(AlikeBank, ADryRunShowsBothFiguresForEveryOtherQuestion) {
  const std::string reworded = "Kiu estas la chefurbo de A\xF9strio!";
  // The import below is given no file name and reads this BANK.LIS beside the bank. A line holds
  // category, number, question, correct answer and the three answers.
  testsupport::WriteBytes(
      dir_ / "BANK.LIS", "\"hist\";1;\"" + bank_[0].text +
                             "\";0;\"Linz\";\"Graz\";\"Insbruko\"\r\n"
                             "\"hist\";2;\"" +
                             reworded +
                             "\";0;\"Prago\";\"Berno\";\"Vieno\"\r\n"
                             "\"geo\";4;\"Kiom da kruroj havas araneo?\";0;\"8\";\"6\";\"12\"\r\n");
  const std::array<std::string, 3> first = {"Linz", "Graz", "Insbruko"};
  const std::array<std::string, 3> legs = {"8", "6", "12"};
  const search::AnswersLikeness other = PlainAnswersLikeness(first, bank_[0].answers);
  const search::AnswersLikeness fewer = PlainAnswersLikeness(legs, bank_[3].answers);
  ASSERT_GT(TextLikeness(reworded, bank_[0].text), TextLikeness(reworded, bank_[2].text));
  const std::string austria = formats::FromBank(bank_[0].text);
  const std::string spider = formats::FromBank(bank_[3].text);
  const clitest::Ran tsv = Run({"import", "--dry-run", "--header"});
  EXPECT_EQ(tsv.status, 0) << tsv.err;
  // The third question has the category and number of a recorded one, so it replaces that record
  // and is compared with it too.
  EXPECT_EQ(tsv.out,
            "line\taction\tcategory\tnumber\tquestion\tsimilarity\tother_category\tother_number\t"
            "other_question\tanswers_similarity\tanswers_order\n"
            // The same question, other answers: the first recorded of the two.
            "1\tnew\thist\t1\t" +
                austria + "\t1.000000\tgeo\t1\t" + austria + "\t" + Six(other.similarity) + "\t" +
                Order(other) +
                "\n"
                // Other words, the same answers in another order.
                "2\tnew\thist\t2\t" +
                formats::FromBank(reworded) + "\t" + Six(TextLikeness(reworded, bank_[0].text)) +
                "\tgeo\t1\t" + austria +
                "\t1.000000\tbca\n"
                "3\treplaces\tgeo\t4\t" +
                spider + "\t1.000000\tgeo\t4\t" + spider + "\t" + Six(fewer.similarity) + "\t" +
                Order(fewer) + "\n");
  const clitest::Ran json = Run({"import", "--dry-run", "--format", "json"});
  EXPECT_NE(json.out.find("\"answers_similarity\":1.000000,\"answers_order\":\"bca\"}"),
            std::string::npos)
      << json.out;
  // JSON spells out the given order as "abc", where the TSV line leaves the column empty.
  EXPECT_NE(json.out.find("\"answers_similarity\":" + Six(fewer.similarity) +
                          ",\"answers_order\":\"abc\"}"),
            std::string::npos)
      << json.out;
}

}  // namespace
