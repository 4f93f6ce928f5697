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

  // Sorts the kept records best first; no more are added after.
  void Ordigu() { std::sort_heap(heap_.begin(), heap_.end(), Antau); }

  const std::vector<Kandidato>& Ciuj() const { return heap_; }

 private:
  std::vector<Kandidato> heap_;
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

// The entries of a ranking by their key hashes: first a bit of a small
// filter, so that the walk over a million hashes mostly stops at one bit,
// then an open table from a hash to its entries.
class EnirojLauHasho {
 public:
  // Also sets eniroj to the entries' keys, the records of those not found.
  EnirojLauHasho(const simil (&rangigo)[NBRSIMIL], std::size_t pleno,
                 std::vector<registrero>& eniroj) {
    eniroj.assign(pleno, registrero{});
    while (grando_ < 2 * pleno) grando_ *= 2;
    hashoj_.assign(grando_, 0);
    unua_.assign(grando_, kNenio);
    sekva_.assign(pleno, kNenio);
    for (std::size_t e = pleno; e-- > 0;) {
      registrero ero{};
      std::memcpy(ero.Kateg, rangigo[e].r.Kateg, sizeof ero.Kateg);
      ero.Nombro = rangigo[e].r.Nombro;
      eniroj[e] = ero;
      const std::uint64_t h = store::KeyHash(ero);
      filtrilo_[Bito(h) / 64] |= std::uint64_t{1} << (Bito(h) % 64);
      const std::size_t i = Loko(h);
      hashoj_[i] = h;
      sekva_[e] = unua_[i];
      unua_[i] = static_cast<std::uint32_t>(e);
    }
  }

  // The first entry with the hash h, in ranking order, or kNenio; the next
  // one through Sekva.
  std::uint32_t Unua(std::uint64_t h) const {
    if ((filtrilo_[Bito(h) / 64] >> (Bito(h) % 64) & 1) == 0) return kNenio;
    return unua_[Loko(h)];
  }
  std::uint32_t Sekva(std::uint32_t e) const { return sekva_[e]; }

  static constexpr std::uint32_t kNenio = 0xFFFFFFFF;

 private:
  // The filter takes the hash's high bits, the table its low ones.
  static std::size_t Bito(std::uint64_t h) { return static_cast<std::size_t>(h >> 48); }
  std::size_t Loko(std::uint64_t h) const {
    std::size_t i = static_cast<std::size_t>(h) & (grando_ - 1);
    while (unua_[i] != kNenio && hashoj_[i] != h) i = (i + 1) & (grando_ - 1);
    return i;
  }

  std::uint64_t filtrilo_[65536 / 64] = {};
  std::size_t grando_ = 1;
  std::vector<std::uint64_t> hashoj_;
  std::vector<std::uint32_t> unua_;   // the first entry of a hash
  std::vector<std::uint32_t> sekva_;  // the next entry of its hash
};

// What one walker found of the entries' first records.
struct Migranto {
  struct Trovo {
    std::uint32_t ero;
    std::int64_t indekso;
    registrero t;
  };
  std::vector<Trovo> trovoj;
  std::int64_t eraroAt = -1;  // the record whose read failed, or -1
  int eraro = 0;
};

// Walks the hashes of [de, ghis): a record whose hash is an entry's, and
// which comes before the earliest record found so far with that entry's key,
// is read and its key compared. False after a read that failed (noted in mi).
bool Migru(int fd, const std::uint64_t* klavoj, const EnirojLauHasho& tabelo,
           const std::vector<registrero>& eniroj, std::atomic<std::int64_t>* plejFrua,
           std::int64_t de, std::int64_t ghis, Migranto& mi) {
  for (std::int64_t m = de; m < ghis; ++m) {
    std::uint32_t e = tabelo.Unua(klavoj[m]);
    if (e == EnirojLauHasho::kNenio) continue;
    registrero t;
    bool legita = false;
    for (; e != EnirojLauHasho::kNenio; e = tabelo.Sekva(e)) {
      if (m >= plejFrua[e].load(std::memory_order_relaxed)) continue;
      if (!legita) {
        if (store::ReadRecords(fd, m, &t, 1) != 1) {
          mi.eraroAt = m;
          mi.eraro = errno != 0 ? errno : EIO;
          return false;
        }
        legita = true;
      }
      if (!SamaShlosilo(t, eniroj[e])) continue;
      mi.trovoj.push_back({e, m, t});
      MalpliiguAl(plejFrua[e], m);
    }
  }
  return true;
}

