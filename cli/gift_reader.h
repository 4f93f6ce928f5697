#pragma once
// GIFT as learning platforms write it, read into questions for the bank.
//
// Questions are blocks of lines with a blank line between them; a line that
// starts with // is a comment. "$CATEGORY: path" sets the category of the
// questions after it to the last name of its path. A question is
//   [::title::] [format] text { answers } [nothing else]
// where the answers start with = (correct) or ~ (wrong), each with an
// optional weight %n% (100 is correct, 0 wrong, anything else does not fit),
// an optional format of its own and feedback after #; #### starts the
// general feedback, which the bank has no place for. The escapes \~ \= \#
// \{ \} \: and \\ stand for the character, \n for a line break. The format
// is [plain], [markdown] (both as written), [html] or [moodle] (tags off,
// entities decoded); a text without one is plain, as a person writes it by
// hand.
// Every other kind of question (true/false, short answer, matching,
// numerical, essay, missing word, description) is reported, not read.

#include <optional>
#include <string_view>

#include "cli/incoming.h"

namespace cli {

// `category`, in bank bytes, is that of the questions before the first
// $CATEGORY; without one they are reported.
ReadResult ReadGift(std::string_view utf8, std::optional<std::string_view> category = std::nullopt);

}  // namespace cli
