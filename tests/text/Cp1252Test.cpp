#include "text/cp1252.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

std::string Byte(int b) {
  return std::string(1, static_cast<char>(b));
}

// The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would never
// end.
TEST(Cp1252, EveryByteRoundTripsThroughItsCodePoint) {
  for (int b = 0; b < 256; ++b) {
    const char32_t c = cp1252::ToUnicode(static_cast<std::uint8_t>(b));
    EXPECT_EQ(cp1252::FromUnicode(c), std::optional<std::uint8_t>(b)) << "byte " << b;
  }
}

TEST(Cp1252, EveryByteRoundTripsThroughUtf8) {
  std::string all;
  for (int b = 0; b < 256; ++b) {
    const std::string utf8 = cp1252::ToUtf8(Byte(b));
    const cp1252::StrictResult strict = cp1252::FromUtf8Strict(utf8);
    EXPECT_EQ(strict.bad, std::nullopt) << "byte " << b;
    EXPECT_EQ(strict.bytes, Byte(b)) << "byte " << b;
    EXPECT_EQ(cp1252::FoldUtf8(utf8), Byte(b)) << "byte " << b;
    // None of the 256 characters is a combining mark (U+0300 to U+036F), so the joined string
    // gives the converter nothing to merge with the character before it.
    all += Byte(b);
  }
  // Neighbours must not run into each other either.
  EXPECT_EQ(cp1252::FromUtf8Strict(cp1252::ToUtf8(all)).bytes, all);
  EXPECT_EQ(cp1252::FoldUtf8(cp1252::ToUtf8(all)), all);
}

TEST(Cp1252, BytesShowTheirWindowsCharacters) {
  const struct {
    int byte;
    char32_t c;
    std::string_view utf8;
  } cases[] = {
      {0x41, U'A', "A"},        {0x80, U'€', "€"},        {0x8A, U'Š', "Š"},
      {0x9F, U'Ÿ', "Ÿ"},        {0xF9, U'ù', "ù"},        {0x81, 0x81, "\xC2\x81"},
      {0x9D, 0x9D, "\xC2\x9D"}, {0xA0, 0xA0, "\xC2\xA0"}, {0xFF, U'ÿ', "ÿ"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cp1252::ToUnicode(static_cast<std::uint8_t>(c.byte)), c.c) << "byte " << c.byte;
    EXPECT_EQ(cp1252::ToUtf8(Byte(c.byte)), c.utf8) << "byte " << c.byte;
  }
  // The 'a' is added separately because a hex escape takes every hex digit that follows: "\xF9a"
  // would be read as one oversized character.
  const std::string antaua = std::string("An&ta\xF9") + 'a';  // a caption of the program
  EXPECT_EQ(cp1252::ToUtf8(antaua), "An&taùa");
  // ŭ (U+016D) and ù (U+00F9) both become byte 0xF9, so folding and then calling ToUtf8 gives back
  // ù, not ŭ.
  EXPECT_EQ(cp1252::FoldUtf8("An&taŭa"), antaua);
}

// U+0080, U+0082 and U+009F are refused because their bytes show €, ‚ and Ÿ instead. U+0081 would
// pass, since byte 0x81 keeps its own value.
TEST(Cp1252, FromUnicodeRefusesWhatNoByteHolds) {
  for (const char32_t c : {char32_t{0x80}, char32_t{0x82}, char32_t{0x9F}, char32_t{0x100},
                           char32_t{0x20AD}, char32_t{0xFFFD}, char32_t{0x110000}}) {
    EXPECT_EQ(cp1252::FromUnicode(c), std::nullopt) << "U+" << std::hex << unsigned{c};
  }
}

struct FoldCase {
  std::string_view utf8;
  std::string_view bytes;
};

TEST(Cp1252, FoldSpellsEsperantoLettersWithH) {
  const FoldCase cases[] = {
      {"ĉĝĥĵŝŭ", "chghhhjhsh\xF9"},
      {"ĈĜĤĴŜŬ", "ChGhHhJhSh\xD9"},
      {"ĉu ŝi ĝuas ŭ", "chu shi ghuas \xF9"},
      {"Serĉu, Ŝanĝu", "Serchu, Shanghu"},
      {"c\u0302u s\u0302i u\u0306", "chu shi \xF9"},  // decomposed
  };
  for (const FoldCase& c : cases) {
    EXPECT_EQ(cp1252::FoldUtf8(c.utf8), c.bytes) << c.utf8;
    // The strict form gives the same bytes because these spellings are marked as Esperanto in the
    // table; other spellings, such as "ij" for ĳ, it refuses.
    EXPECT_EQ(cp1252::FromUtf8Strict(c.utf8).bytes, c.bytes) << c.utf8;
  }
}

// Folding follows base letters until one fits: ở goes to ơ, then to o, while ǖ stops at ü, byte
// 0xFC. Marks are composed first, so a, U+0302, U+0301 becomes ấ and then falls back to â, byte
// 0xE2.
TEST(Cp1252, FoldDropsOnlyTheMarksWindows1252Lacks) {
  const FoldCase cases[] = {
      {"Erdős Pál, Łukasz", "Erdos P\xE1l, Lukasz"},
      {"ł ǧ ǎ Ș ţ", "l g a S t"},
      {"ǖ ǽ ế ở", "\xFC \xE6 \xEA o"},  // a mark that fits stays
      {"ĳ ǆ ŀl ẞ", "ij d\x9E l\xB7l SS"},
      {"e\u0301te\u0301", "\xE9t\xE9"},  // decomposed, composes to what fits
      {"o\u030B z\u030C", "o \x9E"},     // composes, then folds
      {"x\u0301", "x"},                  // no such letter: the mark goes
      {"a\u0302\u0301", "\xE2"},         // composes twice, keeps what fits
      {"\u0301a", "?a"},                 // a mark with nothing before it
      {"\u043A\u0306", "?"},             // the mark joins the refused letter
  };
  for (const FoldCase& c : cases) EXPECT_EQ(cp1252::FoldUtf8(c.utf8), c.bytes) << c.utf8;
}

