#pragma once
// The Qt 6 Widgets backend: every window and control of the model shown as a
// real widget, and a person's keys, clicks and closes fed back to the model's
// queue, so that they pass the program's loops and filters exactly as on the
// headless backend. The widgets only mirror the model; no Qt navigation,
// shortcut, radio group or selection logic is allowed to act on its own.
// mirroring.cpp shows the model and runs the message box that
// message_box.cpp draws, input.cpp takes the person's input,
// key_translation.cpp reads Qt's keys.

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/window_model.h"

class QDialog;
class QFileDialog;
class QKeyEvent;
class QMenu;
class QObject;
class QSize;
class QWidget;
class QWindow;

namespace platform {

class MessageBoxDialog;
class WaitCursor;

class QtBackend final : public Backend {
 public:
  // Needs a QApplication; shows the model once installed (BackendInstaller).
  QtBackend();
  ~QtBackend() override;
  QtBackend(const QtBackend&) = delete;
  QtBackend& operator=(const QtBackend&) = delete;

  // The widget that shows a window or control, and back.
  QWidget* Widget(HWINDOW h) const;
  HWINDOW Handle(const QObject* object) const;
  // A window class whose program lays its controls out on a grid of
  // width x height units over the client area: its windows cannot be made
  // smaller than the grid, and their text and marks are smallest there.
  // Given before the first window of the class is made.
  void SetLayoutGrid(const std::string& className, int width, int height) {
    grids_[className] = {std::max(width, 1), std::max(height, 1)};
  }

  // The wait cursor shows over the program's windows (see wait_cursor.h);
  // safe to ask from any thread.
  bool WaitCursorShown() const;
  int WaitCursorTimesShown() const;

  // For a scripted person: Idle runs whenever the program waits and nothing
  // is left to hand it (false: no input will ever come); the box hook runs
  // once each box is up.
  void SetIdleHook(std::function<bool()> hook) { idleHook_ = std::move(hook); }
  void SetMessageBoxHook(std::function<void(const MessageBoxCall&, MessageBoxDialog&)> hook) {
    boxHook_ = std::move(hook);
  }
  // Runs once each popup menu is up, to choose in it as a person would.
  void SetPopupMenuHook(std::function<void(const PopupMenuCall&, QMenu&)> hook) {
    menuHook_ = std::move(hook);
  }
  QMenu* OpenPopupMenu() const { return openMenu_; }
  // Runs once each file chooser is up, to choose in it as a person would.
  void SetFileDialogHook(std::function<void(const FileDialogCall&, QFileDialog&)> hook) {
    fileHook_ = std::move(hook);
  }
  // No input will come any more: open boxes and menus close, and every waiting loop is
  // handed the quit request with code -1.
  void Stop();

  // Backend.
  void WindowCreated(const Window& w) override;
  void WindowDestroyed(const Window& w) override;
  void GeometryChanged(const Window& w) override;
  void Shown(const Window& w, int nCmdShow) override;
  void TextChanged(const Window& w) override;
  void CheckChanged(const Window& w) override;
  void LinesChanged(const Window& w) override;
  void SelectionChanged(const Window& w) override;
  void FocusChanged(HWINDOW newFocus) override;
  void BroughtForward(const Window& w) override;
  int ShowMessageBox(const MessageBoxCall& call) override;
  UINT ShowPopupMenu(const PopupMenuCall& call) override;
  std::optional<std::string> ShowFileDialog(const FileDialogCall& call) override;
  HINSTANCE ShellExecute(const ShellExecuteCall& call) override;
  bool WaitForInput() override;
  bool EditInput(const Window& w, const MSG& msg) override;
  void BusyStarted() override;
  void ShowWaitCursor() override;
  void BusyEnded(bool waitCursorShown) override;

 private:
  class Filter;
  class TopLevel;
  friend class Filter;
  friend class TopLevel;

