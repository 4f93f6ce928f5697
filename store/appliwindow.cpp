#include "store/appliwindow.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "form/problem.h"
#include "store/change_mark.h"
#include "store/file_io.h"
#include "store/key_lookup.h"
#include "store/record_removal.h"
#include "store/storage_path.h"
#include "store/trailing_fragment.h"

TAppliWindow* WND;
bool NURLEGE = false;

namespace {

// Opens the question file for reading and writing, creating it when it is
// not there; `created` tells whether it was.
int MalfermuAuKreu(const std::string& path, bool& created) {
  created = false;
  for (;;) {
    const int fd = store::Open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0 || errno != ENOENT) return fd;
    const int nova = store::Open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (nova >= 0) {
      created = true;
      return nova;
    }
    if (errno != EEXIST) return -1;  // another program created it meanwhile: open that one
  }
}

}  // namespace

TAppliWindow::TAppliWindow(TWindowsObject* parent, const char* title) : TWindow(parent, title) {}

TAppliWindow::~TAppliWindow() = default;

int TAppliWindow::Malfermu() {
  // A write past a file-size limit must fail with EFBIG and be reported like
  // a full disk, not end the program in the middle of a command.
  static const bool ignoreFileSizeSignal = (std::signal(SIGXFSZ, SIG_IGN), true);
  (void)ignoreFileSizeSignal;
  std::string name = TypedStorageFileName(HWindow, ".DAT");
  std::string path = MapStoragePath(name);
  bool created = false;
  int nova =
      NURLEGE ? store::Open(path.c_str(), O_RDONLY | O_CLOEXEC) : MalfermuAuKreu(path, created);
  if (nova < 0) {
    int error = errno;
    MONTRUPROBLEMON(HWindow, "malfermi", name, error);
    return error;
  }
  // A new bank's name is on the disk before anything is recorded in it.
  if (created) {
    if (const int error = store::FsyncDirectoryOf(path.c_str())) {
      MONTRUPROBLEMON(HWindow, "skribi", name, error);
    }
  }
  if (!NURLEGE) store::EnsureChangeMark(nova);
  // The new file is opened before the old one is closed, so reopening the
  // same name simply replaces the descriptor.
  fd.Reset(nova);
  DosierNomo = std::move(name);
  vojo_ = std::move(path);
  indekso_.Forget();
  return 0;
}

bool TAppliWindow::RemalfermuAnstatauitan(bool krei) {
  struct stat there {};
  struct stat open {};
  if (store::Stat(vojo_.c_str(), there) == 0) {
    // What cannot be compared is kept: the command finds out what it can.
    if (store::Fstat(fd.get(), open) != 0 ||
        (there.st_dev == open.st_dev && there.st_ino == open.st_ino))
      return true;
  } else if (errno != ENOENT) {
    return true;
  }
  bool created = false;
  store::FileDescriptor nova(
      NURLEGE || !krei ? store::Open(vojo_.c_str(), (NURLEGE ? O_RDONLY : O_RDWR) | O_CLOEXEC)
                       : MalfermuAuKreu(vojo_, created));
  if (nova.get() < 0) {
    MONTRUPROBLEMON(HWindow, "malfermi", DosierNomo, errno);
    return false;
  }
  if (created) {
    if (const int error = store::FsyncDirectoryOf(vojo_.c_str())) {
      MONTRUPROBLEMON(HWindow, "skribi", DosierNomo, error);
      return false;
    }
  }
  if (!NURLEGE) store::EnsureChangeMark(nova.get());
  fd.Reset(nova.Release());
  indekso_.Forget();
  rangEpoko = 0;
  return true;
}

store::FileLock TAppliWindow::Shlosu(store::Lock kind) {
  // Writing on into a bank that was replaced would lose every question the
  // moment the window closes: the old file has no name any more.
  if (fd.get() >= 0 && !store::LockHeld(fd.get()) && !vojo_.empty() &&
      !RemalfermuAnstatauitan(kind == store::Lock::kExclusive))
    return store::FileLock(store::FileLock::Refused{});
  return store::FileLock(fd.get(), kind, HWindow, DosierNomo);
}

