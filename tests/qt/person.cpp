/*
 * Drives the program the way a user would and reads back what it shows, over either of two
 * backends. MemoryPerson passes actions to the memory backend and reads the Model; QtPerson sends
 * events to the real widgets and reads those. In QtPerson, queued steps run one per call of the
 * backend's idle hook. Message boxes, menus and file choosers come in through callbacks that
 * record what was seen in boxes_, menus_ or fileDialogs_ and ask BoxAnswer, MenuAnswer or
 * FileDialogAnswer what to do. QtPerson rebuilds much of each record from the widgets, so a test
 * checks what was really displayed.
 */
#include "tests/qt/person.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cctype>

#include "app/app.h"
#include "platform/memory/memory_backend.h"
#include "platform/qt/key_translation.h"
#include "platform/qt/message_box.h"
#include "text/cp1252.h"

namespace testsupport {

using platform::MessageBoxCall;
using platform::MessageBoxDialog;
using platform::Model;
using platform::Rect;

std::string BackendName(BackendKind kind) {
  return kind == BackendKind::Memory ? "Memory" : "Qt";
}

// The caption must match whole, with its "&", and the flags must be MF_STRING alone, so a greyed
// entry is not found. 0 stands for no match, the same value that makes AnswerMenu dismiss the
// menu.
UINT EntryOf(const platform::PopupMenuCall& call, std::string_view caption) {
  for (const platform::MenuEntry& entry : call.entries)
    if (entry.flags == MF_STRING && entry.text == caption) return entry.id;
  return 0;
}

namespace {

// Exactly what a widget shows, as Windows-1252; a character it cannot hold
// shows as "<U+XXXX>" so that a test sees it.
std::string Bytes(const QString& text) {
  // toUcs4 joins surrogate pairs, so a character beyond U+FFFF gives one mark, not two. The hex
  // digits are not padded: "ć" (U+0107) comes out as "<U+107>".
  std::string out;
  for (char32_t c : text.toUcs4()) {
    if (auto b = cp1252::FromUnicode(c))
      out.push_back(static_cast<char>(*b));
    else
      out += "<U+" + QString::number(static_cast<uint>(c), 16).toUpper().toStdString() + ">";
  }
  return out;
}

std::u32string CodePoints(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).toStdU32String();
}

class MemoryPerson final : public Person {
 public:
  MemoryPerson() {
    backend_.OnMessageBox([this](const MessageBoxCall& call) {
      boxes_.push_back(call);
      if (boxHook_) boxHook_(call);
    });
    backend_.AnswerBoxes([this](const MessageBoxCall& call) { return BoxAnswer(call); });
    backend_.AnswerMenus([this](const platform::PopupMenuCall& call) {
      menus_.push_back(call);
      return MenuAnswer(call);
    });
    backend_.AnswerFileDialogs([this](const platform::FileDialogCall& call) {
      fileDialogs_.push_back(call);
      return FileDialogAnswer(call);
    });
  }

  void Then(Step step) override { backend_.Then(std::move(step)); }
  // This keyboard types Windows-1252 only: a letter it lacks arrives folded,
  // as the Qt fields keep it.
  void Type(std::string_view utf8) override { backend_.Type(cp1252::FoldUtf8(utf8)); }
  void Key(int vk, bool shift) override { backend_.Key(vk, shift); }
  void Alt(char letter, bool shift) override { backend_.Alt(letter, shift); }
  void Click(HWINDOW control) override {
    backend_.Click(control);
    // The click must give the focus before keys are aimed at it.
    if (const platform::Window* w = Model::Instance().Find(control))
      if (w->kind == platform::ControlKind::Edit) Model::Instance().SetFocus(control);
  }
  void ClickLine(HWINDOW listBox, int line) override { backend_.ClickLine(listBox, line); }
  void DoubleClickLine(HWINDOW listBox, int line) override {
    backend_.DoubleClickLine(listBox, line);
  }
  void Close(HWINDOW topLevel) override { backend_.Close(topLevel); }
  void Resize(HWINDOW topLevel, int clientWidth, int clientHeight) override {
    backend_.Resize(topLevel, clientWidth, clientHeight);
  }
  void RightClick(HWINDOW topLevel, int x, int y) override { backend_.RightClick(topLevel, x, y); }

