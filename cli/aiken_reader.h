#pragma once
// Aiken, read into questions for the bank: the question on one line, its
// answers on the lines after it as "A) text" or "A. text", then
// "ANSWER: <letter>"; blank lines anywhere. A line of "C)" alone is an
// empty answer. Aiken has no category, so the caller names it; it has no
// markup either: every text is plain.

#include <string_view>

#include "cli/incoming.h"

namespace cli {

ReadResult ReadAiken(std::string_view utf8, std::string_view category);

}  // namespace cli
