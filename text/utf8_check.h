#pragma once
// The one UTF-8 decoder and C1 filter of the program, and telling a UTF-8
// list file from a Windows-1252 one by its bytes. A Windows-1252 text with a
// letter past ASCII is almost never valid UTF-8: its accented letters stand
// alone, where UTF-8 needs a lead byte followed by the right number of
// continuation bytes.

#include <cstddef>
#include <optional>
#include <string_view>

namespace cp1252 {

// The UTF-8 sequence at the start of `bytes` (not empty). A valid one gives
// its code point and whole length. An invalid one (a stray continuation
// byte, an overlong form, a surrogate, past U+10FFFF, a lead byte followed by
// a byte that does not continue it) gives U+FFFD and the length of its
// longest well-formed start, at least 1, so that the bytes after it are read
// afresh; `cutOff` when it was valid so far and `bytes` end inside it.
struct Utf8Sequence {
  char32_t c;
  std::size_t length;
  bool valid;
  bool cutOff;
};
Utf8Sequence DecodeUtf8Sequence(std::string_view bytes);

// The C1 control (U+0080..U+009F, the two bytes C2 80..C2 9F) that starts at
// utf8[i], which a terminal acts on as it does on C0: its code point, else
// nothing.
std::optional<unsigned char> C1ControlAt(std::string_view utf8, std::size_t i);

// The byte-order mark a UTF-8 file may start with.
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// The length of the UTF-8 sequence at the start of `bytes` (not empty): 1 for
// ASCII, 2 to 4 for a valid multi-byte one; 0 when it is invalid (a stray
// continuation byte, an overlong form, a surrogate, past U+10FFFF, a lead
// byte followed by a byte that does not continue it); kCutOff when `bytes`
// end inside a sequence that was valid so far.
inline constexpr int kCutOff = -1;
int Utf8SequenceLength(std::string_view bytes);

enum class Utf8Verdict { kUtf8, kNotUtf8, kUndecided };

// Whether `bytes` are UTF-8: kUtf8 when they hold at least one multi-byte
// sequence and no invalid one, kNotUtf8 at the first invalid one. A sequence
// cut off by the end of `bytes` is invalid when `atEnd` (nothing follows),
// and otherwise left out: the verdict is then over the sequences before it,
// kUndecided when there is none past ASCII.
Utf8Verdict JudgeUtf8(std::string_view bytes, bool atEnd);

}  // namespace cp1252