// Hashes a walker takes at once.
constexpr std::int64_t kMigroPeco = 16384;

// One pass over the file by all workers: each takes the next block, reads it
// and ranks its records, until a block comes back short. The last worker out
// of the scan ranks what all of them kept, and the workers still there then
// walk the noted key hashes together for the entries' first records: the
// threads that scanned do it, none is started for it.
struct ScanPass {
  ScanPass(int fd_, const Taksilo& t, std::int64_t bloko_, std::int64_t limo_,
           std::vector<ScanWorker>& l, simil (&r)[NBRSIMIL])
      : fd(fd_),
        taksilo(&t),
        bloko(bloko_),
        limo(limo_),
        laboristoj(&l),
        rangigo(&r),
        fino(limo_) {}

  int fd;
  const Taksilo* taksilo;
  std::int64_t bloko;
  std::int64_t limo;  // records from here on are not read
  // The small blocks, of which a read takes four (bloko) up to `vosto`: from
  // there on, as far as the file's size told at the start, a read takes one,
  // so that a worker a busy core slows holds up the end by a small block at
  // most (1.6 ms between the first and the last worker out with large reads
  // to the end, at a load of 5). Every read starts at a small block's start.
  std::int64_t malgranda = 1;
  std::int64_t vosto = 0;
  std::vector<ScanWorker>* laboristoj;
  simil (*rangigo)[NBRSIMIL];
  // Each worker takes every block from these: on lines of their own, so that
  // taking one does not throw the fields above out of every other core's
  // cache (a third of the scan's own time went to reloading them).
  alignas(64) std::atomic<std::int64_t> sekva{0};  // the first record no worker took
  alignas(64) std::atomic<std::int64_t> fino;      // the first record the scan did not deliver
  alignas(64) std::atomic<int> eraro{0};           // errno of a read that failed, 0 when none did
  // What the scan also gathers, when asked: each record's key hash here,
  // for the records below klavLimo.
  ScanExtras* kromajhoj = nullptr;
  std::uint64_t* klavoj = nullptr;
  std::int64_t klavLimo = 0;
  bool kategorioj = false;
  bool migru = false;  // whether to look for the entries' first records

  // The workers that began, and those through with the scan: when the two
  // are equal, every block handed out has been ranked.
  alignas(64) std::atomic<unsigned> eniris{0};
  std::atomic<unsigned> eliris{0};
  std::atomic<bool> kunigita{false};
  enum Stato : int { kAtendas, kMigru, kFinita };
  std::atomic<int> stato{kAtendas};

  // Set by the last worker out.
  bool preter = false;  // a block past a failed one was ranked: pass again
  std::size_t pleno = 0;
  std::unique_ptr<EnirojLauHasho> tabelo;
  std::unique_ptr<std::atomic<std::int64_t>[]> plejFrua;  // per entry
  std::int64_t migroFino = 0;
  alignas(64) std::atomic<std::int64_t> sekvaPeco{0};
  std::vector<Migranto> migrantoj;  // one a worker
};

