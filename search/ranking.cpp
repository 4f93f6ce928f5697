// The ranked search: every record of the question file against the question
// in the form, the best NBRSIMIL kept in WND->simil.

#include "search/ranking.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>  // std::ref
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "form/problem.h"
#include "form/resources.h"
#include "search/cmpstr.h"
#include "store/appliwindow.h"
#include "store/kernoj.h"
#include "store/key_index.h"
#include "store/numbers.h"

namespace search {

namespace {

using Teksto = std::string_view;

template <std::size_t N>
void Metu(CmpstrText& text, const char (&field)[N]) {
  const Teksto t = KampTeksto(field);
  text.Set(t.data(), t.size());
}

// A record's text, widened only if a score takes it as the longer side.
template <std::size_t N>
void Rigardu(CmpstrText& text, const char (&field)[N]) {
  const Teksto t = KampTeksto(field);
  text.View(t.data(), t.size());
}

// The new question's texts, made ready once per search.
class Taksilo {
 public:
  Taksilo(const registrero& nova, const Pezoj& pezoj) : pezoj_(pezoj) {
    Metu(demando_, nova.Demando);
    for (int i = 0; i < 3; ++i) Metu(respondoj_[i], nova.Respondo[i]);
  }

  // The texts of the record being scored, made ready once for the up to
  // eight scores each takes part in; a worker keeps one to reuse.
  struct Trovitaj {
    CmpstrText td;
    CmpstrText tr[3];
  };

  std::int64_t Totalo(const registrero& t, Trovitaj& f) const {
    // A group whose weight is 0 costs nothing.
    const bool demando = pezoj_.sndtd != 0 || pezoj_.snrtd != 0;
    const bool respondoj = pezoj_.sndtr != 0 || pezoj_.snrtr != 0;
    if (demando) Rigardu(f.td, t.Demando);
    if (respondoj)
      for (int j = 0; j < 3; ++j) Rigardu(f.tr[j], t.Respondo[j]);
    std::int64_t total = 0;
    if (pezoj_.sndtd != 0) total += CMPSTRN(demando_, f.td) * pezoj_.sndtd;
    if (pezoj_.sndtr != 0)
      for (const CmpstrText& t2 : f.tr) total += CMPSTRN(demando_, t2) * pezoj_.sndtr;
    if (pezoj_.snrtd != 0)
      for (const CmpstrText& n : respondoj_) total += CMPSTRN(n, f.td) * pezoj_.snrtd;
    if (pezoj_.snrtr != 0)
      for (const CmpstrText& n : respondoj_)
        for (const CmpstrText& t2 : f.tr) total += CMPSTRN(n, t2) * pezoj_.snrtr;
    return total;
  }

  std::int64_t Totalo(const registrero& t) const {
    Trovitaj f;
    return Totalo(t, f);
  }

 private:
  Pezoj pezoj_;
  CmpstrText demando_;
  CmpstrText respondoj_[3];
};

struct Kandidato {
  std::int64_t sim;
  std::int64_t indekso;  // the record's place in the file
  char Kateg[16];
  std::int16_t Nombro;
};

// Whether a comes before b in the ranking. Inserting each record in file
// order at the first entry that is not higher puts it before the earlier
// records with the same total, so the later record wins a tie.
bool Antau(const Kandidato& a, const Kandidato& b) {
  return a.sim != b.sim ? a.sim > b.sim : a.indekso > b.indekso;
}

// The best NBRSIMIL records one worker has seen, as a heap whose front is the
// weakest of them.
class Plejbonaj {
 public:
  Plejbonaj() { heap_.reserve(NBRSIMIL); }

  // Cheap test before a candidate is built. Negative totals never rank: the
  // cleared entries of the ranking already hold 0.
  bool Inda(std::int64_t sim) const {
    return sim >= 0 && (heap_.size() < NBRSIMIL || sim >= heap_.front().sim);
  }