  std::string Shown(HWINDOW control) const override {
    const platform::Window* w = Model::Instance().Find(control);
    if (w == nullptr) return std::string();
    if (w->kind != platform::ControlKind::ListBox) return w->text;
    std::string lines;
    for (const std::string& line : w->lines) lines.append(lines.empty() ? "" : "\n").append(line);
    return lines;
  }
  int ShownCheck(HWINDOW control) const override {
    const platform::Window* w = Model::Instance().Find(control);
    return w == nullptr ? -1 : w->check;
  }
  HWINDOW ShownFocus() const override { return Model::Instance().Focus(); }
  Rect ShownBox(HWINDOW control) const override {
    const platform::Window* w = Model::Instance().Find(control);
    return w == nullptr ? Rect{} : w->rect;
  }
  int ShownLine(HWINDOW listBox) const override {
    const platform::Window* w = Model::Instance().Find(listBox);
    return w == nullptr ? -1 : w->cursel;
  }
  std::vector<int> ShownSelection(HWINDOW listBox) const override {
    std::vector<int> lines;
    if (const platform::Window* w = Model::Instance().Find(listBox))
      for (std::size_t i = 0; i < w->selected.size(); ++i)
        if (w->selected[i]) lines.push_back(static_cast<int>(i));
    return lines;
  }
  // The pointer leads to the backend's own record, so it must not be kept beyond the person's
  // life.
  const std::vector<platform::ShellExecuteCall>* ShellExecutes() const override {
    return &backend_.shellExecutes();
  }
  void AnswerShellExecute(
      std::function<HINSTANCE(const platform::ShellExecuteCall&)> answer) override {
    backend_.AnswerShellExecute(std::move(answer));
  }
  bool ShownWaitCursor() const override { return backend_.WaitCursorShown(); }
  int WaitCursorsShown() const override {
    const auto changes = backend_.cursorChanges();
    return static_cast<int>(std::count_if(changes.begin(), changes.end(),
                                          [](const auto& change) { return change.wait; }));
  }

 private:
  // Declared before installed_, so it is built first and destroyed last; swapping the two would
  // hand the installer a backend that is not built yet.
  platform::MemoryBackend backend_;
  platform::BackendInstaller installed_{backend_};
};

Qt::Key KeyOf(int vk, bool shift) {
  if (vk == VK_TAB && shift) return Qt::Key_Backtab;  // as X11 sends it
  if (vk == VK_F4) return Qt::Key_F4;
  return platform::QtKey(vk);
}

QPoint CenterInWindow(QWidget* widget, QPoint at) {
  return widget->mapTo(widget->window(), at);
}

}  // namespace

std::unique_ptr<Person> MakePerson(BackendKind kind) {
  if (kind == BackendKind::Memory) return std::make_unique<MemoryPerson>();
  return std::make_unique<QtPerson>();
}

// ---- the Qt person ------------------------------------------------------------

QtPerson::QtPerson() {
  // As the window program gives them (app/main_qt.cpp).
  backend_.SetLayoutGrid(szAppName, 300, 180);
  backend_.SetLayoutGrid(szAppNameListo, 276, 169);
  backend_.SetIdleHook([this] { return RunNextStep(); });
  backend_.SetMessageBoxHook(
      [this](const MessageBoxCall& call, MessageBoxDialog& box) { AnswerBox(call, box); });
  backend_.SetPopupMenuHook(
      [this](const platform::PopupMenuCall& call, QMenu& menu) { AnswerMenu(call, menu); });
  backend_.SetFileDialogHook([this](const platform::FileDialogCall& call, QFileDialog& dialog) {
    AnswerFileDialog(call, dialog);
  });
}

QtPerson::~QtPerson() = default;

bool QtPerson::RunNextStep() {
  if (next_ >= steps_.size()) return false;
  // next_ moves on before the step runs: should the step open a loop that goes idle itself, the
  // nested call takes the following step and not this one again.
  Step step = steps_[next_++];  // a copy: a step may add steps
  step();
  return true;
}

