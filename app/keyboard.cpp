// The program's own keyboard handling, applied in its loops before a message
// is translated and dispatched: the focus cycle and the mnemonics come from the
// control tables, not from any navigation of the platform's.

#include <cctype>
#include <cstring>

#include "app/app.h"

int SPECIFICHANDLER(MSG* pmsg) {
  if (pmsg->message != WM_KEYDOWN) return 0;
  if (pmsg->wParam == VK_PRIOR) {
    WND->LeguSekvanta(-1);
    return 1;
  }
  if (pmsg->wParam == VK_NEXT) {
    WND->LeguSekvanta(+1);
    return 1;
  }
  return 0;
}

char CTLKEY(const char* s) {
  std::size_t l = std::strlen(s);
  for (std::size_t i = 0; i + 1 < l; ++i)
    if (s[i] == '&') return s[i + 1];
  return 0;
}

namespace {

bool IsLabel(const resource_item& row) {
  return std::strcmp(row.name, "LTEXT") == 0;
}

int OnTab(HWINDOW, int NbrCtl, const resource_item* Res, const HWINDOW* hCtlObj, int* pFocus) {
  HWINDOW focused = GetFocus();
  for (int k = 1; k <= NbrCtl; ++k)
    if (hCtlObj[k] == focused) *pFocus = k;
  const int start = *pFocus;
  do {
    if (GetKeyState(VK_SHIFT) >= 0)
      *pFocus = *pFocus < NbrCtl ? *pFocus + 1 : 1;
    else
      *pFocus = *pFocus > 1 ? *pFocus - 1 : NbrCtl;
  } while (IsLabel(Res[*pFocus]) && *pFocus != start);
  SetFocus(hCtlObj[*pFocus]);
  return 1;
}

int OnMnemonic(WPARAM key, HWINDOW hWnd, int NbrCtl, const resource_item* Res,
               const HWINDOW* hCtlObj, int* pFocus) {
  const int wanted = std::toupper(static_cast<unsigned char>(key));
  for (int k = 1; k <= NbrCtl; ++k) {
    const char m = CTLKEY(Res[k].caption);
    if (m == 0 || std::toupper(static_cast<unsigned char>(m)) != wanted) continue;
    *pFocus = k;
    SetFocus(hCtlObj[k]);
    if (std::strcmp(Res[k].name, "PUSHBUTTON") == 0)
      SendMessage(hWnd, WM_COMMAND, static_cast<WPARAM>(k + 100), 0);
    return 1;
  }
  return 0;
}

}  // namespace

int KBHANDLER(MSG* pmsg, HWINDOW hWnd, int NbrCtl, const resource_item* Res, const HWINDOW* hCtlObj,
              int* pFocus) {
  switch (pmsg->message) {
    case WM_CHAR:  // Tab and Shift+Tab, after translation
      if (pmsg->wParam != '\t') return 0;
      return OnTab(hWnd, NbrCtl, Res, hCtlObj, pFocus);
    case WM_SYSCHAR:  // Alt with a letter
      return OnMnemonic(pmsg->wParam, hWnd, NbrCtl, Res, hCtlObj, pFocus);
    default: return 0;
  }
}
