#include "platform/qt/qt_backend.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFont>
#include <QIcon>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>

#include <algorithm>
#include <cmath>

#include "text/cp1252.h"

namespace platform {

namespace {

// Text in pixels, so that it fits the boxes the program computes at its
// start size whatever the screen's resolution says.
constexpr int kFontPixels = 11;
constexpr int kMinFontPixels = 7;
constexpr int kMaxFontPixels = 16;
constexpr int kBoxFontPixels = 13;
// Original key events kept for edit fields, in case many never reach one.
constexpr std::size_t kMaxEditKeys = 64;

QString ToQt(std::string_view bytes) {
  std::string utf8 = cp1252::ToUtf8(bytes);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string FromQt(const QString& text) {
  QByteArray utf8 = text.toUtf8();
  return cp1252::FoldUtf8(
      std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

QFont FormFont(int pixels) {
  QFont font;
  font.setFamilies({"DejaVu Sans", "Noto Sans", "Liberation Sans", "Nimbus Sans"});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixels);
  return font;
}

int VirtualKey(int key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + (key - Qt::Key_0);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + (key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab:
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
    default: return 0;
  }
}

Qt::Key QtKey(int vk) {
  if (vk >= 'A' && vk <= 'Z') return static_cast<Qt::Key>(Qt::Key_A + (vk - 'A'));
  if (vk >= '0' && vk <= '9') return static_cast<Qt::Key>(Qt::Key_0 + (vk - '0'));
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
    default: return Qt::Key_unknown;
  }
}

bool IsModifierKey(int key) {
  switch (key) {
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

// The character(s) a key-down translates to, as the classic keyboard
// translation gives them: Tab, Backspace, Return and Escape as controls, a
// letter with Ctrl as its control code, and nothing for Delete or arrows.
std::string KeyBytes(const QKeyEvent& e, int vk, bool shift, bool ctrl) {
  switch (vk) {
    case VK_TAB: return "\t";
    case VK_BACK: return "\b";
    case VK_RETURN: return "\r";
    case VK_ESCAPE: return "\x1b";
    default: break;
  }
  const bool letter = vk >= 'A' && vk <= 'Z';
  if (ctrl) return letter ? std::string(1, static_cast<char>(vk - 'A' + 1)) : std::string();
  if ((e.modifiers() & Qt::AltModifier) != 0 && (letter || (vk >= '0' && vk <= '9')))
    return std::string(1, static_cast<char>(letter && !shift ? vk - 'A' + 'a' : vk));
  const QString text = e.text();
  if (text.isEmpty() || text.at(0).unicode() < 0x20 || text.at(0).unicode() == 0x7F) return {};
  return FromQt(text);
}

// Keys an edit field takes as the characters they translate to, or not at all.
bool ReachesEditAsCharacter(const QKeyEvent& e) {
  switch (e.key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Backspace: return true;
    default: break;
  }
  if ((e.modifiers() & Qt::ControlModifier) != 0) return false;
  const QString text = e.text();
  return !text.isEmpty() && text.at(0).unicode() >= 0x20 && text.at(0).unicode() != 0x7F;
}

// A radio mark or check box shows the model's check state and nothing else:
// a click asks the model, which ticks and clears (its group runs by WS_GROUP,
// not by Qt parent) and tells us what to show.
class RadioMark final : public QRadioButton {
 public:
  using QRadioButton::QRadioButton;

 protected:
  void nextCheckState() override {}
};

class CheckMark final : public QCheckBox {
 public:
  using QCheckBox::QCheckBox;

 protected:
  void nextCheckState() override {}
};

}  // namespace

// The top-level window: its close box asks the program (WM_CLOSE), and a
// size the person gives it is reported as the new client area.
class QtBackend::TopLevel final : public QWidget {
 public:
  TopLevel(QtBackend& backend, HWINDOW handle) : backend_(backend), handle_(handle) {}

 protected:
  void closeEvent(QCloseEvent* e) override {
    e->ignore();
    Input input;
    input.kind = Input::Kind::Close;
    input.where = input.topLevel = handle_;
    backend_.Queue(std::move(input));
  }
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    backend_.ClientResized(handle_, e->size().width(), e->size().height());
  }

 private:
  QtBackend& backend_;
  HWINDOW handle_;
};

// Sees every event of the application first: keyboard and list mouse input
// for our windows goes to the program's queue instead of Qt's widgets.
class QtBackend::Filter final : public QObject {
 public:
  explicit Filter(QtBackend& backend) : backend_(backend) {}

  bool eventFilter(QObject* object, QEvent* event) override {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr) return false;
    const HWINDOW top = backend_.Handle(widget->window());
    if (top == 0) return false;  // not ours: a message box, say
    switch (event->type()) {
      case QEvent::ShortcutOverride:
        // Accepted, Alt+letter stays an ordinary key press and never fires a
        // '&' shortcut of Qt's own.
        if (backend_.forwarding_) return false;
        event->accept();
        return true;
      case QEvent::KeyPress:
        if (backend_.forwarding_) return false;
        OnKey(top, *static_cast<QKeyEvent*>(event));
        return true;
      case QEvent::KeyRelease: return !backend_.forwarding_;
      case QEvent::InputMethod: return OnInputMethod(top, *static_cast<QInputMethodEvent*>(event));
      case QEvent::WindowActivate:
        if (widget->isWindow()) {
          Input input;
          input.kind = Input::Kind::Activate;
          input.where = input.topLevel = top;
          backend_.Queue(std::move(input));
        }
        return false;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseMove: return OnMouse(widget, top, *static_cast<QMouseEvent*>(event));
      default: return false;
    }
  }

 private:
  void OnKey(HWINDOW top, const QKeyEvent& e) {
    const int key = e.key();
    if (IsModifierKey(key)) return;
    Input input;
    input.kind = Input::Kind::Key;
    input.topLevel = top;
    const Qt::KeyboardModifiers mods = e.modifiers();
    input.shift = (mods & Qt::ShiftModifier) != 0 || key == Qt::Key_Backtab;
    input.alt = (mods & Qt::AltModifier) != 0;
    input.vk = VirtualKey(key);
    input.bytes = KeyBytes(e, input.vk, input.shift, (mods & Qt::ControlModifier) != 0);
    if (input.vk == 0 && input.bytes.empty()) return;
    input.event.reset(static_cast<QKeyEvent*>(e.clone()));
    backend_.Queue(std::move(input));
  }

  // Dead keys and input methods commit text here: queued like typed text,
  // folded to what Windows-1252 holds. The composition in progress still
  // shows in the field.
  bool OnInputMethod(HWINDOW top, QInputMethodEvent& e) {
    if (backend_.forwarding_ || e.commitString().isEmpty()) return false;
    Input input;
    input.kind = Input::Kind::Chars;
    input.topLevel = top;
    input.bytes = FromQt(e.commitString());
    e.setCommitString(QString());
    if (!input.bytes.empty()) backend_.Queue(std::move(input));
    return false;
  }

  bool OnMouse(QWidget* widget, HWINDOW top, const QMouseEvent& e) {
    // A list box's lines are selected by the model, never by Qt.
    auto* list = qobject_cast<QListWidget*>(widget->parentWidget());
    if (list != nullptr && list->viewport() == widget) {
      const HWINDOW h = backend_.Handle(list);
      if (h == 0) return false;
      if (e.button() == Qt::LeftButton &&
          (e.type() == QEvent::MouseButtonPress || e.type() == QEvent::MouseButtonDblClick)) {
        Input input;
        input.kind =
            e.type() == QEvent::MouseButtonPress ? Input::Kind::ListDown : Input::Kind::ListDouble;
        input.where = h;
        input.topLevel = top;
        input.line = list->indexAt(e.position().toPoint()).row();
        backend_.Queue(std::move(input));
      }
      return true;
    }
    // A press in an edit field places the caret as Qt does, and gives the
    // focus through the queue.
    if (e.type() == QEvent::MouseButtonPress && e.button() == Qt::LeftButton &&
        qobject_cast<QLineEdit*>(widget) != nullptr) {
      const HWINDOW h = backend_.Handle(widget);
      if (h != 0) {
        Input input;
        input.kind = Input::Kind::Click;
        input.where = h;
        input.topLevel = top;
        backend_.Queue(std::move(input));
      }
    }
    return false;
  }

  QtBackend& backend_;
};

QtBackend::QtBackend() : filter_(std::make_unique<Filter>(*this)) {
  // One look everywhere: the desktop's theme decides neither sizes nor colours.
  if (QStyle* fusion = QStyleFactory::create("Fusion")) {
    QApplication::setStyle(fusion);
    QApplication::setPalette(fusion->standardPalette());
  }
  QApplication::setFont(FormFont(kBoxFontPixels));
  QGuiApplication::setDesktopFileName("demandaro");
  QApplication::setWindowIcon(QIcon::fromTheme("demandaro"));
  qApp->installEventFilter(filter_.get());
}

QtBackend::~QtBackend() {
  qApp->removeEventFilter(filter_.get());
  std::vector<QWidget*> tops;
  for (auto& [h, widget] : widgets_)
    if (widget->isWindow()) tops.push_back(widget);
  widgets_.clear();
  handles_.clear();
  for (QWidget* top : tops) delete top;
  FlushDeletes();
}

QWidget* QtBackend::Widget(HWINDOW h) const {
  auto it = widgets_.find(h);
  return it == widgets_.end() ? nullptr : it->second;
}

HWINDOW QtBackend::Handle(const QObject* object) const {
  auto it = handles_.find(object);
  return it == handles_.end() ? 0 : it->second;
}

QMessageBox* QtBackend::OpenMessageBox() const {
  return openBoxes_.empty() ? nullptr : openBoxes_.back();
}

void QtBackend::Stop() {
  stopped_ = true;
}

// ---- the model shown --------------------------------------------------------

void QtBackend::WindowCreated(const Window& w) {
  QWidget* widget = nullptr;
  ++mirroring_;
  if (w.parent == 0) {
    auto* top = new TopLevel(*this, w.handle);
    top->setWindowTitle(ToQt(w.text));
    // The classes' background is the white stock brush.
    QPalette palette = top->palette();
    palette.setColor(QPalette::Window, Qt::white);
    top->setPalette(palette);
    top->setAutoFillBackground(true);
    top->setFont(FormFont(kFontPixels));
    top->move(w.rect.x, w.rect.y);
    top->resize(w.clientWidth, w.clientHeight);
    nominalClient_[w.handle] = {std::max(w.clientWidth, 1), std::max(w.clientHeight, 1)};
    widget = top;
  } else {
    QWidget* parent = Widget(w.parent);
    if (parent == nullptr) {
      --mirroring_;
      return;
    }
    switch (w.kind) {
      case ControlKind::Static: {
        auto* label = new QLabel(parent);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setTextFormat(Qt::PlainText);
        // Without a buddy a label prints its '&' instead of underlining.
        label->setBuddy(parent);
        label->setText(ToQt(w.text));
        widget = label;
        break;
      }
      case ControlKind::Edit: {
        auto* edit = new QLineEdit(parent);
        edit->setFrame((w.style & WS_BORDER) != 0);
        edit->setText(ToQt(w.text));
        edit->setCursorPosition(0);
        const HWINDOW h = w.handle;
        QObject::connect(edit, &QLineEdit::textEdited, edit, [this, h] {
          // Pasted, dropped or composed by Qt itself: keep only what
          // Windows-1252 holds, and tell the program.
          if (mirroring_ > 0) return;
          ++insideQt_;
          ReportEdit(h);
          --insideQt_;
        });
        widget = edit;
        break;
      }
      case ControlKind::Button: {
        QAbstractButton* button = nullptr;
        const DWORD type = w.style & BS_TYPEMASK;
        if (type == BS_AUTORADIOBUTTON || type == BS_RADIOBUTTON) {
          auto* radio = new RadioMark(parent);
          radio->setAutoExclusive(false);
          button = radio;
        } else if (type == BS_AUTOCHECKBOX || type == BS_CHECKBOX) {
          button = new CheckMark(parent);
        } else {
          auto* push = new QPushButton(parent);
          push->setAutoDefault(false);
          push->setDefault(false);
          button = push;
        }
        button->setText(ToQt(w.text));
        button->setChecked(w.check != 0);
        const HWINDOW h = w.handle;
        QObject::connect(button, &QAbstractButton::clicked, button, [this, h] {
          Input input;
          input.kind = Input::Kind::Click;
          input.where = h;
          input.topLevel = Model::Instance().TopLevelOf(h);
          Queue(std::move(input));
        });
        widget = button;
        break;
      }
      case ControlKind::ListBox: {
        auto* list = new QListWidget(parent);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setUniformItemSizes(true);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setVerticalScrollBarPolicy((w.style & WS_VSCROLL) != 0 ? Qt::ScrollBarAsNeeded
                                                                     : Qt::ScrollBarAlwaysOff);
        list->setFrameShape((w.style & WS_BORDER) != 0 ? QFrame::StyledPanel : QFrame::NoFrame);
        list->setTextElideMode(Qt::ElideRight);
        widget = list;
        break;
      }
      case ControlKind::Window: widget = new QWidget(parent); break;
    }
    // Qt moves no focus of its own: neither Tab nor a click gives it; only the
    // model does, through FocusChanged.
    widget->setFocusPolicy(Qt::NoFocus);
    widget->setGeometry(w.rect.x, w.rect.y, w.rect.width, w.rect.height);
    widget->setVisible(w.visible);
  }
  widgets_[w.handle] = widget;
  handles_[widget] = w.handle;
  --mirroring_;
}

void QtBackend::WindowDestroyed(const Window& w) {
  QWidget* widget = Widget(w.handle);
  if (widget == nullptr) return;
  widgets_.erase(w.handle);
  handles_.erase(widget);
  nominalClient_.erase(w.handle);
  std::erase_if(editKeys_, [&](const KeyForEdit& k) { return k.target == w.handle; });
  const bool wasTopLevel = widget->isWindow();
  ++mirroring_;
  widget->hide();
  --mirroring_;
  // Program code that runs inside one of Qt's handlers must not pull the
  // widget from under it.
  if (insideQt_ > 0)
    widget->deleteLater();
  else
    delete widget;
  if (wasTopLevel) ActivateRemaining();
}

void QtBackend::GeometryChanged(const Window& w) {
  QWidget* widget = Widget(w.handle);
  if (widget == nullptr) return;
  ++mirroring_;
  if (w.parent == 0) {
    widget->move(w.rect.x, w.rect.y);
    widget->resize(w.clientWidth, w.clientHeight);
  } else {
    widget->setGeometry(w.rect.x, w.rect.y, w.rect.width, w.rect.height);
  }
  --mirroring_;
}

void QtBackend::Shown(const Window& w, int nCmdShow) {
  QWidget* widget = Widget(w.handle);
  if (widget == nullptr) return;
  ++mirroring_;
  if (w.parent != 0) {
    widget->setVisible(nCmdShow != SW_HIDE);
  } else {
    switch (nCmdShow) {
      case SW_HIDE: widget->hide(); break;
      case SW_SHOWMINIMIZED: widget->showMinimized(); break;
      case SW_SHOWMAXIMIZED: widget->showMaximized(); break;
      case SW_SHOWNORMAL: widget->showNormal(); break;
      default: widget->show(); break;
    }
    if (nCmdShow != SW_HIDE && nCmdShow != SW_SHOWMINIMIZED) {
      widget->raise();
      widget->activateWindow();
    }
  }
  --mirroring_;
}

void QtBackend::TextChanged(const Window& w) {
  QWidget* widget = Widget(w.handle);
  if (widget == nullptr) return;
  ++mirroring_;
  const QString text = ToQt(w.text);
  if (w.parent == 0) {
    widget->setWindowTitle(text);
  } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    edit->setText(text);
    edit->setCursorPosition(0);  // a long text shows its beginning
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(text);
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    button->setText(text);
  }
  --mirroring_;
}

void QtBackend::CheckChanged(const Window& w) {
  if (auto* button = qobject_cast<QAbstractButton*>(Widget(w.handle))) {
    ++mirroring_;
    button->setChecked(w.check != 0);  // a push button is not checkable and stays as it is
    --mirroring_;
  }
}

void QtBackend::LinesChanged(const Window& w) {
  auto* list = qobject_cast<QListWidget*>(Widget(w.handle));
  if (list == nullptr) return;
  ++mirroring_;
  // The model only appends or empties; anything else is rebuilt.
  const auto count = static_cast<std::size_t>(list->count());
  const bool appended =
      count <= w.lines.size() &&
      (count == 0 || list->item(static_cast<int>(count - 1))->text() == ToQt(w.lines[count - 1]));
  if (!appended) list->clear();
  for (std::size_t i = static_cast<std::size_t>(list->count()); i < w.lines.size(); ++i)
    list->addItem(ToQt(w.lines[i]));
  --mirroring_;
  SelectionChanged(w);
}

void QtBackend::SelectionChanged(const Window& w) {
  auto* list = qobject_cast<QListWidget*>(Widget(w.handle));
  if (list == nullptr) return;
  ++mirroring_;
  if (w.cursel >= 0 && w.cursel < list->count()) {
    list->setCurrentRow(w.cursel);
    list->scrollToItem(list->item(w.cursel));
  } else {
    list->clearSelection();
    list->setCurrentRow(-1);
  }
  --mirroring_;
}

void QtBackend::FocusChanged(HWINDOW newFocus) {
  ++mirroring_;
  if (newFocus == 0) {
    QWidget* focused = QApplication::focusWidget();
    if (focused != nullptr && Handle(focused->window()) != 0) focused->clearFocus();
  } else if (QWidget* widget = Widget(newFocus)) {
    QWidget* top = widget->window();
    // The focus frame of buttons shows only after keyboard navigation.
    top->setAttribute(Qt::WA_KeyboardFocusChange, keyboardFocus_);
    // OtherFocusReason: a Tab reason would make a line edit select all.
    widget->setFocus(Qt::OtherFocusReason);
    if (top->isVisible() && !top->isActiveWindow() && QApplication::activeModalWidget() == nullptr)
      top->activateWindow();
  }
  --mirroring_;
}

void QtBackend::BroughtForward(const Window& w) {
  if (QWidget* widget = Widget(w.handle)) {
    QWidget* top = widget->window();
    top->raise();
    top->activateWindow();
  }
}

void QtBackend::ClientResized(HWINDOW h, int width, int height) {
  const Window* w = Model::Instance().Find(h);
  if (w == nullptr || w->parent != 0) return;
  if (w->clientWidth != width || w->clientHeight != height) {
    ++insideQt_;
    Model::Instance().Resize(h, width, height);  // WM_SIZE lays the controls out
    --insideQt_;
  }
  ScaleFont(h);
}

void QtBackend::ScaleFont(HWINDOW h) {
  QWidget* top = Widget(h);
  auto it = nominalClient_.find(h);
  if (top == nullptr || it == nominalClient_.end()) return;
  // The boxes grow and shrink with the window; the text follows, within limits
  // that keep it readable.
  const double scale = std::min(static_cast<double>(top->width()) / it->second.first,
                                static_cast<double>(top->height()) / it->second.second);
  const int pixels = std::clamp(static_cast<int>(std::lround(kFontPixels * scale)), kMinFontPixels,
                                kMaxFontPixels);
  if (top->font().pixelSize() != pixels) top->setFont(FormFont(pixels));
}

void QtBackend::ActivateRemaining() {
  // With no window manager nobody else activates a window, and keys would be
  // lost: the window that holds the focus, else the first one still shown.
  if (QApplication::activeModalWidget() != nullptr) return;
  Model& model = Model::Instance();
  QWidget* next = Widget(model.TopLevelOf(model.Focus()));
  if (next == nullptr || !next->isVisible()) {
    next = nullptr;
    for (HWINDOW h : model.TopLevelWindows()) {
      QWidget* candidate = Widget(h);
      if (candidate != nullptr && candidate->isVisible()) {
        next = candidate;
        break;
      }
    }
  }
  if (next != nullptr) next->activateWindow();
}

// ---- a person's input ---------------------------------------------------------

void QtBackend::Queue(Input input) {
  pending_.push_back(std::move(input));
}

void QtBackend::Deliver(const Input& input) {
  Model& model = Model::Instance();
  switch (input.kind) {
    case Input::Kind::Key: {
      keyboardFocus_ = true;
      const HWINDOW target = model.KeyTarget(input.topLevel);
      const auto first =
          input.bytes.empty() ? std::uint8_t{0} : static_cast<std::uint8_t>(input.bytes[0]);
      model.PostKey(target, input.vk, input.shift, input.alt, first);
      // A letter folded to two (ĉ -> ch) types its second as a character.
      for (std::size_t i = 1; i < input.bytes.size(); ++i)
        model.PostChar(target, static_cast<std::uint8_t>(input.bytes[i]));
      if (input.event && !input.alt) {
        editKeys_.push_back(KeyForEdit{target, input.vk, input.event});
        if (editKeys_.size() > kMaxEditKeys) editKeys_.pop_front();
      }
      break;
    }
    case Input::Kind::Chars: {
      const HWINDOW target = model.KeyTarget(input.topLevel);
      for (char c : input.bytes) model.PostChar(target, static_cast<std::uint8_t>(c));
      break;
    }
    case Input::Kind::Click:
      keyboardFocus_ = false;
      model.PostClick(input.where);
      break;
    case Input::Kind::ListDown:
      keyboardFocus_ = false;
      model.PostListClick(input.where, input.line, false);
      break;
    case Input::Kind::ListDouble: {
      // The press before it has selected the line already; this is the
      // double-click's own message, notification 2.
      keyboardFocus_ = false;
      const LPARAM at = MAKELPARAM(static_cast<std::uint16_t>(input.line), 0);
      model.Post(Msg(input.where, WM_LBUTTONDBLCLK, 0, at));
      model.Post(Msg(input.where, WM_LBUTTONUP, 0, at));
      break;
    }
    case Input::Kind::Close: model.PostClose(input.topLevel); break;
    case Input::Kind::Activate: {
      // An activated window takes the focus it last had, as a frame does.
      if (model.TopLevelOf(model.Focus()) == input.topLevel) break;
      QWidget* top = Widget(input.topLevel);
      HWINDOW h = top != nullptr ? Handle(top->focusWidget()) : 0;
      model.SetFocus(h != 0 ? h : input.topLevel);
      break;
    }
  }
}

bool QtBackend::DeliverNext(HWINDOW blockedOwner, bool insideBox) {
  Model& model = Model::Instance();
  while (!pending_.empty()) {
    Input input = std::move(pending_.front());
    pending_.pop_front();
    if (model.Find(input.topLevel) == nullptr) continue;  // its window is gone
    // While a box is up its owner takes no input, not even input made before
    // the box appeared (the second click of a double-click, say).
    if (insideBox && (blockedOwner == 0 || input.topLevel == blockedOwner)) continue;
    if (input.kind != Input::Kind::Key && input.kind != Input::Kind::Chars &&
        model.Find(input.where) == nullptr)
      continue;
    const std::size_t before = model.QueueLength();
    Deliver(input);
    if (model.QueueLength() > before || input.kind == Input::Kind::Activate) return true;
  }
  return false;
}

void QtBackend::FlushDeletes() {
  if (insideQt_ == 0) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool QtBackend::WaitForInput() {
  Model& model = Model::Instance();
  for (;;) {
    if (stopped_) return false;
    if (DeliverNext(0, false) || model.QueueLength() > 0) return true;
    // Settle what Qt has in hand (a first show, a resize) before waiting.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (!pending_.empty() || model.QueueLength() > 0) continue;
    FlushDeletes();
    if (idleHook_) {
      if (!idleHook_()) return false;
      continue;
    }
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
}

int QtBackend::ShowMessageBox(const MessageBoxCall& call) {
  Model& model = Model::Instance();
  const HWINDOW owner = model.TopLevelOf(call.owner);
  QPointer<QWidget> ownerWidget = Widget(owner);

  QPointer<QMessageBox> box = new QMessageBox(ownerWidget);
  box->setWindowTitle(ToQt(call.caption));
  box->setTextFormat(Qt::PlainText);
  box->setText(ToQt(call.text));
  box->setIcon(QMessageBox::NoIcon);
  QPushButton* ok = box->addButton(QMessageBox::Ok);
  ok->setIcon(QIcon());  // the theme's tick does not belong on it
  box->setDefaultButton(ok);
  box->setEscapeButton(ok);
  box->setWindowModality(ownerWidget ? Qt::WindowModal : Qt::ApplicationModal);
  bool done = false;
  QObject::connect(box, &QDialog::finished, box, [&done] { done = true; });
  QMessageBox* const shown = box;  // the QPointer empties if its owner goes first
  openBoxes_.push_back(shown);
  box->show();
  box->raise();
  box->activateWindow();

  // A loop of our own rather than exec(): the program's queue keeps moving,
  // and the other windows keep working as under the classic box.
  bool hooked = false;
  while (!done && box && !stopped_) {
    if (DeliverNext(owner, true)) {
      while (model.QueueLength() > 0 && !stopped_) {
        MSG msg;
        model.GetMessage(&msg);
        model.TranslateMessage(msg);
        model.Dispatch(msg);
      }
      continue;
    }
    if (!hooked && boxHook_) {
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      hooked = true;
      if (box) boxHook_(call, *box);
      continue;
    }
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  std::erase(openBoxes_, shown);
  delete box.data();
  if (ownerWidget && ownerWidget->isVisible() && QApplication::activeModalWidget() == nullptr)
    ownerWidget->activateWindow();
  return IDOK;
}

// ---- edit fields ----------------------------------------------------------------

void QtBackend::ApplyToEdit(HWINDOW h, QKeyEvent& event) {
  QWidget* edit = Widget(h);
  if (edit == nullptr) return;
  std::unique_ptr<QKeyEvent> copy(static_cast<QKeyEvent*>(event.clone()));
  forwarding_ = true;
  ++mirroring_;
  QCoreApplication::sendEvent(edit, copy.get());
  --mirroring_;
  forwarding_ = false;
}

void QtBackend::ReportEdit(HWINDOW h) {
  auto* edit = qobject_cast<QLineEdit*>(Widget(h));
  if (edit == nullptr) return;
  const QString shown = edit->text();
  std::string bytes = FromQt(shown);
  const QString kept = ToQt(bytes);
  if (kept != shown) {
    // What is stored is exactly what is shown.
    const auto caret = static_cast<int>(FromQt(shown.left(edit->cursorPosition())).size());
    ++mirroring_;
    edit->setText(kept);
    edit->setCursorPosition(caret);
    --mirroring_;
  }
  Model::Instance().EditChanged(h, std::move(bytes));
}

bool QtBackend::EditInput(const Window& w, const MSG& msg) {
  auto* edit = qobject_cast<QLineEdit*>(Widget(w.handle));
  if (edit == nullptr) return false;
  if (msg.message == WM_KEYDOWN) {
    std::shared_ptr<QKeyEvent> event;
    auto it = std::find_if(editKeys_.begin(), editKeys_.end(), [&](const KeyForEdit& k) {
      return k.target == w.handle && k.vk == msg.wParam;
    });
    if (it != editKeys_.end()) {
      event = it->event;
      editKeys_.erase(editKeys_.begin(), it + 1);
    } else {
      // Not a key of a person's here (a script posted it): make one up.
      const Qt::Key key = QtKey(msg.wParam);
      if (key == Qt::Key_unknown) return true;
      const bool shift = Model::Instance().GetKeyState(VK_SHIFT) < 0;
      event = std::make_shared<QKeyEvent>(QEvent::KeyPress, key,
                                          shift ? Qt::ShiftModifier : Qt::NoModifier);
    }
    if (ReachesEditAsCharacter(*event)) return true;  // it comes back as WM_CHAR
    ApplyToEdit(w.handle, *event);
  } else if (msg.message == WM_CHAR) {
    const auto ch = static_cast<std::uint8_t>(msg.wParam);
    ++mirroring_;
    if (ch == '\b')
      edit->backspace();
    else if (ch >= 0x20 && ch != 0x7F)
      edit->insert(QString(QChar(static_cast<char16_t>(cp1252::ToUnicode(ch)))));
    --mirroring_;
    if (ch != '\b' && (ch < 0x20 || ch == 0x7F)) return true;
  } else {
    return true;
  }
  ReportEdit(w.handle);
  return true;
}

}  // namespace platform
