/*
 * Walks a byte string one UTF-8 sequence at a time. One function measures the sequence at the
 * front; the other strips each valid one and stops at the first invalid or cut-off one.
 */
#include "text/utf8_check.h"

#include <cstdint>

namespace cp1252 {

int Utf8SequenceLength(std::string_view bytes) {
  const auto lead = static_cast<std::uint8_t>(bytes[0]);
  if (lead < 0x80) return 1;
  int length = 0;
  // The second byte's range rules out the overlong forms, the surrogates and
  // what lies past U+10FFFF.
  std::uint8_t low = 0x80, high = 0xBF;
  // 0xC0 and 0xC1 could only begin overlong forms, so they end in the 0 branch.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  for (int i = 1; i < length; ++i) {
    if (static_cast<std::size_t>(i) >= bytes.size()) return kCutOff;
    const auto b = static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(i)]);
    if (b < low || b > high) return 0;
    // Only the second byte is narrowed: in E0 A0 80 the last byte passes because the range is wide
    // again.
    low = 0x80;
    high = 0xBF;
  }
  return length;
}

Utf8Verdict JudgeUtf8(std::string_view bytes, bool atEnd) {
  bool multiByte = false;
  while (!bytes.empty()) {
    const int length = Utf8SequenceLength(bytes);
    if (length == 0 || (length == kCutOff && atEnd)) return Utf8Verdict::kNotUtf8;
    // With more to come, 61 C3 stays undecided, but C3 A9 C3 is already UTF-8.
    if (length == kCutOff) break;
    if (length > 1) multiByte = true;
    bytes.remove_prefix(static_cast<std::size_t>(length));
  }
  return multiByte ? Utf8Verdict::kUtf8 : Utf8Verdict::kUndecided;
}

}  // namespace cp1252
