#pragma once
// The main object: the open question file, the current record, the ranking
// of the last search, and the commands of the main window's buttons. Its
// methods are defined where their subsystem lives: the question file and the
// editing commands in store/, the search in search/, the list file in lists/,
// the help text and the list window in app/.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "form/twindow.h"
#include "store/file_descriptor.h"
#include "store/file_lock.h"
#include "store/key_index.h"
#include "store/key_lookup.h"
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
  // The upkeep menu's: deletes the question of the form's key, once asked.
  void Forigu(TMessage& Msg);
  // The upkeep menu's: the window of the near-duplicate pairs (app/).
  void Duoblajhoj(TMessage& Msg);
  // Imports a quiz or list file the person chooses, once its dry run is shown.
  void ImportuKvizon(TMessage& Msg);
  // The upkeep menu's: prints a test of the categories the teacher chooses.
  void Presu(TMessage& Msg);
  // The upkeep menu's: copies the open bank beside it, as the companion's backup.
  void Sekurkopiu(TMessage& Msg);

  void LeguSekvanta(int n);
  int Malfermu();
  void PleniguRegistreron();
  // Both return false when the write failed; the failure is already shown.
  [[nodiscard]] bool RegistruRegistreron();
  [[nodiscard]] bool AlmetuRegistreron();
  // Records each question of `grupo` in turn as RegistruRegistreron would,
  // under one exclusive lock, the new ones in one write. `registritaj` tells
  // how many of the first questions are recorded; false when a write or a
  // lookup failed, the failure shown.
  [[nodiscard]] bool RegistruGrupon(const std::vector<registrero>& grupo,
                                    std::int64_t& registritaj);
  // The same, with hashoj[i] the store::KeyHash of grupo[i], made beforehand
  // (on all cores, as the lines are parsed).
  [[nodiscard]] bool RegistruGrupon(const std::vector<registrero>& grupo,
                                    const std::vector<std::uint64_t>& hashoj,
                                    std::int64_t& registritaj);
  // An import that expects about n more records says so before its groups:
  // the key index then makes its room once instead of growing step by step.
  void AtenduRegistrojn(std::size_t n) { indekso_.Reserve(n); }
  // Puts what was written on the disk (fdatasync); false when that failed,
  // the failure shown.
  [[nodiscard]] bool Sinkronigu();
  // The lock on the open file for the span of a command; when it is not had
  // in time, the failure is shown and held() is false. Taken anew (not inside
  // another), it first makes sure that the open file is still the one its
  // name names: a bank another program replaced or moved away (a backup put
  // back with mv) is opened again by its name, as Malfermu opens it.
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
  store::FileDescriptor fd;
  registrero r = {};
  ::simil simil[NBRSIMIL] = {};
  std::int16_t vs = 0;
  std::int16_t nd = 0;

  // The name of the open file as typed (prefix + ".DAT"), for messages.
  std::string DosierNomo;

  // What the last search's scan learnt, good only while the lock it was made
  // under (rangEpoko) holds: the records of its entries, as a scan from the
  // start finds their keys, and the highest number of each category.
  std::vector<registrero> rangRegistroj;
  store::CategoryHighest rangPlejAltaj;
  std::uint64_t rangEpoko = 0;

  // Lookups by key go through the key index kept with the open file; false
  // makes them scan the file from its start, as checks of the index do.
  bool uzuIndekson = true;
  // Makes the index forget the file, as when it was opened anew: for a file
  // rewritten behind the program's back otherwise than by its programs.
  void ForgesuIndekson() { indekso_.Forget(); }
  store::KeyIndex& Indekso() { return indekso_; }
  // For a command that makes a lookup or two and ends, as the companion's
  // do: each reads the file once on all cores, and no key index is made, as
  // making it would read the whole file for one hit.
  bool unuopajSerchoj = false;

 private:
  // Where the first record with key's key is (byte offset), or -1; the
  // record read into trovita_.
  // `hash`, when given, is KeyHash(key).
  std::int64_t TrovuPozicion(const registrero& key, const std::uint64_t* hash = nullptr);
  // The file's size; on a failure -1, the failure shown.
  off_t FinaPozicio();
  // Writes r over the record the last lookup found; false when that failed,
  // the record then as it was and the failure shown.
  bool ReskribuTrovitan();
  // Whether a file is open to record into; when none is, says so.
  bool DosieroMalfermita();
  // Whether fd is still the file of vojo_; when it is not, opens that, for
  // writing too (creating it) when `krei`. False after showing the failure.
  bool RemalfermuAnstatauitan(bool krei);
  // Under the exclusive lock, before the first write: what a crash left is
  // put right, as `check --repair` and delete would, and told. A trailing
  // fragment is saved to a side file and cut off, and an interrupted delete
  // (the last record a byte-identical copy of an earlier one of its key) is
  // finished. False after showing the failure: then nothing may be written.
  bool PretiguSkribon();

  // Where the last SerchuRegistreron found its record (byte offset), or -1.
  std::int64_t trovitaPozicio_ = -1;
  registrero trovita_ = {};  // the record the last lookup found
  // Whether the last lookup or numbering was cut short by a read error, and why.
  bool legEraro_ = false;
  int legErarNumero_ = 0;
  store::KeyIndex indekso_;
  // RegistruGrupon's new records gathered, the lines that made them and
  // whose records they are, and its table of their key hashes.
  struct {
    std::vector<registrero> novaj;
    std::vector<std::size_t> linioDe;
    std::vector<std::size_t> fonto;
    std::vector<std::uint64_t> hasho;
    std::vector<std::size_t> de;
  } grupaj_;
  std::string vojo_;  // the path the open file was opened by
  // The lock under which PretiguSkribon last found the file in order.
  std::uint64_t pretigitaEpoko_ = 0;
  // For a command that makes one or two lookups and writes once: what one
  // reading of the file's first trovoKiom_ records learnt for trovoShlosilo_
  // under the lock trovoEpoko_ (0: nothing), so that its preparing, its
  // numbering and its lookup read the file once between them.
  store::WriterFindings trovo_;
  registrero trovoShlosilo_ = {};
  std::int64_t trovoKiom_ = 0;
  std::uint64_t trovoEpoko_ = 0;
  // The findings for key's key, or nullptr when none were made under the
  // lock held; `kiom` >= 0 also asks that they cover that many records.
  const store::WriterFindings* TrovoPor(const registrero& key, std::int64_t kiom) const;
  // Reads the file once for key, as above; false when no lock is held.
  bool Trovu(const registrero& key, std::int64_t kiom);
  // After a write of this program: what was learnt no longer holds.
  void ForgesuTrovon() {
    trovoEpoko_ = 0;
    liberaEpoko_ = 0;
  }
  // The key NombruDemandojn's own scan found free, under the lock it was
  // made under (0: none): a lookup of it need not read the file again.
  registrero libera_ = {};
  std::uint64_t liberaEpoko_ = 0;
};

extern TAppliWindow* WND;

// Whether Malfermu opens the question file for reading only, never creating
// it: the companion's commands that only read set it, so that a bank their
// user may not write can still be searched, shown and exported. The window
// program opens the file for writing too.
extern bool NURLEGE;