// The call itself is ignored: owner, texts and buttons are read from the box, so a wrong display
// shows up in boxes_. The record comes first, then the hooks, then the answer, so that BoxAnswer
// is asked only after a test has looked at the open box.
void QtPerson::AnswerBox(const MessageBoxCall&, MessageBoxDialog& box) {
  MessageBoxCall seen;
  seen.owner = backend_.Handle(box.parentWidget());
  seen.caption = Bytes(box.windowTitle());
  seen.text = Bytes(box.text());
  // The type as the buttons show it, and what they say when it is not
  // "&Jes" and "&Ne".
  const bool yesNo = box.Button(IDYES) != nullptr && box.Button(IDNO) != nullptr;
  seen.type = yesNo ? MB_YESNO : MB_OK;
  if (yesNo && box.DefaultButton() == box.Button(IDNO)) seen.type |= MB_DEFBUTTON2;
  if (yesNo && box.Button(IDYES)->text() != "&Jes")
    seen.yesCaption = Bytes(box.Button(IDYES)->text());
  if (yesNo && box.Button(IDNO)->text() != "&Ne") seen.noCaption = Bytes(box.Button(IDNO)->text());
  if (box.detailsWidget() != nullptr) seen.details = Bytes(box.detailsWidget()->text()) + "\n";
  BoxLook look;
  const auto labels = box.findChildren<QLabel*>();
  look.noIcon = std::none_of(labels.begin(), labels.end(),
                             [](const QLabel* label) { return !label->pixmap().isNull(); });
  const auto buttons = box.findChildren<QPushButton*>();
  look.buttons = static_cast<int>(buttons.size());
  look.buttonHasIcon = !buttons.isEmpty() && !buttons.front()->icon().isNull();
  look.windowModal = box.windowModality() == Qt::WindowModal;
  look.parent = seen.owner;
  looks_.push_back(look);
  boxes_.push_back(seen);
  if (boxHook_) boxHook_(seen);
  if (boxLook_) boxLook_(box);
  // A hook may have closed the box already; then no answer is asked for and no key is sent to it.
  if (!box.isVisible()) return;
  const int answer = BoxAnswer(seen);
  // These two answers press a key and leave the choice to the box: Return goes to whatever button
  // is the default. Other answers are button ids and are clicked.
  if (answer == kReturn || answer == kEscape) {
    QTest::keyClick(box.windowHandle(), answer == kReturn ? Qt::Key_Return : Qt::Key_Escape);
    return;
  }
  QPushButton* button = box.Button(answer);
  if (button == nullptr) {
    ADD_FAILURE() << "the box has no button " << answer;
    QTest::keyClick(box.windowHandle(), Qt::Key_Escape);
    return;
  }
  QTest::mouseClick(box.windowHandle(), Qt::LeftButton, {},
                    button->mapTo(&box, button->rect().center()));
}

// Entries are rebuilt from the QMenu's actions, with the id taken from each action's data; only
// the position comes from `call`, as given. MenuAnswer picks from the rebuilt list.
void QtPerson::AnswerMenu(const platform::PopupMenuCall& call, QMenu& menu) {
  platform::PopupMenuCall seen;
  seen.owner = backend_.Handle(menu.parentWidget());
  seen.at = call.at;
  for (QAction* action : menu.actions()) {
    if (action->isSeparator())
      seen.entries.push_back(platform::MenuEntry{MF_SEPARATOR, 0, {}});
    else
      seen.entries.push_back(platform::MenuEntry{
          MF_STRING, static_cast<UINT>(action->data().toUInt()), Bytes(action->text())});
  }
  menus_.push_back(seen);
  const UINT chosen = MenuAnswer(seen);
  if (chosen == 0) {
    QTest::keyClick(&menu, Qt::Key_Escape);
    return;
  }
  // The person types the entry's mnemonic letter.
  for (const platform::MenuEntry& entry : seen.entries) {
    if (entry.id != chosen) continue;
    // For "&Serchu" the letter is 'S', 18 past 'A', which gives Qt::Key_S; the sum holds for A to
    // Z only. A caption with nothing after an "&" leaves the loop and ends in the failure below.
    const auto amp = entry.text.find('&');
    if (amp == std::string::npos || amp + 1 >= entry.text.size()) break;
    const int letter = std::toupper(static_cast<unsigned char>(entry.text[amp + 1]));
    QTest::keyClick(&menu, static_cast<Qt::Key>(Qt::Key_A + (letter - 'A')));
    return;
  }
  ADD_FAILURE() << "no entry " << chosen << " with a mnemonic in the menu";
  QTest::keyClick(&menu, Qt::Key_Escape);
}

