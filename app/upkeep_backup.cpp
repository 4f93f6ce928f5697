// The upkeep menu's backup: the companion's `backup` of the bank the form
// has open, beside it under its usual name, which a box then gives.

#include <string>

#include "app/app.h"
#include "form/problem.h"
#include "store/backup.h"
#include "store/registrero.h"

namespace {

// "3 demandojn", "1 demandon": how many whole records the copy holds, and
// the fragment after them that a crash left, which the copy keeps too.
std::string Kopiitaj(std::int64_t bajtoj) {
  const auto grando = static_cast<std::int64_t>(REGISTRERO_GRANDO);
  const std::int64_t demandoj = bajtoj / grando;
  std::string teksto = std::to_string(demandoj) + (demandoj == 1 ? " demandon" : " demandojn");
  if (bajtoj % grando != 0)
    teksto += " kaj fragmenton de " + std::to_string(bajtoj % grando) + " bajtoj";
  return teksto;
}

}  // namespace

void TAppliWindow::Sekurkopiu(TMessage&) {
  if (fd.get() < 0) {
    MONTRUPROBLEMON(HWindow, "kopii", DosierNomo, "Neniu dosiero estas malfermita");
    return;
  }
  // The prefix the open bank was named by, as the companion's --prefix.
  std::string prefikso = DosierNomo;
  if (prefikso.size() >= 4) prefikso.resize(prefikso.size() - 4);  // its ".DAT"
  store::Backup farita;
  {
    // The shared lock for the whole copy: no record is caught half-way
    // through another program's rewrite, and no delete moves one meanwhile.
    const store::FileLock lock = Shlosu(store::Lock::kShared);
    if (!lock.held()) return;
    farita = store::MakeBackup(fd.get(), DosierNomo, store::BackupBase(prefikso), false);
  }
  if (farita.outcome != store::Backup::Outcome::kMade) {
    MessageBox(HWindow, farita.Problem().c_str(), "Problemo", MB_OK);
    return;
  }
  const std::string teksto =
      "Mi kopiis " + Kopiitaj(farita.bytes) + " de " + DosierNomo + " al\n" + farita.name;
  MessageBox(HWindow, teksto.c_str(), "Sekurkopio", MB_OK);
}
