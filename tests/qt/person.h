#pragma once
// A scripted person at the keyboard and mouse, for either backend: on the
// headless one it posts to the model as MemoryBackend does; on Qt it makes
// real Qt input events (QTest on the windows), which then have to find their
// way through the backend to the program's queue.

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/qt/qt_backend.h"
#include "platform/window_model.h"

class QFileDialog;
class QMenu;
class QWindow;

namespace platform {
class MessageBoxDialog;
}

namespace testsupport {

enum class BackendKind { Memory, Qt };
std::string BackendName(BackendKind kind);
inline void PrintTo(BackendKind kind, std::ostream* os) {
  *os << BackendName(kind);
}

class Person {
 public:
  using Step = std::function<void()>;
  virtual ~Person() = default;

  // Steps run one at a time, whenever the program waits for input.
  virtual void Then(Step step) = 0;

  // Text is UTF-8 as a person means it; the keyboard is aimed at the focus.
  virtual void Type(std::string_view utf8) = 0;
  void TypeInto(HWINDOW edit, std::string_view utf8) {
    Click(edit);
    Type(utf8);
  }
  virtual void Key(int vk, bool shift = false) = 0;
  void Tab(bool shift = false) { Key(VK_TAB, shift); }
  virtual void Alt(char letter, bool shift = false) = 0;
  virtual void Click(HWINDOW control) = 0;
  virtual void ClickLine(HWINDOW listBox, int line) = 0;
  virtual void DoubleClickLine(HWINDOW listBox, int line) = 0;
  virtual void Close(HWINDOW topLevel) = 0;
  virtual void Resize(HWINDOW topLevel, int clientWidth, int clientHeight) = 0;
  // A right click at a point of a top-level window's client area.
  virtual void RightClick(HWINDOW topLevel, int x, int y) = 0;

  // What the person sees: Windows-1252 bytes of a field (a list box's lines,
  // one a line), a mark, the focus, a control's box.
  virtual std::string Shown(HWINDOW control) const = 0;
  virtual int ShownCheck(HWINDOW control) const = 0;
  virtual HWINDOW ShownFocus() const = 0;
  virtual platform::Rect ShownBox(HWINDOW control) const = 0;
  virtual int ShownLine(HWINDOW listBox) const = 0;  // the selected line, -1 for none
  // The lines shown selected in a box of many selections, in order.
  virtual std::vector<int> ShownSelection(HWINDOW listBox) const = 0;
  // What the headless backend was asked to open, and how it answers (on Qt,
  // where the desktop's opener really runs, none: a fake one on PATH tells).
  virtual const std::vector<platform::ShellExecuteCall>* ShellExecutes() const { return nullptr; }
  virtual void AnswerShellExecute(std::function<HINSTANCE(const platform::ShellExecuteCall&)>) {}
  // The wait cursor over the program's windows now, and how often it came
  // so far; both may be asked from another thread while the program works.
  virtual bool ShownWaitCursor() const = 0;
  virtual int WaitCursorsShown() const = 0;

  // Every box shown so far, as the person read it (its type from the
  // buttons it showed).
  const std::vector<platform::MessageBoxCall>& Boxes() const { return boxes_; }
  void OnMessageBox(std::function<void(const platform::MessageBoxCall&)> hook) {
    boxHook_ = std::move(hook);
  }
  // How the person answers a box: kReturn presses Return (the default
  // button), kEscape presses Escape, else the button of that id is clicked.
  // Without it every box is answered with a click on its default button.
  static constexpr int kReturn = -1;
  static constexpr int kEscape = 0;
  void AnswerBoxes(std::function<int(const platform::MessageBoxCall&)> answer) {
    boxAnswer_ = std::move(answer);
  }

  // Every popup menu shown so far, as the person saw it (owner, entries;
  // the point the program gave it).
  const std::vector<platform::PopupMenuCall>& Menus() const { return menus_; }
  // How the person answers a menu: the id of the entry to choose, which the
  // person picks by its mnemonic, or 0 to press Escape. Without it every menu
  // is dismissed with Escape.
  void AnswerMenus(std::function<UINT(const platform::PopupMenuCall&)> answer) {
    menuAnswer_ = std::move(answer);
  }

