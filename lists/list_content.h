#pragma once
// What the result list window shows of a recorded question: its line in the
// list and its question card.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/window_api.h"
#include "store/registrero.h"

// "%s %d %s %ca)%s %cb)%s %cc)%s": the key, the question and the three
// answers, with a star as the mark of the correct one and a blank as the
// others'. At most 415 characters from sound fields.
std::string LISTLINIO(const char (&Kateg)[16], std::int16_t Nombro, const registrero& r);

// " Kategorio %s  Nombro %d\n\n %s\n\n\n a) %s\n\n b) %s\n\n c) %s\n\nBona respondo: %c\n",
// the letter being 'a' + BonaResp. At most 462 characters from sound fields.
std::string SLIPTEKSTO(const registrero& r);

// A question's first words, for a box or a line that must not grow with it:
// the text whole when it has at most `most` characters, else cut at its last
// space before that (or at `most` when that would drop over half of it) and
// ended by the ellipsis.
std::string UNUAJVORTOJ(std::string_view text, std::size_t most = 60);

// Shows the card of r in the box "Slipo" owned by hw, until it is dismissed.
void MONTRUSLIPON(registrero* r, HWINDOW hw);
