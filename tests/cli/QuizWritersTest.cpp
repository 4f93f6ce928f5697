// The GIFT and Moodle XML writers on texts that a platform's reader would
// otherwise take apart: what each writes so that the text comes back whole.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/plain_formats.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::MakeRecord;

TEST(GiftWriter, KeepsWhatAReaderWouldTakeForMarkupAsText) {
  struct Case {
    const char* what;
    registrero record;
    std::string block;  // the question's line, or the category's
  };
  // A percent sign at the start would be read as a weight, so the writer puts its own weight
  // before it: in %100%%50%x the reader takes %100% and leaves %50%x as text. A wrong answer gets
  // %0% instead. A leading format tag is shielded by [plain] on that answer alone, while [b] and
  // [htm] stay bare. A slash is doubled in the category's path, where a single one parts two
  // levels, but not in the title.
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
    std::vector<cli::LeftOut> leftOut;
    const std::string gift = cli::WriteGift({c.record}, leftOut);
    EXPECT_TRUE(leftOut.empty()) << c.what;
    // The line feed put before the output lets its first line match too, so a block has to be a
    // whole line and not a piece of one.
    EXPECT_NE(("\n" + gift).find("\n" + c.block + "\n"), std::string::npos) << c.what << ":\n"
                                                                            << gift;
  }
}

}  // namespace
