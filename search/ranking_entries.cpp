/*
 * Gives ranking entries their records, from the copies kept in w while their epoch equals the
 * file's lock epoch, otherwise by key lookup.
 */
#include "search/ranking_entries.h"

#include <cstring>

#include "store/appliwindow.h"
#include "store/file_lock.h"

namespace search {

registrero REGISTRERODE(TAppliWindow& w, int i, bool* trovita) {
  // Epoch 0 goes to the lookup, even if LockEpoch returns 0.
  if (i >= 0 && static_cast<std::size_t>(i) < w.rangRegistroj.size() && w.rangEpoko != 0 &&
      w.rangEpoko == store::LockEpoch(w.fd.get())) {
    if (trovita != nullptr) *trovita = true;
    return w.rangRegistroj[static_cast<std::size_t>(i)];
  }
  const simil& eniro = w.simil[i];
  registrero r{};
  std::memcpy(r.Kateg, eniro.r.Kateg, sizeof r.Kateg);
  r.Nombro = eniro.r.Nombro;
  const bool found = w.LeguRegistreron(&r) != 0;
  if (trovita != nullptr) *trovita = found;
  return r;
}

void TRAIRURANGIGON(TAppliWindow& w, const EniroVizitanto& examine) {
  // Totals never rise along the ranking, so 5, 2, 0 visits two entries.
  for (int i = 0; i < NBRSIMIL && w.simil[i].sim >= 1; ++i)
    if (examine(w.simil[i], REGISTRERODE(w, i))) return;
}

}  // namespace search
