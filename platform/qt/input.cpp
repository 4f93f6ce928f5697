#include "platform/qt/input.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QWindow>

#include <algorithm>
#include <memory>

#include "platform/qt/key_translation.h"
#include "platform/qt/qt_text.h"
#include "text/cp1252.h"

namespace platform {

namespace {

// Original key events kept for edit fields, in case many never reach one.
constexpr std::size_t kMaxEditKeys = 64;

}  // namespace

// ---- the event filter -----------------------------------------------------------

bool QtBackend::Filter::eventFilter(QObject* object, QEvent* event) {
  if (event->type() == QEvent::Expose) {
    // A window is shown once it is framed: its frame is known now if ever.
    if (auto* window = qobject_cast<QWindow*>(object)) backend_.FitToFrame(window);
    return false;
  }
  auto* widget = qobject_cast<QWidget*>(object);
  if (widget == nullptr) return false;
  const HWINDOW top = backend_.Handle(widget->window());
  if (top == 0) return false;  // not ours: a message box, say
  switch (event->type()) {
    case QEvent::ShortcutOverride:
      // Accepted, Alt+letter stays an ordinary key press and never fires a
      // '&' shortcut of Qt's own.
      if (backend_.forwarding_ > 0) return false;
      event->accept();
      return true;
    case QEvent::KeyPress:
      if (backend_.forwarding_ > 0) return false;
      OnKey(top, *static_cast<QKeyEvent*>(event));
      return true;
    case QEvent::KeyRelease: return backend_.forwarding_ == 0;
    case QEvent::InputMethod: return OnInputMethod(top, *static_cast<QInputMethodEvent*>(event));
    case QEvent::WindowActivate:
      if (widget->isWindow()) {
        backend_.BringBoxForward(top);
        // A disabled window (the owner of a modal one) hands the activation
        // on to the window that takes input, as the classic platform does.
        if (!Model::Instance().TakesInput(top)) {
          backend_.BringEnabledForward();
          return false;
        }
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
    // Menus are the program's, asked for through the queue: none of Qt's.
    case QEvent::ContextMenu: return true;
    default: return false;
  }
}

void QtBackend::Filter::OnKey(HWINDOW top, const QKeyEvent& e) {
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
bool QtBackend::Filter::OnInputMethod(HWINDOW top, QInputMethodEvent& e) {
  if (backend_.forwarding_ > 0 || e.commitString().isEmpty()) return false;
  Input input;
  input.kind = Input::Kind::Chars;
  input.topLevel = top;
  input.bytes = FromQt(e.commitString());
  e.setCommitString(QString());
  if (!input.bytes.empty()) backend_.Queue(std::move(input));
  return false;
}

bool QtBackend::Filter::OnMouse(QWidget* widget, HWINDOW top, const QMouseEvent& e) {
  // A right click goes to the model, which finds what is at its point (as
  // the classic platform does, on release); no widget sees it.
  if (e.button() == Qt::RightButton || (e.buttons() & Qt::RightButton) != 0) {
    if (e.type() == QEvent::MouseButtonRelease && e.button() == Qt::RightButton) {
      const QPoint at = widget->mapTo(widget->window(), e.position().toPoint());
      Input input;
      input.kind = Input::Kind::RightClick;
      input.where = input.topLevel = top;
      input.x = at.x();
      input.y = at.y();
      backend_.Queue(std::move(input));
    }
    return true;
  }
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

// ---- the queue ------------------------------------------------------------------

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
    case Input::Kind::RightClick:
      keyboardFocus_ = false;
      model.PostRightClick(input.topLevel, input.x, input.y);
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
      if (!model.TakesInput(input.topLevel)) break;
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

// ---- edit fields ----------------------------------------------------------------

void QtBackend::ApplyToEdit(HWINDOW h, QKeyEvent& event) {
  QWidget* edit = Widget(h);
  if (edit == nullptr) return;
  std::unique_ptr<QKeyEvent> copy(static_cast<QKeyEvent*>(event.clone()));
  const Depth forwarding(forwarding_);
  const Depth mirroring(mirroring_);
  QCoreApplication::sendEvent(edit, copy.get());
}

void QtBackend::ReportEdit(HWINDOW h) {
  auto* edit = qobject_cast<QLineEdit*>(Widget(h));
  if (edit == nullptr) return;
  const QString shown = edit->text();
  std::string bytes = Model::EditableText(FromQt(shown));
  const QString kept = ToQt(bytes);
  if (kept != shown) {
    // What is stored is exactly what is shown.
    const auto caret = static_cast<int>(FromQt(shown.left(edit->cursorPosition())).size());
    const Depth mirroring(mirroring_);
    edit->setText(kept);
    edit->setCursorPosition(caret);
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
    {
      const Depth mirroring(mirroring_);
      if (ch == '\b')
        edit->backspace();
      else if (ch >= 0x20 && ch != 0x7F)
        edit->insert(QString(QChar(static_cast<char16_t>(cp1252::ToUnicode(ch)))));
    }
    if (ch != '\b' && (ch < 0x20 || ch == 0x7F)) return true;
  } else {
    return true;
  }
  ReportEdit(w.handle);
  return true;
}

}  // namespace platform
