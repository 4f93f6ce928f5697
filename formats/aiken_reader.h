#pragma once
// Aiken, read into questions for the bank as a learning platform reads it:
// the question on one line, its answers on the lines after it as "A) text"
// or "A. text" (the blank may be missing: "A)text"), then "ANSWER: <letter>",
// of which only the first letter counts ("ANSWER: C) three" is C); blank
// lines anywhere. A line of "C)" alone is an empty answer. Aiken has no
// category, so the caller names it in options.category; it has no markup
// either: every text is plain.

#include <string_view>

#include "formats/incoming.h"

namespace formats {

ReadResult ReadAiken(std::string_view utf8, const ReadOptions& options);

}  // namespace formats
