#pragma once
// The result list window "Listo": the ranking of the last search, one line per
// question, and the question card of a chosen line.

#include "form/twindow.h"
#include "platform/window_api.h"

class TAppliWindowListo : public TWindow {
 public:
  TAppliWindowListo(TWindowsObject* parent, const char* title);
  ~TAppliWindowListo() override;

  // Fills the list from the ranking, entry 0 onward, up to the first entry
  // that scores below 1.
  void SetupWindow() override;

  // Response methods, bound to the list window's controls.
  void List(TMessage& Msg);
  void Montru(TMessage& Msg);
  void Fermu(TMessage& Msg);

  // Kept for the shape of the class; no operation reads or writes them.
  TWindowsObject* Listo = nullptr;
  TWindowsObject* pWndCtlObj[47] = {};
  HWINDOW hWndCtlObj[47] = {};
};

extern const TResponseEntry<TAppliWindowListo> TAppliWindowListoResponses[3];

// The object of the open list window, or null when none is open: the object
// is released when its window is destroyed, however that happens.
extern TAppliWindowListo* WNDLISTO;
extern HWINDOW HWNDLISTO;

LRESULT WNDPROCLISTO(HWINDOW hWnd, UINT Message, WPARAM wParam, LPARAM lParam);
void INITWNDLISTO();

void HANDLECTLLISTOID_LIST(TMessage* pmsg);
void HANDLECTLLISTOID_MONTRU(TMessage* pmsg);
void HANDLECTLLISTOID_FERMU(TMessage* pmsg);
