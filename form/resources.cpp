#include "form/resources.h"

#include <cstring>
#include <iterator>

resource_item RES[60];
HWINDOW HCTLOBJ[60];
int FOCUS;
resource_item RESLISTO[47];
HWINDOW HCTLOBJLISTO[47];
int FOCUSLISTO;

namespace {

// clang-format off
constexpr std::int32_t kLabel = 0x50020000;     // WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT
constexpr std::int32_t kEdit = 0x50810080;      // ... | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
constexpr std::int32_t kRadio = 0x50010009;     // ... | WS_TABSTOP | BS_AUTORADIOBUTTON
constexpr std::int32_t kCheck = 0x50010003;     // ... | WS_TABSTOP | BS_AUTOCHECKBOX
constexpr std::int32_t kButton = 0x50010000;    // ... | WS_TABSTOP | BS_PUSHBUTTON
constexpr std::int32_t kListBox = 0x50A00001;   // ... | WS_BORDER | WS_VSCROLL | LBS_NOTIFY
// clang-format on

struct Row {
  const char* name;
  const char* ctlclass;
  const char* caption;
  std::int32_t x, y, width, height, style;
};

#define LTEXT(caption, x, y, w, h) \
  { "LTEXT", "STATIC", caption, x, y, w, h, kLabel }
#define EDITTEXT(x, y, w, h) \
  { "EDITTEXT", "EDIT", "", x, y, w, h, kEdit }
#define RADIO(x, y, w, h) \
  { "CONTROL", "BUTTON", "", x, y, w, h, kRadio }
#define PUSHBUTTON(caption, x, y, w, h) \
  { "PUSHBUTTON", "BUTTON", caption, x, y, w, h, kButton }

// clang-format off
// Rows 1-47 of the main window; row k is identifier 100 + k.
constexpr Row kMain[] = {
    LTEXT("Kategorio", 5, 23, 37, 10),               // 1: label of the category
    LTEXT("Diskstokejo", 7, 6, 38, 10),              // 2 ID_SUMO: label of the prefix
    EDITTEXT(43, 21, 47, 14),                        // 3 ID_KATEG
    LTEXT("Nombro", 95, 24, 30, 9),                  // 4: label of the number
    EDITTEXT(126, 20, 27, 15),                       // 5 ID_NOMBRO
    LTEXT("Nova demando", 3, 43, 38, 17),            // 6: label of the question
    EDITTEXT(43, 40, 247, 17),                       // 7 ID_DEMANDO
    LTEXT("Respondoj", 3, 64, 36, 11),               // 8: label of the answers
    RADIO(43, 65, 9, 12),                            // 9 ID_RESP1BONA
    RADIO(129, 66, 8, 12),                           // 10 ID_RESP2BONA
    RADIO(209, 64, 8, 16),                           // 11 ID_RESP3BONA
    EDITTEXT(55, 64, 69, 16),                        // 12 ID_RESPONDO1
    EDITTEXT(141, 64, 64, 16),                       // 13 ID_RESPONDO2
    EDITTEXT(220, 64, 70, 16),                       // 14 ID_RESPONDO3
    PUSHBUTTON("&Registru", 188, 19, 33, 15),        // 15 ID_REGISTRU
    PUSHBUTTON("&Serchu", 21, 88, 42, 13),           // 16 ID_SERCHU
    PUSHBUTTON("&Forvishu", 260, 19, 33, 14),        // 17 ID_FORVISHU
    PUSHBUTTON("Sekva&nta", 139, 87, 38, 16),        // 18 ID_SEKVANTA
    PUSHBUTTON("An&ta\xF9" "a", 78, 88, 46, 14),     // 19 ID_ANTAUA
    LTEXT("Kategorio", 7, 115, 37, 10),              // 20: label of the found category
    EDITTEXT(46, 113, 55, 14),                       // 21 ID_TKATEG
    LTEXT("Nombro", 117, 116, 30, 9),                // 22: label of the found number
    EDITTEXT(150, 112, 28, 15),                      // 23 ID_TNOMBRO
    LTEXT("Trovita demando", 5, 135, 38, 17),        // 24: label of the found question
    EDITTEXT(45, 132, 246, 17),                      // 25 ID_TDEMANDO
    LTEXT("Respondoj", 5, 156, 36, 11),              // 26: label of the found answers
    RADIO(46, 157, 13, 12),                          // 27 ID_TRESP1BONA
    RADIO(130, 159, 12, 12),                         // 28 ID_TRESP2BONA
    RADIO(210, 158, 12, 16),                         // 29 ID_TRESP3BONA
    EDITTEXT(59, 156, 64, 16),                       // 30 ID_TRESPONDO1
    EDITTEXT(142, 157, 64, 16),                      // 31 ID_TRESPONDO2
    EDITTEXT(221, 157, 69, 17),                      // 32 ID_TRESPONDO3
    LTEXT("ND   NR", 213, 85, 29, 8),                // 33: weight grid columns
    LTEXT("TD", 195, 96, 16, 8),                     // 34: weight grid row TD
    LTEXT("TR", 194, 110, 16, 8),                    // 35: weight grid row TR
    PUSHBUTTON("&Legu", 160, 19, 24, 14),            // 36 ID_LEGU
    EDITTEXT(210, 94, 16, 12),                       // 37 ID_SNDTD
    EDITTEXT(228, 94, 16, 12),                       // 38 ID_SNRTD
    EDITTEXT(210, 107, 16, 12),                      // 39 ID_SNDTR
    EDITTEXT(228, 107, 16, 12),                      // 40 ID_SNRTR
    PUSHBUTTON("&Helpu", 258, 4, 33, 13),            // 41 ID_HELPU
    PUSHBUTTON("&Kreu liston", 211, 3, 38, 14),      // 42 ID_KREULISTON
    PUSHBUTTON("Legu l&iston", 168, 3, 40, 14),      // 43 ID_LEGULISTON
    EDITTEXT(48, 2, 80, 15),                         // 44 ID_DISKSTOKEJO
    PUSHBUTTON("Shan&gu", 132, 3, 32, 14),           // 45 ID_SHANGHU
    {"CONTROL", "BUTTON", "Am.fv.", 223, 20, 30, 12, kCheck},  // 46 ID_AUTOFORVISHO
    PUSHBUTTON("List&o", 254, 89, 24, 15),           // 47 ID_LISTO
};

// Rows 1-3 of the list window.
constexpr Row kList[] = {
    {"LISTBOX", "LISTBOX", "", 11, 11, 255, 132, kListBox},  // 1 ID_LIST
    PUSHBUTTON("&Montru slipon", 16, 144, 76, 14),          // 2 ID_MONTRU
    PUSHBUTTON("&Fermu", 107, 144, 51, 14),                 // 3 ID_FERMU
};

// clang-format on

#undef LTEXT
#undef EDITTEXT
#undef RADIO
#undef PUSHBUTTON

static_assert(std::size(kMain) == NBRCTL);
static_assert(std::size(kList) == NBRCTLLISTO);
static_assert(std::size(RES) == 60 && std::size(RESLISTO) == 47);

void Fill(resource_item& item, const Row& row) {
  std::strcpy(item.name, row.name);
  std::strcpy(item.ctlclass, row.ctlclass);
  std::strcpy(item.caption, row.caption);
  item.param_int[1] = row.x;
  item.param_int[2] = row.y;
  item.param_int[3] = row.width;
  item.param_int[4] = row.height;
  item.param_int[5] = row.style;
}

HWINDOW Control(int id) {
  if (id < 101 || id > 100 + NBRCTL) return 0;
  return HCTLOBJ[id - 100];
}

}  // namespace

