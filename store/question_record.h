#pragma once
// A record made from a key alone, and whether recording one record over
// another changes anything: what a plan of an import and the companion's
// commands both ask of a record.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "store/registrero.h"

namespace store {

// The same key, correct answer and texts: recording b over a changes nothing.
inline bool SameQuestion(const registrero& a, const registrero& b) {
  if (!SamaShlosilo(a, b) || a.BonaResp != b.BonaResp ||
      KampTeksto(a.Demando) != KampTeksto(b.Demando))
    return false;
  for (int i = 0; i < 3; ++i)
    if (KampTeksto(a.Respondo[i]) != KampTeksto(b.Respondo[i])) return false;
  return true;
}

// A scratch record with this key alone: empty texts, BonaResp 0. At most
// the field's width of the category is taken.
inline registrero KeyRecord(std::string_view category, std::int16_t number) {
  registrero r{};
  std::memcpy(r.Kateg, category.data(), std::min(category.size(), sizeof r.Kateg));
  r.Nombro = number;
  return r;
}

}  // namespace store