// The end of a pass's scan, on the last worker out of it.
void Kunigu(ScanPass& p) {
  const std::vector<ScanWorker>& laboristoj = *p.laboristoj;
  const std::int64_t limo = p.fino.load();
  // A block after one that failed to read may have been ranked meanwhile;
  // such a scan is done again, stopping where the failure was.
  p.preter = std::any_of(laboristoj.begin(), laboristoj.end(),
                         [&](const ScanWorker& l) { return l.atingis > limo; });
  if (p.preter) return;
  // Each worker's records are sorted best first: the ranking takes the best
  // of their heads, one entry at a time.
  std::vector<const Kandidato*> kapoj;
  std::vector<const Kandidato*> finoj;
  for (const ScanWorker& l : laboristoj) {
    if (l.plejbonaj.Ciuj().empty()) continue;
    kapoj.push_back(l.plejbonaj.Ciuj().data());
    finoj.push_back(l.plejbonaj.Ciuj().data() + l.plejbonaj.Ciuj().size());
  }
  simil(&rangigo)[NBRSIMIL] = *p.rangigo;
  std::int64_t lasta = -1;  // the last record an entry was ranked from
  p.pleno = 0;
  while (p.pleno < NBRSIMIL && !kapoj.empty()) {
    std::size_t plej = 0;
    for (std::size_t j = 1; j < kapoj.size(); ++j)
      if (Antau(*kapoj[j], *kapoj[plej])) plej = j;
    const Kandidato& c = *kapoj[plej];
    simil& eniro = rangigo[p.pleno++];
    eniro.sim = c.sim;
    std::memcpy(eniro.r.Kateg, c.Kateg, sizeof eniro.r.Kateg);
    eniro.r.Nombro = c.Nombro;
    lasta = std::max(lasta, c.indekso);
    if (++kapoj[plej] == finoj[plej]) {
      kapoj.erase(kapoj.begin() + static_cast<std::ptrdiff_t>(plej));
      finoj.erase(finoj.begin() + static_cast<std::ptrdiff_t>(plej));
    }
  }
  if (p.kromajhoj == nullptr) return;
  p.kromajhoj->skanitaj = std::min<std::int64_t>(limo, p.klavLimo);
  if (!p.migru || p.eraro.load() != 0) return;
  p.tabelo = std::make_unique<EnirojLauHasho>(rangigo, p.pleno, p.kromajhoj->eniroj);
  p.plejFrua = std::make_unique<std::atomic<std::int64_t>[]>(p.pleno);
  for (std::size_t e = 0; e < p.pleno; ++e)
    p.plejFrua[e] = std::numeric_limits<std::int64_t>::max();
  // No entry's first record comes after the record it was ranked from.
  p.migroFino = std::min(p.kromajhoj->skanitaj, lasta + 1);
  p.migrantoj.resize(laboristoj.size());
}

void Migru(ScanPass& p, Migranto& mi) {
  for (;;) {
    const std::int64_t de = p.sekvaPeco.fetch_add(kMigroPeco);
    if (de >= p.migroFino) return;
    if (!Migru(p.fd, p.klavoj, *p.tabelo, p.kromajhoj->eniroj, p.plejFrua.get(), de,
               std::min(p.migroFino, de + kMigroPeco), mi))
      return;
  }
}

void RunScanWorker(ScanPass& p, unsigned indekso) {
  ++p.eniris;
  ScanWorker& l = (*p.laboristoj)[indekso];
  {
    std::vector<registrero> bloko(static_cast<std::size_t>(p.bloko));
    Taksilo::Trovitaj trovitaj;
    // Kept in registers: stores through klavoj could otherwise be taken to
    // change them, and they would be read from the shared pass every record.
    std::uint64_t* const klavoj = p.klavoj;
    const std::int64_t klavLimo = p.klavLimo;
    const bool kategorioj = p.kategorioj;
    const Taksilo& taksilo = *p.taksilo;
    for (;;) {
      std::int64_t unua = p.sekva.load();
      std::int64_t grando = 0;
      do grando = unua < p.vosto ? p.bloko : p.malgranda;
      while (!p.sekva.compare_exchange_weak(unua, unua + grando));
      if (unua >= p.fino.load()) break;
      const std::int64_t deziro = std::min(grando, p.limo - unua);
      bool malsukcesis = false;
      std::int64_t venis =
          std::max<std::int64_t>(store::ReadRecords(p.fd, unua, bloko.data(),
                                                    static_cast<std::size_t>(deziro), &malsukcesis),
                                 0);
      // A large read that failed is read again in the small blocks a scan of
      // them reads, so that the scan stops where theirs stops.
      if (malsukcesis && deziro > p.malgranda) {
        venis = 0;
        for (;;) {
          const std::int64_t peco = std::min(p.malgranda, deziro - venis);
          const std::int64_t got = std::max<std::int64_t>(
              store::ReadRecords(p.fd, unua + venis, bloko.data() + venis,
                                 static_cast<std::size_t>(peco), &malsukcesis),
              0);
          venis += got;
          if (malsukcesis || got < peco || venis == deziro) break;
        }
      }
      if (malsukcesis) {
        int nenio = 0;
        p.eraro.compare_exchange_strong(nenio, errno != 0 ? errno : EIO);
      }
      // A short block is where a sequential scan would have stopped: the end
      // of the file, or a read that failed.
      if (venis < deziro) MalpliiguAl(p.fino, unua + venis);
      for (std::int64_t i = 0; i < venis; ++i) {
        const registrero& t = bloko[static_cast<std::size_t>(i)];
        if (klavoj != nullptr && unua + i < klavLimo) klavoj[unua + i] = store::KeyHash(t);
        if (kategorioj) l.plejAltaj.Note(t.Kateg, t.Nombro);
        const std::int64_t sim = taksilo.Totalo(t, trovitaj);
        if (!l.plejbonaj.Inda(sim)) continue;
        Kandidato k{sim, unua + i, {}, t.Nombro};
        KampTeksto(t.Kateg).copy(k.Kateg, sizeof k.Kateg);
        l.plejbonaj.Aldonu(k);
      }
      if (venis > 0) l.atingis = std::max(l.atingis, unua + venis);
    }
  }
  l.plejbonaj.Ordigu();
  // Every block is handed out. The worker whose leaving makes those out as
  // many as those in was the last one ranking: a worker that begins after
  // that finds no block left, and does not rank again.
  if (++p.eliris == p.eniris.load() && !p.kunigita.exchange(true)) {
    Kunigu(p);
    p.stato = p.tabelo != nullptr ? ScanPass::kMigru : ScanPass::kFinita;
    p.stato.notify_all();
  } else {
    p.stato.wait(ScanPass::kAtendas);
  }
  if (p.stato.load() == ScanPass::kMigru) Migru(p, p.migrantoj[indekso]);
}

