// Export then import gives back the bank: our own GIFT and Moodle XML texts
// read back as the records they were written from, on a bank of every
// character the formats mark up and on generated banks.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "formats/gift_reader.h"
#include "formats/moodle_xml_reader.h"
#include "formats/plain_formats.h"
#include "tests/cli/cli_runner.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::MakeRecord;

registrero AsRecord(const formats::IncomingQuestion& q) {
  return MakeRecord(q.category, q.number.value_or(0), q.question, q.correct, q.answers[0],
                    q.answers[1], q.answers[2]);
}

// Every record of `expected` read back once, with its key, and nothing else.
void ExpectReadBack(const std::vector<registrero>& expected, const formats::ReadResult& read,
                    const std::string& text) {
  std::map<std::pair<std::string, int>, const registrero*> byKey;
  for (const registrero& r : expected)
    byKey[{std::string(KampTeksto(r.Kateg)), static_cast<int>(r.Nombro)}] = &r;
  ASSERT_EQ(read.questions.size(), expected.size()) << text;
  for (const formats::IncomingQuestion& q : read.questions) {
    ASSERT_TRUE(q.number) << "line " << q.line << " lost its key\n" << text;
    const auto found = byKey.find({q.category, *q.number});
    ASSERT_NE(found, byKey.end()) << "line " << q.line << "\n" << text;
    EXPECT_RECORD_EQ(*found->second, AsRecord(q)) << "line " << q.line << "\n" << text;
    byKey.erase(found);
  }
}

// Every character that GIFT, HTML or XML marks up, in every field.
std::vector<registrero> MarkupBank() {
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
      MakeRecord("a/b::c", -7, "<b>&amp;</b> ]]> \\n //", 1, "%50%", "[html]x", "->"),
      MakeRecord("", 0, "Sen kategorio", 0, "{T}", "####", "$CATEGORY: x"),
      MakeRecord("//", 32767, "\xA0", 2, "\x81\x8D\x8F\x90\x9D", "&#265;", "T"),
  };
}

// What the bank holds that a reader gets back: all but the records whose
// correct answer is out of range or that have an empty answer, which the
// writers leave out; a line break is one blank, as the form's fields are
// single lines.
std::vector<registrero> Importable(std::vector<registrero> bank) {
  std::erase_if(bank, [](const registrero& r) {
    return r.BonaResp > 2 || std::any_of(std::begin(r.Respondo), std::end(r.Respondo),
                                         [](const char* a) { return a[0] == '\0'; });
  });
  for (registrero& r : bank)
    if (const std::string_view text = KampTeksto(r.Demando); text.find("\r\n") != text.npos) {
      const std::size_t at = text.find("\r\n");
      const std::string question =
          std::string(text.substr(0, at)) + " " + std::string(text.substr(at + 2));
      r = MakeRecord(std::string(KampTeksto(r.Kateg)), r.Nombro, question, r.BonaResp,
                     std::string(KampTeksto(r.Respondo[0])), std::string(KampTeksto(r.Respondo[1])),
                     std::string(KampTeksto(r.Respondo[2])));
    }
  return bank;
}

TEST(QuizRoundTrip, OurGiftExportReadsBackAsTheSameQuestions) {
  testsupport::TempDir dir;
  testsupport::WriteBank(dir / "BANK.DAT", MarkupBank());
  const clitest::Ran ran =
      clitest::RunOn(dir / "BANK", {"export", "--format", "gift"}, dir.path().string());
  ASSERT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.err,
            "demandaro-cli: left out of the GIFT text: record 5, key \"geo\" 3: its correct answer "
            "is 5, not 0 to 2\n"
            "demandaro-cli: left out of the GIFT text: record 7, key \"mat\" 3: answer c is empty: "
            "a platform's GIFT import drops it\n");
  const formats::ReadResult read = formats::ReadGift(ran.out);
  ExpectReadBack(Importable(MarkupBank()), read, ran.out);
  EXPECT_TRUE(read.reports.empty());
}

TEST(QuizRoundTrip, OurMoodleXmlReadsBackAsTheSameQuestions) {
  std::vector<formats::LeftOut> leftOut;
  const std::string xml = formats::WriteMoodleXml(MarkupBank(), leftOut);
  ASSERT_EQ(leftOut.size(), 2u);
  EXPECT_EQ(leftOut[1].index, 6u);
  EXPECT_EQ(leftOut[1].reason, "answer c is empty: a platform's Moodle XML import drops it");
  const formats::ReadResult read = formats::ReadMoodleXml(xml);
  ExpectReadBack(Importable(MarkupBank()), read, xml);
  EXPECT_TRUE(read.reports.empty());
}