int INITRES() {
  for (int i = 0; i < NBRCTL; ++i) Fill(RES[i + 1], kMain[i]);
  return 0;
}

int INITRESLISTO() {
  for (int i = 0; i < NBRCTLLISTO; ++i) Fill(RESLISTO[i + 1], kList[i]);
  return 0;
}

int REDEFGETDLGITEMTEXT(HWINDOW, int id, char* s, int n) {
  if (s == nullptr || n <= 0) return 0;
  s[0] = '\0';
  HWINDOW h = Control(id);
  if (h == 0) return 0;
  return static_cast<std::uint16_t>(
      SendMessage(h, WM_GETTEXT, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(s)));
}

int REDEFSETDLGITEMTEXT(HWINDOW, int id, const char* s) {
  HWINDOW h = Control(id);
  if (h == 0) return 0;
  return static_cast<std::uint16_t>(SendMessage(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(s)));
}

int REDEFISDLGBUTTONCHECKED(HWINDOW, int id) {
  HWINDOW h = Control(id);
  if (h == 0) return 0;
  return static_cast<std::uint16_t>(SendMessage(h, BM_GETCHECK, 0, 0));
}

int REDEFCHECKDLGBUTTON(HWINDOW, int id, int state) {
  HWINDOW h = Control(id);
  if (h == 0) return 0;
  SendMessage(h, BM_SETCHECK, static_cast<WPARAM>(state), 0);
  return 0;
}
