#pragma once
// The one platform-neutral window model behind window_api.h: the window table,
// the classes, the single message queue, focus, the state of Shift and the
// behaviour of the four control classes. A Backend shows it (Qt) or records
// it (memory) and feeds it a person's input; it never decides behaviour.

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/busy_watch.h"
#include "platform/window_api.h"

namespace platform {

enum class ControlKind { Window, Static, Edit, Button, ListBox };

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct Window {
  HWINDOW handle = 0;
  std::string className;
  ControlKind kind = ControlKind::Window;
  WNDPROCTYPE proc = nullptr;  // the class procedure; controls have the model's own
  DWORD style = 0;
  HWINDOW parent = 0;
  UINT id = 0;
  std::string text;  // Windows-1252 bytes
  int check = 0;
  std::vector<std::string> lines;
  int cursel = -1;             // the selection, or in a LBS_MULTIPLESEL box the caret
  std::vector<bool> selected;  // LBS_MULTIPLESEL: each line's selection
  Rect rect;  // children: within the parent's client area; top-level: the outer frame
  int clientWidth = 0;
  int clientHeight = 0;
  bool visible = false;
  bool enabled = true;
  int showMode = SW_HIDE;
  bool sizedOnce = false;
  std::vector<HWINDOW> children;  // in creation order

  bool IsButtonOfType(DWORD type) const {
    return kind == ControlKind::Button && (style & BS_TYPEMASK) == type;
  }
  bool IsMultipleSelection() const {
    return kind == ControlKind::ListBox && (style & LBS_MULTIPLESEL) != 0;
  }
};

struct MessageBoxCall {
  HWINDOW owner = 0;
  std::string caption;
  std::string text;
  UINT type = MB_OK;  // the buttons (MB_OK, MB_YESNO) and the default one
  // MessageBoxIndirect's: the yes and no buttons' captions when they are
  // not "&Jes" and "&Ne", and the lines of the scrolling pane.
  std::string yesCaption;
  std::string noCaption;
  std::string details;
};

// A ShellExecute: what was to be opened, and for whom.
struct ShellExecuteCall {
  HWINDOW owner = 0;
  std::string operation;  // "open"
  std::string file;       // the file system's bytes
  int showCmd = SW_SHOW;
};

// The button a box's type makes the default: what Return answers.
int DefaultAnswer(UINT type);

struct MenuEntry {
  UINT flags = MF_STRING;  // MF_STRING or MF_SEPARATOR
  UINT id = 0;
  std::string text;  // Windows-1252, '&' before the mnemonic
  friend bool operator==(const MenuEntry&, const MenuEntry&) = default;
};

struct PopupMenuCall {
  HWINDOW owner = 0;
  std::vector<MenuEntry> entries;
  POINT at;  // on the screen, as TrackPopupMenu was given it
};

enum class FileDialogKind { Open, Save };

// One choice of a file chooser's filter: what the person reads, and the
// patterns ("*.gift", "*.txt;*.TXT") of the files it shows.
struct FileFilter {
  std::string description;  // Windows-1252
  std::vector<std::string> patterns;
  friend bool operator==(const FileFilter&, const FileFilter&) = default;
};

// The pairs of an OPENFILENAME filter, up to the NUL that ends them; a pair
// without its patterns is dropped.
std::vector<FileFilter> ParseFileFilter(const char* filter);

struct FileDialogCall {
  FileDialogKind kind = FileDialogKind::Open;
  HWINDOW owner = 0;
  std::string title;  // Windows-1252
  std::vector<FileFilter> filters;
  std::string defaultExtension;  // without its dot
  std::string proposed;          // the name proposed, the file system's bytes
  DWORD flags = 0;
};

// A queued message; KeyMsg also carries the Shift state and the character a
// key-down translates to.
MSG Msg(HWINDOW hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
MSG KeyMsg(HWINDOW hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool shift, std::uint8_t ch);

class Backend {
 public:
  virtual ~Backend() = default;

  // Changes of the model to show.
  virtual void WindowCreated(const Window&) {}
  virtual void WindowDestroyed(const Window&) {}
  virtual void GeometryChanged(const Window&) {}
  virtual void Shown(const Window&, int /*nCmdShow*/) {}
  virtual void TextChanged(const Window&) {}
  virtual void CheckChanged(const Window&) {}
  virtual void LinesChanged(const Window&) {}
  virtual void SelectionChanged(const Window&) {}
  virtual void FocusChanged(HWINDOW /*newFocus*/) {}
  virtual void BroughtForward(const Window&) {}

  // A modal box with the buttons of its type; returns the one the person
  // pressed (IDOK, IDYES or IDNO).
  virtual int ShowMessageBox(const MessageBoxCall& call) = 0;
  // A modal popup menu; returns the id of the entry the person chose, or 0
  // when the menu was dismissed.
  virtual UINT ShowPopupMenu(const PopupMenuCall& call) = 0;
  // A modal file chooser; returns the path the person chose, or nothing
  // when the chooser was dismissed.
  virtual std::optional<std::string> ShowFileDialog(const FileDialogCall& call) = 0;
  // Starts the desktop's opener on a file ("open"), not waiting for it;
  // returns above 32 when it started, else SE_ERR_*.
  virtual HINSTANCE ShellExecute(const ShellExecuteCall& call) = 0;

  // GetMessage found the queue empty: wait for a person's input and post it.
  // False when no input will ever come (a script that ran out).
  virtual bool WaitForInput() = 0;

  // The program took input and works on it, taking no other (a command, a
  // key, a click): the busy stretch that ends when it waits for input again
  // or shows a box. BusyStarted comes at once, on the main thread, to note
  // which windows are shown; once the stretch has lasted Model::kBusyMoment,
  // ShowWaitCursor comes from the model's watcher thread while the main
  // thread is still busy, so a backend does there only what is safe beside
  // it. BusyEnded, on the main thread after any ShowWaitCursor has returned,
  // restores the cursor where it was shown.
  virtual void BusyStarted() {}
  virtual void ShowWaitCursor() {}
  virtual void BusyEnded(bool /*waitCursorShown*/) {}

  // Keyboard input that reached an edit field. A backend with real editors
  // applies it there and reports the new text with Model::EditChanged; the
  // model edits its plain text itself when this returns false.
  virtual bool EditInput(const Window&, const MSG&) { return false; }
};

class Model {
 public:
  static Model& Instance();

  // The backend that shows the model, installed once at start-up before the
  // first window is made (a test installs one per case); installing and
  // uninstalling both start from an empty model.
  void Install(Backend& backend);
  void Uninstall();
  Backend* backend() const { return backend_; }

  // The frame a top-level window loses to its border and title bar, the same
  // on every backend so that layouts agree.
  static constexpr int kFrameWidth = 16;
  static constexpr int kFrameHeight = 39;
  // How long the program may work on one input before the wait cursor shows:
  // a response within it reads as at once.
  static constexpr std::chrono::milliseconds kBusyMoment{100};

  Window* Find(HWINDOW h);
  const Window* Find(HWINDOW h) const;
  HWINDOW TopLevelOf(HWINDOW h) const;
  HWINDOW Focus() const { return focus_; }
  std::vector<HWINDOW> TopLevelWindows() const;
  // Where a key typed into the top-level window `topLevel` goes: to the
  // focus when the focus is in that window, else to the window itself.
  HWINDOW KeyTarget(HWINDOW topLevel) const;
  std::size_t QueueLength() const { return queue_.size(); }
  // A loop of a backend's own (under a box) ran what was queued and now
  // waits for input: the busy stretch ends, as in GetMessage.
  void Idle() { EndBusy(); }

  // A person's input, as backends hand it in. Everything goes through the
  // queue so that it passes the program's loops and filters like real input;
  // input for a disabled window is dropped.
  void PostKey(HWINDOW target, int vk, bool shift, bool alt, std::uint8_t ch);
  void PostChar(HWINDOW target, std::uint8_t ch);
  void PostClick(HWINDOW control);
  void PostListClick(HWINDOW listBox, int line, bool doubleClick);
  void PostClose(HWINDOW topLevel);
  // A right click at a point of a top-level window's client area: it goes
  // to the control there, or to the window where no control is. A label is
  // no target of its own, as the classic static control lets clicks through.
  void PostRightClick(HWINDOW topLevel, int x, int y);
  // The window a click at that point of topLevel's client area reaches.
  HWINDOW WindowAt(HWINDOW topLevel, int x, int y) const;
  // A person resized a top-level window: the client size it now has.
  void Resize(HWINDOW topLevel, int clientWidth, int clientHeight);
  // A real editor changed an edit field's text (typing, pasting, composing).
  // Control bytes are dropped, as typed ones are: an edit field holds none.
  void EditChanged(HWINDOW edit, std::string text);
  // The text without its control bytes (0x00 to 0x1F, 0x7F).
  static std::string EditableText(std::string text);

  // window_api.h, implemented here.
  ATOM RegisterClass(const WNDCLASS& wc);
  HWINDOW CreateWindow(const char* className, const char* windowName, DWORD style, int x, int y,
                       int width, int height, HWINDOW parent, HMENU id);
  BOOL ShowWindow(HWINDOW h, int nCmdShow);
  BOOL MoveWindow(HWINDOW h, int x, int y, int width, int height);
  BOOL DestroyWindow(HWINDOW h);
  HWINDOW SetFocus(HWINDOW h);
  std::int16_t GetKeyState(int vk) const;
  LRESULT Send(HWINDOW h, UINT message, WPARAM wParam, LPARAM lParam);
  BOOL Post(const MSG& msg, bool front = false);
  BOOL GetMessage(MSG* msg);
  BOOL TranslateMessage(const MSG& msg);
  LRESULT Dispatch(const MSG& msg);
  void PostQuit(int code);
  LRESULT DefWindowProc(HWINDOW h, UINT message, WPARAM wParam, LPARAM lParam);
  int MessageBox(HWINDOW owner, const char* text, const char* caption, UINT type);
  int MessageBox(MessageBoxCall call);
  BOOL BringForward(HWINDOW h);
  BOOL EnableWindow(HWINDOW h, bool enable);
  // Whether a person's input may reach h: it and its top-level window are
  // enabled.
  bool TakesInput(HWINDOW h) const;
  // The screen is the one the top-level windows' outer frames are placed on;
  // a client area starts inside its frame, whose title bar is on top.
  POINT ClientToScreen(HWINDOW h, POINT p) const;
  POINT ScreenToClient(HWINDOW h, POINT p) const;
  HMENU CreatePopupMenu();
  BOOL AppendMenu(HMENU menu, UINT flags, UINT id, const char* text);
  // TPM_RETURNCMD: the id chosen or 0; otherwise the choice is posted to
  // the owner as WM_COMMAND, and the result is whether there was one.
  BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, HWINDOW owner);
  BOOL DestroyMenu(HMENU menu);
  const std::vector<MenuEntry>* Menu(HMENU menu) const;
  // GetOpenFileName and GetSaveFileName: the chosen path, with the default
  // extension put on a saved name that has none.
  BOOL FileDialog(FileDialogKind kind, OPENFILENAME& ofn);
  HINSTANCE ShellExecute(HWINDOW owner, const char* operation, const char* file,
                         const char* parameters, const char* directory, int showCmd);

 private:
  struct ClassInfo {
    WNDPROCTYPE proc = nullptr;
    ControlKind kind = ControlKind::Window;
  };

  // Forgets every window, class and queued message.
  void Reset();
  HWINDOW NewHandle();
  LRESULT ControlProc(Window& w, UINT message, WPARAM wParam, LPARAM lParam);
  void EditKey(Window& w, const MSG& msg);
  void ListKey(Window& w, WPARAM vk);
  // A click on a line, or Space on the caret's: in a box of one selection
  // it selects the line, in a LBS_MULTIPLESEL box it selects or clears it.
  void ListPick(Window& w, int line, UINT code);
  LRESULT ListSelection(Window& w, UINT message, WPARAM wParam, LPARAM lParam);
  void ButtonClicked(Window& w);
  void Notify(const Window& w, UINT code);
  void SetText(Window& w, std::string text);
  void SetCheck(Window& w, int state);
  void DestroyTree(HWINDOW h);
  void BeginBusy();
  void EndBusy();
  void SendSize(Window& w);
  static void ClientSizeFor(Window& w);

  Backend* backend_ = nullptr;
  std::map<std::string, ClassInfo> classes_;
  std::map<HWINDOW, std::unique_ptr<Window>> windows_;
  std::deque<MSG> queue_;
  std::map<HMENU, std::vector<MenuEntry>> menus_;
  HMENU nextMenu_ = 1;
  std::optional<int> quit_;
  HWINDOW focus_ = 0;
  HWINDOW nextHandle_ = 1;
  bool shift_ = false;  // of the message last taken from the queue
  DWORD clock_ = 0;
  bool busy_ = false;
  std::unique_ptr<BusyWatch> watch_;  // made at the first stretch
};

// Installs a backend for as long as it lives: for a program's main, a test
// case or a headless form. The backend must outlive it.
class BackendInstaller {
 public:
  explicit BackendInstaller(Backend& backend) { Model::Instance().Install(backend); }
  ~BackendInstaller() { Model::Instance().Uninstall(); }
  BackendInstaller(const BackendInstaller&) = delete;
  BackendInstaller& operator=(const BackendInstaller&) = delete;
};

}  // namespace platform
