#include "text/utf8_check.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "text/cp1252.h"

namespace {

using cp1252::JudgeUtf8;
using cp1252::Utf8SequenceLength;
using cp1252::Utf8Verdict;

TEST(Utf8Check, SequenceLengthsAtTheEdgesOfTheValidRanges) {
  const struct {
    std::string_view bytes;
    int length;
  } cases[] = {
      {"a", 1},
      {"\xC4\x89", 2},            // ĉ
      {"\xE2\x82\xAC", 3},        // €
      {"\xF0\x9F\x98\x80", 4},    // U+1F600
      {"\xF4\x8F\xBF\xBF", 4},    // U+10FFFF, the last one
      {"\xC0\xAF", 0},            // overlong '/'
      {"\xC1\xBF", 0},            // overlong
      {"\xE0\x9F\xBF", 0},        // overlong three-byte form
      {"\xED\xA0\x80", 0},        // a surrogate
      {"\xF0\x8F\xBF\xBF", 0},    // overlong four-byte form
      {"\xF4\x90\x80\x80", 0},    // past U+10FFFF
      {"\xF5\x80\x80\x80", 0},    // no such lead byte
      {"\x89", 0},                // a continuation byte alone
      {"\xE9t", 0},               // Windows-1252 é before a letter
      {"\xC4", cp1252::kCutOff},  // the rest not read yet
      {"\xE2\x82", cp1252::kCutOff},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Utf8SequenceLength(c.bytes), c.length) << testing::PrintToString(c.bytes);
}

// Every reader of UTF-8 decodes through this one function: a broken
// sequence is one U+FFFD and the bytes after its well-formed start are read
// afresh, so a letter after it is never swallowed.
TEST(Utf8Check, DecodingGivesTheCodePointOrTheWellFormedStartOfABrokenSequence) {
  const struct {
    std::string_view bytes;
    char32_t c;
    std::size_t length;
    bool valid;
    bool cutOff;
  } cases[] = {
      {"a", U'a', 1, true, false},
      {"\xC4\x89x", 0x0109, 2, true, false},
      {"\xE2\x82\xAC", 0x20AC, 3, true, false},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4, true, false},
      {"\xC2\x85", 0x85, 2, true, false},  // a C1 control is valid UTF-8
      {"\xE2\x82t", 0xFFFD, 2, false, false},
      {"\xED\xA0\x80", 0xFFFD, 1, false, false},
      {"\x89t", 0xFFFD, 1, false, false},
      {"\xF0\x9F\x98", 0xFFFD, 3, false, true},
  };
  for (const auto& c : cases) {
    const cp1252::Utf8Sequence s = cp1252::DecodeUtf8Sequence(c.bytes);
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(s.c, c.c);
    EXPECT_EQ(s.length, c.length);
    EXPECT_EQ(s.valid, c.valid);
    EXPECT_EQ(s.cutOff, c.cutOff);
  }
}

TEST(Utf8Check, FindsTheC1ControlsAndNothingElse) {
  const std::string_view text = "a\xC2\x9B[\xC2\xA0\xC2\x80\xC2";
  EXPECT_EQ(cp1252::C1ControlAt(text, 1), std::optional<unsigned char>(0x9B));
  EXPECT_EQ(cp1252::C1ControlAt(text, 6), std::optional<unsigned char>(0x80));
  for (const std::size_t i : {0u, 2u, 3u, 4u, 8u, 9u})
    EXPECT_EQ(cp1252::C1ControlAt(text, i), std::nullopt) << i;
}

TEST(Utf8Check, OneValidSequenceAndNoInvalidOneMakeUtf8) {
  const struct {
    std::string_view bytes;
    bool atEnd;
    Utf8Verdict verdict;
  } cases[] = {
      {"\xC4\x89ielo\";1;\n", false, Utf8Verdict::kUtf8},
      {"\xC3\xA9t\xC3\xA9", true, Utf8Verdict::kUtf8},
      {"\xC4\x89i\xE9t", false, Utf8Verdict::kNotUtf8},  // a later Windows-1252 é
      {"\xE9t\xC3\xA9", false, Utf8Verdict::kNotUtf8},
      {"\xE9", true, Utf8Verdict::kNotUtf8},         // é that ends the file
      {"\xC4\x89i\xC4", false, Utf8Verdict::kUtf8},  // the cut one is left out
      {"\xC4\x89i\xC4", true, Utf8Verdict::kNotUtf8},
      {"\xC4", false, Utf8Verdict::kUndecided},
      {"ascii only", true, Utf8Verdict::kUndecided},
  };
  for (const auto& c : cases)
    EXPECT_EQ(JudgeUtf8(c.bytes, c.atEnd), c.verdict) << testing::PrintToString(c.bytes);
}

TEST(Utf8Check, NoWindows1252AccentedLetterBeforeAsciiIsUtf8) {
  // What a Windows-1252 list holds: a letter of 0x80-0xFF, then ASCII.
  for (int b = 0x80; b < 0x100; ++b) {
    const std::string text = std::string(1, static_cast<char>(b)) + "\";1;\"x\"\r\n";
    EXPECT_EQ(JudgeUtf8(text, true), Utf8Verdict::kNotUtf8) << "byte " << b;
  }
  // And every Windows-1252 character written as UTF-8 is UTF-8.
  for (int b = 0x80; b < 0x100; ++b) {
    const std::string text = cp1252::ToUtf8(std::string(1, static_cast<char>(b))) + "\";1\n";
    EXPECT_EQ(JudgeUtf8(text, true), Utf8Verdict::kUtf8) << "byte " << b;
  }
}

}  // namespace
