/*
 * Translates keys between Qt's codes and virtual keys, and decides which bytes a key press types.
 * The event filter drops modifier keys first, then takes the virtual key and passes it to
 * KeyBytes. Later, edit fields use QtKey for key messages with no stored event, and
 * ReachesEditAsCharacter to choose between the key-down and the character message, so that one
 * press does not act twice.
 */
#include "platform/qt/key_translation.h"

#include <QKeyEvent>

#include "platform/qt/qt_text.h"
#include "platform/window_api.h"

namespace platform {

int VirtualKey(int qtKey) {
  // Letters give their capital's code whatever Shift is: Key_C becomes 'A' + 2, 0x43.
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return 'A' + (qtKey - Qt::Key_A);
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return '0' + (qtKey - Qt::Key_0);
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return VK_F1 + (qtKey - Qt::Key_F1);
  switch (qtKey) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab:
    // Backtab loses its Shift here, so the caller has to carry that separately.
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Menu: return VK_APPS;
    default: return 0;
  }
}

// Not an exact inverse of VirtualKey: keypad Enter comes back as Key_Return, and Backtab as
// Key_Tab.
Qt::Key QtKey(int vk) {
  if (vk >= 'A' && vk <= 'Z') return static_cast<Qt::Key>(Qt::Key_A + (vk - 'A'));
  if (vk >= '0' && vk <= '9') return static_cast<Qt::Key>(Qt::Key_0 + (vk - '0'));
  if (vk >= VK_F1 && vk < VK_F1 + 24) return static_cast<Qt::Key>(Qt::Key_F1 + (vk - VK_F1));
  switch (vk) {
    case VK_BACK: return Qt::Key_Backspace;
    case VK_TAB: return Qt::Key_Tab;
    case VK_RETURN: return Qt::Key_Return;
    case VK_ESCAPE: return Qt::Key_Escape;
    case VK_SPACE: return Qt::Key_Space;
    case VK_PRIOR: return Qt::Key_PageUp;
    case VK_NEXT: return Qt::Key_PageDown;
    case VK_END: return Qt::Key_End;
    case VK_HOME: return Qt::Key_Home;
    case VK_LEFT: return Qt::Key_Left;
    case VK_UP: return Qt::Key_Up;
    case VK_RIGHT: return Qt::Key_Right;
    case VK_DOWN: return Qt::Key_Down;
    case VK_INSERT: return Qt::Key_Insert;
    case VK_DELETE: return Qt::Key_Delete;
    case VK_APPS: return Qt::Key_Menu;
    default: return Qt::Key_unknown;
  }
}

bool IsModifierKey(int qtKey) {
  switch (qtKey) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock: return true;
    default: return false;
  }
}

// As the classic keyboard translation gives them: Tab, Backspace, Return and
// Escape as controls, a letter with Ctrl as its control code, and nothing for
// Delete or arrows.
std::string KeyBytes(const QKeyEvent& e, int vk, bool shift, bool ctrl) {
  // These come before the modifier tests, so Ctrl+Backspace still gives "\b".
  switch (vk) {
    case VK_TAB: return "\t";
    case VK_BACK: return "\b";
    case VK_RETURN: return "\r";
    case VK_ESCAPE: return "\x1b";
    default: break;
  }
  const bool letter = vk >= 'A' && vk <= 'Z';
  // Ctrl+C gives 0x43 - 0x41 + 1 = 3; Ctrl with a digit gives nothing. Ctrl is tested before Alt,
  // so it wins when both are held.
  if (ctrl) return letter ? std::string(1, static_cast<char>(vk - 'A' + 1)) : std::string();
  // With Alt the byte comes from the virtual key, not the event's text: Alt+A gives 'a', with
  // Shift 'A', and a digit itself.
  if ((e.modifiers() & Qt::AltModifier) != 0 && (letter || (vk >= '0' && vk <= '9')))
    return std::string(1, static_cast<char>(letter && !shift ? vk - 'A' + 'a' : vk));
  const QString text = e.text();
  if (text.isEmpty() || text.at(0).unicode() < 0x20 || text.at(0).unicode() == 0x7F) return {};
  return FromQt(text);
}

bool ReachesEditAsCharacter(const QKeyEvent& e) {
  // Backspace must be listed: its text is a control character, so the last test would send the
  // key-down to the field as well and delete twice.
  switch (e.key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Backspace: return true;
    default: break;
  }
  // Ctrl combinations go to the field as key events, which keeps its own editing shortcuts
  // working.
  if ((e.modifiers() & Qt::ControlModifier) != 0) return false;
  const QString text = e.text();
  // Arrows and Delete carry no printable text, so they too are applied at the key-down.
  return !text.isEmpty() && text.at(0).unicode() >= 0x20 && text.at(0).unicode() != 0x7F;
}

}  // namespace platform
