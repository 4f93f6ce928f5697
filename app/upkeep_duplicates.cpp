#include "app/upkeep_duplicates.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "app/app.h"
#include "form/problem.h"
#include "lists/list_content.h"
#include "store/file_io.h"
#include "store/new_file.h"
#include "store/question_record.h"
#include "store/storage_path.h"

const char szAppNameDuoblajhoj[] = "Duoblajhoj";

TAppliWindowDuoblajhoj* WNDDUOBLAJHOJ;
HWINDOW HWNDDUOBLAJHOJ;
resource_item RESDUOBLAJHOJ[47];
HWINDOW HCTLOBJDUOBLAJHOJ[47];
int FOCUSDUOBLAJHOJ;

const TResponseEntry<TAppliWindowDuoblajhoj> TAppliWindowDuoblajhojResponses[3] = {
    {ID_LIST, &TAppliWindowDuoblajhoj::List},
    {ID_MONTRU, &TAppliWindowDuoblajhoj::Montru},
    {ID_FERMU, &TAppliWindowDuoblajhoj::Fermu},
};

namespace {

// How much of each question a line shows: both fit a window of Listo's size.
constexpr std::size_t kUnuajSignoj = 40;

std::string Shlosilo(const search::BankKey& k) {
  return std::string(KampTeksto(k.category)) + " " + std::to_string(k.number);
}

void Respond(int id, TMessage* pmsg) {
  if (WNDDUOBLAJHOJ == nullptr) return;
  if (auto method = LookupResponse(TAppliWindowDuoblajhojResponses, id))
    (WNDDUOBLAJHOJ->*method)(*pmsg);
}

LRESULT OnCreate(HWINDOW hWnd) {
  if (WNDDUOBLAJHOJ == nullptr) return -1;  // only the menu entry creates one
  WNDDUOBLAJHOJ->HWindow = hWnd;
  CREATECONTROLS(hWnd, NBRCTLLISTO, RESDUOBLAJHOJ, HCTLOBJDUOBLAJHOJ);
  FOCUSDUOBLAJHOJ = 1;
  SetFocus(HCTLOBJDUOBLAJHOJ[1]);
  WNDDUOBLAJHOJ->SetupWindow();
  // The first line is selected, so that Return shows a pair at once.
  SendMessage(HCTLOBJDUOBLAJHOJ[1], LB_SETCURSEL, 0, 0);
  return 0;
}

LRESULT OnClose(HWINDOW hWnd, UINT Message, WPARAM wParam, LPARAM lParam) {
  for (int i = 1; i <= NBRCTLLISTO; ++i) DestroyWindow(HCTLOBJDUOBLAJHOJ[i]);
  return DefWindowProc(hWnd, Message, wParam, lParam);
}

LRESULT OnDestroy(HWINDOW hWnd) {
  // However the window goes, its object goes with it.
  if (WNDDUOBLAJHOJ != nullptr && WNDDUOBLAJHOJ->HWindow == hWnd) {
    delete WNDDUOBLAJHOJ;
    WNDDUOBLAJHOJ = nullptr;
  }
  return 0;
}

// A likeness as the window shows it: three decimals after a comma, cut
// rather than rounded, so that only identical texts show 1,000.
std::string SIMILECTEKSTO(double simileco) {
  const double milonoj = std::floor(std::clamp(simileco, 0.0, 1.0) * 1000);
  const int n = static_cast<int>(milonoj);
  char teksto[16];
  std::snprintf(teksto, sizeof teksto, "%d,%03d", n / 1000, n % 1000);
  return teksto;
}

int RowOf(HWINDOW h) {
  for (int k = 1; k <= NBRCTLLISTO; ++k)
    if (HCTLOBJDUOBLAJHOJ[k] == h && h != 0) return k;
  return 0;
}

}  // namespace

void INITRESDUOBLAJHOJ() {
  for (int i = 1; i <= NBRCTLLISTO; ++i) RESDUOBLAJHOJ[i] = RESLISTO[i];
  std::strcpy(RESDUOBLAJHOJ[ID_MONTRU - 100].caption, "&Montru slipojn");
}

