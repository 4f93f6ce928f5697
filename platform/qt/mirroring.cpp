#include "platform/qt/qt_backend.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>

#include "platform/qt/input.h"
#include "platform/qt/message_box.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/wait_cursor.h"

namespace platform {

namespace {

// Text in pixels, so that it fits the boxes the program computes whatever the
// screen's resolution says. A window laid out on a grid has its smallest text
// at the grid's size, where a unit is a pixel: a font of 6.5 pixels in lines
// of at most 8 (the lowest labels' height), at which every caption fits. A
// window without a grid has the form font at its first size.
constexpr double kGridFontPixels = 6.5;
constexpr double kGridLinePixels = 8;
constexpr int kFontPixels = 11;
constexpr int kMinFontPixels = 5;
constexpr int kBoxFontPixels = 13;

QFont FormFont(int pixels) {
  QFont font;
  font.setFamilies({"DejaVu Sans", "Noto Sans", "Liberation Sans", "Nimbus Sans"});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixels);
  return font;
}

// The height of a line as text is laid out, in whole pixels.
int LineHeight(int pixels) {
  return static_cast<int>(std::ceil(QFontMetricsF(FormFont(pixels)).height()));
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

// Fusion, with its radio and check marks in proportion to the text beside
// them: they grow and shrink with the window's font as the fields do.
class ScaledMarks final : public QProxyStyle {
 public:
  explicit ScaledMarks(QStyle* base) : QProxyStyle(base) {}

  int pixelMetric(PixelMetric metric, const QStyleOption* option,
                  const QWidget* widget) const override {
    if (widget != nullptr) {
      const int pixels = QFontInfo(widget->font()).pixelSize();
      switch (metric) {
        case PM_IndicatorWidth:
        case PM_IndicatorHeight:
        case PM_ExclusiveIndicatorWidth:
        case PM_ExclusiveIndicatorHeight: return pixels;
        case PM_CheckBoxLabelSpacing:
        case PM_RadioButtonLabelSpacing: return (pixels + 3) / 4;
        default: break;
      }
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
  }
};

}  // namespace

// The top-level window: its close box asks the program (WM_CLOSE), a size
// the person gives it is reported as the new client area, and once its frame
// is known it takes the outer size the program asked for.
class QtBackend::TopLevel final : public QWidget {
 public:
  TopLevel(QtBackend& backend, HWINDOW handle) : backend_(backend), handle_(handle) {}

  // The outer size the program asked for, and the frame it was fitted to.
  QSize outer;
  QMargins frame;

 protected:
  bool event(QEvent* e) override {
    const bool handled = QWidget::event(e);
    switch (e->type()) {
      // The window manager's frame comes some time after the window is
      // mapped, with a move or a resize.
      case QEvent::Show:
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::WindowStateChange: backend_.FitToFrame(handle_); break;
      default: break;
    }
    return handled;
  }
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

QtBackend::QtBackend()
    : filter_(std::make_unique<Filter>(*this)), waitCursor_(std::make_unique<WaitCursor>()) {
  // One look everywhere: the desktop's theme decides neither sizes nor colours.
  if (QStyle* fusion = QStyleFactory::create("Fusion")) {
    auto* style = new ScaledMarks(fusion);  // the application's to delete
    QApplication::setStyle(style);
    QApplication::setPalette(style->standardPalette());
  }
  QApplication::setFont(FormFont(kBoxFontPixels));
  QGuiApplication::setDesktopFileName("demandaro");
  QApplication::setWindowIcon(QIcon::fromTheme("demandaro"));
  qApp->installEventFilter(filter_.get());
}

QtBackend::~QtBackend() {
  qApp->removeEventFilter(filter_.get());
  widgets_.clear();
  handles_.clear();
  topLevels_.clear();  // their controls go with them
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

void QtBackend::Stop() {
  stopped_ = true;
  if (openMenu_ != nullptr) openMenu_->close();
}

bool QtBackend::WaitCursorShown() const {
  return waitCursor_->shown();
}

int QtBackend::WaitCursorTimesShown() const {
  return waitCursor_->timesShown();
}

void QtBackend::BusyStarted() {
  waitCursor_->Note();
}

void QtBackend::ShowWaitCursor() {
  waitCursor_->Show();
}

void QtBackend::BusyEnded(bool) {
  waitCursor_->Restore();
}

// ---- the model shown --------------------------------------------------------

void QtBackend::WindowCreated(const Window& w) {
  QWidget* widget = nullptr;
  const Depth mirroring(mirroring_);
  if (w.parent == 0) {
    auto owned = std::make_unique<TopLevel>(*this, w.handle);
    TopLevel* top = owned.get();
    topLevels_[w.handle] = std::move(owned);
    top->setWindowTitle(ToQt(w.text));
    // The classes' background is the white stock brush.
    QPalette palette = top->palette();
    palette.setColor(QPalette::Window, Qt::white);
    top->setPalette(palette);
    top->setAutoFillBackground(true);
    top->move(w.rect.x, w.rect.y);
    if (auto grid = grids_.find(w.className); grid != grids_.end()) {
      scales_[w.handle] =
          Scale{grid->second.first, grid->second.second, kGridFontPixels, kGridLinePixels};
      // Below its grid a layout would cut its captions.
      top->setMinimumSize(grid->second.first, grid->second.second);
    } else {
      scales_[w.handle] = Scale{std::max(w.clientWidth, 1), std::max(w.clientHeight, 1),
                                double{kFontPixels}, double(LineHeight(kFontPixels))};
    }
    // Until the window manager tells, the frame is the model's.
    top->outer = QSize(w.rect.width, w.rect.height);
    top->frame = QMargins(0, 0, w.rect.width - w.clientWidth, w.rect.height - w.clientHeight);
    top->resize(ClientFor(*top));
    widget = top;
  } else {
    QWidget* parent = Widget(w.parent);
    if (parent == nullptr) return;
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
        // The classic edit control has no menu; Qt's would be in English.
        edit->setContextMenuPolicy(Qt::PreventContextMenu);
        edit->setText(ToQt(w.text));
        edit->setCursorPosition(0);
        const HWINDOW h = w.handle;
        QObject::connect(edit, &QLineEdit::textEdited, edit, [this, h] {
          // Pasted, dropped or composed by Qt itself: keep only what
          // Windows-1252 holds, and tell the program.
          if (mirroring_ > 0) return;
          const Depth inside(insideQt_);
          ReportEdit(h);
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
        // Shown only: the model selects, on a click the filter hands it.
        list->setSelectionMode(w.IsMultipleSelection() ? QAbstractItemView::MultiSelection
                                                       : QAbstractItemView::SingleSelection);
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
  if (w.parent == 0) ScaleFont(w.handle);
}

void QtBackend::WindowDestroyed(const Window& w) {
  QWidget* widget = Widget(w.handle);
  if (widget == nullptr) return;
  widgets_.erase(w.handle);
  handles_.erase(widget);
  scales_.erase(w.handle);
  std::erase_if(editKeys_, [&](const KeyForEdit& k) { return k.target == w.handle; });
  std::unique_ptr<QWidget> owned;  // a top-level window's; a control's is its parent's
  if (auto it = topLevels_.find(w.handle); it != topLevels_.end()) {
    waitCursor_->Forget();  // before its X window goes
    owned = std::move(it->second);
    topLevels_.erase(it);
  }
  {
    const Depth mirroring(mirroring_);
    widget->hide();
  }
  // Program code that runs inside one of Qt's handlers must not pull the
  // widget from under it.
  if (insideQt_ > 0) {
    widget->deleteLater();
    static_cast<void>(owned.release());  // Qt's to delete now
  } else if (owned != nullptr) {
    owned.reset();
  } else {
    delete widget;  // a control: its parent widget lets go of it
  }
  if (w.parent == 0) ActivateRemaining();
}

void QtBackend::GeometryChanged(const Window& w) {
  QWidget* widget = Widget(w.handle);
  if (widget == nullptr) return;
  const Depth mirroring(mirroring_);
  if (auto it = topLevels_.find(w.handle); it != topLevels_.end()) {
    auto* top = static_cast<TopLevel*>(it->second.get());
    top->outer = QSize(w.rect.width, w.rect.height);
    top->move(w.rect.x, w.rect.y);
    top->resize(ClientFor(*top));
  } else {
    widget->setGeometry(w.rect.x, w.rect.y, w.rect.width, w.rect.height);
  }
}

void QtBackend::Shown(const Window& w, int nCmdShow) {
  QWidget* widget = Widget(w.handle);
  if (widget == nullptr) return;
  const Depth mirroring(mirroring_);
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
}

void QtBackend::TextChanged(const Window& w) {
  QWidget* widget = Widget(w.handle);
  if (widget == nullptr) return;
  const Depth mirroring(mirroring_);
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
}

void QtBackend::CheckChanged(const Window& w) {
  if (auto* button = qobject_cast<QAbstractButton*>(Widget(w.handle))) {
    const Depth mirroring(mirroring_);
    button->setChecked(w.check != 0);  // a push button is not checkable and stays as it is
  }
}

void QtBackend::LinesChanged(const Window& w) {
  auto* list = qobject_cast<QListWidget*>(Widget(w.handle));
  if (list == nullptr) return;
  {
    const Depth mirroring(mirroring_);
    // The model only appends or empties; anything else is rebuilt.
    const auto count = static_cast<std::size_t>(list->count());
    const bool appended =
        count <= w.lines.size() &&
        (count == 0 || list->item(static_cast<int>(count - 1))->text() == ToQt(w.lines[count - 1]));
    if (!appended) list->clear();
    for (std::size_t i = static_cast<std::size_t>(list->count()); i < w.lines.size(); ++i)
      list->addItem(ToQt(w.lines[i]));
  }
  SelectionChanged(w);
}

void QtBackend::SelectionChanged(const Window& w) {
  auto* list = qobject_cast<QListWidget*>(Widget(w.handle));
  if (list == nullptr) return;
  const Depth mirroring(mirroring_);
  if (w.IsMultipleSelection()) {
    // The lines the model selected, and its caret apart from them.
    for (int i = 0; i < list->count(); ++i)
      list->item(i)->setSelected(static_cast<std::size_t>(i) < w.selected.size() &&
                                 w.selected[static_cast<std::size_t>(i)]);
    if (w.cursel >= 0 && w.cursel < list->count()) {
      list->setCurrentRow(w.cursel, QItemSelectionModel::NoUpdate);
      list->scrollToItem(list->item(w.cursel));
    }
  } else if (w.cursel >= 0 && w.cursel < list->count()) {
    list->setCurrentRow(w.cursel);
    list->scrollToItem(list->item(w.cursel));
  } else {
    list->clearSelection();
    list->setCurrentRow(-1);
  }
}

void QtBackend::FocusChanged(HWINDOW newFocus) {
  const Depth mirroring(mirroring_);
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
    const Depth inside(insideQt_);
    Model::Instance().Resize(h, width, height);  // WM_SIZE lays the controls out
  }
  ScaleFont(h);
}

QSize QtBackend::ClientFor(const TopLevel& top) {
  return QSize(std::max(top.outer.width() - top.frame.left() - top.frame.right(), 0),
               std::max(top.outer.height() - top.frame.top() - top.frame.bottom(), 0));
}

void QtBackend::FitToFrame(HWINDOW h) {
  auto it = topLevels_.find(h);
  if (it == topLevels_.end()) return;
  auto* top = static_cast<TopLevel*>(it->second.get());
  const QWindow* window = top->windowHandle();
  // Before it is exposed a window may still be waiting for its frame.
  if (window == nullptr || !window->isExposed()) return;
  const QMargins frame = window->frameMargins();
  if (frame == top->frame) return;
  top->frame = frame;
  // A maximized or minimized window has the size the window manager gives it.
  if ((top->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) !=
      0)
    return;
  top->resize(ClientFor(*top));
}

void QtBackend::FitToFrame(const QWindow* window) {
  for (const auto& [h, top] : topLevels_)
    if (top->windowHandle() == window) FitToFrame(h);
}

void QtBackend::ScaleFont(HWINDOW h) {
  QWidget* top = Widget(h);
  auto it = scales_.find(h);
  if (top == nullptr || it == scales_.end()) return;
  // The boxes grow and shrink with the window, each way by its own factor;
  // the text and the marks follow the smaller, so that every caption that
  // fits at the reference size fits at any other.
  const Scale& scale = it->second;
  const double factor = std::min(static_cast<double>(top->width()) / scale.width,
                                 static_cast<double>(top->height()) / scale.height);
  int pixels = std::max(static_cast<int>(std::floor(scale.fontPixels * factor)), kMinFontPixels);
  // A line's height is not in proportion to the font's size at every size.
  while (pixels > kMinFontPixels && LineHeight(pixels) > std::floor(scale.linePixels * factor))
    --pixels;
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

void QtBackend::FlushDeletes() {
  if (insideQt_ == 0) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void QtBackend::BringBoxForward(HWINDOW topLevel) {
  for (auto it = openBoxes_.rbegin(); it != openBoxes_.rend(); ++it) {
    if (it->owner != 0 && it->owner != topLevel) continue;
    // Once the activation that brought the window forward is over.
    QDialog* box = it->box;
    QTimer::singleShot(0, box, [box] {
      if (!box->isVisible()) return;
      box->raise();
      box->activateWindow();
    });
    return;
  }
}

void QtBackend::BringEnabledForward() {
  const Model& model = Model::Instance();
  const std::vector<HWINDOW> tops = model.TopLevelWindows();
  for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
    QWidget* widget = Widget(*it);
    if (widget == nullptr || !widget->isVisible() || !model.TakesInput(*it)) continue;
    QPointer<QWidget> target = widget;
    QTimer::singleShot(0, widget, [target] {
      if (!target || !target->isVisible()) return;
      target->raise();
      target->activateWindow();
    });
    return;
  }
}

bool QtBackend::RunModal(QDialog* dialog, QWidget* ownerWidget, HWINDOW owner,
                         const std::function<void()>& hand) {
  Model& model = Model::Instance();
  QPointer<QDialog> shown = dialog;  // empties if its owner goes first
  dialog->setWindowModality(ownerWidget ? Qt::WindowModal : Qt::ApplicationModal);
  bool done = false;
  QObject::connect(dialog, &QDialog::finished, dialog, [&done] { done = true; });
  openBoxes_.push_back(OpenBox{dialog, ownerWidget ? owner : HWINDOW{0}});
  dialog->show();
  dialog->raise();
  dialog->activateWindow();

  // A loop of our own rather than exec(): the program's queue keeps moving,
  // and the other windows keep working as under the classic box.
  bool handed = false;
  while (!done && shown && !stopped_) {
    if (DeliverNext(owner, true)) {
      while (model.QueueLength() > 0 && !stopped_) {
        MSG msg;
        model.GetMessage(&msg);
        model.TranslateMessage(msg);
        model.Dispatch(msg);
      }
      model.Idle();
      continue;
    }
    if (!handed) {
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      handed = true;
      if (shown) hand();
      continue;
    }
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  std::erase_if(openBoxes_, [dialog](const OpenBox& open) { return open.box == dialog; });
  waitCursor_->Forget();
  return done && shown;
}

int QtBackend::ShowMessageBox(const MessageBoxCall& call) {
  Model& model = Model::Instance();
  const HWINDOW owner = model.TopLevelOf(call.owner);
  QPointer<QWidget> ownerWidget = Widget(owner);

  QPointer<MessageBoxDialog> box =
      new MessageBoxDialog(ToQt(call.caption), ToQt(call.text), ownerWidget, call.type,
                           ToQt(call.yesCaption), ToQt(call.noCaption), ToQt(call.details));
  const bool done = RunModal(box, ownerWidget, owner, [&] {
    if (boxHook_ && box) boxHook_(call, *box);
  });
  // A box that never closed (its owner went, no input will come) says no.
  const int answer = box && done ? box->Answer() : DefaultAnswer(call.type & MB_TYPEMASK);
  delete box.data();
  if (ownerWidget && ownerWidget->isVisible() && QApplication::activeModalWidget() == nullptr)
    ownerWidget->activateWindow();
  return answer;
}

UINT QtBackend::ShowPopupMenu(const PopupMenuCall& call) {
  Model& model = Model::Instance();
  const HWINDOW owner = model.TopLevelOf(call.owner);
  QWidget* ownerWidget = Widget(owner);
  if (ownerWidget == nullptr || stopped_) return 0;
  QMenu menu(ownerWidget);
  for (const MenuEntry& entry : call.entries) {
    if ((entry.flags & MF_SEPARATOR) != 0) {
      menu.addSeparator();
    } else {
      // '&' marks the mnemonic for Qt as for the program.
      QAction* action = menu.addAction(ToQt(entry.text));
      action->setData(entry.id);
    }
  }
  const POINT client = model.ScreenToClient(owner, call.at);
  const QPoint at = ownerWidget->mapToGlobal(QPoint(client.x, client.y));
  // The classic menu is modal: it has the keyboard and mouse until the
  // person chooses or dismisses it (Escape, a click elsewhere), and the
  // program waits for it.
  openMenu_ = &menu;
  if (menuHook_) {
    QTimer::singleShot(0, &menu, [this, &call, &menu] {
      if (menu.isVisible()) menuHook_(call, menu);
    });
  }
  QAction* chosen = stopped_ ? nullptr : menu.exec(at);
  openMenu_ = nullptr;
  waitCursor_->Forget();
  if (ownerWidget->isVisible() && QApplication::activeModalWidget() == nullptr)
    ownerWidget->activateWindow();
  // The owner's activation lands before the chosen command runs: a window
  // that the command opens must not lose the keyboard to it afterwards.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  return chosen != nullptr ? chosen->data().toUInt() : 0;
}

HINSTANCE QtBackend::ShellExecute(const ShellExecuteCall& call) {
  // The desktop's own opener, started apart from us (no shell between) and
  // left to run: its browser outlives the program.
  const QString opener = QStandardPaths::findExecutable("xdg-open");
  if (opener.isEmpty()) return SE_ERR_FNF;
  const QString file = QFileInfo(QFile::decodeName(call.file.c_str())).absoluteFilePath();
  if (!QProcess::startDetached(opener, {file})) return SE_ERR_ACCESSDENIED;
  return 42;
}

}  // namespace platform