// Starts from a copy of the call, then replaces owner, title and kind with what the dialog shows;
// the other fields stay as the program passed them.
void QtPerson::AnswerFileDialog(const platform::FileDialogCall& call, QFileDialog& dialog) {
  platform::FileDialogCall seen = call;
  seen.owner = backend_.Handle(dialog.parentWidget());
  seen.title = Bytes(dialog.windowTitle());
  seen.kind = dialog.acceptMode() == QFileDialog::AcceptSave ? platform::FileDialogKind::Save
                                                             : platform::FileDialogKind::Open;
  fileDialogs_.push_back(seen);
  const std::optional<std::string> path = FileDialogAnswer(seen);
  // This is the object name of the name field in Qt's own file dialog; a native chooser would have
  // no such child.
  auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
  if (!path || name == nullptr) {
    if (path) ADD_FAILURE() << "the file chooser has no name field";
    QTest::keyClick(&dialog, Qt::Key_Escape);
    return;
  }
  // The person says yes when the chooser asks before replacing a file.
  QTimer confirm;
  // Return on an existing file opens the question in a loop of its own, so the key click below
  // does not come back until it is answered. The timer ticks inside that loop; until the question
  // is up, the active modal widget is the chooser, which the cast turns down.
  confirm.setInterval(10);
  QObject::connect(&confirm, &QTimer::timeout, [] {
    if (auto* ask = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
      if (QAbstractButton* yes = ask->button(QMessageBox::Yes)) yes->click();
  });
  if (dialog.acceptMode() == QFileDialog::AcceptSave) confirm.start();
  // The path pasted into the name field, then Return.
  name->setFocus();
  name->setText(QFile::decodeName(QByteArray::fromStdString(*path)));
  QTest::keyClick(name, Qt::Key_Return);
  // Still open after Return means the path was refused; Escape closes the chooser so that the run
  // can go on.
  if (dialog.isVisible()) {
    ADD_FAILURE() << "the file chooser did not take " << *path;
    QTest::keyClick(&dialog, Qt::Key_Escape);
  }
}

void QtPerson::RightClick(HWINDOW topLevel, int x, int y) {
  QWidget* top = backend_.Widget(topLevel);
  if (top == nullptr) return;
  // Through the window, so that the widget under the point takes it.
  QTest::mouseClick(top->windowHandle(), Qt::RightButton, {}, QPoint(x, y));
}

// The window with Qt's focus comes first, so keys reach a focused box rather than the window
// behind it. Without one, the Model's focused control names the window, and null comes back when
// that has no widget.
QWindow* QtPerson::KeyWindow() const {
  if (QWindow* focused = QGuiApplication::focusWindow()) return focused;
  Model& model = Model::Instance();
  QWidget* top = backend_.Widget(model.TopLevelOf(model.Focus()));
  return top != nullptr ? top->windowHandle() : nullptr;
}

// The text travels with the key, as a field inserts the text and not the key: 'P' is Key_P with
// Shift and "P", 'a' is Key_A with no modifier and "a".
void QtPerson::Type(std::string_view utf8) {
  for (char32_t c : CodePoints(utf8)) {
    const QString text = QString::fromUcs4(&c, 1);
    Qt::Key key = Qt::Key_unknown;
    Qt::KeyboardModifiers mods = Qt::NoModifier;
    // isalpha and isdigit are defined only for values that fit an unsigned char, so the range
    // check has to come before them.
    if (c < 0x80 && std::isalpha(static_cast<int>(c)) != 0) {
      key = static_cast<Qt::Key>(Qt::Key_A + (std::toupper(static_cast<int>(c)) - 'A'));
      if (std::isupper(static_cast<int>(c)) != 0) mods = Qt::ShiftModifier;
    } else if (c < 0x80 && std::isdigit(static_cast<int>(c)) != 0) {
      key = static_cast<Qt::Key>(Qt::Key_0 + (c - '0'));
    } else if (c == ' ') {
      key = Qt::Key_Space;
    } else {
      // A key of a layout that has the character: Qt names it by the
      // capital letter's code point.
      key = static_cast<Qt::Key>(text.toUpper().toUcs4().value(0));
    }
    QTest::sendKeyEvent(QTest::Click, KeyWindow(), key, text, mods);
  }
}

void QtPerson::Key(int vk, bool shift) {
  QTest::keyClick(KeyWindow(), KeyOf(vk, shift), shift ? Qt::ShiftModifier : Qt::NoModifier);
}

void QtPerson::Alt(char letter, bool shift) {
  const int upper = std::toupper(static_cast<unsigned char>(letter));
  Qt::KeyboardModifiers mods = Qt::AltModifier;
  if (shift) mods |= Qt::ShiftModifier;
  QTest::keyClick(KeyWindow(), KeyOf(upper, shift), mods);
}

void QtPerson::Click(HWINDOW control) {
  QWidget* widget = backend_.Widget(control);
  if (widget == nullptr) return;
  QTest::mouseClick(widget->window()->windowHandle(), Qt::LeftButton, {},
                    CenterInWindow(widget, widget->rect().center()));
}

void QtPerson::ClickWindow(HWINDOW topLevel) {
  QWidget* top = backend_.Widget(topLevel);
  if (top == nullptr) return;
  top->windowHandle()->requestActivate();
  QCoreApplication::processEvents();
  QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, QPoint(1, 1));
  // What the activation sets off settles before the person's next move.
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

void QtPerson::ClickLine(HWINDOW listBox, int line) {
  auto* list = qobject_cast<QListWidget*>(backend_.Widget(listBox));
  if (list == nullptr || list->item(line) == nullptr) return;
  // A line out of view has a rectangle outside the viewport, so the scroll must come before the
  // rectangle is read. That rectangle is in the viewport's coordinates, which is why the mapping
  // starts from the viewport and not the list.
  list->scrollToItem(list->item(line));
  QPoint at = list->visualItemRect(list->item(line)).center();
  QTest::mouseClick(list->window()->windowHandle(), Qt::LeftButton, {},
                    CenterInWindow(list->viewport(), at));
}

void QtPerson::DoubleClickLine(HWINDOW listBox, int line) {
  auto* list = qobject_cast<QListWidget*>(backend_.Widget(listBox));
  if (list == nullptr || list->item(line) == nullptr) return;
  list->scrollToItem(list->item(line));
  QPoint at = list->visualItemRect(list->item(line)).center();
  QTest::mouseDClick(list->window()->windowHandle(), Qt::LeftButton, {},
                     CenterInWindow(list->viewport(), at));
}

void QtPerson::Close(HWINDOW topLevel) {
  if (QWidget* top = backend_.Widget(topLevel)) top->close();  // the close box
}

void QtPerson::Resize(HWINDOW topLevel, int clientWidth, int clientHeight) {
  if (QWidget* top = backend_.Widget(topLevel)) {
    top->resize(clientWidth, clientHeight);
    // Lets the events the resize sets off run before ShownBox or the next step reads the layout.
    QCoreApplication::processEvents();
  }
}

std::string QtPerson::Shown(HWINDOW control) const {
  QWidget* widget = backend_.Widget(control);
  // A null widget fails every cast and ends in the empty string, as does a child that is no field,
  // button or list; the title is read from top-level windows only.
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) return Bytes(edit->text());
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return Bytes(button->text());
  if (auto* list = qobject_cast<QListWidget*>(widget)) {
    std::string lines;
    for (int i = 0; i < list->count(); ++i)
      lines.append(i == 0 ? "" : "\n").append(Bytes(list->item(i)->text()));
    return lines;
  }
  if (widget != nullptr && widget->isWindow()) return Bytes(widget->windowTitle());
  return {};
}

