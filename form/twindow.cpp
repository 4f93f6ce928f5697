/*
 * Packs window messages into TMessage records and gives the window classes their empty defaults.
 */
#include "form/twindow.h"

TMessage MakeTMessage(HWINDOW hWnd, UINT Message, WPARAM wParam, LPARAM lParam) {
  TMessage msg;
  msg.Receiver = hWnd;
  msg.Message = Message;
  msg.WParam = wParam;
  msg.LParam = static_cast<std::uint32_t>(lParam);
  msg.Result = 0;
  return msg;
}

// A null title becomes empty, since std::string cannot be built from null.
TWindowsObject::TWindowsObject(TWindowsObject* parent, const char* title)
    : Parent(parent), Title(title != nullptr ? title : "") {}

TWindowsObject::~TWindowsObject() = default;

TWindow::~TWindow() = default;

void TWindow::SetupWindow() {}
