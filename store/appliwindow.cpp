#include "store/appliwindow.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "form/problem.h"
#include "store/file_io.h"
#include "store/storage_path.h"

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

TAppliWindow::~TAppliWindow() {
  if (fd >= 0) store::Close(fd);
}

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
  // The new file is opened before the old one is closed, so reopening the
  // same name simply replaces the descriptor.
  if (fd >= 0) store::Close(fd);
  fd = nova;
  DosierNomo = std::move(name);
  FinuIndekson();
  return 0;
}

store::FileLock TAppliWindow::Shlosu(store::Lock kind) {
  return store::FileLock(fd, kind, HWindow, DosierNomo);
}

std::int64_t TAppliWindow::TrovuPozicion(const registrero& key, registrero* found) {
  if (indeksoAktiva_) {
    legEraro_ = indeksoEraro_;
    auto it = indekso_.find(ShlosiloDe(key.Kateg, key.Nombro));
    if (it == indekso_.end()) return -1;
    registrero there;
    if (store::ReadRecords(fd, it->second / static_cast<std::int64_t>(REGISTRERO_GRANDO), &there,
                           1) != 1) {
      legEraro_ = true;
      legErarNumero_ = errno;
      return -1;
    }
    // A stale entry is caught, never believed: the record no longer has the
    // key, so another program moved it; the index is made again.
    if (!SamaShlosilo(there, key)) {
      KomencuIndekson();
      return TrovuPozicion(key, found);
    }
    if (found != nullptr) *found = there;
    return it->second;
  }
  std::int64_t at = -1;
  legEraro_ = !store::ScanRecords(fd, [&](const registrero& record, std::int64_t index) {
    if (!SamaShlosilo(record, key)) return false;
    if (found != nullptr) *found = record;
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
  registrero found;
  trovitaPozicio_ = TrovuPozicion(r, legu ? &found : nullptr);
  if (trovitaPozicio_ < 0) return 0;
  if (legu) {
    r = found;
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
  registrero found;
  if (TrovuPozicion(*rec, &found) < 0) return 0;
  *rec = found;
  return 1;
}

void TAppliWindow::NombruDemandojn() {
  nd = 0;
  const store::FileLock lock = Shlosu(store::Lock::kShared);
  if (!lock.held()) return;
  int highest = 0;
  std::bitset<32768> taken;  // the positive numbers the category holds
  legEraro_ = !store::ScanRecords(fd, [&](const registrero& record, std::int64_t) {
    if (!SamaKategorio(record.Kateg, r.Kateg) || record.Nombro < 1) return false;
    taken.set(static_cast<std::size_t>(record.Nombro));
    highest = std::max<int>(highest, record.Nombro);
    return false;
  });
  if (legEraro_) legErarNumero_ = errno;
  if (highest < 32767) {
    nd = static_cast<std::int16_t>(highest + 1);
    return;
  }
  // One more than the highest would wrap to -32768, a key that may be
  // recorded: the smallest free number instead, and none when all are taken.
  for (int n = 1; n <= 32767; ++n) {
    if (!taken.test(static_cast<std::size_t>(n))) {
      nd = static_cast<std::int16_t>(n);
      return;
    }
  }
}

off_t TAppliWindow::FinaPozicio(int& error) {
  off_t size = store::Ops().size(fd);
  if (size < 0) error = errno;
  return size;
}

bool TAppliWindow::AlmetuRegistreron() {
  const store::FileLock lock = Shlosu(store::Lock::kExclusive);
  if (!lock.held()) return false;
  int error = 0;
  off_t end = FinaPozicio(error);
  if (end < 0) {
    MONTRUPROBLEMON(HWindow, "skribi", DosierNomo, error);
    return false;
  }
  // A trailing fragment is padded to a whole record, so that every record
  // written from now on stays aligned and readable.
  const auto size = static_cast<off_t>(REGISTRERO_GRANDO);
  off_t at = (end + size - 1) / size * size;
  if (!store::WriteRecord(fd, r, at)) {
    error = errno;
    // No torn record stays behind: cut back to where the file ended.
    store::Ftruncate(fd, end);
    MONTRUPROBLEMON(HWindow, "skribi", DosierNomo, error);
    return false;
  }
  if (indeksoAktiva_) {
    indekso_.try_emplace(ShlosiloDe(r.Kateg, r.Nombro), at);
    indeksitaj_ = std::max<std::int64_t>(indeksitaj_, at / size + 1);
  }
  return true;
}

bool TAppliWindow::RegistruRegistreron() {
  if (fd < 0) {
    MONTRUPROBLEMON(HWindow, "skribi", TypedStorageFileName(HWindow, ".DAT"),
                    "Neniu dosiero estas malfermita");
    return false;
  }
  const store::FileLock lock = Shlosu(store::Lock::kExclusive);
  if (!lock.held()) return false;
  if (!SerchuRegistreron(0)) {
    // A lookup that a read error cut short may have missed the recorded
    // question: appending would hide the new one behind it for good.
    if (legEraro_) {
      MONTRUPROBLEMON(HWindow, "legi", DosierNomo, legErarNumero_);
      return false;
    }
    return AlmetuRegistreron();
  }
  // The recorded question as it stands, to put back if the rewrite is torn.
  const auto at = static_cast<off_t>(trovitaPozicio_);
  const off_t end = store::Ops().size(fd);
  registrero old;
  const bool kept =
      store::ReadRecords(fd, trovitaPozicio_ / static_cast<std::int64_t>(REGISTRERO_GRANDO), &old,
                         1) == 1;
  if (!store::WriteRecord(fd, r, at)) {
    int error = errno;
    if (kept && store::WriteRecord(fd, old, at) && end >= 0 &&
        end < at + static_cast<off_t>(REGISTRERO_GRANDO))
      store::Ftruncate(fd, end);  // it was a trailing fragment
    MONTRUPROBLEMON(HWindow, "skribi", DosierNomo, error);
    return false;
  }
  return true;
}

bool TAppliWindow::Sinkronigu() {
  if (fd < 0 || store::Fdatasync(fd) == 0) return true;
  MONTRUPROBLEMON(HWindow, "skribi", DosierNomo, errno);
  return false;
}

bool TAppliWindow::LeguStaton(DosierStato& stato) const {
  struct stat st;
  if (store::Fstat(fd, st) != 0) return false;
  stato.dev = st.st_dev;
  stato.ino = st.st_ino;
  stato.size = st.st_size;
  stato.lasta = {};
  return indeksitaj_ == 0 || store::ReadRecords(fd, indeksitaj_ - 1, &stato.lasta, 1) == 1;
}

void TAppliWindow::KomencuIndekson() {
  indekso_.clear();
  indeksitaj_ = 0;
  indeksoEraro_ = false;
  indeksoAktiva_ = true;
  indeksoNotita_ = false;
  AktualiguIndekson();
}

void TAppliWindow::NotuIndekson() {
  if (indeksoAktiva_) indeksoNotita_ = LeguStaton(indeksoStato_);
}

void TAppliWindow::AktualiguIndekson() {
  if (!indeksoAktiva_ || indeksoEraro_) return;
  const store::FileLock lock = Shlosu(store::Lock::kShared);
  if (!lock.held()) {
    indeksoEraro_ = true;
    legErarNumero_ = EWOULDBLOCK;
    return;
  }
  DosierStato nun;
  if (indeksoNotita_) {
    // Appends leave what the index covers as it was, so the tail is enough.
    // A delete moves the last record into the freed slot and cuts the file,
    // and an append after it may bring the size back: the last record the
    // index covers is then another. (The program never appends a copy of a
    // recorded key, so that record cannot come back unchanged.)
    const bool nurAlmetoj = LeguStaton(nun) && nun.dev == indeksoStato_.dev &&
                            nun.ino == indeksoStato_.ino && nun.size >= indeksoStato_.size &&
                            std::memcmp(&nun.lasta, &indeksoStato_.lasta, sizeof nun.lasta) == 0;
    if (!nurAlmetoj) {
      indekso_.clear();
      indeksitaj_ = 0;
    }
  }
  indeksoNotita_ = false;
  const bool ok = store::ScanRecords(
      fd,
      [&](const registrero& record, std::int64_t index) {
        // The first record of a key is the one a scan finds.
        indekso_.try_emplace(ShlosiloDe(record.Kateg, record.Nombro),
                             index * static_cast<std::int64_t>(REGISTRERO_GRANDO));
        indeksitaj_ = index + 1;
        return false;
      },
      indeksitaj_);
  if (!ok) {
    indeksoEraro_ = true;
    legErarNumero_ = errno;
    return;
  }
  // Still under the lock: should the caller drop it before its next run of
  // lookups (an import reads its next lines), a delete meanwhile is noticed.
  NotuIndekson();
}

void TAppliWindow::FinuIndekson() {
  indekso_.clear();
  indeksitaj_ = 0;
  indeksoAktiva_ = false;
}