bool TAppliWindow::PretiguSkribon() {
  if (fd.get() < 0) return true;  // the writer says that no file is open
  const std::uint64_t epoch = store::LockEpoch(fd.get());
  if (epoch != 0 && epoch == pretigitaEpoko_) return true;
  const auto size = static_cast<off_t>(REGISTRERO_GRANDO);
  off_t end = FinaPozicio();
  if (end < 0) return false;
  if (end % size != 0) {
    // A torn record is no question: padded, it would become one with cut
    // texts that check could no longer tell from the others.
    store::SavedFragment saved;
    if (!store::SaveTrailingFragment(fd.get(), end, DosierNomo, saved)) {
      MONTRUPROBLEMON(HWindow, saved.verb, saved.file, saved.error);
      return false;
    }
    indekso_.Forget();
    MONTRUAVERTON(HWindow, "Mi konservis la fragmenton de " + std::to_string(saved.bytes) +
                               " bajtoj post la registro " + std::to_string(saved.after) + " de " +
                               DosierNomo + " en " + saved.side + " kaj detranchis ghin");
    end -= static_cast<off_t>(saved.bytes);
  }
  const std::int64_t count = end / size;
  // The earlier record that the last one copies. What cannot be read here is
  // left for the command's own reading to report: a copy left behind hides
  // nothing, since a delete never moves a record ahead of one of its key.
  std::int64_t copy = -1;
  registrero last;
  bool failed = false;
  // For a command that writes once, one reading answers this and its
  // numbering and lookup too.
  const store::WriterFindings* found = unuopajSerchoj ? TrovoPor(r, count) : nullptr;
  if (found == nullptr && unuopajSerchoj && Trovu(r, count)) found = &trovo_;
  if (found != nullptr) {
    copy = found->leftCopy;
  } else if (count >= 2 && store::ReadRecords(fd.get(), count - 1, &last, 1, &failed) == 1 &&
             !failed) {
    // Usually the key index tells at once that the last record's key occurs
    // nowhere before it; only a repeated key needs the scan.
    bool scan = true;
    if (uzuIndekson) {
      indekso_.Check(fd.get());
      registrero first;
      int error = 0;
      const std::int64_t n = indekso_.Find(fd.get(), last, &first, &error);
      if (error != 0 || n == count - 1) {
        scan = false;
      } else if (n >= 0 && std::memcmp(&first, &last, sizeof last) == 0) {
        copy = n;
        scan = false;
      }
    }
    int error = 0;
    if (scan && !store::FindLeftCopy(fd.get(), count, copy, error)) copy = -1;
  }
  if (copy >= 0) {
    // Left, the stale copy would come back into view once the question it
    // copies is corrected and then deleted.
    int error = 0;
    if (!store::RemoveRecord(fd.get(), count - 1, count, error)) {
      indekso_.Forget();
      ForgesuTrovon();
      MONTRUPROBLEMON(HWindow, "skribi", DosierNomo, error);
      return false;
    }
    indekso_.Forget();
    // The copy cut was never the first of its key, nor a number of its own.
    trovo_.leftCopy = -1;
    trovoKiom_ = count - 1;
    MONTRUAVERTON(HWindow, "Mi finis interrompitan forigon en " + DosierNomo +
                               ": la lasta registro " + std::to_string(count) +
                               " estis kopio de la registro " + std::to_string(copy + 1));
  }
  pretigitaEpoko_ = store::LockEpoch(fd.get());
  return true;
}

const store::WriterFindings* TAppliWindow::TrovoPor(const registrero& key,
                                                    std::int64_t kiom) const {
  if (trovoEpoko_ == 0 || trovoEpoko_ != store::LockEpoch(fd.get()) ||
      (kiom >= 0 && kiom != trovoKiom_) || !SamaShlosilo(key, trovoShlosilo_))
    return nullptr;
  return &trovo_;
}

