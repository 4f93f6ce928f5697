#pragma once
// The ranking built the plain way, to check and to measure RANGIGU against:
// one 433-byte read per record, sixteen CMPSTR_REFERENCE calls, and the
// insertion at the first entry whose total is not higher, shifting the rest.
// Header only, so that it stays out of the program.

#include <cstring>
#include <string_view>

#include "search/cmpstr.h"
#include "search/ranking.h"
#include "store/file_io.h"

namespace search {

inline std::int64_t TOTALO_REFERENCE(const registrero& nova, const registrero& t,
                                     const Pezoj& pezoj) {
  auto cmp = [](const auto& a, const auto& b) {
    const std::string_view x = KampTeksto(a), y = KampTeksto(b);
    return CMPSTR_REFERENCE(x.data(), x.size(), y.data(), y.size());
  };
  std::int64_t total = 0;
  if (pezoj.sndtd != 0) total += cmp(nova.Demando, t.Demando) * pezoj.sndtd;
  if (pezoj.sndtr != 0)
    for (int j = 0; j < 3; ++j) total += cmp(nova.Demando, t.Respondo[j]) * pezoj.sndtr;
  if (pezoj.snrtd != 0)
    for (int i = 0; i < 3; ++i) total += cmp(nova.Respondo[i], t.Demando) * pezoj.snrtd;
  if (pezoj.snrtr != 0)
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) total += cmp(nova.Respondo[i], t.Respondo[j]) * pezoj.snrtr;
  return total;
}

// Inserts one record, the latest of the file so far, into a ranking.
inline void ENMETU_REFERENCE(simil (&rangigo)[NBRSIMIL], std::int64_t total, const registrero& t) {
  int p = 0;
  while (p < NBRSIMIL && rangigo[p].sim > total) ++p;
  if (p == NBRSIMIL) return;
  std::memmove(&rangigo[p + 1], &rangigo[p], sizeof(simil) * (NBRSIMIL - 1 - p));
  rangigo[p] = simil{};
  rangigo[p].sim = total;
  KampTeksto(t.Kateg).copy(rangigo[p].r.Kateg, sizeof rangigo[p].r.Kateg);
  rangigo[p].r.Nombro = t.Nombro;
}

inline void RANGIGU_REFERENCE(int fd, const registrero& nova, const Pezoj& pezoj,
                              simil (&rangigo)[NBRSIMIL]) {
  std::memset(rangigo, 0, sizeof rangigo);
  if (fd < 0) return;
  for (off_t at = 0;; at += static_cast<off_t>(REGISTRERO_GRANDO)) {
    registrero t;
    const ssize_t n = store::Ops().pread(fd, &t, sizeof t, at);
    if (n <= 0) return;
    // A trailing fragment is examined too, its missing bytes zero.
    std::memset(reinterpret_cast<char*>(&t) + n, 0, sizeof t - static_cast<std::size_t>(n));
    ENMETU_REFERENCE(rangigo, TOTALO_REFERENCE(nova, t, pezoj), t);
  }
}

}  // namespace search
