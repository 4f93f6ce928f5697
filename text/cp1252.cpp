#include "text/cp1252.h"
#include "text/utf8_check.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>  // std::size

namespace cp1252 {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// What bytes 0x80-0x9F show. The five Windows-1252 leaves undefined keep
// their own value, so that no byte is lost on the way to Unicode and back.
constexpr std::array<char32_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // € . ‚ ƒ „ … † ‡
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // ˆ ‰ Š ‹ Œ . Ž .
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // . ‘ ’ “ ” • – —
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // ˜ ™ š › œ . ž Ÿ
};

constexpr char32_t kGrave = 0x0300;
constexpr char32_t kAcute = 0x0301;
constexpr char32_t kCircumflex = 0x0302;
constexpr char32_t kTilde = 0x0303;
constexpr char32_t kMacron = 0x0304;
constexpr char32_t kBreve = 0x0306;
constexpr char32_t kDotAbove = 0x0307;
constexpr char32_t kDiaeresis = 0x0308;
constexpr char32_t kHookAbove = 0x0309;
constexpr char32_t kRing = 0x030A;
constexpr char32_t kDoubleAcute = 0x030B;
constexpr char32_t kCaron = 0x030C;
constexpr char32_t kDoubleGrave = 0x030F;
constexpr char32_t kInvertedBreve = 0x0311;
constexpr char32_t kHorn = 0x031B;
constexpr char32_t kDotBelow = 0x0323;
constexpr char32_t kDiaeresisBelow = 0x0324;
constexpr char32_t kRingBelow = 0x0325;
constexpr char32_t kCommaBelow = 0x0326;
constexpr char32_t kCedilla = 0x0327;
constexpr char32_t kOgonek = 0x0328;
constexpr char32_t kCircumflexBelow = 0x032D;
constexpr char32_t kBreveBelow = 0x032E;
constexpr char32_t kTildeBelow = 0x0330;
constexpr char32_t kMacronBelow = 0x0331;
// A stroke, hook or bar that is part of the letter: it folds, but no
// combining mark composes it.
constexpr char32_t kBuiltIn = 0;

// A letter with a mark: the letter is `base` followed by `mark`. A base may
// itself carry a mark (ǖ is ü with a macron); folding follows bases until a
// character fits, so only the marks Windows-1252 lacks are lost. The letters
// Windows-1252 has are listed too, because decomposed input composes to them.
struct Letter {
  char32_t letter;
  char32_t base;
  char32_t mark;
};

