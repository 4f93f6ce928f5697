#pragma once
// Qt's keys as the classic keyboard reports them: virtual keys, the
// character(s) a key-down translates to, and which keys an edit field takes
// as characters. Pure functions of a key event, without widgets.

#include <Qt>

#include <string>

class QKeyEvent;

namespace platform {

// The virtual key of a Qt key, 0 for one the program has no name for.
int VirtualKey(int qtKey);
// The Qt key of a virtual key, Qt::Key_unknown for one without.
Qt::Key QtKey(int vk);
// Shift, Ctrl, Alt, the locks and the like: no key-down of their own.
bool IsModifierKey(int qtKey);
// The Windows-1252 character(s) a key-down translates to (two for a letter
// folded to its h-system pair), empty for none.
std::string KeyBytes(const QKeyEvent& e, int vk, bool shift, bool ctrl);
// Keys an edit field takes as the characters they translate to, or not at all.
bool ReachesEditAsCharacter(const QKeyEvent& e);

}  // namespace platform
