#include "lists/list_content.h"

#include <algorithm>
#include <cstdio>

namespace {

// A text's length as "%.*s" takes it: never past its field, even in a
// damaged record whose field holds no NUL.
template <std::size_t N>
int Longo(const char (&field)[N]) {
  return static_cast<int>(KampTeksto(field).size());
}

}  // namespace

std::string LISTLINIO(const char (&Kateg)[16], std::int16_t Nombro, const registrero& r) {
  auto mark = [&](int k) { return r.BonaResp == k ? '*' : ' '; };
  char line[512];
  std::snprintf(line, sizeof line, "%.*s %d %.*s %ca)%.*s %cb)%.*s %cc)%.*s", Longo(Kateg), Kateg,
                Nombro, Longo(r.Demando), r.Demando, mark(0), Longo(r.Respondo[0]), r.Respondo[0],
                mark(1), Longo(r.Respondo[1]), r.Respondo[1], mark(2), Longo(r.Respondo[2]),
                r.Respondo[2]);
  return line;
}

std::string SLIPTEKSTO(const registrero& r) {
  char card[512];
  int n =
      std::snprintf(card, sizeof card,
                    " Kategorio %.*s  Nombro %d\n\n %.*s\n\n\n a) %.*s\n\n b) %.*s\n\n c) %.*s\n\n"
                    "Bona respondo: %c\n",
                    Longo(r.Kateg), r.Kateg, r.Nombro, Longo(r.Demando), r.Demando,
                    Longo(r.Respondo[0]), r.Respondo[0], Longo(r.Respondo[1]), r.Respondo[1],
                    Longo(r.Respondo[2]), r.Respondo[2], 'a' + r.BonaResp);
  // Counted, not read to a NUL: an odd BonaResp may make the letter one.
  return std::string(card, static_cast<std::size_t>(std::clamp(n, 0, int{sizeof card} - 1)));
}

std::string UNUAJVORTOJ(std::string_view text, std::size_t most) {
  if (text.size() <= most) return std::string(text);
  std::size_t cut = text.rfind(' ', most);
  if (cut == std::string_view::npos || cut < most / 2) cut = most;
  return std::string(text.substr(0, cut)) + "\x85";  // the ellipsis of Windows-1252
}

void MONTRUSLIPON(registrero* r, HWINDOW hw) {
  std::string card = SLIPTEKSTO(*r);
  MessageBox(hw, card.c_str(), "Slipo", MB_OK);
}