// clang-format off
constexpr Letter kLetters[] = {
    {0x00C0, 'A', kGrave}, {0x00C1, 'A', kAcute}, {0x00C2, 'A', kCircumflex},  // À Á Â
    {0x00C3, 'A', kTilde}, {0x00C4, 'A', kDiaeresis}, {0x00C5, 'A', kRing},  // Ã Ä Å
    {0x00C7, 'C', kCedilla},  // Ç
    {0x00C8, 'E', kGrave}, {0x00C9, 'E', kAcute}, {0x00CA, 'E', kCircumflex},  // È É Ê
    {0x00CB, 'E', kDiaeresis},  // Ë
    {0x00CC, 'I', kGrave}, {0x00CD, 'I', kAcute}, {0x00CE, 'I', kCircumflex},  // Ì Í Î
    {0x00CF, 'I', kDiaeresis},  // Ï
    {0x00D1, 'N', kTilde},  // Ñ
    {0x00D2, 'O', kGrave}, {0x00D3, 'O', kAcute}, {0x00D4, 'O', kCircumflex},  // Ò Ó Ô
    {0x00D5, 'O', kTilde}, {0x00D6, 'O', kDiaeresis},  // Õ Ö
    {0x00D9, 'U', kGrave}, {0x00DA, 'U', kAcute}, {0x00DB, 'U', kCircumflex},  // Ù Ú Û
    {0x00DC, 'U', kDiaeresis}, {0x00DD, 'Y', kAcute},  // Ü Ý
    {0x00E0, 'a', kGrave}, {0x00E1, 'a', kAcute}, {0x00E2, 'a', kCircumflex},  // à á â
    {0x00E3, 'a', kTilde}, {0x00E4, 'a', kDiaeresis}, {0x00E5, 'a', kRing},  // ã ä å
    {0x00E7, 'c', kCedilla},  // ç
    {0x00E8, 'e', kGrave}, {0x00E9, 'e', kAcute}, {0x00EA, 'e', kCircumflex},  // è é ê
    {0x00EB, 'e', kDiaeresis},  // ë
    {0x00EC, 'i', kGrave}, {0x00ED, 'i', kAcute}, {0x00EE, 'i', kCircumflex},  // ì í î
    {0x00EF, 'i', kDiaeresis},  // ï
    {0x00F1, 'n', kTilde},  // ñ
    {0x00F2, 'o', kGrave}, {0x00F3, 'o', kAcute}, {0x00F4, 'o', kCircumflex},  // ò ó ô
    {0x00F5, 'o', kTilde}, {0x00F6, 'o', kDiaeresis},  // õ ö
    {0x00F9, 'u', kGrave}, {0x00FA, 'u', kAcute}, {0x00FB, 'u', kCircumflex},  // ù ú û
    {0x00FC, 'u', kDiaeresis}, {0x00FD, 'y', kAcute}, {0x00FF, 'y', kDiaeresis},  // ü ý ÿ

    // Latin Extended-A
    {0x0100, 'A', kMacron}, {0x0101, 'a', kMacron},  // Ā ā
    {0x0102, 'A', kBreve}, {0x0103, 'a', kBreve},  // Ă ă
    {0x0104, 'A', kOgonek}, {0x0105, 'a', kOgonek},  // Ą ą
    {0x0106, 'C', kAcute}, {0x0107, 'c', kAcute},  // Ć ć
    {0x0108, 'C', kCircumflex}, {0x0109, 'c', kCircumflex},  // Ĉ ĉ
    {0x010A, 'C', kDotAbove}, {0x010B, 'c', kDotAbove},  // Ċ ċ
    {0x010C, 'C', kCaron}, {0x010D, 'c', kCaron},  // Č č
    {0x010E, 'D', kCaron}, {0x010F, 'd', kCaron},  // Ď ď
    {0x0110, 'D', kBuiltIn}, {0x0111, 'd', kBuiltIn},  // Đ đ
    {0x0112, 'E', kMacron}, {0x0113, 'e', kMacron},  // Ē ē
    {0x0114, 'E', kBreve}, {0x0115, 'e', kBreve},  // Ĕ ĕ
    {0x0116, 'E', kDotAbove}, {0x0117, 'e', kDotAbove},  // Ė ė
    {0x0118, 'E', kOgonek}, {0x0119, 'e', kOgonek},  // Ę ę
    {0x011A, 'E', kCaron}, {0x011B, 'e', kCaron},  // Ě ě
    {0x011C, 'G', kCircumflex}, {0x011D, 'g', kCircumflex},  // Ĝ ĝ
    {0x011E, 'G', kBreve}, {0x011F, 'g', kBreve},  // Ğ ğ
    {0x0120, 'G', kDotAbove}, {0x0121, 'g', kDotAbove},  // Ġ ġ
    {0x0122, 'G', kCedilla}, {0x0123, 'g', kCedilla},  // Ģ ģ
    {0x0124, 'H', kCircumflex}, {0x0125, 'h', kCircumflex},  // Ĥ ĥ
    {0x0126, 'H', kBuiltIn}, {0x0127, 'h', kBuiltIn},  // Ħ ħ
    {0x0128, 'I', kTilde}, {0x0129, 'i', kTilde},  // Ĩ ĩ
    {0x012A, 'I', kMacron}, {0x012B, 'i', kMacron},  // Ī ī
    {0x012C, 'I', kBreve}, {0x012D, 'i', kBreve},  // Ĭ ĭ
    {0x012E, 'I', kOgonek}, {0x012F, 'i', kOgonek},  // Į į
    {0x0130, 'I', kDotAbove}, {0x0131, 'i', kBuiltIn},  // İ ı
    {0x0134, 'J', kCircumflex}, {0x0135, 'j', kCircumflex},  // Ĵ ĵ
    {0x0136, 'K', kCedilla}, {0x0137, 'k', kCedilla},  // Ķ ķ
    {0x0138, 'k', kBuiltIn},  // ĸ
    {0x0139, 'L', kAcute}, {0x013A, 'l', kAcute},  // Ĺ ĺ
    {0x013B, 'L', kCedilla}, {0x013C, 'l', kCedilla},  // Ļ ļ
    {0x013D, 'L', kCaron}, {0x013E, 'l', kCaron},  // Ľ ľ
    {0x0141, 'L', kBuiltIn}, {0x0142, 'l', kBuiltIn},  // Ł ł
    {0x0143, 'N', kAcute}, {0x0144, 'n', kAcute},  // Ń ń
    {0x0145, 'N', kCedilla}, {0x0146, 'n', kCedilla},  // Ņ ņ
    {0x0147, 'N', kCaron}, {0x0148, 'n', kCaron},  // Ň ň
    {0x014A, 'N', kBuiltIn}, {0x014B, 'n', kBuiltIn},  // Ŋ ŋ
    {0x014C, 'O', kMacron}, {0x014D, 'o', kMacron},  // Ō ō
    {0x014E, 'O', kBreve}, {0x014F, 'o', kBreve},  // Ŏ ŏ
    {0x0150, 'O', kDoubleAcute}, {0x0151, 'o', kDoubleAcute},  // Ő ő
    {0x0154, 'R', kAcute}, {0x0155, 'r', kAcute},  // Ŕ ŕ
    {0x0156, 'R', kCedilla}, {0x0157, 'r', kCedilla},  // Ŗ ŗ
    {0x0158, 'R', kCaron}, {0x0159, 'r', kCaron},  // Ř ř
    {0x015A, 'S', kAcute}, {0x015B, 's', kAcute},  // Ś ś
    {0x015C, 'S', kCircumflex}, {0x015D, 's', kCircumflex},  // Ŝ ŝ
    {0x015E, 'S', kCedilla}, {0x015F, 's', kCedilla},  // Ş ş
    {0x0160, 'S', kCaron}, {0x0161, 's', kCaron},  // Š š
    {0x0162, 'T', kCedilla}, {0x0163, 't', kCedilla},  // Ţ ţ
    {0x0164, 'T', kCaron}, {0x0165, 't', kCaron},  // Ť ť
    {0x0166, 'T', kBuiltIn}, {0x0167, 't', kBuiltIn},  // Ŧ ŧ
    {0x0168, 'U', kTilde}, {0x0169, 'u', kTilde},  // Ũ ũ
    {0x016A, 'U', kMacron}, {0x016B, 'u', kMacron},  // Ū ū
    {0x016C, 'U', kBreve}, {0x016D, 'u', kBreve},  // Ŭ ŭ
    {0x016E, 'U', kRing}, {0x016F, 'u', kRing},  // Ů ů
    {0x0170, 'U', kDoubleAcute}, {0x0171, 'u', kDoubleAcute},  // Ű ű
    {0x0172, 'U', kOgonek}, {0x0173, 'u', kOgonek},  // Ų ų
    {0x0174, 'W', kCircumflex}, {0x0175, 'w', kCircumflex},  // Ŵ ŵ
    {0x0176, 'Y', kCircumflex}, {0x0177, 'y', kCircumflex},  // Ŷ ŷ
    {0x0178, 'Y', kDiaeresis},  // Ÿ
    {0x0179, 'Z', kAcute}, {0x017A, 'z', kAcute},  // Ź ź
    {0x017B, 'Z', kDotAbove}, {0x017C, 'z', kDotAbove},  // Ż ż
    {0x017D, 'Z', kCaron}, {0x017E, 'z', kCaron},  // Ž ž
    {0x017F, 's', kBuiltIn},  // ſ

    // Latin Extended-B: the letters of living orthographies and transcriptions
    {0x0180, 'b', kBuiltIn}, {0x0181, 'B', kBuiltIn},  // ƀ Ɓ
    {0x0182, 'B', kBuiltIn}, {0x0183, 'b', kBuiltIn},  // Ƃ ƃ
    {0x0187, 'C', kBuiltIn}, {0x0188, 'c', kBuiltIn},  // Ƈ ƈ
    {0x0189, 'D', kBuiltIn}, {0x018A, 'D', kBuiltIn},  // Ɖ Ɗ
    {0x018B, 'D', kBuiltIn}, {0x018C, 'd', kBuiltIn},  // Ƌ ƌ
    {0x0191, 'F', kBuiltIn}, {0x0193, 'G', kBuiltIn},  // Ƒ Ɠ
    {0x0197, 'I', kBuiltIn}, {0x0198, 'K', kBuiltIn}, {0x0199, 'k', kBuiltIn},  // Ɨ Ƙ ƙ
    {0x019A, 'l', kBuiltIn}, {0x019D, 'N', kBuiltIn}, {0x019E, 'n', kBuiltIn},  // ƚ Ɲ ƞ
    {0x019F, 'O', kBuiltIn},  // Ɵ
    {0x01A0, 'O', kHorn}, {0x01A1, 'o', kHorn},  // Ơ ơ
    {0x01A4, 'P', kBuiltIn}, {0x01A5, 'p', kBuiltIn},  // Ƥ ƥ
    {0x01AB, 't', kBuiltIn}, {0x01AC, 'T', kBuiltIn},  // ƫ Ƭ
    {0x01AD, 't', kBuiltIn}, {0x01AE, 'T', kBuiltIn},  // ƭ Ʈ
    {0x01AF, 'U', kHorn}, {0x01B0, 'u', kHorn},  // Ư ư
    {0x01B2, 'V', kBuiltIn}, {0x01B3, 'Y', kBuiltIn}, {0x01B4, 'y', kBuiltIn},  // Ʋ Ƴ ƴ
    {0x01B5, 'Z', kBuiltIn}, {0x01B6, 'z', kBuiltIn},  // Ƶ ƶ
    {0x01CD, 'A', kCaron}, {0x01CE, 'a', kCaron},  // Ǎ ǎ
    {0x01CF, 'I', kCaron}, {0x01D0, 'i', kCaron},  // Ǐ ǐ
    {0x01D1, 'O', kCaron}, {0x01D2, 'o', kCaron},  // Ǒ ǒ
    {0x01D3, 'U', kCaron}, {0x01D4, 'u', kCaron},  // Ǔ ǔ
    {0x01D5, 0x00DC, kMacron}, {0x01D6, 0x00FC, kMacron},  // Ǖ ǖ
    {0x01D7, 0x00DC, kAcute}, {0x01D8, 0x00FC, kAcute},  // Ǘ ǘ
    {0x01D9, 0x00DC, kCaron}, {0x01DA, 0x00FC, kCaron},  // Ǚ ǚ
    {0x01DB, 0x00DC, kGrave}, {0x01DC, 0x00FC, kGrave},  // Ǜ ǜ
    {0x01DE, 0x00C4, kMacron}, {0x01DF, 0x00E4, kMacron},  // Ǟ ǟ
    {0x01E0, 0x0226, kMacron}, {0x01E1, 0x0227, kMacron},  // Ǡ ǡ
    {0x01E2, 0x00C6, kMacron}, {0x01E3, 0x00E6, kMacron},  // Ǣ ǣ
    {0x01E4, 'G', kBuiltIn}, {0x01E5, 'g', kBuiltIn},  // Ǥ ǥ
    {0x01E6, 'G', kCaron}, {0x01E7, 'g', kCaron},  // Ǧ ǧ
    {0x01E8, 'K', kCaron}, {0x01E9, 'k', kCaron},  // Ǩ ǩ
    {0x01EA, 'O', kOgonek}, {0x01EB, 'o', kOgonek},  // Ǫ ǫ
    {0x01EC, 0x01EA, kMacron}, {0x01ED, 0x01EB, kMacron},  // Ǭ ǭ
    {0x01F0, 'j', kCaron},  // ǰ
    {0x01F4, 'G', kAcute}, {0x01F5, 'g', kAcute},  // Ǵ ǵ
    {0x01F8, 'N', kGrave}, {0x01F9, 'n', kGrave},  // Ǹ ǹ
    {0x01FA, 0x00C5, kAcute}, {0x01FB, 0x00E5, kAcute},  // Ǻ ǻ
    {0x01FC, 0x00C6, kAcute}, {0x01FD, 0x00E6, kAcute},  // Ǽ ǽ
    {0x01FE, 0x00D8, kAcute}, {0x01FF, 0x00F8, kAcute},  // Ǿ ǿ
    {0x0200, 'A', kDoubleGrave}, {0x0201, 'a', kDoubleGrave},  // Ȁ ȁ
    {0x0202, 'A', kInvertedBreve}, {0x0203, 'a', kInvertedBreve},  // Ȃ ȃ
    {0x0204, 'E', kDoubleGrave}, {0x0205, 'e', kDoubleGrave},  // Ȅ ȅ
    {0x0206, 'E', kInvertedBreve}, {0x0207, 'e', kInvertedBreve},  // Ȇ ȇ
    {0x0208, 'I', kDoubleGrave}, {0x0209, 'i', kDoubleGrave},  // Ȉ ȉ
    {0x020A, 'I', kInvertedBreve}, {0x020B, 'i', kInvertedBreve},  // Ȋ ȋ
    {0x020C, 'O', kDoubleGrave}, {0x020D, 'o', kDoubleGrave},  // Ȍ ȍ
    {0x020E, 'O', kInvertedBreve}, {0x020F, 'o', kInvertedBreve},  // Ȏ ȏ
    {0x0210, 'R', kDoubleGrave}, {0x0211, 'r', kDoubleGrave},  // Ȑ ȑ
    {0x0212, 'R', kInvertedBreve}, {0x0213, 'r', kInvertedBreve},  // Ȓ ȓ
    {0x0214, 'U', kDoubleGrave}, {0x0215, 'u', kDoubleGrave},  // Ȕ ȕ
    {0x0216, 'U', kInvertedBreve}, {0x0217, 'u', kInvertedBreve},  // Ȗ ȗ
    {0x0218, 'S', kCommaBelow}, {0x0219, 's', kCommaBelow},  // Ș ș
    {0x021A, 'T', kCommaBelow}, {0x021B, 't', kCommaBelow},  // Ț ț
    {0x021E, 'H', kCaron}, {0x021F, 'h', kCaron},  // Ȟ ȟ
    {0x0220, 'N', kBuiltIn}, {0x0221, 'd', kBuiltIn},  // Ƞ ȡ
    {0x0224, 'Z', kBuiltIn}, {0x0225, 'z', kBuiltIn},  // Ȥ ȥ
    {0x0226, 'A', kDotAbove}, {0x0227, 'a', kDotAbove},  // Ȧ ȧ
    {0x0228, 'E', kCedilla}, {0x0229, 'e', kCedilla},  // Ȩ ȩ
    {0x022A, 0x00D6, kMacron}, {0x022B, 0x00F6, kMacron},  // Ȫ ȫ
    {0x022C, 0x00D5, kMacron}, {0x022D, 0x00F5, kMacron},  // Ȭ ȭ
    {0x022E, 'O', kDotAbove}, {0x022F, 'o', kDotAbove},  // Ȯ ȯ
    {0x0230, 0x022E, kMacron}, {0x0231, 0x022F, kMacron},  // Ȱ ȱ
    {0x0232, 'Y', kMacron}, {0x0233, 'y', kMacron},  // Ȳ ȳ
    {0x0234, 'l', kBuiltIn}, {0x0235, 'n', kBuiltIn},  // ȴ ȵ
    {0x0236, 't', kBuiltIn}, {0x0237, 'j', kBuiltIn},  // ȶ ȷ
    {0x023A, 'A', kBuiltIn}, {0x023B, 'C', kBuiltIn}, {0x023C, 'c', kBuiltIn},  // Ⱥ Ȼ ȼ
    {0x023D, 'L', kBuiltIn}, {0x023E, 'T', kBuiltIn},  // Ƚ Ⱦ
    {0x023F, 's', kBuiltIn}, {0x0240, 'z', kBuiltIn},  // ȿ ɀ
    {0x0243, 'B', kBuiltIn}, {0x0244, 'U', kBuiltIn},  // Ƀ Ʉ
    {0x0246, 'E', kBuiltIn}, {0x0247, 'e', kBuiltIn},  // Ɇ ɇ
    {0x0248, 'J', kBuiltIn}, {0x0249, 'j', kBuiltIn},  // Ɉ ɉ
    {0x024A, 'Q', kBuiltIn}, {0x024B, 'q', kBuiltIn},  // Ɋ ɋ
    {0x024C, 'R', kBuiltIn}, {0x024D, 'r', kBuiltIn},  // Ɍ ɍ
    {0x024E, 'Y', kBuiltIn}, {0x024F, 'y', kBuiltIn},  // Ɏ ɏ

    // Latin Extended Additional
    {0x1E00, 'A', kRingBelow}, {0x1E01, 'a', kRingBelow},  // Ḁ ḁ
    {0x1E02, 'B', kDotAbove}, {0x1E03, 'b', kDotAbove},  // Ḃ ḃ
    {0x1E04, 'B', kDotBelow}, {0x1E05, 'b', kDotBelow},  // Ḅ ḅ
    {0x1E06, 'B', kMacronBelow}, {0x1E07, 'b', kMacronBelow},  // Ḇ ḇ
    {0x1E08, 0x00C7, kAcute}, {0x1E09, 0x00E7, kAcute},  // Ḉ ḉ
    {0x1E0A, 'D', kDotAbove}, {0x1E0B, 'd', kDotAbove},  // Ḋ ḋ
    {0x1E0C, 'D', kDotBelow}, {0x1E0D, 'd', kDotBelow},  // Ḍ ḍ
    {0x1E0E, 'D', kMacronBelow}, {0x1E0F, 'd', kMacronBelow},  // Ḏ ḏ
    {0x1E10, 'D', kCedilla}, {0x1E11, 'd', kCedilla},  // Ḑ ḑ
    {0x1E12, 'D', kCircumflexBelow}, {0x1E13, 'd', kCircumflexBelow},  // Ḓ ḓ
    {0x1E14, 0x0112, kGrave}, {0x1E15, 0x0113, kGrave},  // Ḕ ḕ
    {0x1E16, 0x0112, kAcute}, {0x1E17, 0x0113, kAcute},  // Ḗ ḗ
    {0x1E18, 'E', kCircumflexBelow}, {0x1E19, 'e', kCircumflexBelow},  // Ḙ ḙ
    {0x1E1A, 'E', kTildeBelow}, {0x1E1B, 'e', kTildeBelow},  // Ḛ ḛ
    {0x1E1C, 0x0228, kBreve}, {0x1E1D, 0x0229, kBreve},  // Ḝ ḝ
    {0x1E1E, 'F', kDotAbove}, {0x1E1F, 'f', kDotAbove},  // Ḟ ḟ
    {0x1E20, 'G', kMacron}, {0x1E21, 'g', kMacron},  // Ḡ ḡ
    {0x1E22, 'H', kDotAbove}, {0x1E23, 'h', kDotAbove},  // Ḣ ḣ
    {0x1E24, 'H', kDotBelow}, {0x1E25, 'h', kDotBelow},  // Ḥ ḥ
    {0x1E26, 'H', kDiaeresis}, {0x1E27, 'h', kDiaeresis},  // Ḧ ḧ
    {0x1E28, 'H', kCedilla}, {0x1E29, 'h', kCedilla},  // Ḩ ḩ
    {0x1E2A, 'H', kBreveBelow}, {0x1E2B, 'h', kBreveBelow},  // Ḫ ḫ
    {0x1E2C, 'I', kTildeBelow}, {0x1E2D, 'i', kTildeBelow},  // Ḭ ḭ
    {0x1E2E, 0x00CF, kAcute}, {0x1E2F, 0x00EF, kAcute},  // Ḯ ḯ
    {0x1E30, 'K', kAcute}, {0x1E31, 'k', kAcute},  // Ḱ ḱ
    {0x1E32, 'K', kDotBelow}, {0x1E33, 'k', kDotBelow},  // Ḳ ḳ
    {0x1E34, 'K', kMacronBelow}, {0x1E35, 'k', kMacronBelow},  // Ḵ ḵ
    {0x1E36, 'L', kDotBelow}, {0x1E37, 'l', kDotBelow},  // Ḷ ḷ
    {0x1E38, 0x1E36, kMacron}, {0x1E39, 0x1E37, kMacron},  // Ḹ ḹ
    {0x1E3A, 'L', kMacronBelow}, {0x1E3B, 'l', kMacronBelow},  // Ḻ ḻ
    {0x1E3C, 'L', kCircumflexBelow}, {0x1E3D, 'l', kCircumflexBelow},  // Ḽ ḽ
    {0x1E3E, 'M', kAcute}, {0x1E3F, 'm', kAcute},  // Ḿ ḿ
    {0x1E40, 'M', kDotAbove}, {0x1E41, 'm', kDotAbove},  // Ṁ ṁ
    {0x1E42, 'M', kDotBelow}, {0x1E43, 'm', kDotBelow},  // Ṃ ṃ
    {0x1E44, 'N', kDotAbove}, {0x1E45, 'n', kDotAbove},  // Ṅ ṅ
    {0x1E46, 'N', kDotBelow}, {0x1E47, 'n', kDotBelow},  // Ṇ ṇ
    {0x1E48, 'N', kMacronBelow}, {0x1E49, 'n', kMacronBelow},  // Ṉ ṉ
    {0x1E4A, 'N', kCircumflexBelow}, {0x1E4B, 'n', kCircumflexBelow},  // Ṋ ṋ
    {0x1E4C, 0x00D5, kAcute}, {0x1E4D, 0x00F5, kAcute},  // Ṍ ṍ
    {0x1E4E, 0x00D5, kDiaeresis}, {0x1E4F, 0x00F5, kDiaeresis},  // Ṏ ṏ
    {0x1E50, 0x014C, kGrave}, {0x1E51, 0x014D, kGrave},  // Ṑ ṑ
    {0x1E52, 0x014C, kAcute}, {0x1E53, 0x014D, kAcute},  // Ṓ ṓ
    {0x1E54, 'P', kAcute}, {0x1E55, 'p', kAcute},  // Ṕ ṕ
    {0x1E56, 'P', kDotAbove}, {0x1E57, 'p', kDotAbove},  // Ṗ ṗ
    {0x1E58, 'R', kDotAbove}, {0x1E59, 'r', kDotAbove},  // Ṙ ṙ
    {0x1E5A, 'R', kDotBelow}, {0x1E5B, 'r', kDotBelow},  // Ṛ ṛ
    {0x1E5C, 0x1E5A, kMacron}, {0x1E5D, 0x1E5B, kMacron},  // Ṝ ṝ
    {0x1E5E, 'R', kMacronBelow}, {0x1E5F, 'r', kMacronBelow},  // Ṟ ṟ
    {0x1E60, 'S', kDotAbove}, {0x1E61, 's', kDotAbove},  // Ṡ ṡ
    {0x1E62, 'S', kDotBelow}, {0x1E63, 's', kDotBelow},  // Ṣ ṣ
    {0x1E64, 0x015A, kDotAbove}, {0x1E65, 0x015B, kDotAbove},  // Ṥ ṥ
    {0x1E66, 0x0160, kDotAbove}, {0x1E67, 0x0161, kDotAbove},  // Ṧ ṧ
    {0x1E68, 0x1E62, kDotAbove}, {0x1E69, 0x1E63, kDotAbove},  // Ṩ ṩ
    {0x1E6A, 'T', kDotAbove}, {0x1E6B, 't', kDotAbove},  // Ṫ ṫ
    {0x1E6C, 'T', kDotBelow}, {0x1E6D, 't', kDotBelow},  // Ṭ ṭ
    {0x1E6E, 'T', kMacronBelow}, {0x1E6F, 't', kMacronBelow},  // Ṯ ṯ
    {0x1E70, 'T', kCircumflexBelow}, {0x1E71, 't', kCircumflexBelow},  // Ṱ ṱ
    {0x1E72, 'U', kDiaeresisBelow}, {0x1E73, 'u', kDiaeresisBelow},  // Ṳ ṳ
    {0x1E74, 'U', kTildeBelow}, {0x1E75, 'u', kTildeBelow},  // Ṵ ṵ
    {0x1E76, 'U', kCircumflexBelow}, {0x1E77, 'u', kCircumflexBelow},  // Ṷ ṷ
    {0x1E78, 0x0168, kAcute}, {0x1E79, 0x0169, kAcute},  // Ṹ ṹ
    {0x1E7A, 0x016A, kDiaeresis}, {0x1E7B, 0x016B, kDiaeresis},  // Ṻ ṻ
    {0x1E7C, 'V', kTilde}, {0x1E7D, 'v', kTilde},  // Ṽ ṽ
    {0x1E7E, 'V', kDotBelow}, {0x1E7F, 'v', kDotBelow},  // Ṿ ṿ
    {0x1E80, 'W', kGrave}, {0x1E81, 'w', kGrave},  // Ẁ ẁ
    {0x1E82, 'W', kAcute}, {0x1E83, 'w', kAcute},  // Ẃ ẃ
    {0x1E84, 'W', kDiaeresis}, {0x1E85, 'w', kDiaeresis},  // Ẅ ẅ
    {0x1E86, 'W', kDotAbove}, {0x1E87, 'w', kDotAbove},  // Ẇ ẇ
    {0x1E88, 'W', kDotBelow}, {0x1E89, 'w', kDotBelow},  // Ẉ ẉ
    {0x1E8A, 'X', kDotAbove}, {0x1E8B, 'x', kDotAbove},  // Ẋ ẋ
    {0x1E8C, 'X', kDiaeresis}, {0x1E8D, 'x', kDiaeresis},  // Ẍ ẍ
    {0x1E8E, 'Y', kDotAbove}, {0x1E8F, 'y', kDotAbove},  // Ẏ ẏ
    {0x1E90, 'Z', kCircumflex}, {0x1E91, 'z', kCircumflex},  // Ẑ ẑ
    {0x1E92, 'Z', kDotBelow}, {0x1E93, 'z', kDotBelow},  // Ẓ ẓ
    {0x1E94, 'Z', kMacronBelow}, {0x1E95, 'z', kMacronBelow},  // Ẕ ẕ
    {0x1E96, 'h', kMacronBelow}, {0x1E97, 't', kDiaeresis},  // ẖ ẗ
    {0x1E98, 'w', kRing}, {0x1E99, 'y', kRing},  // ẘ ẙ
    {0x1E9A, 'a', kBuiltIn}, {0x1E9B, 0x017F, kDotAbove},  // ẚ ẛ
    {0x1E9C, 's', kBuiltIn}, {0x1E9D, 's', kBuiltIn},  // ẜ ẝ
    {0x1EA0, 'A', kDotBelow}, {0x1EA1, 'a', kDotBelow},  // Ạ ạ
    {0x1EA2, 'A', kHookAbove}, {0x1EA3, 'a', kHookAbove},  // Ả ả
    {0x1EA4, 0x00C2, kAcute}, {0x1EA5, 0x00E2, kAcute},  // Ấ ấ
    {0x1EA6, 0x00C2, kGrave}, {0x1EA7, 0x00E2, kGrave},  // Ầ ầ
    {0x1EA8, 0x00C2, kHookAbove}, {0x1EA9, 0x00E2, kHookAbove},  // Ẩ ẩ
    {0x1EAA, 0x00C2, kTilde}, {0x1EAB, 0x00E2, kTilde},  // Ẫ ẫ
    {0x1EAC, 0x1EA0, kCircumflex}, {0x1EAD, 0x1EA1, kCircumflex},  // Ậ ậ
    {0x1EAE, 0x0102, kAcute}, {0x1EAF, 0x0103, kAcute},  // Ắ ắ
    {0x1EB0, 0x0102, kGrave}, {0x1EB1, 0x0103, kGrave},  // Ằ ằ
    {0x1EB2, 0x0102, kHookAbove}, {0x1EB3, 0x0103, kHookAbove},  // Ẳ ẳ
    {0x1EB4, 0x0102, kTilde}, {0x1EB5, 0x0103, kTilde},  // Ẵ ẵ
    {0x1EB6, 0x1EA0, kBreve}, {0x1EB7, 0x1EA1, kBreve},  // Ặ ặ
    {0x1EB8, 'E', kDotBelow}, {0x1EB9, 'e', kDotBelow},  // Ẹ ẹ
    {0x1EBA, 'E', kHookAbove}, {0x1EBB, 'e', kHookAbove},  // Ẻ ẻ
    {0x1EBC, 'E', kTilde}, {0x1EBD, 'e', kTilde},  // Ẽ ẽ
    {0x1EBE, 0x00CA, kAcute}, {0x1EBF, 0x00EA, kAcute},  // Ế ế
    {0x1EC0, 0x00CA, kGrave}, {0x1EC1, 0x00EA, kGrave},  // Ề ề
    {0x1EC2, 0x00CA, kHookAbove}, {0x1EC3, 0x00EA, kHookAbove},  // Ể ể
    {0x1EC4, 0x00CA, kTilde}, {0x1EC5, 0x00EA, kTilde},  // Ễ ễ
    {0x1EC6, 0x1EB8, kCircumflex}, {0x1EC7, 0x1EB9, kCircumflex},  // Ệ ệ
    {0x1EC8, 'I', kHookAbove}, {0x1EC9, 'i', kHookAbove},  // Ỉ ỉ
    {0x1ECA, 'I', kDotBelow}, {0x1ECB, 'i', kDotBelow},  // Ị ị
    {0x1ECC, 'O', kDotBelow}, {0x1ECD, 'o', kDotBelow},  // Ọ ọ
    {0x1ECE, 'O', kHookAbove}, {0x1ECF, 'o', kHookAbove},  // Ỏ ỏ
    {0x1ED0, 0x00D4, kAcute}, {0x1ED1, 0x00F4, kAcute},  // Ố ố
    {0x1ED2, 0x00D4, kGrave}, {0x1ED3, 0x00F4, kGrave},  // Ồ ồ
    {0x1ED4, 0x00D4, kHookAbove}, {0x1ED5, 0x00F4, kHookAbove},  // Ổ ổ
    {0x1ED6, 0x00D4, kTilde}, {0x1ED7, 0x00F4, kTilde},  // Ỗ ỗ
    {0x1ED8, 0x1ECC, kCircumflex}, {0x1ED9, 0x1ECD, kCircumflex},  // Ộ ộ
    {0x1EDA, 0x01A0, kAcute}, {0x1EDB, 0x01A1, kAcute},  // Ớ ớ
    {0x1EDC, 0x01A0, kGrave}, {0x1EDD, 0x01A1, kGrave},  // Ờ ờ
    {0x1EDE, 0x01A0, kHookAbove}, {0x1EDF, 0x01A1, kHookAbove},  // Ở ở
    {0x1EE0, 0x01A0, kTilde}, {0x1EE1, 0x01A1, kTilde},  // Ỡ ỡ
    {0x1EE2, 0x01A0, kDotBelow}, {0x1EE3, 0x01A1, kDotBelow},  // Ợ ợ
    {0x1EE4, 'U', kDotBelow}, {0x1EE5, 'u', kDotBelow},  // Ụ ụ
    {0x1EE6, 'U', kHookAbove}, {0x1EE7, 'u', kHookAbove},  // Ủ ủ
    {0x1EE8, 0x01AF, kAcute}, {0x1EE9, 0x01B0, kAcute},  // Ứ ứ
    {0x1EEA, 0x01AF, kGrave}, {0x1EEB, 0x01B0, kGrave},  // Ừ ừ
    {0x1EEC, 0x01AF, kHookAbove}, {0x1EED, 0x01B0, kHookAbove},  // Ử ử
    {0x1EEE, 0x01AF, kTilde}, {0x1EEF, 0x01B0, kTilde},  // Ữ ữ
    {0x1EF0, 0x01AF, kDotBelow}, {0x1EF1, 0x01B0, kDotBelow},  // Ự ự
    {0x1EF2, 'Y', kGrave}, {0x1EF3, 'y', kGrave},  // Ỳ ỳ
    {0x1EF4, 'Y', kDotBelow}, {0x1EF5, 'y', kDotBelow},  // Ỵ ỵ
    {0x1EF6, 'Y', kHookAbove}, {0x1EF7, 'y', kHookAbove},  // Ỷ ỷ
    {0x1EF8, 'Y', kTilde}, {0x1EF9, 'y', kTilde},  // Ỹ ỹ
    {0x1EFE, 'Y', kBuiltIn}, {0x1EFF, 'y', kBuiltIn},  // Ỿ ỿ

    // Signs that Unicode holds to be the letters themselves
    {0x212A, 'K', kBuiltIn}, {0x212B, 0x00C5, kBuiltIn},  // K Å
};
// clang-format on

