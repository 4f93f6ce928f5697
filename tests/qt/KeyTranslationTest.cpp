// Qt's keys as the program sees them, without any widget.

#include "platform/qt/key_translation.h"

#include <gtest/gtest.h>

#include <QKeyEvent>

#include <string>

#include "platform/window_api.h"

namespace {

using platform::IsModifierKey;
using platform::KeyBytes;
using platform::QtKey;
using platform::ReachesEditAsCharacter;
using platform::VirtualKey;

// The event belongs to no window, so the translation can rest only on the key, the modifiers and
// the text given here.
QKeyEvent Press(int key, Qt::KeyboardModifiers mods, const char* utf8) {
  return QKeyEvent(QEvent::KeyPress, key, mods, QString::fromUtf8(utf8));
}

// As the event filter hands a key-down on.
std::string BytesOf(const QKeyEvent& e) {
  // Qt reports Shift+Tab as a key of its own, Key_Backtab, while VirtualKey gives VK_TAB for both.
  // The shift flag is then all that tells them apart, so it is set for Backtab even if the event
  // carries no Shift.
  const bool shift = (e.modifiers() & Qt::ShiftModifier) != 0 || e.key() == Qt::Key_Backtab;
  return KeyBytes(e, VirtualKey(e.key()), shift, (e.modifiers() & Qt::ControlModifier) != 0);
}

TEST(KeyTranslation, QtKeysHaveTheirVirtualKeysAndBack) {
  struct Case {
    int qtKey;
    int vk;
    bool back;  // QtKey gives the same Qt key again
  };
  // Rows with back false leave the return trip unchecked. Backtab and Enter cannot make it,
  // because VK_TAB and VK_RETURN already lead back to Key_Tab and Key_Return. A virtual key of 0
  // means the Qt key has none, as for Shift alone or a letter outside A to Z.
  const Case cases[] = {
      {Qt::Key_A, 'A', true},
      {Qt::Key_Z, 'Z', true},
      {Qt::Key_0, '0', true},
      {Qt::Key_9, '9', true},
      {Qt::Key_Backspace, VK_BACK, true},
      {Qt::Key_Tab, VK_TAB, true},
      {Qt::Key_Backtab, VK_TAB, false},
      {Qt::Key_Return, VK_RETURN, true},
      {Qt::Key_Enter, VK_RETURN, false},
      {Qt::Key_Escape, VK_ESCAPE, true},
      {Qt::Key_Space, VK_SPACE, true},
      {Qt::Key_PageUp, VK_PRIOR, true},
      {Qt::Key_PageDown, VK_NEXT, true},
      {Qt::Key_End, VK_END, true},
      {Qt::Key_Home, VK_HOME, true},
      {Qt::Key_Left, VK_LEFT, true},
      {Qt::Key_Up, VK_UP, true},
      {Qt::Key_Right, VK_RIGHT, true},
      {Qt::Key_Down, VK_DOWN, true},
      {Qt::Key_Insert, VK_INSERT, true},
      {Qt::Key_Delete, VK_DELETE, true},
      {Qt::Key_F1, VK_F1, false},
      {Qt::Key_F4, VK_F4, false},
      {Qt::Key_Shift, 0, false},
      {Qt::Key_Eacute, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VirtualKey(c.qtKey), c.vk) << "Qt key " << std::hex << c.qtKey;
    if (c.back) {
      EXPECT_EQ(QtKey(c.vk), c.qtKey) << "virtual key " << std::hex << c.vk;
    }
  }
  // Shift has no translation in either direction, and 0, the answer for an untranslated key, must
  // not turn into a real key on the way back.
  EXPECT_EQ(QtKey(VK_SHIFT), Qt::Key_unknown);
  EXPECT_EQ(QtKey(0), Qt::Key_unknown);
}

TEST(KeyTranslation, OnlyModifiersAndLocksAreModifierKeys) {
  for (int key : {Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt, Qt::Key_AltGr, Qt::Key_Meta,
                  Qt::Key_Super_L, Qt::Key_CapsLock, Qt::Key_NumLock})
    EXPECT_TRUE(IsModifierKey(key)) << std::hex << key;
  for (int key : {Qt::Key_A, Qt::Key_Tab, Qt::Key_Escape, Qt::Key_F4, Qt::Key_Space})
    EXPECT_FALSE(IsModifierKey(key)) << std::hex << key;
}

TEST(KeyTranslation, AKeyDownTranslatesAsTheClassicKeyboardDoes) {
  struct Case {
    int qtKey;
    Qt::KeyboardModifiers mods;
    const char* text;   // UTF-8, as Qt reports it
    std::string bytes;  // Windows-1252
    bool reachesEdit;   // an edit field takes it as that character
  };
  const Qt::KeyboardModifiers none = Qt::NoModifier, shift = Qt::ShiftModifier,
                              ctrl = Qt::ControlModifier, alt = Qt::AltModifier;
  // The text Qt reports is not always the answer. Ctrl+5 arrives with "5" and Delete with 0x7F,
  // yet both give no bytes; Alt+5 and Backtab arrive with no text, yet give "5" and a tab. One key
  // may also give two bytes, as ĉ gives "ch".
  const Case cases[] = {
      {Qt::Key_A, none, "a", "a", true},
      {Qt::Key_A, shift, "A", "A", true},
      {Qt::Key_A, ctrl, "\x01", "\x01", false},
      {Qt::Key_5, ctrl, "5", "", false},
      {Qt::Key_A, alt, "a", "a", true},
      {Qt::Key_A, alt | shift, "A", "A", true},
      {Qt::Key_5, alt, "", "5", false},
      {Qt::Key_Space, none, " ", " ", true},
      {Qt::Key_Tab, none, "\t", "\t", true},
      {Qt::Key_Backtab, shift, "", "\t", true},
      {Qt::Key_Backspace, none, "\b", "\b", true},
      {Qt::Key_Return, none, "\r", "\r", true},
      {Qt::Key_Enter, none, "\r", "\r", true},
      {Qt::Key_Escape, none, "\x1b", "\x1b", true},
      {Qt::Key_Delete, none, "\x7f", "", false},
      {Qt::Key_Left, none, "", "", false},
      {Qt::Key_Eacute, none, "é", "\xE9", true},
      {0x108, none, "ĉ", "ch", true},  // a layout with Ĉ: folded to its h-system pair
  };
  for (const Case& c : cases) {
    const QKeyEvent e = Press(c.qtKey, c.mods, c.text);
    // The bytes and the edit field's answer are checked apart because neither follows from the
    // other: Ctrl+A gives the byte 1 and Alt+5 gives "5", but neither reaches an edit field as a
    // character.
    EXPECT_EQ(BytesOf(e), c.bytes) << "Qt key " << std::hex << c.qtKey << " text " << c.text;
    EXPECT_EQ(ReachesEditAsCharacter(e), c.reachesEdit)
        << "Qt key " << std::hex << c.qtKey << " text " << c.text;
  }
}

}  // namespace
