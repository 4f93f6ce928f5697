#pragma once
// The headless backend: it records what the program shows (message boxes with
// owner, caption and text) and plays a scripted person. Each time the program
// waits for input with an empty queue, the next step of the script runs and
// posts what that person does, so it passes the program's loops and filters.
// It shows the model once installed (BackendInstaller).

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window_model.h"

namespace platform {

class MemoryBackend final : public Backend {
 public:
  using Step = std::function<void()>;

  MemoryBackend() = default;
  ~MemoryBackend() override = default;
  MemoryBackend(const MemoryBackend&) = delete;
  MemoryBackend& operator=(const MemoryBackend&) = delete;

  // The script: steps run one at a time, whenever the program waits.
  void Then(Step step) { script_.push_back(std::move(step)); }

  // What a person does, posted at once (call them from a step, or before the
  // loop runs). Keys go to the control that has the focus.
  void Type(std::string_view text);                    // Windows-1252 bytes
  void TypeInto(HWINDOW edit, std::string_view text);  // click the field, then type
  void Key(int vk, bool shift = false, bool alt = false);
  void Tab(bool shift = false) { Key(VK_TAB, shift); }
  void Alt(char letter, bool shift = false);
  void Click(HWINDOW control);
  void ClickLine(HWINDOW listBox, int line);
  void DoubleClickLine(HWINDOW listBox, int line);
  void Close(HWINDOW topLevel);
  void Resize(HWINDOW topLevel, int clientWidth, int clientHeight);
  // A right click at a point of a top-level window's client area.
  void RightClick(HWINDOW topLevel, int x, int y);

  // Every message box shown so far, in order.
  const std::vector<MessageBoxCall>& messageBoxes() const { return boxes_; }
  void ClearMessageBoxes() { boxes_.clear(); }
  // Runs inside a shown box, before it is answered (to act while it is open).
  void OnMessageBox(std::function<void(const MessageBoxCall&)> hook) { boxHook_ = std::move(hook); }
  // How the person answers each box: the button pressed (IDOK, IDYES, IDNO),
  // or 0 for Escape. Without it, or when it answers -1, the person presses
  // Return, which takes the box's default button.
  void AnswerBoxes(std::function<int(const MessageBoxCall&)> answer) {
    boxAnswer_ = std::move(answer);
  }

  // Every popup menu shown so far, in order, with its owner, entries and
  // place on the screen.
  const std::vector<PopupMenuCall>& popupMenus() const { return menus_; }
  // How the person answers each menu: the id of the entry chosen, or 0 for
  // Escape. Without it every menu is dismissed.
  void AnswerMenus(std::function<UINT(const PopupMenuCall&)> answer) {
    menuAnswer_ = std::move(answer);
  }

  // Every file chooser shown so far, in order: open or save, owner, title,
  // filters, the name proposed and the flags.
  const std::vector<FileDialogCall>& fileDialogs() const { return fileDialogs_; }
  // How the person answers each chooser: the path chosen, or nothing when
  // the person dismissed it. Without it every chooser is dismissed.
  void AnswerFileDialogs(std::function<std::optional<std::string>(const FileDialogCall&)> answer) {
    fileAnswer_ = std::move(answer);
  }

  // Every ShellExecute so far, in order; nothing is run. Each answers what
  // AnswerShellExecute gives, by default 42 (started).
  const std::vector<ShellExecuteCall>& shellExecutes() const { return opened_; }
  void AnswerShellExecute(std::function<HINSTANCE(const ShellExecuteCall&)> answer) {
    openAnswer_ = std::move(answer);
  }

  // The wait cursor over the program's windows: shown once the program has
  // worked on one input for a moment, restored when it waits again or shows
  // a box. Each change in order, with the windows it covers and how many
  // boxes had been shown before it; both safe to ask from any thread.
  struct CursorChange {
    bool wait = false;  // the wait cursor shown, else the usual one back
    std::vector<HWINDOW> windows;
    std::size_t boxesBefore = 0;
  };
  bool WaitCursorShown() const;
  std::vector<CursorChange> cursorChanges() const;

  // Backend.
  int ShowMessageBox(const MessageBoxCall& call) override;
  UINT ShowPopupMenu(const PopupMenuCall& call) override;
  std::optional<std::string> ShowFileDialog(const FileDialogCall& call) override;
  HINSTANCE ShellExecute(const ShellExecuteCall& call) override;
  bool WaitForInput() override;
  void BusyStarted() override;
  void ShowWaitCursor() override;
  void BusyEnded(bool waitCursorShown) override;

 private:
  HWINDOW KeyTarget() const;

  std::vector<Step> script_;
  std::size_t next_ = 0;
  std::vector<MessageBoxCall> boxes_;
  std::function<void(const MessageBoxCall&)> boxHook_;
  std::function<int(const MessageBoxCall&)> boxAnswer_;
  std::vector<PopupMenuCall> menus_;
  std::function<UINT(const PopupMenuCall&)> menuAnswer_;
  std::vector<FileDialogCall> fileDialogs_;
  std::function<std::optional<std::string>(const FileDialogCall&)> fileAnswer_;
  std::vector<ShellExecuteCall> opened_;
  std::function<HINSTANCE(const ShellExecuteCall&)> openAnswer_;
  mutable std::mutex cursorMutex_;  // the watcher thread shows the wait cursor
  CursorChange busy_;               // the windows shown as the stretch began
  bool waitShown_ = false;
  std::vector<CursorChange> cursorChanges_;
};

}  // namespace platform