// Letters written with more than one Windows-1252 character. Only the
// Esperanto ones are the program's own spelling; the strict form refuses the
// others.
struct Spelling {
  char32_t letter;
  std::string_view bytes;
  bool esperanto;
};

// clang-format off
constexpr Spelling kSpellings[] = {
    {0x0108, "Ch", true}, {0x0109, "ch", true},  // Ĉ ĉ
    {0x011C, "Gh", true}, {0x011D, "gh", true},  // Ĝ ĝ
    {0x0124, "Hh", true}, {0x0125, "hh", true},  // Ĥ ĥ
    {0x0132, "IJ", false}, {0x0133, "ij", false},  // Ĳ ĳ
    {0x0134, "Jh", true}, {0x0135, "jh", true},  // Ĵ ĵ
    {0x013F, "L\xB7", false}, {0x0140, "l\xB7", false},  // Ŀ ŀ
    {0x0149, "'n", false},  // ŉ
    {0x015C, "Sh", true}, {0x015D, "sh", true},  // Ŝ ŝ
    {0x016C, "\xD9", true}, {0x016D, "\xF9", true},  // Ŭ ŭ
    {0x01C4, "D\x8E", false}, {0x01C5, "D\x9E", false}, {0x01C6, "d\x9E", false},  // Ǆ ǅ ǆ
    {0x01C7, "LJ", false}, {0x01C8, "Lj", false}, {0x01C9, "lj", false},  // Ǉ ǈ ǉ
    {0x01CA, "NJ", false}, {0x01CB, "Nj", false}, {0x01CC, "nj", false},  // Ǌ ǋ ǌ
    {0x01F1, "DZ", false}, {0x01F2, "Dz", false}, {0x01F3, "dz", false},  // Ǳ ǲ ǳ
    {0x1E9E, "SS", false},  // ẞ, as capitals write ß
};
// clang-format on

