// Placeholder until the list window lands.
#include "app/app.h"

LRESULT WNDPROCLISTO(HWINDOW hWnd, UINT Message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hWnd, Message, wParam, lParam);
}

void TAppliWindow::Listo(TMessage&) {}