  // One event of a person's, held until the program has taken everything
  // before it: so a key typed after a click goes where the click put the focus.
  struct Input {
    enum class Kind { Key, Chars, Click, RightClick, ListDown, ListDouble, Close, Activate };
    Kind kind = Kind::Key;
    HWINDOW where = 0;     // the control or window it happened in; not for keys
    HWINDOW topLevel = 0;  // the window it belongs to
    int vk = 0;
    bool shift = false;
    bool alt = false;
    std::string bytes;  // Windows-1252: Key's character(s), Chars' text
    int line = -1;
    int x = 0;  // RightClick: the point in the top-level window's client area
    int y = 0;
    std::shared_ptr<QKeyEvent> event;  // Key: the original, for an edit field
  };
  struct KeyForEdit {
    HWINDOW target = 0;
    int vk = 0;
    std::shared_ptr<QKeyEvent> event;
  };

  // Counts a stretch of code in one of the counters below while it runs.
  class Depth {
   public:
    explicit Depth(int& count) : count_(count) { ++count_; }
    ~Depth() { --count_; }
    Depth(const Depth&) = delete;
    Depth& operator=(const Depth&) = delete;

   private:
    int& count_;
  };

  void Queue(Input input);
  // A window that an open box disables was activated: the box comes back to
  // the front with the keyboard, as the classic platform does.
  void BringBoxForward(HWINDOW topLevel);
  // The newest shown window that takes input comes to the front with the
  // keyboard, once the activation under way is over.
  void BringEnabledForward();
  // Hands the program the next pending event that gives it a message; while
  // a box is up (insideBox), those for its owner (0: any window) are dropped.
  bool DeliverNext(HWINDOW blockedOwner, bool insideBox);
  // Shows a box or a chooser over its owner and keeps the program's queue
  // moving until the person closes it; `hand` (a test's) gets it once shown.
  // False when it never closed: its owner went, or no input will come.
  bool RunModal(QDialog* dialog, QWidget* ownerWidget, HWINDOW owner,
                const std::function<void()>& hand);
  void Deliver(const Input& input);
  void ApplyToEdit(HWINDOW h, QKeyEvent& event);
  void ReportEdit(HWINDOW h);
  void ClientResized(HWINDOW h, int width, int height);
  // The window manager's frame of a top-level window may have become known:
  // the window is given the outer size the program asked for.
  void FitToFrame(HWINDOW h);
  void FitToFrame(const QWindow* window);
  static QSize ClientFor(const TopLevel& top);
  void ScaleFont(HWINDOW h);
  void ActivateRemaining();
  void FlushDeletes();

  // The widget of every window and control. A control's widget belongs to
  // its parent widget; a top-level window's belongs to topLevels_.
  std::map<HWINDOW, QWidget*> widgets_;
  std::map<HWINDOW, std::unique_ptr<QWidget>> topLevels_;
  std::map<const QObject*, HWINDOW> handles_;
  // The client size at which a top-level window's font has fontPixels and
  // its lines at most linePixels.
  struct Scale {
    int width = 1;
    int height = 1;
    double fontPixels = 0;
    double linePixels = 0;
  };
  std::map<std::string, std::pair<int, int>> grids_;  // by class name
  std::map<HWINDOW, Scale> scales_;
  std::unique_ptr<Filter> filter_;
  std::unique_ptr<WaitCursor> waitCursor_;
  std::deque<Input> pending_;
  std::deque<KeyForEdit> editKeys_;
  struct OpenBox {
    QDialog* box = nullptr;  // a message box or a file chooser
    HWINDOW owner = 0;       // the window it disables; 0: every window
  };
  std::vector<OpenBox> openBoxes_;  // innermost last
  std::function<bool()> idleHook_;
  std::function<void(const MessageBoxCall&, MessageBoxDialog&)> boxHook_;
  std::function<void(const PopupMenuCall&, QMenu&)> menuHook_;
  std::function<void(const FileDialogCall&, QFileDialog&)> fileHook_;
  QMenu* openMenu_ = nullptr;
  bool stopped_ = false;
  bool keyboardFocus_ = false;  // the focus last moved by the keyboard
  // Each counts the stretches of code now running that do the thing named.
  int mirroring_ = 0;   // the backend itself changing widgets
  int insideQt_ = 0;    // program code running inside a Qt handler
  int forwarding_ = 0;  // a key event of ours on its way to an edit
};

}  // namespace platform