constexpr bool IsCombiningMark(char32_t c) {
  return c >= 0x0300 && c <= 0x036F;
}

// The lookups rely on these; a misplaced or doubled row fails the build.
constexpr bool LettersAreSound() {
  for (std::size_t i = 0; i < std::size(kLetters); ++i) {
    const Letter& l = kLetters[i];
    if (i > 0 && kLetters[i - 1].letter >= l.letter) return false;
    if (l.mark != kBuiltIn && !IsCombiningMark(l.mark)) return false;
    for (std::size_t j = 0; j < i && l.mark != kBuiltIn; ++j) {
      if (kLetters[j].base == l.base && kLetters[j].mark == l.mark) return false;
    }
  }
  return true;
}
static_assert(LettersAreSound());
static_assert(std::is_sorted(std::begin(kSpellings), std::end(kSpellings),
                             [](const Spelling& a, const Spelling& b) {
                               return a.letter < b.letter;
                             }));

template <typename Row, std::size_t N>
const Row* Find(const Row (&table)[N], char32_t c) {
  const Row* row = std::lower_bound(std::begin(table), std::end(table), c,
                                    [](const Row& r, char32_t key) { return r.letter < key; });
  return row != std::end(table) && row->letter == c ? row : nullptr;
}

// Decomposed text is rare (some programs paste it), so composing scans.
std::optional<char32_t> Compose(char32_t base, char32_t mark) {
  for (const Letter& l : kLetters) {
    if (l.base == base && l.mark == mark) return l.letter;
  }
  return std::nullopt;
}