bool TAppliWindow::Trovu(const registrero& key, std::int64_t kiom) {
  const std::uint64_t epoch = store::LockEpoch(fd.get());
  if (epoch == 0) return false;
  store::FindForWriting(fd.get(), kiom, key, trovo_);
  trovoShlosilo_ = key;
  trovoKiom_ = kiom;
  trovoEpoko_ = epoch;
  return true;
}

std::int64_t TAppliWindow::TrovuPozicion(const registrero& key, const std::uint64_t* hash) {
  legEraro_ = false;
  std::int64_t at = -1;
  if (unuopajSerchoj) {
    if (liberaEpoko_ != 0 && liberaEpoko_ == store::LockEpoch(fd.get()) &&
        SamaShlosilo(key, libera_))
      return -1;
    const store::WriterFindings* found = TrovoPor(key, -1);
    if (found == nullptr && store::LockExclusive(fd.get())) {
      // A write follows: its preparing and numbering are answered too.
      const off_t size = store::Ops().size(fd.get());
      const auto whole = static_cast<off_t>(REGISTRERO_GRANDO);
      // A trailing fragment is read as a record, as the lookup alone reads it.
      if (size >= 0 && Trovu(key, static_cast<std::int64_t>((size + whole - 1) / whole)))
        found = &trovo_;
    }
    int error = 0;
    if (found != nullptr) {
      error = found->keyError;
      at = found->keyAt;
      if (at >= 0) trovita_ = found->keyRecord;
    } else {
      at = store::FindKeyTogether(fd.get(), key, -1, &trovita_, &error);
    }
    if (error != 0) {
      legEraro_ = true;
      legErarNumero_ = error;
      return -1;
    }
    return at < 0 ? -1 : at * static_cast<std::int64_t>(REGISTRERO_GRANDO);
  }
  if (uzuIndekson) {
    indekso_.Check(fd.get());
    int error = 0;
    at = hash != nullptr ? indekso_.Find(fd.get(), key, *hash, &trovita_, &error)
                         : indekso_.Find(fd.get(), key, &trovita_, &error);
    if (error != 0) {
      legEraro_ = true;
      legErarNumero_ = error;
      return -1;
    }
    return at < 0 ? -1 : at * static_cast<std::int64_t>(REGISTRERO_GRANDO);
  }
  legEraro_ = !store::ScanRecords(fd.get(), [&](const registrero& record, std::int64_t index) {
    if (!SamaShlosilo(record, key)) return false;
    trovita_ = record;
    at = index * static_cast<std::int64_t>(REGISTRERO_GRANDO);
    return true;
  });
  if (legEraro_) legErarNumero_ = errno;
  return at;
}

int TAppliWindow::SerchuRegistreron(int legu) {
  trovitaPozicio_ = -1;
  const store::FileLock lock = Shlosu(store::Lock::kShared);
  if (!lock.held()) {
    legEraro_ = true;
    legErarNumero_ = EWOULDBLOCK;
    return 0;
  }
  trovitaPozicio_ = TrovuPozicion(r);
  if (trovitaPozicio_ < 0) return 0;
  if (legu) {
    r = trovita_;
    VidebliguDemandon();
  }
  return 1;
}

int TAppliWindow::LeguRegistreron(registrero* rec) {
  const store::FileLock lock = Shlosu(store::Lock::kShared);
  if (!lock.held()) {
    legEraro_ = true;
    legErarNumero_ = EWOULDBLOCK;
    return 0;
  }
  if (TrovuPozicion(*rec) < 0) return 0;
  *rec = trovita_;
  return 1;
}

