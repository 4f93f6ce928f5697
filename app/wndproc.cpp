/*
 * Answers the main window's messages: it builds and scales the form's controls and routes their
 * commands to the main object. A WM_COMMAND picks a row's handler from a table by control number;
 * a command row passes its ID to Respond, which finds the matching method of TAppliWindow and
 * calls it on WND, while the other rows do nothing. RES describes the controls and HCTLOBJ holds
 * their windows, both counted from 1. WND must point to the main object before the window is
 * created.
 */
#include <cstdio>
#include <iterator>

#include "app/app.h"

// Pairs a command's ID with the method that carries it out. Respond searches here, so a new
// command needs an entry in this table as well as a handler in kHandlers.
const TResponseEntry<TAppliWindow> TAppliWindowResponses[11] = {
    {ID_REGISTRU, &TAppliWindow::Registru},     {ID_SERCHU, &TAppliWindow::Serchu},
    {ID_FORVISHU, &TAppliWindow::Forvishu},     {ID_SEKVANTA, &TAppliWindow::Sekvanta},
    {ID_ANTAUA, &TAppliWindow::Antaua},         {ID_LEGU, &TAppliWindow::Legu},
    {ID_HELPU, &TAppliWindow::Helpu},           {ID_KREULISTON, &TAppliWindow::KreuListon},
    {ID_LEGULISTON, &TAppliWindow::LeguListon}, {ID_SHANGHU, &TAppliWindow::Shanghu},
    {ID_LISTO, &TAppliWindow::Listo},
};

namespace {

// Calls the method on the object WND points to, with the message passed by reference. An ID that
// the table lacks does nothing.
void Respond(int id, TMessage* pmsg) {
  if (auto method = LookupResponse(TAppliWindowResponses, id)) (WND->*method)(*pmsg);
}

}  // namespace

// Rows without a command: labels, fields, marks and the check box.
void HANDLECTL1(TMessage*) {}
void HANDLECTLID_SUMO(TMessage*) {}
void HANDLECTLID_KATEG(TMessage*) {}
void HANDLECTL4(TMessage*) {}
void HANDLECTLID_NOMBRO(TMessage*) {}
void HANDLECTL6(TMessage*) {}
void HANDLECTLID_DEMANDO(TMessage*) {}
void HANDLECTL8(TMessage*) {}
void HANDLECTLID_RESP1BONA(TMessage*) {}
void HANDLECTLID_RESP2BONA(TMessage*) {}
void HANDLECTLID_RESP3BONA(TMessage*) {}
void HANDLECTLID_RESPONDO1(TMessage*) {}
void HANDLECTLID_RESPONDO2(TMessage*) {}
void HANDLECTLID_RESPONDO3(TMessage*) {}
void HANDLECTL20(TMessage*) {}
void HANDLECTLID_TKATEG(TMessage*) {}
void HANDLECTL22(TMessage*) {}
void HANDLECTLID_TNOMBRO(TMessage*) {}
void HANDLECTL24(TMessage*) {}
void HANDLECTLID_TDEMANDO(TMessage*) {}
void HANDLECTL26(TMessage*) {}
void HANDLECTLID_TRESP1BONA(TMessage*) {}
void HANDLECTLID_TRESP2BONA(TMessage*) {}
void HANDLECTLID_TRESP3BONA(TMessage*) {}
void HANDLECTLID_TRESPONDO1(TMessage*) {}
void HANDLECTLID_TRESPONDO2(TMessage*) {}
void HANDLECTLID_TRESPONDO3(TMessage*) {}
void HANDLECTL33(TMessage*) {}
void HANDLECTL34(TMessage*) {}
void HANDLECTL35(TMessage*) {}
void HANDLECTLID_SNDTD(TMessage*) {}
void HANDLECTLID_SNRTD(TMessage*) {}
void HANDLECTLID_SNDTR(TMessage*) {}
void HANDLECTLID_SNRTR(TMessage*) {}
void HANDLECTLID_DISKSTOKEJO(TMessage*) {}
void HANDLECTLID_AUTOFORVISHO(TMessage*) {}

// Rows whose command is a response method of the main object.
void HANDLECTLID_REGISTRU(TMessage* pmsg) {
  Respond(ID_REGISTRU, pmsg);
}
void HANDLECTLID_SERCHU(TMessage* pmsg) {
  // The ranking reads every record: under one shared lock for the command,
  // so that none is read half-way through another program's rewrite of it.
  const store::FileLock lock = WND->Shlosu(store::Lock::kShared);
  // Without the lock the search is dropped and Respond is not called. The lock lasts until the
  // handler returns, so it covers the whole of the method's run.
  if (lock.held()) Respond(ID_SERCHU, pmsg);
}
void HANDLECTLID_FORVISHU(TMessage* pmsg) {
  Respond(ID_FORVISHU, pmsg);
}
void HANDLECTLID_SEKVANTA(TMessage* pmsg) {
  Respond(ID_SEKVANTA, pmsg);
}
void HANDLECTLID_ANTAUA(TMessage* pmsg) {
  Respond(ID_ANTAUA, pmsg);
}
void HANDLECTLID_LEGU(TMessage* pmsg) {
  Respond(ID_LEGU, pmsg);
}
void HANDLECTLID_HELPU(TMessage* pmsg) {
  Respond(ID_HELPU, pmsg);
}
void HANDLECTLID_KREULISTON(TMessage* pmsg) {
  Respond(ID_KREULISTON, pmsg);
}
void HANDLECTLID_LEGULISTON(TMessage* pmsg) {
  Respond(ID_LEGULISTON, pmsg);
}
void HANDLECTLID_SHANGHU(TMessage* pmsg) {
  Respond(ID_SHANGHU, pmsg);
}
void HANDLECTLID_LISTO(TMessage* pmsg) {
  Respond(ID_LISTO, pmsg);
}

