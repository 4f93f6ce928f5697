/*
 * Turns text from one form into another at the boundary between the bank's Windows-1252 bytes and
 * UTF-8 input and output. ToBank and FromBank cross that boundary through cp1252, and ToBank
 * relies on CharacterName to word its refusal. Tsv and Json take UTF-8 that is already converted
 * and escape it for one output field, while ParseInt16 reads a number strictly and throws nothing.
 * The functions share no state and need no order of calls.
 */
#include "formats/bank_text.h"

#include <charconv>
#include <cstdio>

#include "text/cp1252.h"
#include "text/utf8_check.h"

namespace formats {

std::string CharacterName(char32_t c) {
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
  // A combining mark (U+0300 to U+036F) would attach itself to whatever stands before it in the
  // message, and a surrogate has no UTF-8 form, so these get the code alone, like the control
  // characters.
  const bool invisible = c < 0x20 || (c >= 0x7F && c < 0xA0) || (c >= 0x300 && c < 0x370) ||
                         (c >= 0xD800 && c < 0xE000);
  if (invisible) return code;
  std::string name;
  cp1252::AppendUtf8(name, c);
  return name + " (" + code + ")";
}

std::optional<std::string> ToBank(std::string_view utf8, std::string_view what,
                                  std::string& error) {
  cp1252::StrictResult result = cp1252::FromUtf8Strict(utf8);
  if (!result.bad) return std::move(result.bytes);
  error = std::string(what) + " holds ";
  // U+FFFD can stand for malformed input or be a character the user really typed. Only when its
  // own encoding, EF BF BD, is absent from the input does the message blame the bytes.
  if (*result.bad == 0xFFFD && utf8.find("\xEF\xBF\xBD") == std::string_view::npos)
    error += "bytes that are not UTF-8";
  else
    error += CharacterName(*result.bad) + ", which Windows-1252 lacks";
  return std::nullopt;
}

std::string FromBank(std::string_view bytes) {
  return cp1252::ToUtf8(bytes);
}

std::string Tsv(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  // A control character would reach a terminal raw: an escape sequence in a
  // colleague's list file must show as text, never act.
  auto hex = [&out](unsigned code) {
    static constexpr char kDigits[] = "0123456789abcdef";
    // Two digits suffice, since the codes passed in end at 0x9F; one above 0xFF would index past
    // kDigits.
    out += "\\x";
    out.push_back(kDigits[code >> 4]);
    out.push_back(kDigits[code & 0xF]);
  };
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto u = static_cast<unsigned char>(utf8[i]);
    switch (u) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default:
        if (u < 0x20 || u == 0x7F) {
          hex(u);
        } else if (const auto c1 = cp1252::C1ControlAt(utf8, i)) {
          hex(*c1);
          // A C1 control takes two bytes in UTF-8, so the second is stepped over here: C2 85 comes
          // out as \x85 once.
          ++i;
        } else {
          out.push_back(utf8[i]);
        }
    }
  }
  return out;
}

std::string Json(std::string_view utf8) {
  std::string out = "\"";
  out.reserve(utf8.size() + 2);
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const char c = utf8[i];
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // DEL and the C1 controls too: JSON lets them through raw, and a
        // terminal would act on them when the output is read there.
        if (u < 0x20 || u == 0x7F) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", u);
          out += escape;
        } else if (const auto c1 = cp1252::C1ControlAt(utf8, i)) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", *c1);
          out += escape;
          ++i;
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
  return out;
}

std::optional<std::int16_t> ParseInt16(std::string_view text) {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  // Six digits at most keep value within an int, so the loop cannot overflow. Leading zeros count
  // towards the six: "0000007" is refused.
  if (digits.empty() || digits.size() > 6) return std::nullopt;
  int value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  // The sign is applied before the range check, so "-32768" passes while "32768" does not.
  if (negative) value = -value;
  if (value < -32768 || value > 32767) return std::nullopt;
  return static_cast<std::int16_t>(value);
}

}  // namespace formats
