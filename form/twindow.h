#pragma once
// The little of a window-object library that the program relies on:
// construction with a parent and a title, the window handle HWindow, a
// per-class table from child identifier to response method, a virtual
// SetupWindow, and destruction. Nothing else.

#include <cstdint>
#include <string>

#include "platform/window_api.h"

// The message record handed to the handlers and response methods. For a
// command, WParam is the control identifier, LP.Lo the control's handle and
// LP.Hi its notification code (both 0 for a command sent by a mnemonic key).
struct TMessage {
  HWINDOW Receiver = 0;
  std::uint16_t Message = 0;
  union {
    std::uint16_t WParam = 0;
    struct {
      std::uint8_t Lo, Hi;
    } WP;
  };
  union {
    std::uint32_t LParam = 0;
    struct {
      std::uint16_t Lo, Hi;
    } LP;
  };
  std::int32_t Result = 0;
};

TMessage MakeTMessage(HWINDOW hWnd, UINT Message, WPARAM wParam, LPARAM lParam);

class TWindowsObject {
 public:
  TWindowsObject(TWindowsObject* parent, const char* title);
  virtual ~TWindowsObject();
  TWindowsObject(const TWindowsObject&) = delete;
  TWindowsObject& operator=(const TWindowsObject&) = delete;

  TWindowsObject* Parent;
  std::string Title;
};

class TWindow : public TWindowsObject {
 public:
  TWindow(TWindowsObject* parent, const char* title) : TWindowsObject(parent, title) {}
  ~TWindow() override;

  virtual void SetupWindow();

  HWINDOW HWindow = 0;
};

// One row of a class's response table.
template <class T>
struct TResponseEntry {
  int id;
  void (T::*method)(TMessage&);
};

// The method bound to a child identifier, or null when none is.
template <class T, std::size_t N>
constexpr auto LookupResponse(const TResponseEntry<T> (&table)[N], int id)
    -> void (T::*)(TMessage&) {
  for (const auto& entry : table)
    if (entry.id == id) return entry.method;
  return nullptr;
}