// Banks of random texts, heavy with what the formats mark up, within the
// fields' sizes and without control characters, which no reader takes.
class Banks {
 public:
  explicit Banks(unsigned seed) : random_(seed) {}

  // `blankEnds`: whether a text may start or end with a space, which GIFT
  // and a category path trim.
  std::vector<registrero> Next(bool blankEnds) {
    std::vector<registrero> bank;
    std::set<std::pair<std::string, int>> keys;
    const int size = Uniform(0, 24);
    std::vector<std::string> categories;
    for (int i = 0; i < 4; ++i) categories.push_back(Text(15, false));
    for (int i = 0; i < size; ++i) {
      const std::string category = categories[static_cast<std::size_t>(Uniform(0, 3))];
      const int number = Uniform(-32768, 32767);
      if (!keys.insert({category, number}).second) continue;
      bank.push_back(MakeRecord(category, number, Text(200, blankEnds), Uniform(0, 2),
                                Answer(blankEnds), Answer(blankEnds), Answer(blankEnds)));
    }
    return bank;
  }

 private:
  int Uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  // Not empty nor blank: the writers leave out a question with an empty
  // answer, which a platform drops.
  std::string Answer(bool blankEnds) {
    for (;;)
      if (std::string text = Text(60, blankEnds); text.find_first_not_of(' ') != std::string::npos)
        return text;
  }

  std::string Text(std::size_t limit, bool blankEnds) {
    static const std::string kMarkup[] = {
        "~",   "=",    "#",    "{",     "}",          ":",       "\\",       "/",
        "//",  "%",    "%50%", "%100%", "[html]",     "[plain]", "[moodle]", "[markdown]",
        "]]>", "<b>",  "</p>", "&amp;", "&",          "<",       ">",        "->",
        "::",  "\\n",  "####", "T",     "$CATEGORY:", "\"",      "'",        " ",
        "  ",  "\xA0", "<!--", "&#10;", "<![CDATA[",  "A) ",     "ANSWER: ",
    };
    std::string text;
    const std::size_t length = static_cast<std::size_t>(Uniform(0, static_cast<int>(limit)));
    while (text.size() < length) {
      if (Uniform(0, 2) == 0) {
        text +=
            kMarkup[static_cast<std::size_t>(Uniform(0, static_cast<int>(std::size(kMarkup)) - 1))];
      } else {
        // A printable byte: ASCII, or one of the upper half, C1 included.
        const int byte = Uniform(0x20, 0x7E + 0x80);
        text.push_back(static_cast<char>(byte <= 0x7E ? byte : byte + 1));
      }
    }
    text.resize(std::min(text.size(), limit));
    if (!blankEnds) {
      while (!text.empty() && text.back() == ' ') text.pop_back();
      while (!text.empty() && text.front() == ' ') text.erase(0, 1);
    }
    return text;
  }

  std::mt19937 random_;
};

// Each writer against its reader. Moodle XML keeps a text's blank ends;
// GIFT and a category path trim them.
TEST(QuizRoundTrip, EachFormatGivesBackEveryGeneratedBank) {
  struct Format {
    const char* name;
    bool blankEnds;
    std::string (*write)(const std::vector<registrero>&, std::vector<formats::LeftOut>&);
    formats::ReadResult (*read)(std::string_view);
  };
  const Format kFormats[] = {
      {"GIFT", false, &formats::WriteGift,
       [](std::string_view text) { return formats::ReadGift(text); }},
      {"Moodle XML", true, &formats::WriteMoodleXml,
       [](std::string_view text) { return formats::ReadMoodleXml(text); }},
  };
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    Banks banks(16);
    for (int i = 0; i < 300; ++i) {
      const std::vector<registrero> bank = banks.Next(format.blankEnds);
      std::vector<formats::LeftOut> leftOut;
      const std::string text = format.write(bank, leftOut);
      EXPECT_TRUE(leftOut.empty());
      const formats::ReadResult read = format.read(text);
      EXPECT_TRUE(read.reports.empty())
          << read.reports[0].line << ": " << read.reports[0].reason << "\n"
          << text;
      ExpectReadBack(bank, read, text);
      if (HasFailure()) return;
    }
  }
}

}  // namespace