void TAppliWindow::NombruDemandojn() {
  nd = 0;
  legEraro_ = false;
  const store::FileLock lock = Shlosu(store::Lock::kShared);
  if (!lock.held()) return;
  int highest = 0;
  if (rangEpoko != 0 && rangEpoko == store::LockEpoch(fd.get())) {
    // The search just read the whole file.
    highest = rangPlejAltaj.Get(r.Kateg);
    if (highest < 32767) {
      nd = static_cast<std::int16_t>(highest + 1);
      return;
    }
  } else if (uzuIndekson && !unuopajSerchoj) {
    indekso_.Check(fd.get());
    if (!indekso_.Complete(fd.get())) {
      legEraro_ = true;
      legErarNumero_ = errno;
    }
    highest = indekso_.Highest(r.Kateg);
    if (highest < 32767) {
      nd = static_cast<std::int16_t>(highest + 1);
      return;
    }
  }
  std::bitset<32768> taken;  // the positive numbers the category holds
  highest = 0;
  if (unuopajSerchoj) {
    if (trovoEpoko_ != 0 && trovoEpoko_ == store::LockEpoch(fd.get()) &&
        SamaKategorio(trovoShlosilo_.Kateg, r.Kateg)) {
      taken = trovo_.taken;
      legEraro_ = trovo_.takenError != 0;
      errno = trovo_.takenError;
    } else {
      legEraro_ = !store::CategoryNumbersTogether(fd.get(), r.Kateg, taken);
    }
    for (int n = 32767; n > 0 && highest == 0; --n)
      if (taken.test(static_cast<std::size_t>(n))) highest = n;
  } else {
    legEraro_ = !store::ScanRecords(fd.get(), [&](const registrero& record, std::int64_t) {
      if (!SamaKategorio(record.Kateg, r.Kateg) || record.Nombro < 1) return false;
      taken.set(static_cast<std::size_t>(record.Nombro));
      highest = std::max<int>(highest, record.Nombro);
      return false;
    });
  }
  if (legEraro_) legErarNumero_ = errno;
  nd = 0;
  if (highest < 32767) {
    nd = static_cast<std::int16_t>(highest + 1);
  } else {
    // One more than the highest would wrap to -32768, a key that may be
    // recorded: the smallest free number instead, and none when all are taken.
    for (int n = 1; n <= 32767 && nd == 0; ++n)
      if (!taken.test(static_cast<std::size_t>(n))) nd = static_cast<std::int16_t>(n);
  }
  if (unuopajSerchoj && !legEraro_ && nd != 0) {
    libera_ = r;
    libera_.Nombro = nd;
    liberaEpoko_ = store::LockEpoch(fd.get());
  }
}

off_t TAppliWindow::FinaPozicio() {
  // Under the lock the index was last checked under, it knows the size.
  if (const off_t known = indekso_.KnownSize(fd.get()); known >= 0) return known;
  const off_t size = store::Ops().size(fd.get());
  if (size < 0) MONTRUPROBLEMON(HWindow, "skribi", DosierNomo, errno);
  return size;
}

bool TAppliWindow::AlmetuRegistreron() {
  const store::FileLock lock = Shlosu(store::Lock::kExclusive);
  if (!lock.held()) return false;
  if (!PretiguSkribon()) return false;
  const off_t end = FinaPozicio();
  if (end < 0) return false;
  const auto size = static_cast<off_t>(REGISTRERO_GRANDO);
  const off_t at = end;
  ForgesuTrovon();
  if (!store::WriteRecord(fd.get(), r, at)) {
    const int error = errno;
    // No torn record stays behind: cut back to where the file ended.
    store::Ftruncate(fd.get(), end);
    MONTRUPROBLEMON(HWindow, "skribi", DosierNomo, error);
    return false;
  }
  indekso_.Wrote(r, at / size, std::max(end, at + size));
  return true;
}

bool TAppliWindow::DosieroMalfermita() {
  if (fd.get() >= 0) return true;
  MONTRUPROBLEMON(HWindow, "skribi", TypedStorageFileName(HWindow, ".DAT"),
                  "Neniu dosiero estas malfermita");
  return false;
}

