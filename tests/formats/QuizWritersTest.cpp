// The GIFT and Moodle XML writers on texts that a platform's reader would
// otherwise take apart: what each writes so that the text comes back whole.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "formats/plain_formats.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::MakeRecord;

// In an update run the file is written before it is read, so the comparison passes whatever the
// writer gave.
void ExpectGolden(const std::string& name, const std::string& actual) {
  const std::string path = std::string(QUIZ_GOLDEN_DIR) + "/" + name;
  const char* update = std::getenv("DEMANDARO_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") testsupport::WriteBytes(path, actual);
  EXPECT_EQ(testsupport::ReadBytes(path), actual) << name;
}

TEST(GiftWriter, KeepsWhatAReaderWouldTakeForMarkupAsText) {
  struct Case {
    const char* what;
    registrero record;
    // Compared as a whole line, without its line end.
    std::string block;  // the question's line, or the category's
  };
  // A weight is written only where the answer itself starts with %: the reader takes %100% or %0%
  // as the weight and leaves "%50%x" or "%" as text. In the same way [plain] is put before an
  // answer that starts with a format tag; "[b]" is none and stays bare. The category doubles its
  // slash, which would separate names there, but the title keeps a single one.
  const Case cases[] = {
      {"a weight-like start of a correct answer", MakeRecord("k", 1, "q", 0, "%50%x", "y", "z"),
       "::k 1::[plain]q {=%100%%50%x ~y ~z}"},
      {"a percent sign starting a wrong answer", MakeRecord("k", 1, "q", 0, "x", "%", "z"),
       "::k 1::[plain]q {=x ~%0%% ~z}"},
      {"a format tag starting an answer", MakeRecord("k", 1, "q", 2, "[html]<b>", "[moodle]", "z"),
       "::k 1::[plain]q {~[plain][html]<b> ~[plain][moodle] =z}"},
      {"a bracket that is no format tag", MakeRecord("k", 1, "q", 0, "[b]", "[htm]", "z"),
       "::k 1::[plain]q {=[b] ~[htm] ~z}"},
      {"a slash of the category", MakeRecord("a/b", 1, "q", 0, "x", "y", "z"), "$CATEGORY: a//b"},
      {"the slash in the title", MakeRecord("a/b", 1, "q", 0, "x", "y", "z"),
       "::a/b 1::[plain]q {=x ~y ~z}"},
  };
  for (const Case& c : cases) {
    std::vector<formats::LeftOut> leftOut;
    const std::string gift = formats::WriteGift({c.record}, leftOut);
    EXPECT_TRUE(leftOut.empty()) << c.what;
    // The \n on both sides makes the block match a complete line; the one put before the text lets
    // the first line match too.
    EXPECT_NE(("\n" + gift).find("\n" + c.block + "\n"), std::string::npos) << c.what << ":\n"
                                                                            << gift;
  }
}

TEST(MoodleXmlWriter, EscapesEveryTextAndLeavesOutWhatXmlCannotCarry) {
  // Texts are Windows-1252: \x80 is the euro sign, \xFC is ü. The quoted "citita" is split into
  // two literals because \x93 would take the c after it as another hex digit. "]]>" is there
  // because it would end a CDATA section.
  const std::vector<registrero> bank = {
      MakeRecord("geo", 1, "Kiu rivero fluas tra \"Parizo\"?", 1, "Rejno", "Sejno", "Danubo"),
      MakeRecord("html", 1, "Kion montras <b>x</b> & <i>y</i>?", 0, "a < b", "]]>", "x]]>y]]>"),
      MakeRecord("geo", 2, "Kio kostas 5 \x80 en Z\xFCrich?", 2,
                 "\x93"
                 "citita\x94",
                 "'apostrofo'", "&amp;"),
      MakeRecord("a/b", 7, "Kio estas en a/b?", 0, "x", "y", "z"),
      MakeRecord("geo", 3, "Kies respondo ne ekzistas?", 3, "x", "y", "z"),
      MakeRecord("geo", 4, "Sonorilo\x07?", 0, "x", "y", "z"),
      MakeRecord("mat", -5, "Unua linio\r\ndua\tlinio", 2, "a]]\r>b<", "2", "3"),
      MakeRecord("mat", 6, "Kio?", 1, "x", "y\x1B[31m", "z"),
      MakeRecord("\x01", 1, "Kio?", 1, "x", "y", "z"),
  };
  std::vector<formats::LeftOut> leftOut;
  ExpectGolden("bank.moodle.xml", formats::WriteMoodleXml(bank, leftOut));
  const std::string carry = " holds a control character, which XML cannot carry";
  // Has to stop the test: the loop below runs over leftOut and indexes the four expected entries
  // with the same i.
  ASSERT_EQ(leftOut.size(), 4u);
  // The indexes count from 0 in the bank. Record 6 is not among them although its text holds \r,
  // \n and TAB, the control characters that XML 1.0 allows.
  const std::pair<std::size_t, std::string> expected[] = {
      {4, "its correct answer is 3, not 0 to 2"},
      {5, "the question" + carry},
      {7, "answer b" + carry},
      {8, "the category" + carry},
  };
  for (std::size_t i = 0; i < leftOut.size(); ++i) {
    EXPECT_EQ(leftOut[i].index, expected[i].first);
    EXPECT_EQ(leftOut[i].reason, expected[i].second);
  }
}

// Without records the writer still gives a complete document, so the file stays readable as XML.
TEST(MoodleXmlWriter, AnEmptyBankIsAnEmptyQuiz) {
  std::vector<formats::LeftOut> leftOut;
  EXPECT_EQ(formats::WriteMoodleXml({}, leftOut),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<quiz>\n</quiz>\n");
  EXPECT_TRUE(leftOut.empty());
}

}  // namespace