namespace {

using Handler = void (*)(TMessage*);

// Row k's handler is entry k - 1.
// clang-format off
constexpr Handler kHandlers[] = {
    HANDLECTL1,             HANDLECTLID_SUMO,        HANDLECTLID_KATEG,
    HANDLECTL4,             HANDLECTLID_NOMBRO,      HANDLECTL6,
    HANDLECTLID_DEMANDO,    HANDLECTL8,              HANDLECTLID_RESP1BONA,
    HANDLECTLID_RESP2BONA,  HANDLECTLID_RESP3BONA,   HANDLECTLID_RESPONDO1,
    HANDLECTLID_RESPONDO2,  HANDLECTLID_RESPONDO3,   HANDLECTLID_REGISTRU,
    HANDLECTLID_SERCHU,     HANDLECTLID_FORVISHU,    HANDLECTLID_SEKVANTA,
    HANDLECTLID_ANTAUA,     HANDLECTL20,             HANDLECTLID_TKATEG,
    HANDLECTL22,            HANDLECTLID_TNOMBRO,     HANDLECTL24,
    HANDLECTLID_TDEMANDO,   HANDLECTL26,             HANDLECTLID_TRESP1BONA,
    HANDLECTLID_TRESP2BONA, HANDLECTLID_TRESP3BONA,  HANDLECTLID_TRESPONDO1,
    HANDLECTLID_TRESPONDO2, HANDLECTLID_TRESPONDO3,  HANDLECTL33,
    HANDLECTL34,            HANDLECTL35,             HANDLECTLID_LEGU,
    HANDLECTLID_SNDTD,      HANDLECTLID_SNRTD,       HANDLECTLID_SNDTR,
    HANDLECTLID_SNRTR,      HANDLECTLID_HELPU,       HANDLECTLID_KREULISTON,
    HANDLECTLID_LEGULISTON, HANDLECTLID_DISKSTOKEJO, HANDLECTLID_SHANGHU,
    HANDLECTLID_AUTOFORVISHO, HANDLECTLID_LISTO,
};
// clang-format on
static_assert(std::size(kHandlers) == NBRCTL);

// The order matters: the window handle is stored first because INITWND reads it from WND, and the
// controls must exist before one can take the focus or be given text.
LRESULT OnCreate(HWINDOW hWnd) {
  WND->HWindow = hWnd;
  CREATECONTROLS(hWnd, NBRCTL, RES, HCTLOBJ);
  // Entry 1 is the first control, since CREATECONTROLS leaves entry 0 unused. INITWND sets FOCUS
  // to the same number.
  SetFocus(HCTLOBJ[1]);
  INITWND("C:\\MIRLOKAV");
  return 0;
}

// DefWindowProc answers WM_CLOSE by destroying the window. That sends WM_DESTROY, where WNDPROC
// posts the quit message that ends the loop in WINMAIN.
LRESULT OnClose(HWINDOW hWnd, UINT Message, WPARAM wParam, LPARAM lParam) {
  for (int i = 1; i <= NBRCTL; ++i) DestroyWindow(HCTLOBJ[i]);
  return DefWindowProc(hWnd, Message, wParam, lParam);
}

}  // namespace

// Creates the controls in row order and keeps their handles under the row's number. Positions and
// sizes are doubled across and multiplied by 3/2 down, with the fraction dropped: a height of 15
// becomes 45 / 2 = 22. Row i gets the ID i + 100, the numbering on which WM_COMMAND relies to find
// its handler.
void CREATECONTROLS(HWINDOW hWnd, int nbrCtl, const resource_item* Res, HWINDOW* hCtlObj) {
  for (int i = 1; i <= nbrCtl; ++i) {
    const resource_item& row = Res[i];
    hCtlObj[i] =
        CreateWindow(row.ctlclass, row.caption, static_cast<DWORD>(row.param_int[5]),
                     2 * row.param_int[1], 3 * row.param_int[2] / 2, 2 * row.param_int[3],
                     3 * row.param_int[4] / 2, hWnd, static_cast<HMENU>(i + 100), HINST, nullptr);
  }
}