bool TAppliWindow::RegistruRegistreron() {
  if (!DosieroMalfermita()) return false;
  const store::FileLock lock = Shlosu(store::Lock::kExclusive);
  if (!lock.held() || !PretiguSkribon()) return false;
  if (!SerchuRegistreron(0)) {
    // A lookup that a read error cut short may have missed the recorded
    // question: appending would hide the new one behind it for good.
    if (legEraro_) {
      MONTRUPROBLEMON(HWindow, "legi", DosierNomo, legErarNumero_);
      return false;
    }
    return AlmetuRegistreron();
  }
  return ReskribuTrovitan();
}

bool TAppliWindow::ReskribuTrovitan() {
  // The recorded question as the lookup read it, to put back if the rewrite
  // is torn.
  const auto size = static_cast<off_t>(REGISTRERO_GRANDO);
  const auto at = static_cast<off_t>(trovitaPozicio_);
  off_t end = indekso_.KnownSize(fd.get());
  if (end < 0) end = store::Ops().size(fd.get());
  const registrero old = trovita_;
  ForgesuTrovon();
  if (!store::WriteRecord(fd.get(), r, at)) {
    int error = errno;
    if (store::WriteRecord(fd.get(), old, at) && end >= 0 && end < at + size)
      store::Ftruncate(fd.get(), end);  // it was a trailing fragment
    MONTRUPROBLEMON(HWindow, "skribi", DosierNomo, error);
    return false;
  }
  indekso_.Wrote(r, at / size, std::max<off_t>(end, at + size));
  return true;
}

bool TAppliWindow::RegistruGrupon(const std::vector<registrero>& grupo, std::int64_t& registritaj) {
  std::vector<std::uint64_t> hashoj(grupo.size());
  for (std::size_t i = 0; i < grupo.size(); ++i) hashoj[i] = store::KeyHash(grupo[i]);
  return RegistruGrupon(grupo, hashoj, registritaj);
}

