/*
 * Builds the problem texts and shows them in message boxes, or queues them while a ProblemojPoste
 * lives. The counter and the queue are shared by the whole program and have no lock of their own.
 */
#include "form/problem.h"

#include <cstring>
#include <vector>

namespace {

// The text is owned because the box may be shown long after the call; the caption points to a
// string literal.
struct Prokrastita {
  HWINDOW hw;
  std::string text;
  const char* caption;
};

int gPoste = 0;
std::vector<Prokrastita> gProkrastitaj;

}  // namespace

std::string PROBLEMTEKSTO(std::string_view verbo, std::string_view nomo, std::string_view kialo) {
  std::string text = "Mi ne povas ";
  text.append(verbo).append(" ").append(nomo).append("\n").append(kialo);
  return text;
}

std::string PROBLEMTEKSTO(std::string_view verbo, std::string_view nomo, int eraro) {
  return PROBLEMTEKSTO(verbo, nomo, std::strerror(eraro));
}

void MONTRUPROBLEMON(HWINDOW hw, std::string_view verbo, std::string_view nomo,
                     std::string_view kialo) {
  std::string text = PROBLEMTEKSTO(verbo, nomo, kialo);
  if (gPoste > 0) {
    gProkrastitaj.push_back({hw, std::move(text), "Problemo"});
    return;
  }
  MessageBox(hw, text.c_str(), "Problemo", MB_OK);
}

void MONTRUAVERTON(HWINDOW hw, std::string_view teksto) {
  std::string text(teksto);
  if (gPoste > 0) {
    gProkrastitaj.push_back({hw, std::move(text), "Averto"});
    return;
  }
  MessageBox(hw, text.c_str(), "Averto", MB_OK);
}

void MONTRUPROBLEMON(HWINDOW hw, std::string_view verbo, std::string_view nomo, int eraro) {
  // The text of strerror is copied into a new string at once, so a later strerror call cannot
  // change a queued box.
  MONTRUPROBLEMON(hw, verbo, nomo, std::strerror(eraro));
}

ProblemojPoste::ProblemojPoste() {
  ++gPoste;
}

ProblemojPoste::~ProblemojPoste() {
  // With two nested objects the count goes from 2 to 1 here and the boxes stay queued.
  if (--gPoste > 0) return;
  // A box may be shown while another is pending; take them all first.
  std::vector<Prokrastita> boxes;
  boxes.swap(gProkrastitaj);
  for (const Prokrastita& box : boxes) MessageBox(box.hw, box.text.c_str(), box.caption, MB_OK);
}