  void Aldonu(const Kandidato& k) {
    if (heap_.size() < NBRSIMIL) {
      heap_.push_back(k);
      std::push_heap(heap_.begin(), heap_.end(), Antau);
      return;
    }
    if (!Antau(k, heap_.front())) return;
    std::pop_heap(heap_.begin(), heap_.end(), Antau);
    heap_.back() = k;
    std::push_heap(heap_.begin(), heap_.end(), Antau);
  }

  const std::vector<Kandidato>& Ciuj() const { return heap_; }

 private:
  std::vector<Kandidato> heap_;
};

// One pass over the file by all workers: each takes the next block, reads it
// and ranks its records, until a block comes back short.
struct ScanPass {
  int fd;
  const Taksilo* taksilo;
  std::int64_t bloko;
  std::int64_t limo;  // records from here on are not read
  std::atomic<std::int64_t> sekvaBloko{0};
  std::atomic<std::int64_t> fino;  // the first record the scan did not deliver
  std::atomic<int> eraro{0};       // errno of a read that failed, 0 when none did
  // What the scan also gathers, when asked: each record's key hash here,
  // for the records below klavLimo.
  std::uint64_t* klavoj = nullptr;
  std::int64_t klavLimo = 0;
  bool kategorioj = false;
};

struct alignas(64) ScanWorker {
  Plejbonaj plejbonaj;
  std::int64_t atingis = 0;  // one past the last record this worker ranked
  store::CategoryHighest plejAltaj;
};

void MalpliiguAl(std::atomic<std::int64_t>& a, std::int64_t v) {
  std::int64_t nun = a.load();
  while (v < nun && !a.compare_exchange_weak(nun, v)) {
  }
}

void RunScanWorker(ScanPass& p, ScanWorker& l) {
  std::vector<registrero> bloko(static_cast<std::size_t>(p.bloko));
  Taksilo::Trovitaj trovitaj;
  for (;;) {
    const std::int64_t unua = p.sekvaBloko.fetch_add(1) * p.bloko;
    if (unua >= p.fino.load()) return;
    const std::int64_t deziro = std::min(p.bloko, p.limo - unua);
    bool malsukcesis = false;
    const std::int64_t venis =
        std::max<std::int64_t>(store::ReadRecords(p.fd, unua, bloko.data(),
                                                  static_cast<std::size_t>(deziro), &malsukcesis),
                               0);
    if (malsukcesis) {
      int nenio = 0;
      p.eraro.compare_exchange_strong(nenio, errno != 0 ? errno : EIO);
    }
    // A short block is where a sequential scan would have stopped: the end of
    // the file, or a read that failed.
    if (venis < deziro) MalpliiguAl(p.fino, unua + venis);
    for (std::int64_t i = 0; i < venis; ++i) {
      const registrero& t = bloko[static_cast<std::size_t>(i)];
      if (p.klavoj != nullptr && unua + i < p.klavLimo) p.klavoj[unua + i] = store::KeyHash(t);
      if (p.kategorioj) l.plejAltaj.Note(t.Kateg, t.Nombro);
      const std::int64_t sim = p.taksilo->Totalo(t, trovitaj);
      if (!l.plejbonaj.Inda(sim)) continue;
      Kandidato k{sim, unua + i, {}, t.Nombro};
      KampTeksto(t.Kateg).copy(k.Kateg, sizeof k.Kateg);
      l.plejbonaj.Aldonu(k);
    }
    if (venis > 0) l.atingis = std::max(l.atingis, unua + venis);
  }
}

// Below this many records per thread, starting a thread costs more than it saves.
constexpr std::int64_t kRegistrojPoFadeno = 1024;

std::int64_t RegistrojEn(off_t grando) {
  const auto g = static_cast<std::int64_t>(REGISTRERO_GRANDO);
  return (static_cast<std::int64_t>(grando) + g - 1) / g;
}

// The first record of the file with each entry's key, found through the key
// hashes the scan noted: only records whose hash is an entry's are read. The
// hashes are walked in `fadenoj` parts at once, each finding the first record
// of each key within its part; the earliest part that has it wins.
int TrovuUnuajn(int fd, ScanExtras& k, const simil (&rangigo)[NBRSIMIL], std::size_t pleno,
                unsigned fadenoj) {
  k.eniroj.assign(pleno, registrero{});
  if (pleno == 0) return 0;
  // The entries by their key hash, in a table of twice their number or more.
  std::size_t grando = 1;
  while (grando < 2 * pleno) grando *= 2;
  constexpr std::uint32_t kNenio = 0xFFFFFFFF;
  std::vector<std::uint64_t> hashoj(grando, 0);
  std::vector<std::uint32_t> unua(grando, kNenio);  // the first entry of a hash
  std::vector<std::uint32_t> sekva(pleno, kNenio);  // the next entry of its hash
  auto loko = [&](std::uint64_t h) {
    std::size_t i = static_cast<std::size_t>(h) & (grando - 1);
    while (unua[i] != kNenio && hashoj[i] != h) i = (i + 1) & (grando - 1);
    return i;
  };
  for (std::size_t e = pleno; e-- > 0;) {
    registrero ero{};
    std::memcpy(ero.Kateg, rangigo[e].r.Kateg, sizeof ero.Kateg);
    ero.Nombro = rangigo[e].r.Nombro;
    k.eniroj[e] = ero;
    const std::uint64_t h = store::KeyHash(ero);
    const std::size_t i = loko(h);
    hashoj[i] = h;
    sekva[e] = unua[i];
    unua[i] = static_cast<std::uint32_t>(e);
  }

  struct Trovo {
    std::uint32_t ero;
    registrero t;
  };
  struct alignas(64) Parto {
    std::int64_t de = 0;
    std::int64_t ghis = 0;
    std::vector<Trovo> trovoj;  // in the order found: each entry once
    std::int64_t eraroAt = -1;  // the record whose read failed, or -1
    int eraro = 0;
  };
  const std::int64_t n = k.skanitaj;
  const auto partoj = static_cast<unsigned>(
      std::clamp<std::int64_t>(n / kRegistrojPoFadeno, 1, std::max(1u, fadenoj)));
  std::vector<Parto> p(partoj);
  for (unsigned i = 0; i < partoj; ++i) {
    p[i].de = n * i / partoj;
    p[i].ghis = n * (i + 1) / partoj;
  }
  auto serchu = [&](Parto& parto) {
    std::vector<bool> trovita(pleno, false);
    std::size_t restas = pleno;
    for (std::int64_t m = parto.de; m < parto.ghis && restas > 0; ++m) {
      const std::size_t i = loko(k.klavoj[static_cast<std::size_t>(m)]);
      if (unua[i] == kNenio) continue;
      registrero t;
      bool legita = false;
      for (std::uint32_t e = unua[i]; e != kNenio; e = sekva[e]) {
        if (trovita[e]) continue;
        if (!legita) {
          if (store::ReadRecords(fd, m, &t, 1) != 1) {
            parto.eraroAt = m;
            parto.eraro = errno != 0 ? errno : EIO;
            return;
          }
          legita = true;
        }
        if (!SamaShlosilo(t, k.eniroj[e])) continue;
        parto.trovoj.push_back({e, t});
        trovita[e] = true;
        --restas;
      }
    }
  };
  store::OnThreads(partoj, [&](unsigned i) { serchu(p[i]); });

  // A read that failed is told as the walk in file order tells it: it
  // stops there only if an entry was still to be found.
  if (std::any_of(p.begin(), p.end(), [](const Parto& parto) { return parto.eraroAt >= 0; })) {
    Parto sola;
    sola.ghis = n;
    serchu(sola);
    if (sola.eraroAt >= 0) return sola.eraro;
    for (const Trovo& t : sola.trovoj) k.eniroj[t.ero] = t.t;
    return 0;
  }
  // The parts in file order: an entry takes its first find.
  std::vector<bool> prenita(pleno, false);
  for (const Parto& parto : p)
    for (const Trovo& t : parto.trovoj) {
      if (prenita[t.ero]) continue;
      prenita[t.ero] = true;
      k.eniroj[t.ero] = t.t;
    }
  return 0;
}

unsigned KiomDaFadenoj(int fd, const RangOpcioj& opcioj) {
  if (opcioj.fadenoj != 0) return opcioj.fadenoj;
  const off_t grando = store::Ops().size(fd);
  if (grando <= 0) return 1;
  const std::int64_t registroj = grando / static_cast<off_t>(REGISTRERO_GRANDO) + 1;
  const std::int64_t kernoj = store::KERNOJ();
  return static_cast<unsigned>(std::clamp<std::int64_t>(registroj / kRegistrojPoFadeno, 1, kernoj));
}

}  // namespace

std::int16_t PEZO(const char* text) {
  const auto n = PARSEDECIMAL(text);
  if (!n) return 1;
  return static_cast<std::int16_t>(
      std::clamp<std::int64_t>(n->value, std::numeric_limits<std::int16_t>::min(),
                               std::numeric_limits<std::int16_t>::max()));
}

std::int64_t TOTALO(const registrero& nova, const registrero& trovita, const Pezoj& pezoj) {
  return Taksilo(nova, pezoj).Totalo(trovita);
}

void TOTALOJ(const registrero& nova, const Pezoj& pezoj, const registrero* trovitaj,
             std::size_t count, std::int64_t* totaloj) {
  const Taksilo taksilo(nova, pezoj);
  Taksilo::Trovitaj f;
  for (std::size_t i = 0; i < count; ++i) totaloj[i] = taksilo.Totalo(trovitaj[i], f);
}

int RANGIGU(int fd, const registrero& nova, const Pezoj& pezoj, simil (&rangigo)[NBRSIMIL],
            const RangOpcioj& opcioj) {
  std::memset(rangigo, 0, sizeof rangigo);
  if (fd < 0) return 0;
  const Taksilo taksilo(nova, pezoj);
  const unsigned n = KiomDaFadenoj(fd, opcioj);
  const auto bloko = static_cast<std::int64_t>(std::max<std::size_t>(opcioj.blokoRegistroj, 1));
  ScanExtras* k = opcioj.kromajhoj;
  std::int64_t klavGrando = 0;
  if (k != nullptr) {
    const off_t grando = std::max<off_t>(store::Ops().size(fd), 0);
    k->klavoj = std::make_unique_for_overwrite<std::uint64_t[]>(
        static_cast<std::size_t>(RegistrojEn(grando)));
    klavGrando = RegistrojEn(grando);
    k->plejAltaj.Clear();
    k->eniroj.clear();
  }
  std::vector<ScanWorker> laboristoj;
  std::int64_t limo = std::numeric_limits<std::int64_t>::max();
  // A later pass stops before the failed block, so the first pass's error is
  // the one to report.
  int eraro = 0;
  for (;;) {
    ScanPass p{fd, &taksilo, bloko, limo, {0}, {limo}};
    if (k != nullptr) {
      p.klavoj = k->klavoj.get();
      p.klavLimo = klavGrando;
      p.kategorioj = k->kategorioj;
    }
    laboristoj.assign(n, ScanWorker{});
    store::OnThreads(n, [&](unsigned i) { RunScanWorker(p, laboristoj[i]); });
    limo = p.fino.load();
    if (eraro == 0) eraro = p.eraro.load();
    // A block after one that failed to read may have been ranked meanwhile;
    // such a scan is done again, stopping where the failure was.
    const bool preter = std::any_of(laboristoj.begin(), laboristoj.end(),
                                    [&](const ScanWorker& l) { return l.atingis > limo; });
    if (!preter) break;
  }

  std::vector<Kandidato> ciuj;
  ciuj.reserve(static_cast<std::size_t>(n) * NBRSIMIL);
  for (const ScanWorker& l : laboristoj)
    ciuj.insert(ciuj.end(), l.plejbonaj.Ciuj().begin(), l.plejbonaj.Ciuj().end());
  const std::size_t pleno = std::min<std::size_t>(ciuj.size(), NBRSIMIL);
  std::partial_sort(ciuj.begin(), ciuj.begin() + static_cast<std::ptrdiff_t>(pleno), ciuj.end(),
                    Antau);
  for (std::size_t i = 0; i < pleno; ++i) {
    rangigo[i].sim = ciuj[i].sim;
    std::memcpy(rangigo[i].r.Kateg, ciuj[i].Kateg, sizeof rangigo[i].r.Kateg);
    rangigo[i].r.Nombro = ciuj[i].Nombro;
  }
  if (k == nullptr) return eraro;
  k->skanitaj = std::min<std::int64_t>(limo, klavGrando);
  for (const ScanWorker& l : laboristoj) k->plejAltaj.Merge(l.plejAltaj);
  if (eraro == 0) eraro = TrovuUnuajn(fd, *k, rangigo, pleno, n);
  return eraro;
}

}  // namespace search