  // Every file chooser shown so far, as the person saw it (open or save,
  // owner, title; the rest as the program gave it).
  const std::vector<platform::FileDialogCall>& FileDialogs() const { return fileDialogs_; }
  // How the person answers a chooser: the path to choose, which the person
  // types into its name field and takes with Return, or nothing to press
  // Escape. Without it every chooser is dismissed.
  using FileAnswer = std::function<std::optional<std::string>(const platform::FileDialogCall&)>;
  void AnswerFileDialogs(FileAnswer answer) { fileAnswer_ = std::move(answer); }

 protected:
  std::optional<std::string> FileDialogAnswer(const platform::FileDialogCall& call) const {
    return fileAnswer_ ? fileAnswer_(call) : std::nullopt;
  }
  int BoxAnswer(const platform::MessageBoxCall& call) const {
    return boxAnswer_ ? boxAnswer_(call) : platform::DefaultAnswer(call.type);
  }
  UINT MenuAnswer(const platform::PopupMenuCall& call) const {
    return menuAnswer_ ? menuAnswer_(call) : 0;
  }

  std::vector<platform::MessageBoxCall> boxes_;
  std::function<void(const platform::MessageBoxCall&)> boxHook_;
  std::function<int(const platform::MessageBoxCall&)> boxAnswer_;
  std::vector<platform::PopupMenuCall> menus_;
  std::function<UINT(const platform::PopupMenuCall&)> menuAnswer_;
  std::vector<platform::FileDialogCall> fileDialogs_;
  FileAnswer fileAnswer_;
};

// An answer for AnswerMenus: the entry with that caption ('&' included), or
// Escape when the menu has none.
UINT EntryOf(const platform::PopupMenuCall& call, std::string_view caption);

std::unique_ptr<Person> MakePerson(BackendKind kind);

// The Qt person, for checks that only real widgets can answer.
class QtPerson final : public Person {
 public:
  QtPerson();
  ~QtPerson() override;

  platform::QtBackend& backend() { return backend_; }
  // What each box looked like, beyond its title and text.
  struct BoxLook {
    bool noIcon = false;  // no picture beside the text
    int buttons = 0;
    bool buttonHasIcon = false;
    bool windowModal = false;
    HWINDOW parent = 0;
  };
  const std::vector<BoxLook>& BoxLooks() const { return looks_; }
  // Runs as each box comes up, before the person reads it and answers OK;
  // a box it closed itself is not answered again.
  void WhenBoxShows(std::function<void(platform::MessageBoxDialog&)> look) {
    boxLook_ = std::move(look);
  }

  void Then(Step step) override { steps_.push_back(std::move(step)); }
  void Type(std::string_view utf8) override;
  void Key(int vk, bool shift = false) override;
  void Alt(char letter, bool shift = false) override;
  void Click(HWINDOW control) override;
  void ClickLine(HWINDOW listBox, int line) override;
  void DoubleClickLine(HWINDOW listBox, int line) override;
  void Close(HWINDOW topLevel) override;
  void Resize(HWINDOW topLevel, int clientWidth, int clientHeight) override;
  void RightClick(HWINDOW topLevel, int x, int y) override;
  std::string Shown(HWINDOW control) const override;
  int ShownCheck(HWINDOW control) const override;
  HWINDOW ShownFocus() const override;
  platform::Rect ShownBox(HWINDOW control) const override;
  int ShownLine(HWINDOW listBox) const override;
  std::vector<int> ShownSelection(HWINDOW listBox) const override;
  bool ShownWaitCursor() const override { return backend_.WaitCursorShown(); }
  int WaitCursorsShown() const override { return backend_.WaitCursorTimesShown(); }

  // A click on a window's background as a window manager takes it: the
  // window is activated, then clicked (where a box disables it, the click
  // itself goes nowhere).
  void ClickWindow(HWINDOW topLevel);

  // The window that takes the keyboard now.
  QWindow* KeyWindow() const;

 private:
  bool RunNextStep();
  void AnswerBox(const platform::MessageBoxCall& call, platform::MessageBoxDialog& box);
  void AnswerMenu(const platform::PopupMenuCall& call, QMenu& menu);
  void AnswerFileDialog(const platform::FileDialogCall& call, QFileDialog& dialog);

  platform::QtBackend backend_;
  platform::BackendInstaller installed_{backend_};
  std::vector<Step> steps_;
  std::size_t next_ = 0;
  std::vector<BoxLook> looks_;
  std::function<void(platform::MessageBoxDialog&)> boxLook_;
};

}  // namespace testsupport