int QtPerson::ShownCheck(HWINDOW control) const {
  auto* button = qobject_cast<QAbstractButton*>(backend_.Widget(control));
  return button == nullptr ? -1 : (button->isChecked() ? 1 : 0);
}

HWINDOW QtPerson::ShownFocus() const {
  return backend_.Handle(QApplication::focusWidget());
}

Rect QtPerson::ShownBox(HWINDOW control) const {
  QWidget* widget = backend_.Widget(control);
  if (widget == nullptr) return {};
  // Relative to the parent widget; for a top-level window it is the client area's place on the
  // screen, without the frame.
  const QRect g = widget->geometry();
  return Rect{g.x(), g.y(), g.width(), g.height()};
}

}  // namespace testsupport

namespace testsupport {

int QtPerson::ShownLine(HWINDOW listBox) const {
  auto* list = qobject_cast<QListWidget*>(backend_.Widget(listBox));
  // Goes by the selection, not by the list's current item, which can be set with nothing selected.
  if (list == nullptr || list->selectedItems().isEmpty()) return -1;
  return list->row(list->selectedItems().front());
}

std::vector<int> QtPerson::ShownSelection(HWINDOW listBox) const {
  std::vector<int> lines;
  auto* list = qobject_cast<QListWidget*>(backend_.Widget(listBox));
  if (list == nullptr) return lines;
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->isSelected()) lines.push_back(i);
  return lines;
}

}  // namespace testsupport
