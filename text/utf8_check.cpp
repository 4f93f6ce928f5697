/*
 * Decodes UTF-8 one sequence at a time and judges whole texts by it. The length function reduces
 * the decoder's result to one number, and the verdict loop steps through the text by that number.
 * The C1 test compares its two bytes directly instead.
 */
#include "text/utf8_check.h"

#include <cstdint>

namespace cp1252 {

Utf8Sequence DecodeUtf8Sequence(std::string_view bytes) {
  constexpr char32_t kReplacement = 0xFFFD;
  const auto lead = static_cast<std::uint8_t>(bytes[0]);
  if (lead < 0x80) return {lead, 1, true, false};
  std::size_t length = 0;
  char32_t c = 0;
  // The second byte's range rules out the overlong forms, the surrogates and
  // what lies past U+10FFFF.
  std::uint8_t low = 0x80, high = 0xBF;
  // C0 and C1 end in the invalid branch: they could only encode values below 0x80.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    c = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    c = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {kReplacement, 1, false, false};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= bytes.size()) return {kReplacement, i, false, true};
    const auto b = static_cast<std::uint8_t>(bytes[i]);
    // The offending byte is not counted, since it may start a sequence itself: E2 82 41 gives
    // length 2, leaving 41 to decode as ASCII.
    if (b < low || b > high) return {kReplacement, i, false, false};
    // For E2 82 AC, c goes from 0x2 to 0x82 to 0x20AC.
    c = c << 6 | (b & 0x3F);
    low = 0x80;
    high = 0xBF;
  }
  return {c, length, true, false};
}

std::optional<unsigned char> C1ControlAt(std::string_view utf8, std::size_t i) {
  if (i + 1 >= utf8.size() || static_cast<unsigned char>(utf8[i]) != 0xC2) return std::nullopt;
  const auto next = static_cast<unsigned char>(utf8[i + 1]);
  if (next < 0x80 || next > 0x9F) return std::nullopt;
  return next;
}

int Utf8SequenceLength(std::string_view bytes) {
  const Utf8Sequence s = DecodeUtf8Sequence(bytes);
  return s.valid ? static_cast<int>(s.length) : s.cutOff ? kCutOff : 0;
}

Utf8Verdict JudgeUtf8(std::string_view bytes, bool atEnd) {
  bool multiByte = false;
  while (!bytes.empty()) {
    const int length = Utf8SequenceLength(bytes);
    if (length == 0 || (length == kCutOff && atEnd)) return Utf8Verdict::kNotUtf8;
    // C3 A9 E2 stops here and is kUtf8; with atEnd it is kNotUtf8.
    if (length == kCutOff) break;
    if (length > 1) multiByte = true;
    bytes.remove_prefix(static_cast<std::size_t>(length));
  }
  return multiByte ? Utf8Verdict::kUtf8 : Utf8Verdict::kUndecided;
}

}  // namespace cp1252
