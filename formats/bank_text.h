#pragma once
// The companion's edge: the command line and the terminal speak UTF-8, the
// bank holds Windows-1252 bytes. Every crossing goes through cp1252, the same
// conversion the window program's widgets use.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace formats {

// A command-line text as the bank holds it: the Esperanto letters take their
// h-spelling (ĉ -> ch, ŭ -> ù); any other character that Windows-1252 lacks
// is an error that names it ("the question holds ő (U+0151), which
// Windows-1252 lacks"). `what` names the argument in that message.
std::optional<std::string> ToBank(std::string_view utf8, std::string_view what, std::string& error);

// A character as messages name it: "ő (U+0151)", or "U+0301" alone for one
// that a terminal cannot show by itself.
std::string CharacterName(char32_t c);

// Bank bytes as UTF-8.
std::string FromBank(std::string_view bytes);

// One TSV field: backslash, tab, line feed and carriage return written as
// \\, \t, \n and \r, so that a field never spans two columns or two lines;
// every other control character, C1 (U+0080..U+009F) included, as \xNN of its
// code point, so that none reaches a terminal.
std::string Tsv(std::string_view utf8);

// A JSON string literal, quotes included.
std::string Json(std::string_view utf8);

// A number of the command line: optional sign and decimal digits only, in
// the range of a signed 16-bit number.
std::optional<std::int16_t> ParseInt16(std::string_view text);

}  // namespace formats
