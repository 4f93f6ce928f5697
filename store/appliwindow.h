#pragma once
// The main object: the open question file, the current record, the ranking
// of the last search, and the commands of the main window's buttons. Its
// methods are defined where their subsystem lives: the question file and the
// editing commands in store/, the search in search/, the list file in lists/,
// the help text and the list window in app/.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <unordered_map>

#include "form/twindow.h"
#include "store/file_lock.h"
#include "store/registrero.h"
#include "store/simil.h"

class TAppliWindow : public TWindow {
 public:
  TAppliWindow(TWindowsObject* parent, const char* title);
  ~TAppliWindow() override;

  // Response methods, bound to the main window's buttons.
  void Registru(TMessage& Msg);
  void Serchu(TMessage& Msg);
  void Forvishu(TMessage& Msg);
  void Sekvanta(TMessage& Msg);
  void Antaua(TMessage& Msg);
  void Legu(TMessage& Msg);
  void Helpu(TMessage& Msg);
  void KreuListon(TMessage& Msg);
  void LeguListon(TMessage& Msg);
  void Shanghu(TMessage& Msg);
  void Listo(TMessage& Msg);

  void LeguSekvanta(int n);
  int Malfermu();
  void PleniguRegistreron();
  // Both return false when the write failed; the failure is already shown.
  [[nodiscard]] bool RegistruRegistreron();
  [[nodiscard]] bool AlmetuRegistreron();
  // Puts what was written on the disk (fdatasync); false when that failed,
  // the failure shown.
  [[nodiscard]] bool Sinkronigu();
  // The lock on the open file for the span of a command; when it is not had
  // in time, the failure is shown and held() is false.
  [[nodiscard]] store::FileLock Shlosu(store::Lock kind);
  void Serchu1();
  void VidebliguDemandon();
  void VidebliguTrovitanDemandon();
  void NombruDemandojn();
  void VidebliguNombron();
  int SerchuRegistreron(int legu);
  void Analizu(char* lineo);
  int LeguRegistreron(registrero* r);
  // The error number of a read that cut the last lookup or numbering short,
  // or 0: a lookup that returned 0 then did not read the whole file.
  int LegEraro() const { return legEraro_ ? legErarNumero_ : 0; }

  TWindowsObject* pWndCtlObj[47] = {};
  HWINDOW hWndCtlObj[47] = {};
  int fd = -1;
  registrero r = {};
  ::simil simil[NBRSIMIL] = {};
  std::int16_t vs = 0;
  std::int16_t nd = 0;

  // The name of the open file as typed (prefix + ".DAT"), for messages.
  std::string DosierNomo;

  // An import keeps the record offset of every key while it runs, so that
  // each line finds its record without reading the file again. Lookups give
  // the same record as a scan: the first of the file with that key.
  void KomencuIndekson();
  void FinuIndekson();
  // Brings the index up to what the file holds now; called under the lock,
  // before a run of lookups: records appended after what it covers are read
  // from the tail, and a file that changed otherwise since NotuIndekson (a
  // delete moved a record, a new file under the name) is indexed again.
  void AktualiguIndekson();
  // The file as the index now covers it, after this program's own writes;
  // called under the same lock, after a run of lookups and writes.
  void NotuIndekson();

 private:
  std::int64_t TrovuPozicion(const registrero& key, registrero* found);
  off_t FinaPozicio(int& error);

  // Where the last SerchuRegistreron found its record (byte offset), or -1.
  std::int64_t trovitaPozicio_ = -1;
  // Whether the last lookup by scan was cut short by a read error, and why.
  bool legEraro_ = false;
  bool indeksoEraro_ = false;  // the same for the scan that built the index
  int legErarNumero_ = 0;
  std::unordered_map<std::string, std::int64_t> indekso_;
  std::int64_t indeksitaj_ = 0;  // records the index covers, from the first
  bool indeksoAktiva_ = false;
  // The file as NotuIndekson saw it: its identity, its size and the last
  // record the index covers.
  struct DosierStato {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    registrero lasta = {};
  };
  bool LeguStaton(DosierStato& stato) const;
  DosierStato indeksoStato_;
  bool indeksoNotita_ = false;
};

// Keeps the main object's key index for the span of a run of lookups and
// ends it however that span is left. Guards do not nest: the inner one would
// end the outer one's index.
class IndeksoGardilo {
 public:
  explicit IndeksoGardilo(TAppliWindow& w) : w_(w) { w_.KomencuIndekson(); }
  ~IndeksoGardilo() { w_.FinuIndekson(); }
  IndeksoGardilo(const IndeksoGardilo&) = delete;
  IndeksoGardilo& operator=(const IndeksoGardilo&) = delete;

 private:
  TAppliWindow& w_;
};

extern TAppliWindow* WND;

// Whether Malfermu opens the question file for reading only, never creating
// it: the companion's commands that only read set it, so that a bank their
// user may not write can still be searched, shown and exported. The window
// program opens the file for writing too.
extern bool NURLEGE;