enum class Mode {
  kFold,     // what cannot be folded becomes '?'
  kChecked,  // folded, but what would become '?' is an error
  kStrict,   // only the Esperanto letters change; anything else missing is an error
};

// Appends c in Windows-1252; false when it cannot be held in `mode`.
bool AppendCharacter(char32_t c, Mode mode, std::string& out) {
  const bool strict = mode == Mode::kStrict;
  for (;;) {
    if (const auto byte = FromUnicode(c)) {
      out += static_cast<char>(*byte);
      return true;
    }
    if (const Spelling* s = Find(kSpellings, c); s && (s->esperanto || !strict)) {
      out += s->bytes;
      return true;
    }
    if (strict) return false;
    const Letter* letter = Find(kLetters, c);
    if (!letter) {
      if (mode == Mode::kChecked) return false;
      out += '?';
      return true;
    }
    c = letter->base;
  }
}

// Both forms in one walk over characters, each taken with the combining marks
// that follow it.
StrictResult Convert(std::u32string_view text, Mode mode) {
  const bool strict = mode == Mode::kStrict;
  StrictResult result;
  result.bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (IsCombiningMark(c)) {
      if (mode != Mode::kFold) return {{}, c};
      result.bytes += '?';
      continue;
    }
    std::optional<char32_t> stray;
    for (; i + 1 < text.size() && IsCombiningMark(text[i + 1]); ++i) {
      if (const auto composed = Compose(c, text[i + 1])) {
        c = *composed;
      } else if (!stray) {
        stray = text[i + 1];
      }
    }
    if (!AppendCharacter(c, mode, result.bytes)) return {{}, c};
    if (strict && stray) return {{}, stray};
  }
  return result;
}

