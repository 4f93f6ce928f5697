#include "platform/qt/wait_cursor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>
#include <xcb/xcb_cursor.h>

#include <cstring>

namespace platform {

namespace {

// The watch of X's core cursor font, and its mask: there on every X server,
// for a display where the cursor theme cannot be read.
constexpr std::uint16_t kWatchGlyph = 150;

// The cursor theme's "watch", as the desktop's other programs show it, or
// else the core font's.
std::uint32_t LoadWatch(xcb_connection_t* connection) {
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  xcb_cursor_context_t* context = nullptr;
  if (screen != nullptr && xcb_cursor_context_new(connection, screen, &context) >= 0) {
    const xcb_cursor_t cursor = xcb_cursor_load_cursor(context, "watch");
    xcb_cursor_context_free(context);
    if (cursor != XCB_CURSOR_NONE) return cursor;
  }
  const char name[] = "cursor";
  const xcb_font_t font = xcb_generate_id(connection);
  xcb_open_font(connection, font, static_cast<std::uint16_t>(std::strlen(name)), name);
  const xcb_cursor_t cursor = xcb_generate_id(connection);
  xcb_create_glyph_cursor(connection, cursor, font, font, kWatchGlyph, kWatchGlyph + 1, 0, 0, 0,
                          0xFFFF, 0xFFFF, 0xFFFF);
  xcb_close_font(connection, font);
  return cursor;
}

}  // namespace

WaitCursor::WaitCursor() {
#if QT_CONFIG(xcb)
  if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
    connection_ = x11->connection();
#endif
  if (connection_ != nullptr) cursor_ = LoadWatch(connection_);
}

WaitCursor::~WaitCursor() {
  if (connection_ == nullptr) return;
  xcb_free_cursor(connection_, cursor_);
  xcb_flush(connection_);
}

void WaitCursor::Note() {
  std::vector<std::uint32_t> windows;
  if (connection_ != nullptr) {
    for (const QWindow* window : QGuiApplication::topLevelWindows())
      if (window->isVisible() && window->handle() != nullptr)
        windows.push_back(static_cast<std::uint32_t>(window->winId()));
  }
  const std::lock_guard<std::mutex> hold(mutex_);
  windows_ = std::move(windows);
}

void WaitCursor::Forget() {
  // Taking the lock waits for a Show that is running, before the window goes.
  const std::lock_guard<std::mutex> hold(mutex_);
  windows_.clear();
}

void WaitCursor::Show() {
  const std::lock_guard<std::mutex> hold(mutex_);
  if (connection_ != nullptr && !windows_.empty()) {
    for (std::uint32_t window : windows_)
      xcb_change_window_attributes(connection_, window, XCB_CW_CURSOR, &cursor_);
    xcb_flush(connection_);
  }
  shown_ = true;
  ++timesShown_;
}

void WaitCursor::Restore() {
  if (!shown_.exchange(false) || connection_ == nullptr) return;
  // Qt skips a cursor it believes is already set: unset it first, then the
  // window's own (the arrow, or the I-beam over a field) goes back.
  for (QWindow* window : QGuiApplication::topLevelWindows()) {
    if (window->handle() == nullptr) continue;
    const QCursor cursor = window->cursor();
    window->unsetCursor();
    window->setCursor(cursor);
  }
}

}  // namespace platform
