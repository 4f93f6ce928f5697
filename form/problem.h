#pragma once
// The "Problemo" box: what the program could not do to which file, and why.
// Every such text is built here, so that the window program and the
// companion cannot drift apart.

#include <string>
#include <string_view>

#include "platform/window_api.h"

// "Mi ne povas <verbo> <nomo>\n<kialo>": verbo "malfermi", "skribi" or
// "legi", the file named as typed, and why; for an errno, the standard
// library's text of it.
std::string PROBLEMTEKSTO(std::string_view verbo, std::string_view nomo, std::string_view kialo);
std::string PROBLEMTEKSTO(std::string_view verbo, std::string_view nomo, int eraro);

// Shows that text in the box "Problemo" owned by hw, with one OK button.
void MONTRUPROBLEMON(HWINDOW hw, std::string_view verbo, std::string_view nomo,
                     std::string_view kialo);
void MONTRUPROBLEMON(HWINDOW hw, std::string_view verbo, std::string_view nomo, int eraro);

// Shows `teksto` in the box "Averto" owned by hw: what the program had to
// mend before it could go on (the command itself then went through).
void MONTRUAVERTON(HWINDOW hw, std::string_view teksto);

// While one lives, MONTRUPROBLEMON and MONTRUAVERTON keep back the boxes
// they would show, and the last one to end shows them in order. A file lock
// holds one, so that no box waits for its OK while another program waits for
// the lock.
class ProblemojPoste {
 public:
  ProblemojPoste();
  ~ProblemojPoste();
  ProblemojPoste(const ProblemojPoste&) = delete;
  ProblemojPoste& operator=(const ProblemojPoste&) = delete;
};
