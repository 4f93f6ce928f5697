#include "store/appliwindow.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "form/problem.h"
#include "store/file_io.h"
#include "store/storage_path.h"

TAppliWindow* WND;

namespace {

std::string KeyOf(const char (&Kateg)[16], std::int16_t Nombro) {
  std::string key(KampTeksto(Kateg));
  key.push_back('\0');
  key.append(reinterpret_cast<const char*>(&Nombro), sizeof Nombro);
  return key;
}

}  // namespace

TAppliWindow::TAppliWindow(TWindowsObject* parent, const char* title) : TWindow(parent, title) {}

TAppliWindow::~TAppliWindow() {
  if (fd >= 0) store::Ops().close(fd);
}

int TAppliWindow::Malfermu() {
  // A write past a file-size limit must fail with EFBIG and be reported like
  // a full disk, not end the program in the middle of a command.
  static const bool ignoreFileSizeSignal = (std::signal(SIGXFSZ, SIG_IGN), true);
  (void)ignoreFileSizeSignal;
  std::string name = TypedStorageFileName(HWindow, ".DAT");
  std::string path = MapStoragePath(name);
  int nova = store::Ops().open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (nova < 0) {
    int error = errno;
    MONTRUPROBLEMON(HWindow, "malfermi", name, error);
    return error;
  }
  // The new file is opened before the old one is closed, so reopening the
  // same name simply replaces the descriptor.
  if (fd >= 0) store::Ops().close(fd);
  fd = nova;
  DosierNomo = std::move(name);
  FinuIndekson();
  return 0;
}

std::int64_t TAppliWindow::TrovuPozicion(const registrero& key, registrero* found) {
  if (indeksoAktiva_) {
    legEraro_ = indeksoEraro_;
    auto it = indekso_.find(KeyOf(key.Kateg, key.Nombro));
    if (it == indekso_.end()) return -1;
    if (found != nullptr &&
        store::ReadRecords(fd, it->second / static_cast<std::int64_t>(REGISTRERO_GRANDO), found,
                           1) != 1)
      return -1;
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
  registrero found;
  if (TrovuPozicion(*rec, &found) < 0) return 0;
  *rec = found;
  return 1;
}

void TAppliWindow::NombruDemandojn() {
  nd = 1;
  store::ScanRecords(fd, [&](const registrero& record, std::int64_t) {
    if (SamaKategorio(record.Kateg, r.Kateg) && record.Nombro >= nd)
      nd = static_cast<std::int16_t>(record.Nombro + 1);
    return false;
  });
}

off_t TAppliWindow::FinaPozicio(int& error) {
  off_t size = store::Ops().size(fd);
  if (size < 0) error = errno;
  return size;
}

bool TAppliWindow::AlmetuRegistreron() {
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
    store::Ops().ftruncate(fd, end);
    MONTRUPROBLEMON(HWindow, "skribi", DosierNomo, error);
    return false;
  }
  if (indeksoAktiva_) indekso_.try_emplace(KeyOf(r.Kateg, r.Nombro), at);
  return true;
}

bool TAppliWindow::RegistruRegistreron() {
  if (fd < 0) {
    MONTRUPROBLEMON(HWindow, "skribi", TypedStorageFileName(HWindow, ".DAT"),
                    "Neniu dosiero estas malfermita");
    return false;
  }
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
      store::Ops().ftruncate(fd, end);  // it was a trailing fragment
    MONTRUPROBLEMON(HWindow, "skribi", DosierNomo, error);
    return false;
  }
  return true;
}

void TAppliWindow::KomencuIndekson() {
  indekso_.clear();
  indeksoEraro_ = !store::ScanRecords(fd, [&](const registrero& record, std::int64_t index) {
    // The first record of a key is the one a scan finds.
    indekso_.try_emplace(KeyOf(record.Kateg, record.Nombro),
                         index * static_cast<std::int64_t>(REGISTRERO_GRANDO));
    return false;
  });
  if (indeksoEraro_) legErarNumero_ = errno;
  indeksoAktiva_ = true;
}

void TAppliWindow::FinuIndekson() {
  indekso_.clear();
  indeksoAktiva_ = false;
}
