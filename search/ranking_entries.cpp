#include "search/ranking_entries.h"

#include <cstring>

#include "store/appliwindow.h"

namespace search {

registrero REGISTRERODE(TAppliWindow& w, const simil& eniro, bool* trovita) {
  registrero r{};
  std::memcpy(r.Kateg, eniro.r.Kateg, sizeof r.Kateg);
  r.Nombro = eniro.r.Nombro;
  const bool found = w.LeguRegistreron(&r) != 0;
  if (trovita != nullptr) *trovita = found;
  return r;
}

void TRAIRURANGIGON(TAppliWindow& w, const EniroVizitanto& examine) {
  for (int i = 0; i < NBRSIMIL && w.simil[i].sim >= 1; ++i)
    if (examine(w.simil[i], REGISTRERODE(w, w.simil[i]))) return;
}

}  // namespace search
