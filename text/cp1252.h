#pragma once
// Inside the program every text is Windows-1252 bytes, exactly as the question
// file stores them. These functions are the only crossing to Unicode: the Qt
// widgets and the terminal convert here and nowhere else. They use their own
// table, not Qt's, iconv's or the locale's converters, which differ between
// builds and refuse some bytes; here every byte 0-255 has a code point and
// comes back unchanged.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cp1252 {

// Bytes 0x00-0x7F and 0xA0-0xFF are the code points of the same value. Of
// 0x80-0x9F, 27 are the printable Windows-1252 characters (€ ‚ ƒ „ … † ‡ ˆ ‰
// Š ‹ Œ Ž ‘ ’ “ ” • – — ˜ ™ š › œ ž Ÿ); the five that Windows-1252 leaves
// undefined (0x81 0x8D 0x8F 0x90 0x9D) are the C1 controls of the same value.
char32_t ToUnicode(std::uint8_t byte);
// The exact inverse of ToUnicode; nullopt for every other code point.
std::optional<std::uint8_t> FromUnicode(char32_t c);
std::string ToUtf8(std::string_view bytes);
// One code point (at most U+10FFFF) as UTF-8, appended to out.
void AppendUtf8(std::string& out, char32_t c);

// What a person types, pastes or composes, made into what Windows-1252 holds.
// - A character that Windows-1252 has is kept exactly (é ü ñ ß € “ ”).
// - The Esperanto letters take the program's own spelling: ĉ ĝ ĥ ĵ ŝ become
//   ch gh hh jh sh, ŭ becomes ù, and the capitals Ch Gh Hh Jh Sh Ù.
// - Another Latin letter with a mark loses the marks that Windows-1252 lacks
//   (ő -> o, Ł -> L, ǖ -> ü); ligatures are spelt out (ĳ -> ij, ǆ -> dž,
//   ẞ -> SS).
// - A combining mark (U+0300-U+036F) joins the character before it: into the
//   precomposed letter when there is one (e + U+0301 is é, then folded as
//   above), otherwise it is dropped. A mark with nothing before it is '?'.
// - Anything else, and every invalid UTF-8 sequence, becomes one '?'.
std::string FoldUtf8(std::string_view utf8);
std::string FoldCodePoints(std::u32string_view text);

// The strict form, for the command line: the Esperanto letters convert as
// above and combining marks may compose, but every other character that
// Windows-1252 lacks is an error that names it (o + U+030B is named as ő; a
// mark that composes with nothing is named itself).
struct StrictResult {
  std::string bytes;
  std::optional<char32_t> bad;  // the first character not converted; bytes then unspecified
};
// Invalid UTF-8 is reported as bad = U+FFFD.
StrictResult FromUtf8Strict(std::string_view utf8);

// FoldUtf8 for texts that come from files: everything it folds is folded
// alike, but the first character it would make a '?' (a mark with nothing
// before it, invalid UTF-8 as U+FFFD) is reported instead.
StrictResult FoldUtf8Checked(std::string_view utf8);

}  // namespace cp1252
