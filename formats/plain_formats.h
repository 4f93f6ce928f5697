#pragma once
// The bank in the three text formats that learning platforms import, written
// in UTF-8.
//
// GIFT: one block per question, a blank line between blocks, each category's
// questions after a "$CATEGORY: <category>" block, in the order in which the
// categories first occur in the file:
//   ::geo 7::[plain]Kiu rivero fluas tra Parizo? {~Rejno =Sejno ~Danubo}
// The answers keep the bank's order.
// In every text ~ = # { } : and the backslash take a backslash before them and
// a line break is written \n. A "/" of a category is "//" in the $CATEGORY
// path, whose segments a single "/" separates. An answer that starts with "%"
// or a format tag gets an explicit weight or [plain] before it, so that a
// reader keeps it whole. A question with an empty answer, which a reader
// drops, is left out.
//
// Aiken: the question on one line, then "A) ", "B) ", "C) " lines and
// "ANSWER: <letter>", a blank line between questions. Aiken has no escapes,
// so a question that a reader would take apart differently is left out: a
// question line that starts like an answer ("U.S. capital?") or the key, or
// is shorter than two characters, a line break, an empty answer.
//
// GIFT and Aiken also leave out a record with a control character other than
// a line break or TAB: it would act on a terminal showing the file, and no
// platform's import gives it back.
//
// Moodle XML: a <question type="category"> before each category's questions,
// then one <question type="multichoice"> each, named "<category> <number>",
// texts as plain_text, the answers in the bank's order with fraction 100 for
// the correct one and 0 for the others. A text with a markup character goes
// in CDATA; a record with a control character that XML forbids, or with an
// empty answer, which a platform's import drops, is left out.

#include <string>
#include <vector>

#include "store/registrero.h"

namespace formats {

struct LeftOut {
  std::size_t index;   // the record's place in the file, from 0
  std::string reason;  // why, as a clause: "its correct answer is 5, not 0 to 2"
};

std::string WriteGift(const std::vector<registrero>& records, std::vector<LeftOut>& leftOut);
std::string WriteAiken(const std::vector<registrero>& records, std::vector<LeftOut>& leftOut);
std::string WriteMoodleXml(const std::vector<registrero>& records, std::vector<LeftOut>& leftOut);

}  // namespace formats
