#include "form/problem.h"

#include <cstring>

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
  const std::string text = PROBLEMTEKSTO(verbo, nomo, kialo);
  MessageBox(hw, text.c_str(), "Problemo", MB_OK);
}

void MONTRUPROBLEMON(HWINDOW hw, std::string_view verbo, std::string_view nomo, int eraro) {
  MONTRUPROBLEMON(hw, verbo, nomo, std::strerror(eraro));
}