// Decodes the character at s[pos] and moves pos past it; a broken sequence
// gives U+FFFD, and each counts once.
char32_t DecodeCharacter(std::string_view s, std::size_t& pos) {
  const Utf8Sequence sequence = DecodeUtf8Sequence(s.substr(pos));
  pos += sequence.length;
  return sequence.c;
}

std::u32string DecodeUtf8(std::string_view utf8) {
  std::u32string text;
  text.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) text += DecodeCharacter(utf8, pos);
  return text;
}

}  // namespace

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

char32_t ToUnicode(std::uint8_t byte) {
  return byte >= 0x80 && byte <= 0x9F ? kHigh[byte - 0x80] : char32_t{byte};
}

std::optional<std::uint8_t> FromUnicode(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<std::uint8_t>(c);
  const auto* found = std::find(kHigh.begin(), kHigh.end(), c);
  if (found == kHigh.end()) return std::nullopt;
  return static_cast<std::uint8_t>(0x80 + (found - kHigh.begin()));
}

std::string ToUtf8(std::string_view bytes) {
  std::string utf8;
  utf8.reserve(bytes.size());
  for (const char b : bytes) AppendUtf8(utf8, ToUnicode(static_cast<std::uint8_t>(b)));
  return utf8;
}

std::string FoldUtf8(std::string_view utf8) {
  return FoldCodePoints(DecodeUtf8(utf8));
}

std::string FoldCodePoints(std::u32string_view text) {
  return Convert(text, Mode::kFold).bytes;
}

StrictResult FromUtf8Strict(std::string_view utf8) {
  return Convert(DecodeUtf8(utf8), Mode::kStrict);
}

StrictResult FoldUtf8Checked(std::string_view utf8) {
  return Convert(DecodeUtf8(utf8), Mode::kChecked);
}

}  // namespace cp1252
