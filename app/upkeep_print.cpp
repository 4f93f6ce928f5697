// The upkeep menu's printed test: the companion's `export --format html --key
// --shuffle SEED` of the categories the teacher chooses, written to the file
// named in the save chooser, then opened in the desktop's browser. The seed
// is fresh each time and shown, so that the same test can be printed again.

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "form/problem.h"
#include "formats/html_quiz.h"
#include "lists/list_io.h"
#include "store/file_io.h"
#include "store/new_file.h"
#include "store/storage_path.h"
#include "text/cp1252.h"

namespace {

// Why no test is written of what was chosen, as the companion says it.
constexpr char kNeniuDemando[] =
    "Neniu demando estas en la elektitaj kategorioj; nenio estas skribita";

// ---- the choice of categories ------------------------------------------------------

// The window "Presu teston" lays its controls out on a grid of 224 x 136
// units, as the list window does on its own.
constexpr int kKradoLarghe = 224;
constexpr int kKradoAlte = 136;
constexpr char szAppNamePresu[] = "DemandaroPresu";

constexpr DWORD kButono = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kListo =
    WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_MULTIPLESEL;

// Rows 1-6 of the window, identifiers the row + 100 as in the other two.
constexpr int NBRCTLPRESU = 6;
constexpr int ID_KATEGORIOJ = 102;
constexpr int ID_CHIUJ = 103;
constexpr int ID_NENIU = 104;
constexpr int ID_PRESU = 105;
constexpr int ID_NULIGU = 106;
struct Vico {
  const char* name;
  const char* ctlclass;
  const char* caption;
  int x, y, width, height;
  DWORD style;
};
// clang-format off
constexpr Vico kPresu[] = {
    {"LTEXT", "STATIC", "Kategorioj de la testo:", 8, 6, 150, 10, WS_CHILD | WS_VISIBLE},  // 1
    {"LISTBOX", "LISTBOX", "", 8, 18, 150, 110, kListo},               // 2 ID_KATEGORIOJ
    {"PUSHBUTTON", "BUTTON", "Ch&iuj", 166, 18, 50, 14, kButono},     // 3 ID_CHIUJ: select all
    {"PUSHBUTTON", "BUTTON", "&Neniu", 166, 36, 50, 14, kButono},     // 4 ID_NENIU: select none
    {"PUSHBUTTON", "BUTTON", "&Presu", 166, 96, 50, 14, kButono},     // 5 ID_PRESU
    {"PUSHBUTTON", "BUTTON", "N&uligu", 166, 114, 50, 14, kButono},   // 6 ID_NULIGU
};
// clang-format on
static_assert(std::size(kPresu) == NBRCTLPRESU);

resource_item RESPRESU[NBRCTLPRESU + 1];
HWINDOW HCTLOBJPRESU[NBRCTLPRESU + 1];
int FOCUSPRESU = 2;

// The open choice: its lines, and how it ended.
struct Elekto {
  HWINDOW hwnd = 0;
  std::vector<std::string> linioj;
  bool finita = false;
  std::optional<std::vector<int>> elektitaj;  // the lines chosen; none when dismissed
};
Elekto* ELEKTO = nullptr;

void INITRESPRESU() {
  for (int i = 0; i < NBRCTLPRESU; ++i) {
    const Vico& v = kPresu[i];
    resource_item& item = RESPRESU[i + 1];
    item = resource_item{};
    std::strncpy(item.name, v.name, sizeof item.name - 1);
    std::strncpy(item.ctlclass, v.ctlclass, sizeof item.ctlclass - 1);
    std::strncpy(item.caption, v.caption, sizeof item.caption - 1);
    item.param_int[1] = v.x;
    item.param_int[2] = v.y;
    item.param_int[3] = v.width;
    item.param_int[4] = v.height;
    item.param_int[5] = static_cast<std::int32_t>(v.style);
  }
}

HWINDOW Kontrolo(int id) {
  return HCTLOBJPRESU[id - 100];
}

void ElektuChiujn(bool elekti) {
  SendMessage(Kontrolo(ID_KATEGORIOJ), LB_SETSEL, elekti ? 1 : 0, -1);
}

void Finu(bool presi) {
  if (ELEKTO == nullptr || ELEKTO->finita) return;
  if (presi) {
    std::vector<int> linioj(ELEKTO->linioj.size());
    const LRESULT n =
        SendMessage(Kontrolo(ID_KATEGORIOJ), LB_GETSELITEMS, static_cast<WPARAM>(linioj.size()),
                    reinterpret_cast<LPARAM>(linioj.data()));
    linioj.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    ELEKTO->elektitaj = std::move(linioj);
  }
  ELEKTO->finita = true;
}

LRESULT OnCreatePresu(HWINDOW hWnd) {
  if (ELEKTO == nullptr) return -1;  // only the menu's entry makes this window
  ELEKTO->hwnd = hWnd;
  CREATECONTROLS(hWnd, NBRCTLPRESU, RESPRESU, HCTLOBJPRESU);
  for (const std::string& linio : ELEKTO->linioj)
    SendMessage(Kontrolo(ID_KATEGORIOJ), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(linio.c_str()));
  ElektuChiujn(true);  // the whole bank unless the teacher narrows it
  SendMessage(Kontrolo(ID_KATEGORIOJ), LB_SETCURSEL, 0, 0);
  FOCUSPRESU = 2;
  SetFocus(Kontrolo(ID_KATEGORIOJ));
  return 0;
}

LRESULT OnCommandPresu(WPARAM id) {
  switch (id) {
    case ID_CHIUJ: ElektuChiujn(true); break;
    case ID_NENIU: ElektuChiujn(false); break;
    case ID_PRESU: Finu(true); break;
    case ID_NULIGU: Finu(false); break;
    default: break;
  }
  return 0;
}

LRESULT WNDPROCPRESU(HWINDOW hWnd, UINT Message, WPARAM wParam, LPARAM lParam) {
  switch (Message) {
    case WM_CREATE:  // build the controls, every category chosen
      return OnCreatePresu(hWnd);
    case WM_SIZE:  // keep the controls in proportion to the client area
      LAYOUTCONTROLS(NBRCTLPRESU, RESPRESU, HCTLOBJPRESU, LOWORD(lParam), HIWORD(lParam),
                     kKradoLarghe, kKradoAlte);
      return 0;
    case WM_COMMAND:  // the buttons; a click in the list only selects
      return OnCommandPresu(wParam);
    case WM_CLOSE:  // the close box dismisses, as "N&uligu" does
      Finu(false);
      return 0;
    case WM_DESTROY:  // however it goes, the choice is over
      if (ELEKTO != nullptr && ELEKTO->hwnd == hWnd) ELEKTO->finita = true;
      return 0;
    default: return DefWindowProc(hWnd, Message, wParam, lParam);
  }
}

// Return presses the button with the focus, else "&Presu"; Escape
// "N&uligu".
bool PRESUKLAVO(const MSG& msg) {
  if (msg.message != WM_KEYDOWN) return false;
  if (msg.wParam == VK_ESCAPE) {
    Finu(false);
    return true;
  }
  if (msg.wParam != VK_RETURN) return false;
  const HWINDOW focus = GetFocus();
  for (int id : {ID_CHIUJ, ID_NENIU, ID_NULIGU}) {
    if (Kontrolo(id) != focus) continue;
    OnCommandPresu(static_cast<WPARAM>(id));
    return true;
  }
  Finu(true);
  return true;
}

// Shows the window "Presu teston" with `linioj`, all selected, and waits
// for the teacher: the lines chosen on "&Presu" (maybe none), nothing when
// dismissed or when the program ends meanwhile.
std::optional<std::vector<int>> ELEKTUKATEGORIOJN(HWINDOW owner, std::vector<std::string> linioj) {
  WNDCLASS wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = WNDPROCPRESU;
  wc.hInstance = HINST;
  wc.hIcon = LoadIcon(0, IDI_APPLICATION);
  wc.hCursor = LoadCursor(0, IDC_ARROW);
  wc.hbrBackground = GetStockObject(WHITE_BRUSH);
  wc.lpszClassName = szAppNamePresu;
  RegisterClass(&wc);  // once a run; again it fails, and the first one serves
  INITRESPRESU();

  Elekto elekto;
  elekto.linioj = std::move(linioj);
  ELEKTO = &elekto;
  const HWINDOW antaua = GetFocus();
  // Modal, as a dialog box is: its owner takes no input meanwhile.
  const BOOL jamMalebla = EnableWindow(owner, 0);
  const HWINDOW h = CreateWindow(szAppNamePresu, "Presu teston", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                 CW_USEDEFAULT, 2 * kKradoLarghe + 16, 3 * kKradoAlte / 2 + 39, 0,
                                 0, HINST, nullptr);
  if (h == 0) {
    ELEKTO = nullptr;
    if (!jamMalebla) EnableWindow(owner, 1);
    return std::nullopt;
  }
  ShowWindow(h, SW_SHOWNORMAL);
  UpdateWindow(h);
  MSG msg;
  bool finishedProgram = false;
  while (!elekto.finita) {
    if (!GetMessage(&msg, 0, 0, 0)) {
      finishedProgram = true;
      break;
    }
    if (PRESUKLAVO(msg)) continue;
    if (!KBHANDLER(&msg, h, NBRCTLPRESU, RESPRESU, HCTLOBJPRESU, &FOCUSPRESU)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
  std::optional<std::vector<int>> elektitaj = finishedProgram ? std::nullopt : elekto.elektitaj;
  // The owner first, so that it is the window activated when this one goes.
  if (!jamMalebla) EnableWindow(owner, 1);
  if (IsWindow(h)) DestroyWindow(h);
  ELEKTO = nullptr;
  std::fill(std::begin(HCTLOBJPRESU), std::end(HCTLOBJPRESU), HWINDOW{0});
  if (finishedProgram) {
    // The main loop gets the quit request with its code.
    PostQuitMessage(static_cast<std::int16_t>(msg.wParam));
  } else if (IsWindow(antaua)) {
    SetFocus(antaua);
  } else {
    SetFocus(owner);
  }
  return elektitaj;
}

// ---- the test ----------------------------------------------------------------------

// A word of a command line, as a POSIX shell reads it back.
std::string ShellWord(std::string_view word) {
  const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || std::strchr("_./:=+-", c) != nullptr;
  });
  if (plain) return std::string(word);
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// A name of the file system's bytes, as a box shows it.
std::string Montrebla(std::string_view path) {
  return cp1252::FoldUtf8(path);
}

std::uint64_t FreshaSemo() {
  std::random_device random;
  return (static_cast<std::uint64_t>(random()) << 32) ^ random();
}

struct Kategorio {
  std::string nomo;  // bank bytes
  int demandoj = 0;
};

std::vector<Kategorio> Kategorioj(const std::vector<registrero>& banko) {
  std::vector<Kategorio> kategorioj;
  for (const registrero& r : banko) {
    const std::string nomo(KampTeksto(r.Kateg));
    auto it = std::lower_bound(kategorioj.begin(), kategorioj.end(), nomo,
                               [](const Kategorio& k, const std::string& n) { return k.nomo < n; });
    if (it == kategorioj.end() || it->nomo != nomo) it = kategorioj.insert(it, Kategorio{nomo});
    ++it->demandoj;
  }
  return kategorioj;
}

// The bank as it is now, under the lock the caller holds; false after
// showing why not, as the companion says it.
bool LeguBankon(TAppliWindow& w, std::vector<registrero>& banko) {
  const store::WholeRead legita = store::ReadWholeFile(w.fd.get(), banko);
  if (legita.error != 0) MONTRUPROBLEMON(w.HWindow, "legi", w.DosierNomo, legita.error);
  if (legita.endless) MONTRUPROBLEMON(w.HWindow, "legi", w.DosierNomo, store::kSenFino);
  return legita.ok();
}

}  // namespace

void TAppliWindow::Presu(TMessage&) {
  if (fd.get() < 0) {
    MONTRUPROBLEMON(HWindow, "presi", "teston", "Neniu dosiero estas malfermita");
    return;
  }
  std::vector<registrero> banko;
  {
    const store::FileLock lock = Shlosu(store::Lock::kShared);
    if (!lock.held() || !LeguBankon(*this, banko)) return;
  }
  if (banko.empty()) {
    MONTRUPROBLEMON(HWindow, "presi", "teston", DosierNomo + " estas malplena");
    return;
  }

  // Asked without the lock: another program may work meanwhile.
  const std::vector<Kategorio> kategorioj = Kategorioj(banko);
  std::vector<std::string> linioj;
  for (const Kategorio& k : kategorioj)
    linioj.push_back((k.nomo.empty() ? std::string("(sen kategorio)") : k.nomo) + "  (" +
                     std::to_string(k.demandoj) + ")");
  const std::optional<std::vector<int>> elektitaj = ELEKTUKATEGORIOJN(HWindow, std::move(linioj));
  if (!elektitaj) return;
  formats::HtmlQuizOptions opcioj;
  opcioj.key = true;
  // All of them is the whole bank, as without --category; a category that
  // another program adds meanwhile is then in the test too.
  if (elektitaj->size() != kategorioj.size())
    for (int i : *elektitaj)
      opcioj.categories.push_back(kategorioj[static_cast<std::size_t>(i)].nomo);
  if (elektitaj->empty()) {
    MONTRUPROBLEMON(HWindow, "presi", "teston", kNeniuDemando);
    return;
  }

  static constexpr char kFiltrilo[] = "Retpagho (*.html)\0*.html;*.htm\0\0";
  std::string prefikso = DosierNomo;
  if (prefikso.size() >= 4) prefikso.resize(prefikso.size() - 4);  // its ".DAT"
  OPENFILENAME ofn;
  ofn.hwndOwner = HWindow;
  ofn.lpstrFilter = kFiltrilo;
  ofn.lpstrTitle = "Presu teston";
  ofn.lpstrDefExt = "html";
  ofn.Flags = OFN_OVERWRITEPROMPT;
  ofn.file = MapStoragePath(prefikso + "-testo.html");
  if (!GetSaveFileName(&ofn) || ofn.file.empty()) return;
  const std::string nomo = Montrebla(ofn.file);

  opcioj.shuffleSeed = FreshaSemo();
  std::size_t presitaj = 0;
  {
    // The test is of the bank as it is when it is written, under the lock
    // the companion's export holds.
    const store::FileLock lock = Shlosu(store::Lock::kShared);
    if (!lock.held() || !LeguBankon(*this, banko)) return;
    presitaj = static_cast<std::size_t>(
        std::count_if(banko.begin(), banko.end(),
                      [&](const registrero& r) { return formats::HtmlQuizSelects(r, opcioj); }));
    if (presitaj == 0) {
      MONTRUPROBLEMON(HWindow, "presi", "teston",
                      banko.empty() ? DosierNomo + " estas malplena" : std::string(kNeniuDemando));
      return;
    }
    lists::ListWriter out;
    if (!out.KomencuVoje(ofn.file, fd.get()) ||
        !out.Skribu(formats::WriteHtmlQuiz(banko, opcioj)) || !out.Finu()) {
      MONTRUPROBLEMON(HWindow, out.verbo(), nomo, out.kialo());
      return;
    }
  }

  const HINSTANCE opened =
      ShellExecute(HWindow, "open", ofn.file.c_str(), nullptr, nullptr, SW_SHOW);
  if (opened <= 32)
    MONTRUPROBLEMON(HWindow, "malfermi", nomo + " en la retumilo",
                    std::string("La testo estas skribita tie, sed xdg-open ") +
                        (opened == SE_ERR_FNF ? "ne trovighas" : "ne startighis") + " (eraro " +
                        std::to_string(opened) + ")");

  std::string komando = "demandaro-cli --prefix " + ShellWord(prefikso) + " export " +
                        ShellWord(nomo) + " --format html --key --shuffle " +
                        std::to_string(*opcioj.shuffleSeed);
  for (const std::string& k : opcioj.categories) komando += " --category " + ShellWord(k);
  const std::string teksto = "Mi skribis la teston de " + std::to_string(presitaj) +
                             (presitaj == 1 ? " demando" : " demandoj") +
                             " kun ghia shlosilo en\n" + nomo + "\n\nLa semo de la miksado estas " +
                             std::to_string(*opcioj.shuffleSeed) +
                             ". La saman teston skribas denove:\n" + komando;
  MessageBox(HWindow, teksto.c_str(), "Presita testo", MB_OK);
}