// Scales the unscaled numbers in Res, not the current window sizes, so rounding doesn't build up
// over repeated resizing. Multiplying before dividing keeps the precision: on the 300 by 180 grid,
// a height of 15 in a client area 270 high gives 4050 / 180 = 22, the size CREATECONTROLS gave it.
void LAYOUTCONTROLS(int nbrCtl, const resource_item* Res, const HWINDOW* hCtlObj, int cw, int ch,
                    int gridWidth, int gridHeight) {
  // Each product in 32 bits, each quotient truncated on its own.
  for (int i = 1; i <= nbrCtl; ++i) {
    const std::int32_t* p = Res[i].param_int;
    MoveWindow(hCtlObj[i], p[1] * cw / gridWidth, p[2] * ch / gridHeight, p[3] * cw / gridWidth,
               p[4] * ch / gridHeight, 1);
  }
}

LRESULT WNDPROC(HWINDOW hWnd, UINT Message, WPARAM wParam, LPARAM lParam) {
  TMessage msg = MakeTMessage(hWnd, Message, wParam, lParam);
  switch (Message) {
    case WM_CREATE:  // build the form and open the question file
      return OnCreate(hWnd);
    case WM_SIZE:  // keep the form in proportion to the client area
      // The low word of lParam is the client area's width and the high word its height.
      LAYOUTCONTROLS(NBRCTL, RES, HCTLOBJ, LOWORD(lParam), HIWORD(lParam), 300, 180);
      return 0;
    case WM_CLOSE:  // the controls go first, then the window
      return OnClose(hWnd, Message, wParam, lParam);
    case WM_DESTROY:  // the main window is gone: end the program
      PostQuitMessage(0);
      return 0;
    case WM_COMMAND:  // every notification reaches its row's handler
      // An ID of 101 picks entry 0 and 147, the last row, picks entry 46. The test keeps other
      // values from indexing outside the table.
      if (wParam >= 101 && wParam <= 100 + NBRCTL) kHandlers[wParam - 101](&msg);
      return 0;
    case WM_CONTEXTMENU:  // the background, Shift+F10 or the Menu key: the upkeep menu
      return MONTRUMENUON(hWnd, lParam);
    default: return DefWindowProc(hWnd, Message, wParam, lParam);
  }
}

// Puts the form in its starting state: the given prefix, the four number fields at 1 and the check
// box marked. Malfermu runs last, when the fields already hold these values.
void INITWND(const char* prefix) {
  HWINDOW hw = WND->HWindow;
  FOCUS = 1;
  REDEFSETDLGITEMTEXT(hw, ID_DISKSTOKEJO, prefix);
  REDEFSETDLGITEMTEXT(hw, ID_SNDTD, "1");
  REDEFSETDLGITEMTEXT(hw, ID_SNDTR, "1");
  REDEFSETDLGITEMTEXT(hw, ID_SNRTD, "1");
  REDEFSETDLGITEMTEXT(hw, ID_SNRTR, "1");
  REDEFCHECKDLGBUTTON(hw, ID_AUTOFORVISHO, 1);
  WND->Malfermu();
}

// Shows the help with the prefix now in the form, read at each call, as the name of the list file.
// kHelp serves as a format string, so a percent sign added to its text would have to be doubled.
void TAppliWindow::Helpu(TMessage&) {
  static const char kHelp[] =
      "Tajpu la kategorion de la registrota demando en la supra fako \"Kategorio\" kaj ghian "
      "tekston en la fako \"Nova demando\". Tajpu la respondojn kaj selektu la bonan klikante la "
      "maldekstran rondeton. Por registri la demandon kliku la butonon \"Registru\".\n"
      "Se vi volas vidi se similaj demandoj jam estas registritaj, kliku la butonon \"Serchu\". "
      "Jen aperas malsupre la pli similan demandon. Por vidi la aliajn en malpliighanta simileco "
      "ordo, kliku \"Sekvanta\".\n"
      "Por serchi demandojn enhavantaj vorton, tajpu la vorton en la fako\"Nova demando\" kaj "
      "kliku \"Serchu\".\n"
      "Se vi volas modifi demandon, tajpu en la supraj fakoj ghian kategorion kaj nombron kaj "
      "kliku \"Legu\". Modifu la tekston kaj kliku \"Registru\".\n"
      "Por krei liston de la registritaj demandoj kliku \"Kreu liston\". Ghi estas kreata en "
      "%s.LIS kaj ghin povas legi aliaj programoj.";
  static_assert(sizeof kHelp - 1 - 2 == 816);
  char prefix[120];
  REDEFGETDLGITEMTEXT(HWindow, ID_DISKSTOKEJO, prefix, sizeof prefix);
  // Large enough for the longest result: 816 characters of help, up to 119 of prefix and the
  // ending null make 936, and the buffer has 819 + 120 = 939.
  char text[sizeof kHelp + sizeof prefix];
  std::snprintf(text, sizeof text, kHelp, prefix);
  MessageBox(HWindow, text, "Helpo", MB_OK);
}