TAppliWindowDuoblajhoj::TAppliWindowDuoblajhoj(TWindowsObject* parent, const char* title)
    : TWindow(parent, title) {}

TAppliWindowDuoblajhoj::~TAppliWindowDuoblajhoj() = default;

void TAppliWindowDuoblajhoj::Prenu(const search::BankQuestions& banko,
                                   const std::vector<search::AlikeQuestions>& paroj) {
  // Only the questions of some pair are kept, each once.
  constexpr std::uint32_t kNeniu = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint32_t> kie(banko.keys.size(), kNeniu);
  auto listigu = [&](std::uint32_t rekordo) {
    if (kie[rekordo] == kNeniu) {
      kie[rekordo] = static_cast<std::uint32_t>(listitaj_.size());
      listitaj_.push_back({rekordo, banko.keys[rekordo]});
      tekstoj_.Add(banko.texts.Question(rekordo),
                   {banko.texts.Answer(rekordo, 0), banko.texts.Answer(rekordo, 1),
                    banko.texts.Answer(rekordo, 2)});
    }
    return kie[rekordo];
  };
  paroj_.reserve(paroj.size());
  for (const search::AlikeQuestions& p : paroj)
    paroj_.push_back({p.question, listigu(p.first), listigu(p.second)});
}

void TAppliWindowDuoblajhoj::SetupWindow() {
  TWindow::SetupWindow();
  // "0,933 geo 1 Kiu estas ... | geo 2 Kiu estas ...": the likeness, then
  // each question's key and first words, as the companion orders them.
  for (const Paro& p : paroj_) {
    std::string line = SIMILECTEKSTO(p.simileco);
    line.append(" ")
        .append(Shlosilo(listitaj_[p.unua].shlosilo))
        .append(" ")
        .append(UNUAJVORTOJ(tekstoj_.Question(p.unua), kUnuajSignoj))
        .append(" | ")
        .append(Shlosilo(listitaj_[p.dua].shlosilo))
        .append(" ")
        .append(UNUAJVORTOJ(tekstoj_.Question(p.dua), kUnuajSignoj));
    SendMessage(HCTLOBJDUOBLAJHOJ[1], LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
  }
}

void TAppliWindowDuoblajhoj::List(TMessage& Msg) {
  // A double-click shows the cards, as in "Listo"; a click only selects.
  if (Msg.LP.Hi != LBN_DBLCLK) return;
  if (auto method = LookupResponse(TAppliWindowDuoblajhojResponses, ID_MONTRU))
    (this->*method)(Msg);
}

bool TAppliWindowDuoblajhoj::TrovuListitan(std::uint32_t kiu, registrero* r) {
  const Listita& l = listitaj_[kiu];
  auto sama = [&](const registrero& nun) {
    if (!SamaKategorio(nun.Kateg, l.shlosilo.category) || nun.Nombro != l.shlosilo.number ||
        KampTeksto(nun.Demando) != tekstoj_.Question(kiu))
      return false;
    for (int k = 0; k < 3; ++k)
      if (KampTeksto(nun.Respondo[k]) != tekstoj_.Answer(kiu, k)) return false;
    return true;
  };
  // Where it was listed, which also tells apart two records of one key; a
  // delete since may have moved it, and its key finds it then.
  bool failed = false;
  if (store::ReadRecords(WND->fd.get(), l.rekordo, r, 1, &failed) == 1 && !failed && sama(*r))
    return true;
  if (failed) {
    MONTRUPROBLEMON(HWindow, "legi", WND->DosierNomo, errno);
    return false;
  }
  *r = store::KeyRecord(KampTeksto(l.shlosilo.category), l.shlosilo.number);
  const bool trovita = WND->LeguRegistreron(r) != 0;
  if (trovita && sama(*r)) return true;
  if (trovita) {
    // A key recorded twice: the one listed may be a later record of it,
    // which no lookup by key reaches.
    bool plua = false;
    const registrero unua = *r;
    if (!store::ScanRecords(WND->fd.get(), [&](const registrero& nun, std::int64_t) {
          if (sama(nun)) *r = nun;
          return plua = sama(nun);
        })) {
      MONTRUPROBLEMON(HWindow, "legi", WND->DosierNomo, errno);
      return false;
    }
    if (plua) return true;
    *r = unua;
  }
  const std::string kio = "la demandon \"" + std::string(KampTeksto(l.shlosilo.category)) + "\" " +
                          std::to_string(l.shlosilo.number);
  if (trovita)
    MONTRUPROBLEMON(HWindow, "montri", kio, "Ghi estas shanghita, de kiam la listo estis farita");
  else if (WND->LegEraro() != 0)
    MONTRUPROBLEMON(HWindow, "legi", WND->DosierNomo, WND->LegEraro());
  else
    MONTRUPROBLEMON(HWindow, "montri", kio, "Ghi ne plu estas registrita en " + WND->DosierNomo);
  return false;
}

void TAppliWindowDuoblajhoj::Montru(TMessage&) {
  const LRESULT i = SendMessage(HCTLOBJDUOBLAJHOJ[1], LB_GETCURSEL, 0, 0);
  if (i < 0 || static_cast<std::size_t>(i) >= paroj_.size()) return;  // no line selected
  const Paro& p = paroj_[static_cast<std::size_t>(i)];
  registrero slipoj[2] = {};
  {
    // Both as the bank holds them at one moment, or neither.
    const store::FileLock lock = WND->Shlosu(store::Lock::kShared);
    if (!lock.held()) return;
    if (!TrovuListitan(p.unua, &slipoj[0]) || !TrovuListitan(p.dua, &slipoj[1])) return;
  }
  // The card is a modal box: the second comes once the first is dismissed.
  MONTRUSLIPON(&slipoj[0], HWindow);
  MONTRUSLIPON(&slipoj[1], HWindow);
}

void TAppliWindowDuoblajhoj::Fermu(TMessage&) {
  // Destroying the window releases this object: nothing may touch it after.
  DestroyWindow(HWNDDUOBLAJHOJ);
}

int DUOBLAJHOJHANDLER(MSG* pmsg) {
  if (pmsg->message != WM_KEYDOWN || HWNDDUOBLAJHOJ == 0) return 0;
  if (pmsg->wParam != VK_RETURN && pmsg->wParam != VK_ESCAPE) return 0;
  const int row = RowOf(pmsg->hwnd);
  if (row == 0 && pmsg->hwnd != HWNDDUOBLAJHOJ) return 0;  // a key for another window
  if (pmsg->wParam == VK_ESCAPE) {
    SendMessage(HWNDDUOBLAJHOJ, WM_CLOSE, 0, 0);
    return 1;
  }
  const int id = row == ID_FERMU - 100 ? ID_FERMU : ID_MONTRU;
  SendMessage(HWNDDUOBLAJHOJ, WM_COMMAND, static_cast<WPARAM>(id), 0);
  return 1;
}

LRESULT WNDPROCDUOBLAJHOJ(HWINDOW hWnd, UINT Message, WPARAM wParam, LPARAM lParam) {
  TMessage msg = MakeTMessage(hWnd, Message, wParam, lParam);
  switch (Message) {
    case WM_CREATE:  // build the three controls and fill the list
      return OnCreate(hWnd);
    case WM_SIZE:  // keep the controls in proportion, as in "Listo"
      LAYOUTCONTROLS(NBRCTLLISTO, RESDUOBLAJHOJ, HCTLOBJDUOBLAJHOJ, LOWORD(lParam), HIWORD(lParam),
                     276, 169);
      return 0;
    case WM_CLOSE:  // the controls go first, then the window
      return OnClose(hWnd, Message, wParam, lParam);
    case WM_DESTROY:  // release the window's object
      return OnDestroy(hWnd);
    case WM_COMMAND:  // the notification code is the handlers' business
      if (wParam == ID_LIST || wParam == ID_MONTRU || wParam == ID_FERMU) Respond(wParam, &msg);
      return 0;
    default: return DefWindowProc(hWnd, Message, wParam, lParam);
  }
}

void TAppliWindow::Duoblajhoj(TMessage&) {
  // One window at a time: the entry while it is open brings it forward.
  if (WNDDUOBLAJHOJ != nullptr && IsWindow(HWNDDUOBLAJHOJ)) {
    SetForegroundWindow(HWNDDUOBLAJHOJ);
    SetFocus(
        HCTLOBJDUOBLAJHOJ[FOCUSDUOBLAJHOJ >= 1 && FOCUSDUOBLAJHOJ <= NBRCTLLISTO ? FOCUSDUOBLAJHOJ
                                                                                 : 1]);
    return;
  }
  if (fd.get() < 0) {
    MONTRUPROBLEMON(HWindow, "legi", TypedStorageFileName(HWindow, ".DAT"),
                    "Neniu dosiero estas malfermita");
    return;
  }
  search::BankQuestions banko;
  {
    const store::FileLock lock = Shlosu(store::Lock::kShared);
    if (!lock.held()) return;
    const search::BankRead read = search::ReadBankQuestions(fd.get(), banko);
    // The pairs of part of a bank are no report on it.
    if (read.endless) {
      MONTRUPROBLEMON(HWindow, "legi", DosierNomo, store::kSenFino);
      return;
    }
    if (read.error != 0) {
      MONTRUPROBLEMON(HWindow, "legi", DosierNomo, read.error);
      return;
    }
  }
  // The texts are the program's own now: the search needs no lock, and a
  // line's records are checked against them before their cards show.
  const search::AlikeOptions options;
  const std::vector<search::AlikeQuestions> paroj =
      search::FindAlikeQuestions(banko.texts, search::AlikeBy::kQuestion, options);
  if (paroj.empty()) {
    const std::string teksto = "Neniuj du demandoj en " + DosierNomo + " similas almena\xF9 je " +
                               SIMILECTEKSTO(options.minSimilarity) + ".";
    MessageBox(HWindow, teksto.c_str(), szAppNameDuoblajhoj, MB_OK);
    return;
  }

  auto objekto = std::make_unique<TAppliWindowDuoblajhoj>(nullptr, szAppNameDuoblajhoj);
  objekto->Prenu(banko, paroj);
  banko = search::BankQuestions{};  // the bank's texts are not kept while the window is open
  INITRESDUOBLAJHOJ();
  WNDDUOBLAJHOJ = objekto.release();
  HWNDDUOBLAJHOJ = CreateWindow(szAppNameDuoblajhoj, szAppNameDuoblajhoj, WS_OVERLAPPEDWINDOW,
                                CW_USEDEFAULT, CW_USEDEFAULT, 552, 273, 0, 0, HINST, nullptr);
  if (HWNDDUOBLAJHOJ == 0) {
    delete WNDDUOBLAJHOJ;  // null already if the window was destroyed while created
    WNDDUOBLAJHOJ = nullptr;
    return;
  }
  ShowWindow(HWNDDUOBLAJHOJ, GNCMDSHOW);
  UpdateWindow(HWNDDUOBLAJHOJ);

  // The window's own loop, as the list window's: the main window's commands
  // still run from here, with this window's keyboard filters.
  const HWINDOW duoblajhoj = HWNDDUOBLAJHOJ;
  MSG msg;
  for (;;) {
    if (!GetMessage(&msg, 0, 0, 0)) {
      DestroyWindow(duoblajhoj);
      PostQuitMessage(static_cast<std::int16_t>(msg.wParam));
      return;
    }
    if (!DUOBLAJHOJHANDLER(&msg) && !KBHANDLER(&msg, HWNDDUOBLAJHOJ, NBRCTLLISTO, RESDUOBLAJHOJ,
                                               HCTLOBJDUOBLAJHOJ, &FOCUSDUOBLAJHOJ)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
    if (WNDDUOBLAJHOJ == nullptr || !IsWindow(duoblajhoj)) return;
  }
}
