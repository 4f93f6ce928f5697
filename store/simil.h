#pragma once
// The ranking's entry, apart from the main object that holds the ranking, so
// that the search can fill one without knowing the rest of it.

#include <cstdint>

// One entry of the ranking: a total and the key of a recorded question.
// Totals are exact (64-bit), never wrapped.
struct simil {
  std::int64_t sim;
  struct {
    char Kateg[16];
    std::int16_t Nombro;
  } r;
};

constexpr int NBRSIMIL = 500;