bool TAppliWindow::RegistruGrupon(const std::vector<registrero>& grupo,
                                  const std::vector<std::uint64_t>& hashoj,
                                  std::int64_t& registritaj) {
  registritaj = 0;
  if (!DosieroMalfermita()) return false;
  const store::FileLock lock = Shlosu(store::Lock::kExclusive);
  if (!lock.held() || !PretiguSkribon()) return false;
  ForgesuTrovon();
  const auto size = static_cast<off_t>(REGISTRERO_GRANDO);
  // Kept from one group to the next: a group's megabytes of fresh memory
  // would otherwise be faulted in and given back each time.
  std::vector<std::size_t>& linioDe = grupaj_.linioDe;  // the line that made each new record
  // The line whose record each new record is: the last line of its key.
  std::vector<std::size_t>& fonto = grupaj_.fonto;
  // The waiting records by key hash: an open table of twice the lines or more.
  std::size_t largho = 16;
  while (largho < 2 * grupo.size()) largho *= 2;
  std::vector<std::uint64_t>& novaHasho = grupaj_.hasho;
  std::vector<std::size_t>& novaDe = grupaj_.de;
  novaHasho.resize(largho);
  novaDe.resize(largho);
  constexpr std::size_t kLibera = static_cast<std::size_t>(-1);
  auto loko = [&](std::uint64_t hash) {
    std::size_t i = static_cast<std::size_t>(hash) & (largho - 1);
    while (novaDe[i] != kLibera && novaHasho[i] != hash) i = (i + 1) & (largho - 1);
    return i;
  };
  linioDe.reserve(grupo.size());
  fonto.reserve(grupo.size());
  indekso_.Reserve(grupo.size());
  for (std::size_t i = 0; i < grupo.size();) {
    indekso_.Check(fd.get());
    const off_t end = FinaPozicio();
    if (end < 0) return false;
    // New records wait and go out in one write, each where appending it
    // alone would have put it; a later line of the same key changes its
    // waiting record, as a rewrite in place would.
    const off_t base = end;
    linioDe.clear();
    fonto.clear();
    std::fill(novaDe.begin(), novaDe.end(), kLibera);
    bool ok = true;
    for (; i < grupo.size(); ++i) {
      // The index's slot of a line further on is asked of the memory now.
      if (i + 16 < grupo.size()) indekso_.Prefetch(hashoj[i + 16]);
      const registrero& linio = grupo[i];
      const std::uint64_t hash = hashoj[i];
      const std::size_t at = loko(hash);
      if (novaDe[at] != kLibera) {
        if (SamaShlosilo(grupo[fonto[novaDe[at]]], linio)) {
          fonto[novaDe[at]] = i;
          continue;
        }
        break;  // two keys of one hash: what waits goes out first
      }
      trovitaPozicio_ = TrovuPozicion(linio, &hash);
      if (trovitaPozicio_ >= 0) {
        r = linio;
        if (!(ok = ReskribuTrovitan())) break;
        continue;
      }
      // A lookup that a read error cut short may have missed the recorded
      // question: appending would hide the new one behind it for good.
      if (legEraro_) {
        r = linio;
        MONTRUPROBLEMON(HWindow, "legi", DosierNomo, legErarNumero_);
        ok = false;
        break;
      }
      novaHasho[at] = hash;
      novaDe[at] = fonto.size();
      fonto.push_back(i);
      linioDe.push_back(i);
    }
    // The form holds the last line looked at, as when each was recorded alone.
    if (!grupo.empty()) r = grupo[std::min(i, grupo.size() - 1)];
    if (!fonto.empty()) {
      // Lines that each made a new record of their own are written from
      // where they stand; only a group with repeated keys or lines found in
      // the file is gathered first.
      const registrero* novaj = &grupo[fonto.front()];
      if (fonto.back() - fonto.front() + 1 != fonto.size() ||
          !std::is_sorted(fonto.begin(), fonto.end())) {
        grupaj_.novaj.resize(fonto.size());
        for (std::size_t k = 0; k < fonto.size(); ++k) grupaj_.novaj[k] = grupo[fonto[k]];
        novaj = grupaj_.novaj.data();
      }
      const bool written =
          store::PwriteFully(fd.get(), novaj, fonto.size() * sizeof(registrero), base);
      const int writeError = errno;
      // The disk starts on the group now, while the next is recorded: the
      // flush every so many records then waits only for what is left. Only
      // advice; the flush reports what the writing met.
      if (written)
        (void)store::StartWriteback(fd.get(), base,
                                    static_cast<off_t>(fonto.size() * sizeof(registrero)));
      std::size_t whole = fonto.size();
      if (!written) {
        // Only the whole records put down stay, as after appends one by one.
        const off_t now = store::Ops().size(fd.get());
        whole = now > base ? std::min(static_cast<std::size_t>((now - base) / size), whole) : 0;
        store::Ftruncate(fd.get(), whole > 0 ? base + static_cast<off_t>(whole) * size : end);
      }
      for (std::size_t k = 0; k < whole; ++k) {
        // The slot a later record goes into is asked of the memory ahead.
        if (k + 16 < whole) indekso_.Prefetch(hashoj[linioDe[k + 16]]);
        indekso_.Wrote(novaj[k], hashoj[linioDe[k]], base / size + static_cast<std::int64_t>(k),
                       base + static_cast<off_t>(k + 1) * size);
      }
      if (!written) {
        registritaj = static_cast<std::int64_t>(linioDe[whole]);
        // After a failure already shown, quietly.
        if (ok) MONTRUPROBLEMON(HWindow, "skribi", DosierNomo, writeError);
        return false;
      }
    }
    registritaj = static_cast<std::int64_t>(i);
    if (!ok) return false;
  }
  return true;
}

bool TAppliWindow::Sinkronigu() {
  if (fd.get() < 0 || store::Fdatasync(fd.get()) == 0) return true;
  MONTRUPROBLEMON(HWindow, "skribi", DosierNomo, errno);
  return false;
}