namespace {

search::Pezoj LeguPezojn(HWINDOW hw) {
  char teksto[120];  // at most 119 characters, as every weight field is read
  auto legu = [&](int id) {
    REDEFGETDLGITEMTEXT(hw, id, teksto, sizeof teksto);
    return search::PEZO(teksto);
  };
  search::Pezoj p;
  p.sndtd = legu(ID_SNDTD);
  p.sndtr = legu(ID_SNDTR);
  p.snrtd = legu(ID_SNRTD);
  p.snrtr = legu(ID_SNRTR);
  return p;
}

}  // namespace

void TAppliWindow::Serchu(TMessage&) {
  PleniguRegistreron();
  // The ranking, the number and the entry shown under one lock, so that
  // the number and the entry come from what the ranking's scan learnt.
  const store::FileLock lock = Shlosu(store::Lock::kShared);
  if (!lock.held()) return;
  Serchu1();
  // A search can fill in the number field; the number takes no part in the score.
  VidebliguNombron();
  vs = 0;
  VidebliguTrovitanDemandon();
}

void TAppliWindow::Serchu1() {
  const store::FileLock lock = Shlosu(store::Lock::kShared);
  if (!lock.held()) return;
  // The scan that ranks the records also notes their keys, so that the
  // entries' records and the key index need no second reading of the file.
  if (uzuIndekson) Indekso().Check(fd.get());
  search::ScanExtras kromajhoj;
  kromajhoj.kategorioj = true;
  search::RangOpcioj opcioj;
  opcioj.kromajhoj = &kromajhoj;
  // The form does not change during a search: the weights are read once.
  const int eraro = search::RANGIGU(fd.get(), r, LeguPezojn(HWindow), simil, opcioj);
  if (uzuIndekson && fd.get() >= 0)
    Indekso().Take(fd.get(), kromajhoj.klavoj.get(), kromajhoj.skanitaj, kromajhoj.plejAltaj);
  rangRegistroj.clear();
  rangPlejAltaj.Clear();
  rangEpoko = 0;
  if (eraro == 0) {
    rangRegistroj = std::move(kromajhoj.eniroj);
    rangPlejAltaj = std::move(kromajhoj.plejAltaj);
    rangEpoko = store::LockEpoch(fd.get());
  }
  // The ranking holds what was read before the failure, as a scan would.
  if (eraro != 0) MONTRUPROBLEMON(HWindow, "legi", DosierNomo, eraro);
}