TEST(Cp1252, FoldCoversLatinExtendedA) {
  for (char32_t c = 0x100; c <= 0x17F; ++c) {
    const std::string folded = cp1252::FoldCodePoints(std::u32string(1, c));
    // A '?' means the letter has no byte, spelling or base letter to fall back on.
    EXPECT_FALSE(folded.empty() || folded.find('?') != std::string::npos)
        << "U+" << std::hex << unsigned{c} << " folds to " << folded;
  }
}

// There is one '?' for each decoded character or broken sequence, not for each byte. E2 82 is a
// well-formed start and counts once, but ED A0 80 counts three times: A0 is out of range after ED,
// so each byte is read on its own.
TEST(Cp1252, FoldMakesEverythingElseAQuestionMark) {
  const FoldCase cases[] = {
      {"漢字", "??"},
      {"a😀b", "a?b"},
      {"Москва", "??????"},
      {"\xFF\xFE", "??"},
      {"a\x80z", "a?z"},             // a lone continuation byte
      {"\xC3", "?"},                 // cut short at the end
      {"\xE2\x82z", "?z"},           // cut short before a letter, which survives
      {"\xC0\xAF", "??"},            // overlong
      {"\xED\xA0\x80", "???"},       // a surrogate
      {"\xF4\x90\x80\x80", "????"},  // beyond U+10FFFF
      {"\xEF\xBF\xBD", "?"},         // U+FFFD itself
  };
  for (const FoldCase& c : cases) EXPECT_EQ(cp1252::FoldUtf8(c.utf8), c.bytes) << c.utf8;
  EXPECT_EQ(cp1252::FoldCodePoints(U"\u20AC\u0151\u6F22"), "\x80o?");
  // These values are given as numbers because a string literal can't name a surrogate or a code
  // point past U+10FFFF.
  EXPECT_EQ(cp1252::FoldCodePoints(std::u32string{0xD800, 0x110000}), "??");
}

// A letter is composed with its marks and tested before any leftover mark is reported. So o with
// U+030B is named as ő, while x fits and its U+0301 is named.
TEST(Cp1252, StrictNamesTheFirstCharacterItCannotHold) {
  const struct {
    std::string_view utf8;
    std::optional<char32_t> bad;
  } cases[] = {
      {"Shanĝu € „ŝi”", std::nullopt},
      {"e\u0301", std::nullopt},
      {"Erdős and Łódź", U'ő'},
      {"o\u030B", U'ő'},              // named as composed
      {"x\u0301", char32_t{0x0301}},  // a mark that composes with nothing
      {"\u0301", char32_t{0x0301}},
      {"ĳ", U'ĳ'},  // spelling out is for folding only
      {"ẞ", U'ẞ'},
      {"\u0080", char32_t{0x80}},  // the C1 control that byte 0x80 does not show
      {"漢", U'漢'},
      {"😀", U'😀'},
      {"ab\xFFő", char32_t{0xFFFD}},  // invalid UTF-8 before the letter
  };
  for (const auto& c : cases) EXPECT_EQ(cp1252::FromUtf8Strict(c.utf8).bad, c.bad) << c.utf8;
  EXPECT_EQ(cp1252::FromUtf8Strict("Shanĝu € „ŝi”").bytes, "Shanghu \x80 \x84shi\x94");
}

// What comes from a file folds as typed text does, but never into a '?'.
TEST(Cp1252, CheckedFoldNamesWhatWouldBecomeAQuestionMark) {
  const struct {
    std::string_view utf8;
    std::string bytes;  // when nothing is bad
    std::optional<char32_t> bad;
  } cases[] = {
      {"Erdős and Łódź, ĉu?",
       "Erdos and L\xF3"
       "dz, chu?",
       std::nullopt},
      {"ĳ ẞ x\u0301", "ij SS x", std::nullopt},  // a mark without a letter of its own is dropped
      {"Что", "", U'Ч'},
      {"a😀b", "", U'😀'},
      {"\u0301a", "", char32_t{0x0301}},  // a mark with nothing before it
      {"a\xFF"
       "b",
       "", char32_t{0xFFFD}},
      {"\xEF\xBF\xBD", "", char32_t{0xFFFD}},
  };
  for (const auto& c : cases) {
    const cp1252::StrictResult result = cp1252::FoldUtf8Checked(c.utf8);
    EXPECT_EQ(result.bad, c.bad) << c.utf8;
    if (!c.bad) {
      EXPECT_EQ(result.bytes, c.bytes) << c.utf8;
    }
  }
}

}  // namespace

namespace {

// The rows sit on both sides of each length change, such as 0x7FF and 0x800. For €, 0x20AC splits
// into 2, 0x02 and 0x2C, giving E2 82 AC.
TEST(Cp1252, AppendUtf8WritesEachCodePointInTheShortestForm) {
  const std::pair<char32_t, const char*> cases[] = {
      {U'A', "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {U'€', "\xE2\x82\xAC"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& [code, utf8] : cases) {
    // Starting from "x" shows that existing text is kept.
    std::string out = "x";
    cp1252::AppendUtf8(out, code);
    EXPECT_EQ(out, std::string("x") + utf8) << std::hex << static_cast<std::uint32_t>(code);
  }
}

}  // namespace
