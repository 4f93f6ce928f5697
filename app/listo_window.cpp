#include "app/listo_window.h"

#include <string>

#include "app/app.h"
#include "lists/list_content.h"
#include "search/ranking_entries.h"

TAppliWindowListo* WNDLISTO;
HWINDOW HWNDLISTO;

const TResponseEntry<TAppliWindowListo> TAppliWindowListoResponses[3] = {
    {ID_LIST, &TAppliWindowListo::List},
    {ID_MONTRU, &TAppliWindowListo::Montru},
    {ID_FERMU, &TAppliWindowListo::Fermu},
};

namespace {

void Respond(int id, TMessage* pmsg) {
  if (WNDLISTO == nullptr) return;
  if (auto method = LookupResponse(TAppliWindowListoResponses, id)) (WNDLISTO->*method)(*pmsg);
}

LRESULT OnCreate(HWINDOW hWnd) {
  if (WNDLISTO == nullptr) return -1;  // only "List&o" creates a list window
  WNDLISTO->HWindow = hWnd;
  CREATECONTROLS(hWnd, NBRCTLLISTO, RESLISTO, HCTLOBJLISTO);
  FOCUSLISTO = 1;
  SetFocus(HCTLOBJLISTO[1]);
  INITWNDLISTO();
  return 0;
}

LRESULT OnClose(HWINDOW hWnd, UINT Message, WPARAM wParam, LPARAM lParam) {
  for (int i = 1; i <= NBRCTLLISTO; ++i) DestroyWindow(HCTLOBJLISTO[i]);
  return DefWindowProc(hWnd, Message, wParam, lParam);
}

LRESULT OnDestroy(HWINDOW hWnd) {
  // Whether "&Fermu", the close box or the end of the program destroyed the
  // window, its object goes with it, so WNDLISTO never outlives its window.
  if (WNDLISTO != nullptr && WNDLISTO->HWindow == hWnd) {
    delete WNDLISTO;
    WNDLISTO = nullptr;
  }
  return 0;
}

}  // namespace

TAppliWindowListo::TAppliWindowListo(TWindowsObject* parent, const char* title)
    : TWindow(parent, title) {}

TAppliWindowListo::~TAppliWindowListo() = default;

void TAppliWindowListo::SetupWindow() {
  TWindow::SetupWindow();
  // Every entry's record is read under one shared lock for the whole list.
  const store::FileLock lock = WND->Shlosu(store::Lock::kShared);
  if (!lock.held()) return;
  // A key no longer in the question file still has its line, with empty texts.
  search::TRAIRURANGIGON(*WND, [](const simil& entry, const registrero& r) {
    std::string line = LISTLINIO(entry.r.Kateg, entry.r.Nombro, r);
    SendMessage(HCTLOBJLISTO[1], LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    return false;
  });
}

void TAppliWindowListo::List(TMessage& Msg) {
  // Only a double-click shows the card; a click or a change of selection
  // just selects.
  if (Msg.LP.Hi != LBN_DBLCLK) return;
  if (auto method = LookupResponse(TAppliWindowListoResponses, ID_MONTRU)) (this->*method)(Msg);
}

void TAppliWindowListo::Montru(TMessage&) {
  LRESULT i = SendMessage(HCTLOBJLISTO[1], LB_GETCURSEL, 0, 0);
  if (i < 0 || i >= NBRSIMIL) return;  // no line selected: nothing to show
  registrero r = search::REGISTRERODE(*WND, i);
  MONTRUSLIPON(&r, HWindow);
}

void TAppliWindowListo::Fermu(TMessage&) {
  // The window's destruction releases this object (WM_DESTROY), so nothing
  // may touch it after this call.
  DestroyWindow(HWNDLISTO);
}

void INITWNDLISTO() {
  if (WNDLISTO != nullptr) WNDLISTO->SetupWindow();
}

void HANDLECTLLISTOID_LIST(TMessage* pmsg) {
  Respond(ID_LIST, pmsg);
}
void HANDLECTLLISTOID_MONTRU(TMessage* pmsg) {
  Respond(ID_MONTRU, pmsg);
}
void HANDLECTLLISTOID_FERMU(TMessage* pmsg) {
  Respond(ID_FERMU, pmsg);
}

LRESULT WNDPROCLISTO(HWINDOW hWnd, UINT Message, WPARAM wParam, LPARAM lParam) {
  TMessage msg = MakeTMessage(hWnd, Message, wParam, lParam);
  switch (Message) {
    case WM_CREATE:  // build the three controls and fill the list
      return OnCreate(hWnd);
    case WM_SIZE:  // keep the controls in proportion to the client area
      LAYOUTCONTROLS(NBRCTLLISTO, RESLISTO, HCTLOBJLISTO, LOWORD(lParam), HIWORD(lParam), 276, 169);
      return 0;
    case WM_CLOSE:  // the controls go first, then the window
      return OnClose(hWnd, Message, wParam, lParam);
    case WM_DESTROY:  // release the window's object
      return OnDestroy(hWnd);
    case WM_COMMAND:  // the notification code is the handlers' business
      if (wParam == ID_LIST)
        HANDLECTLLISTOID_LIST(&msg);
      else if (wParam == ID_MONTRU)
        HANDLECTLLISTOID_MONTRU(&msg);
      else if (wParam == ID_FERMU)
        HANDLECTLLISTOID_FERMU(&msg);
      return 0;
    default: return DefWindowProc(hWnd, Message, wParam, lParam);
  }
}

void TAppliWindow::Listo(TMessage&) {
  // One list window at a time: "List&o" while it is open brings it forward.
  if (WNDLISTO != nullptr && IsWindow(HWNDLISTO)) {
    SetForegroundWindow(HWNDLISTO);
    SetFocus(HCTLOBJLISTO[FOCUSLISTO >= 1 && FOCUSLISTO <= NBRCTLLISTO ? FOCUSLISTO : 1]);
    return;
  }
  WNDLISTO = new TAppliWindowListo(nullptr, "Listo");
  HWNDLISTO = CreateWindow(szAppNameListo, "Listo", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                           CW_USEDEFAULT, 552, 273, 0, 0, HINST, nullptr);
  if (HWNDLISTO == 0) {
    delete WNDLISTO;  // null already if the window was destroyed while created
    WNDLISTO = nullptr;
    return;
  }
  ShowWindow(HWNDLISTO, GNCMDSHOW);
  UpdateWindow(HWNDLISTO);

  // The list window's own loop: the main window's commands still run from
  // here, but only the list window's keyboard filter applies.
  const HWINDOW listo = HWNDLISTO;
  MSG msg;
  for (;;) {
    if (!GetMessage(&msg, 0, 0, 0)) {
      // The program ends: the list window goes too, and the main loop gets
      // the quit request with its code.
      DestroyWindow(listo);
      PostQuitMessage(static_cast<std::int16_t>(msg.wParam));
      return;
    }
    if (!KBHANDLER(&msg, HWNDLISTO, NBRCTLLISTO, RESLISTO, HCTLOBJLISTO, &FOCUSLISTO)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
    // Looked at after a filtered message too: Alt+F closes the window from
    // inside the filter.
    if (WNDLISTO == nullptr || !IsWindow(listo)) return;
  }
}
