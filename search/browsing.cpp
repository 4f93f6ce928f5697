// Walking the ranking of the last search in the lower part of the form.

#include <cstdio>
#include <string>

#include "form/resources.h"
#include "search/ranking_entries.h"
#include "store/appliwindow.h"

namespace {

// A text of a record, cut at the end of its field when a damaged file left
// it without a NUL.
template <std::size_t N>
void MontruTekston(HWINDOW hw, int id, const char (&field)[N]) {
  REDEFSETDLGITEMTEXT(hw, id, std::string(KampTeksto(field)).c_str());
}

}  // namespace

void TAppliWindow::VidebliguTrovitanDemandon() {
  if (vs < 0 || vs >= NBRSIMIL) return;
  const ::simil& e = simil[vs];
  MontruTekston(HWindow, ID_TKATEG, e.r.Kateg);
  char nombro[8];
  std::snprintf(nombro, sizeof nombro, "%d", e.r.Nombro);
  REDEFSETDLGITEMTEXT(HWindow, ID_TNOMBRO, nombro);

  // A key no longer in the file leaves the lower texts as they were.
  bool trovis = false;
  const registrero trovita = search::REGISTRERODE(*this, vs, &trovis);
  if (!trovis) return;
  MontruTekston(HWindow, ID_TDEMANDO, trovita.Demando);
  for (int i = 0; i < 3; ++i) {
    MontruTekston(HWindow, ID_TRESPONDO1 + i, trovita.Respondo[i]);
    REDEFCHECKDLGBUTTON(HWindow, ID_TRESP1BONA + i, 0);
  }
  if (trovita.BonaResp >= 0 && trovita.BonaResp <= 2)
    REDEFCHECKDLGBUTTON(HWindow, ID_TRESP1BONA + trovita.BonaResp, 1);
}

void TAppliWindow::Sekvanta(TMessage&) {
  if (vs < 0 || vs >= NBRSIMIL - 1) return;
  // The test is on the entry being left: from the last positive entry one
  // more step lands on the first entry scoring 0, and the walk stops there.
  if (simil[vs].sim <= 0) return;
  ++vs;
  VidebliguTrovitanDemandon();
}

void TAppliWindow::Antaua(TMessage&) {
  if (vs <= 0) return;
  --vs;
  VidebliguTrovitanDemandon();
}
