// Moving a question between the form and the current record, and the editing
// commands of the main window.

#include <cstdio>
#include <cstring>
#include <string>

#include "form/problem.h"
#include "form/resources.h"
#include "store/appliwindow.h"
#include "store/file_lock.h"
#include "store/numbers.h"

namespace {

// "Mi ne povas <verbo> la nombron <typed>" when the typed number lies
// outside what a question can have.
bool NombroEnIntervalo(HWINDOW hw, const char* verbo, const char* typed) {
  if (ENINTERVALO(typed)) return true;
  MONTRUPROBLEMON(hw, verbo, std::string("la nombron ") + typed, kIntervalo);
  return false;
}

}  // namespace

void TAppliWindow::PleniguRegistreron() {
  // What follows each text's NUL is cleared, so that a record holds nothing
  // of the question read before it.
  std::memset(r.Kateg, 0, sizeof r.Kateg);
  std::memset(r.Demando, 0, sizeof r.Demando);
  std::memset(r.Respondo, 0, sizeof r.Respondo);
  char number[120];
  REDEFGETDLGITEMTEXT(HWindow, ID_KATEG, r.Kateg, sizeof r.Kateg);
  REDEFGETDLGITEMTEXT(HWindow, ID_NOMBRO, number, sizeof number);
  r.Nombro = ATOI16(number);
  REDEFGETDLGITEMTEXT(HWindow, ID_DEMANDO, r.Demando, sizeof r.Demando);
  for (int i = 0; i < 3; ++i) {
    REDEFGETDLGITEMTEXT(HWindow, ID_RESPONDO1 + i, r.Respondo[i], sizeof r.Respondo[i]);
    // No mark ticked keeps the value r had; several ticked, the last counts.
    if (REDEFISDLGBUTTONCHECKED(HWindow, ID_RESP1BONA + i))
      r.BonaResp = static_cast<std::int8_t>(i);
  }
}

void TAppliWindow::VidebliguDemandon() {
  char number[8];
  // The record may come from a damaged file: show each text only up to the
  // end of its field.
  REDEFSETDLGITEMTEXT(HWindow, ID_KATEG, std::string(KampTeksto(r.Kateg)).c_str());
  std::snprintf(number, sizeof number, "%d", r.Nombro);
  REDEFSETDLGITEMTEXT(HWindow, ID_NOMBRO, number);
  REDEFSETDLGITEMTEXT(HWindow, ID_DEMANDO, std::string(KampTeksto(r.Demando)).c_str());
  for (int i = 0; i < 3; ++i) {
    REDEFSETDLGITEMTEXT(HWindow, ID_RESPONDO1 + i, std::string(KampTeksto(r.Respondo[i])).c_str());
    // A mark set by the program does not clear its group, so clear all first.
    REDEFCHECKDLGBUTTON(HWindow, ID_RESP1BONA + i, 0);
  }
  if (r.BonaResp >= 0 && r.BonaResp <= 2)
    REDEFCHECKDLGBUTTON(HWindow, ID_RESP1BONA + r.BonaResp, 1);
}

void TAppliWindow::VidebliguNombron() {
  char number[120];
  REDEFGETDLGITEMTEXT(HWindow, ID_NOMBRO, number, sizeof number);
  if (ATOI16(number) != 0) return;
  NombruDemandojn();
  if (nd == 0) return;  // none free: the field and r keep 0
  r.Nombro = nd;
  std::snprintf(number, sizeof number, "%d", nd);
  REDEFSETDLGITEMTEXT(HWindow, ID_NOMBRO, number);
}

void TAppliWindow::Registru(TMessage& Msg) {
  PleniguRegistreron();
  char number[120];
  REDEFGETDLGITEMTEXT(HWindow, ID_NOMBRO, number, sizeof number);
  if (!NombroEnIntervalo(HWindow, "registri", number)) return;
  {
    // Numbering and writing under one lock, so that a second program on the
    // same bank cannot take the same free number in between. Every failure
    // leaves the form with the question.
    const store::FileLock lock = Shlosu(store::Lock::kExclusive);
    if (!lock.held() || !PretiguSkribon()) return;
    const bool numbered = ATOI16(number) == 0;
    VidebliguNombron();
    if (numbered && LegEraro() != 0) {
      MONTRUPROBLEMON(HWindow, "legi", DosierNomo, LegEraro());
      return;
    }
    if (numbered && nd == 0) {
      MONTRUPROBLEMON(HWindow, "numeri", "la demandon",
                      "Chiuj nombroj de 1 ghis 32767 de la kategorio \"" +
                          std::string(KampTeksto(r.Kateg)) + "\" estas uzataj");
      return;
    }
    // Recorded means on the disk, not only handed to the system.
    if (!RegistruRegistreron() || !Sinkronigu()) return;
  }
  if (REDEFISDLGBUTTONCHECKED(HWindow, ID_AUTOFORVISHO)) {
    Forvishu(Msg);
    SetFocus(HCTLOBJ[ID_KATEG - 100]);
  }
}

void TAppliWindow::Legu(TMessage&) {
  PleniguRegistreron();
  char number[120];
  REDEFGETDLGITEMTEXT(HWindow, ID_NOMBRO, number, sizeof number);
  if (!NombroEnIntervalo(HWindow, "legi", number)) return;
  {
    const store::FileLock lock = Shlosu(store::Lock::kShared);
    if (!lock.held()) return;
    if (SerchuRegistreron(1)) return;
    // A read error is not a question that is not there.
    if (LegEraro() != 0) {
      MONTRUPROBLEMON(HWindow, "legi", DosierNomo, LegEraro());
      return;
    }
  }
  REDEFSETDLGITEMTEXT(HWindow, ID_DEMANDO, "");
  REDEFSETDLGITEMTEXT(HWindow, ID_RESPONDO1, "");
  REDEFSETDLGITEMTEXT(HWindow, ID_RESPONDO2, "");
  REDEFSETDLGITEMTEXT(HWindow, ID_RESPONDO3, "");
}

void TAppliWindow::Forvishu(TMessage&) {
  REDEFSETDLGITEMTEXT(HWindow, ID_KATEG, "");
  REDEFSETDLGITEMTEXT(HWindow, ID_NOMBRO, "");
  REDEFSETDLGITEMTEXT(HWindow, ID_DEMANDO, "");
  REDEFSETDLGITEMTEXT(HWindow, ID_RESPONDO1, "");
  REDEFSETDLGITEMTEXT(HWindow, ID_RESPONDO2, "");
  REDEFSETDLGITEMTEXT(HWindow, ID_RESPONDO3, "");
}

void TAppliWindow::LeguSekvanta(int n) {
  char number[30];
  REDEFGETDLGITEMTEXT(HWindow, ID_NOMBRO, number, sizeof number);
  // Stepping past either end would wrap to the other: refused, as a typed
  // number out of range is.
  const auto typed = PARSEDECIMAL(number);
  const std::int64_t next = (typed ? typed->value : 0) + n;
  std::snprintf(number, sizeof number, "%lld", static_cast<long long>(next));
  if (!NombroEnIntervalo(HWindow, "legi", number)) return;
  REDEFSETDLGITEMTEXT(HWindow, ID_NOMBRO, number);
  TMessage empty;
  Legu(empty);
}

void TAppliWindow::Shanghu(TMessage&) {
  Malfermu();
}
