// The menu of the bank's upkeep, on the main window's background: a right
// click where no control is, or Shift+F10 or the Menu key anywhere in the
// window. The described form is untouched; each entry is one row of the table
// below, and only entries that work are in it.

#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>

#include "app/app.h"
#include "form/problem.h"
#include "lists/list_content.h"
#include "store/numbers.h"
#include "store/question_removal.h"

namespace {

// The menu's identifiers lie above every control's, so that no choice is
// taken for a control's command.
constexpr UINT ID_FORIGU = 201;
constexpr UINT ID_IMPORTU = 202;
constexpr UINT ID_PRESU = 203;
constexpr UINT ID_SEKURKOPIU = 204;
constexpr UINT ID_DUOBLAJHOJ = 205;

struct MenuRow {
  UINT id;  // 0: a separator
  const char* caption;
  void (TAppliWindow::*method)(TMessage&);
};

const MenuRow kUpkeepMenu[] = {
    {ID_FORIGU, "&Forigu la demandon", &TAppliWindow::Forigu},  // the question shown
    {ID_IMPORTU, "&Importu kvizon\x85", &TAppliWindow::ImportuKvizon},
    {ID_PRESU, "&Presu teston\x85", &TAppliWindow::Presu},      // of the categories chosen
    {ID_SEKURKOPIU, "&Sekurkopiu", &TAppliWindow::Sekurkopiu},  // the bank, beside it
    // the window of the near-duplicate pairs
    {ID_DUOBLAJHOJ, "&Duoblajhoj\x85", &TAppliWindow::Duoblajhoj},
};

// Where the menu of a key opens: below the control with the focus, or at the
// client area's corner when the focus is elsewhere.
POINT KeyboardMenuPoint(HWINDOW hWnd) {
  POINT at;
  const HWINDOW focus = GetFocus();
  for (int k = 1; k <= NBRCTL; ++k) {
    if (HCTLOBJ[k] != focus || focus == 0) continue;
    RECT box;
    if (GetClientRect(focus, &box)) at.y = static_cast<std::int16_t>(box.bottom);
    ClientToScreen(focus, &at);
    return at;
  }
  ClientToScreen(hWnd, &at);
  return at;
}

std::string Shlosilo(const registrero& r) {
  std::string key = "\"";
  key.append(KampTeksto(r.Kateg)).append("\" ").append(std::to_string(r.Nombro));
  return key;
}

}  // namespace

LRESULT MONTRUMENUON(HWINDOW hWnd, LPARAM lParam) {
  POINT at;
  if (lParam == -1) {
    at = KeyboardMenuPoint(hWnd);
  } else {
    const auto xy = static_cast<std::uint64_t>(lParam);
    at.x = static_cast<std::int16_t>(LOWORD(xy));
    at.y = static_cast<std::int16_t>(HIWORD(xy));
  }
  const HMENU menu = CreatePopupMenu();
  if (menu == 0) return 0;
  for (const MenuRow& row : kUpkeepMenu)
    AppendMenu(menu, row.id == 0 ? MF_SEPARATOR : MF_STRING, row.id, row.caption);
  const auto chosen = static_cast<UINT>(
      TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RETURNCMD, at.x, at.y, 0, hWnd, nullptr));
  DestroyMenu(menu);
  for (const MenuRow& row : kUpkeepMenu) {
    if (row.id == 0 || row.id != chosen) continue;
    TMessage msg = MakeTMessage(hWnd, WM_COMMAND, static_cast<WPARAM>(chosen), 0);
    (WND->*row.method)(msg);
  }
  return 0;
}

void TAppliWindow::Forigu(TMessage& Msg) {
  PleniguRegistreron();
  char number[120];
  REDEFGETDLGITEMTEXT(HWindow, ID_NOMBRO, number, sizeof number);
  if (!ENINTERVALO(number)) {
    MONTRUPROBLEMON(HWindow, "forigi", std::string("la nombron ") + number, kIntervalo);
    return;
  }
  const std::string kio = "la demandon " + Shlosilo(r);
  if (fd.get() < 0) {
    MONTRUPROBLEMON(HWindow, "forigi", kio, "Neniu dosiero estas malfermita");
    return;
  }
  // The question as recorded, to name it in the box and to remove only it.
  registrero trovita = r;
  {
    const store::FileLock lock = Shlosu(store::Lock::kShared);
    if (!lock.held()) return;
    if (!LeguRegistreron(&trovita)) {
      if (LegEraro() != 0)
        MONTRUPROBLEMON(HWindow, "legi", DosierNomo, LegEraro());
      else
        MONTRUPROBLEMON(HWindow, "forigi", kio, "Ghi ne estas registrita en " + DosierNomo);
      return;
    }
  }
  // Asked without the lock: another program may work meanwhile.
  std::string demando = "Chu forigi la demandon ";
  demando.append(Shlosilo(trovita))
      .append("?\n\n")
      .append(UNUAJVORTOJ(KampTeksto(trovita.Demando)));
  if (MessageBox(HWindow, demando.c_str(), "Forigo", MB_YESNO | MB_DEFBUTTON2) != IDYES) return;

  using Outcome = store::KeyRemoval::Outcome;
  Outcome outcome = Outcome::kNotRecorded;
  {
    const store::FileLock lock = Shlosu(store::Lock::kExclusive);
    if (!lock.held()) return;
    const store::KeyRemoval removal = store::RemoveByKey(fd.get(), trovita, false, &trovita);
    outcome = removal.outcome;
    // Records moved: what the index and the last search learnt of their
    // places is stale.
    ForgesuIndekson();
    rangEpoko = 0;
    switch (outcome) {
      case Outcome::kRemoved: break;
      case Outcome::kNotRecorded:
        MONTRUPROBLEMON(HWindow, "forigi", kio, "Ghi ne plu estas registrita en " + DosierNomo);
        break;
      case Outcome::kChanged:
        MONTRUPROBLEMON(HWindow, "forigi", kio,
                        "Alia programo intertempe shanghis ghin; nenio estas forigita");
        break;
      case Outcome::kFragment:
        MONTRUPROBLEMON(HWindow, "forigi", kio,
                        DosierNomo + " finighas per peco de " + std::to_string(removal.fragment) +
                            " bajtoj; \"demandaro-cli check --repair\" konservas ghin aparte "
                            "kaj fortranchas ghin");
        break;
      case Outcome::kReadFailed: MONTRUPROBLEMON(HWindow, "legi", DosierNomo, removal.error); break;
      case Outcome::kWriteFailed:
        MONTRUPROBLEMON(HWindow, "skribi", DosierNomo, removal.error);
        break;
    }
  }
  if (outcome != Outcome::kRemoved) return;
  Forvishu(Msg);
  SetFocus(HCTLOBJ[ID_KATEG - 100]);
}
