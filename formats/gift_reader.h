#pragma once
// GIFT as learning platforms write it, read into questions for the bank.
//
// Questions are blocks of lines with a blank line between them; a line that
// starts with // is a comment. "$CATEGORY: path" sets the category of the
// questions after it to the last name of its path. A question is
//   [::title::] [format] text { answers } [more text]
// where the answers start with = (correct) or ~ (wrong), each with an
// optional weight %n% (100 is correct, 0 wrong, anything else does not fit),
// an optional format of its own and feedback after #; #### starts the
// general feedback, which the bank has no place for. An empty answer is
// dropped, as a platform drops it: "~=x" is one correct answer. Text after
// the answers makes a missing-word question, whose answers' place in the
// text becomes "_____". The escapes \~ \= \# \{ \} \: and \\ stand for the
// character, \n for a line break. The format is [plain], [markdown] (both as
// written), [html] or [moodle] (tags off, entities decoded); a text without
// one is [moodle], the platforms' default, where a < or & that starts no tag
// or entity is text ("2 < 3", "A & B").
// Every other kind of question (true/false, short answer, matching,
// numerical, essay, description) is reported, not read.

#include <string_view>

#include "formats/incoming.h"

namespace formats {

// With options.category every question is in it; without, a question
// before the first $CATEGORY is reported.
ReadResult ReadGift(std::string_view utf8, const ReadOptions& options = {});

}  // namespace formats