// Below this many records per thread, starting a thread costs more than it saves.
constexpr std::int64_t kRegistrojPoFadeno = 1024;

std::int64_t RegistrojEn(off_t grando) {
  const auto g = static_cast<std::int64_t>(REGISTRERO_GRANDO);
  return (static_cast<std::int64_t>(grando) + g - 1) / g;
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
  const std::int64_t registroj = RegistrojEn(std::max<off_t>(store::Ops().size(fd), 0));
  std::int64_t klavGrando = 0;
  if (k != nullptr) {
    k->klavoj =
        std::make_unique_for_overwrite<std::uint64_t[]>(static_cast<std::size_t>(registroj));
    klavGrando = registroj;
    k->plejAltaj.Clear();
    k->eniroj.clear();
  }
  std::vector<ScanWorker> laboristoj;
  std::int64_t limo = std::numeric_limits<std::int64_t>::max();
  // A later pass stops before the failed block, so the first pass's error is
  // the one to report.
  int eraro = 0;
  for (;;) {
    // Four small blocks a read: 256 KiB of the default 64 KiB ones, which a
    // core's second-level cache still holds beside the scoring, for a quarter
    // of the system calls (3 % less processor time a search; 1 MiB reads cost
    // as much as 64 KiB ones).
    const std::int64_t granda = 4 * bloko;
    ScanPass p(fd, taksilo, granda, limo, laboristoj, rangigo);
    p.malgranda = bloko;
    p.vosto = std::max<std::int64_t>(0, registroj - static_cast<std::int64_t>(n) * granda);
    p.vosto -= p.vosto % granda;
    if (k != nullptr) {
      p.kromajhoj = k;
      p.klavoj = k->klavoj.get();
      p.klavLimo = klavGrando;
      p.kategorioj = k->kategorioj;
      p.migru = true;
    }
    // Made here, so that each worker's ranking has its room before it starts.
    laboristoj.clear();
    laboristoj.resize(n);
    store::OnThreads(n, [&](unsigned i) { RunScanWorker(p, i); });
    limo = p.fino.load();
    if (eraro == 0) eraro = p.eraro.load();
    if (p.preter) continue;
    if (k == nullptr) return eraro;
    for (const ScanWorker& l : laboristoj) k->plejAltaj.Merge(l.plejAltaj);
    if (p.tabelo == nullptr) return eraro;
    const bool malsukcesis = std::any_of(p.migrantoj.begin(), p.migrantoj.end(),
                                         [](const Migranto& m) { return m.eraroAt >= 0; });
    if (malsukcesis) {
      // A read that failed is told as the walk in file order tells it: it
      // stops there only if an entry was still to be found.
      for (std::size_t e = 0; e < p.pleno; ++e)
        p.plejFrua[e] = std::numeric_limits<std::int64_t>::max();
      p.migrantoj.assign(1, Migranto{});
      if (!Migru(fd, p.klavoj, *p.tabelo, k->eniroj, p.plejFrua.get(), 0, p.migroFino,
                 p.migrantoj[0]))
        return p.migrantoj[0].eraro;
    }
    // Each entry takes the earliest record found with its key.
    for (const Migranto& m : p.migrantoj)
      for (const Migranto::Trovo& t : m.trovoj)
        if (t.indekso == p.plejFrua[t.ero].load()) k->eniroj[t.ero] = t.t;
    return eraro;
  }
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
