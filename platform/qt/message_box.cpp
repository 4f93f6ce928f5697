#include "platform/qt/message_box.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTextDocument>
#include <QTextOption>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

constexpr int kMargin = 12;
// What a window manager's title bar and borders take at most, before the
// box is shown and its real frame is known.
constexpr int kFrameAllowance = 48;
// The smallest width a wrapped text is given, so that a box of one long word
// does not become a column.
constexpr int kMinWrapWidth = 160;

}  // namespace

// ---- the text -------------------------------------------------------------------

BoxText::BoxText(const QString& text, QWidget* parent)
    : QWidget(parent), text_(text), document_(std::make_unique<QTextDocument>()) {
  document_->setDocumentMargin(0);
  document_->setUndoRedoEnabled(false);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  document_->setDefaultTextOption(option);
  document_->setDefaultFont(font());
  document_->setPlainText(text_);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

BoxText::~BoxText() = default;

void BoxText::SetMargin(int pixels) {
  document_->setDocumentMargin(pixels);
  updateGeometry();
}

void BoxText::LayOut(int width) const {
  if (document_->textWidth() != width) document_->setTextWidth(width);
}

int BoxText::NaturalWidth() const {
  LayOut(-1);
  return static_cast<int>(std::ceil(document_->idealWidth()));
}

int BoxText::heightForWidth(int width) const {
  LayOut(width);
  return static_cast<int>(std::ceil(document_->size().height()));
}

void BoxText::changeEvent(QEvent* e) {
  if (e->type() == QEvent::FontChange) {
    document_->setDefaultFont(font());
    updateGeometry();
  }
  QWidget::changeEvent(e);
}

void BoxText::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  LayOut(width());
  QAbstractTextDocumentLayout::PaintContext context;
  context.palette = palette();
  context.palette.setColor(QPalette::Text, palette().color(QPalette::WindowText));
  document_->documentLayout()->draw(&painter, context);
}

// ---- the box --------------------------------------------------------------------

// The scrolled area around the text, with the size the box first gives it.
// It shows its scroll bar only when the text at the area's whole width is
// taller than the area: QScrollArea's own "as needed" keeps a bar it showed
// while the box was still small, and the narrower text then breaks a line
// and needs the bar for good.
class MessageBoxDialog::Area final : public QScrollArea {
 public:
  using QScrollArea::QScrollArea;
  void SetHint(QSize hint) {
    hint_ = hint;
    updateGeometry();
  }
  QSize sizeHint() const override { return hint_; }
  // QAbstractScrollArea's would make room for a whole scroll bar's arrows,
  // a box of two lines twice as tall as its text.
  QSize minimumSizeHint() const override {
    return hint_.boundedTo(QSize(kMinWrapWidth, fontMetrics().height()));
  }

 protected:
  bool event(QEvent* e) override {
    // The area's own size, not its viewport's, which a bar already narrows.
    if (e->type() == QEvent::Resize) {
      const QWidget* text = widget();
      const QSize room = contentsRect().size();
      const bool tall = text != nullptr && text->heightForWidth(room.width()) > room.height();
      setVerticalScrollBarPolicy(tall ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    }
    return QScrollArea::event(e);
  }

 private:
  QSize hint_;
};

MessageBoxDialog::MessageBoxDialog(const QString& caption, const QString& text, QWidget* owner,
                                   UINT type)
    : MessageBoxDialog(caption, text, owner, type, {}, {}, {}) {}

MessageBoxDialog::MessageBoxDialog(const QString& caption, const QString& text, QWidget* owner,
                                   UINT type, const QString& yes, const QString& no,
                                   const QString& details)
    : QDialog(owner), type_(type) {
  setWindowTitle(caption);
  area_ = new Area(this);
  area_->setFrameShape(QFrame::NoFrame);
  area_->setFocusPolicy(Qt::NoFocus);
  area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area_->setWidgetResizable(true);
  text_ = new BoxText(text, area_);
  area_->setWidget(text_);

  if (!details.isEmpty()) {
    detailsArea_ = new Area(this);
    detailsArea_->setFrameShape(QFrame::StyledPanel);
    detailsArea_->setFocusPolicy(Qt::NoFocus);
    detailsArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    detailsArea_->setWidgetResizable(true);
    QString lines = details;
    if (lines.endsWith('\n')) lines.chop(1);
    details_ = new BoxText(lines, detailsArea_);
    details_->SetMargin(kMargin / 4);  // the lines clear of the pane's frame
    detailsArea_->setWidget(details_);
  }

  if ((type & MB_TYPEMASK) == MB_YESNO) {
    buttons_ = {{IDYES, new QPushButton(yes.isEmpty() ? QStringLiteral("&Jes") : yes, this)},
                {IDNO, new QPushButton(no.isEmpty() ? QStringLiteral("&Ne") : no, this)}};
  } else {
    buttons_ = {{IDOK, new QPushButton(QStringLiteral("&OK"), this)}};
  }
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(kMargin / 2);
  buttons->addStretch();
  for (const Choice& choice : buttons_) {
    choice.button->setAutoDefault(true);
    const int id = choice.id;
    QObject::connect(choice.button, &QPushButton::clicked, this, [this, id] { done(id); });
    buttons->addWidget(choice.button);
  }
  buttons->addStretch();
  QPushButton* byDefault = buttons_[DefaultAnswer(type) == IDNO ? 1 : 0].button;
  byDefault->setDefault(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  layout->setSpacing(kMargin);
  layout->addWidget(area_, 1);
  if (detailsArea_ != nullptr) layout->addWidget(detailsArea_);
  layout->addLayout(buttons);
  byDefault->setFocus();
  FitToText();
}

MessageBoxDialog::~MessageBoxDialog() = default;

const QString& MessageBoxDialog::text() const {
  return text_->text();
}

QScrollArea* MessageBoxDialog::textArea() const {
  return area_;
}

QScrollArea* MessageBoxDialog::detailsArea() const {
  return detailsArea_;
}

QPushButton* MessageBoxDialog::Button(int id) const {
  for (const Choice& choice : buttons_)
    if (choice.id == id) return choice.button;
  return nullptr;
}

QPushButton* MessageBoxDialog::DefaultButton() const {
  for (const Choice& choice : buttons_)
    if (choice.button->isDefault()) return choice.button;
  return nullptr;
}

int MessageBoxDialog::Answer() const {
  // Escape rejects: the box's "no", or its only button.
  const int answer = result();
  if ((type_ & MB_TYPEMASK) == MB_YESNO) return answer == IDYES ? IDYES : IDNO;
  return IDOK;
}

void MessageBoxDialog::FitToText() {
  const QWidget* owner = parentWidget();
  QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
  const QRect available = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  const int chromeWidth = 2 * kMargin;
  int buttonsHeight = 0;
  int buttonsWidth = 0;
  for (const Choice& choice : buttons_) {
    buttonsHeight = std::max(buttonsHeight, choice.button->sizeHint().height());
    buttonsWidth += choice.button->sizeHint().width() + (buttonsWidth > 0 ? kMargin / 2 : 0);
  }
  int chromeHeight = 3 * kMargin + buttonsHeight;
  const int widest = std::max(available.width() * 5 / 8 - chromeWidth, kMinWrapWidth);
  int natural = text_->NaturalWidth();
  int detailsWidth = 0;
  if (details_ != nullptr) {
    // The pane's frame and its scroll bar, which it may need, beside its lines.
    const int frame = 2 * detailsArea_->frameWidth();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, detailsArea_);
    detailsWidth = std::min(details_->NaturalWidth(), widest - frame - bar);
    natural = std::max(natural, detailsWidth + frame + bar);
    const int lineHeight = details_->fontMetrics().lineSpacing();
    const int paneHeight =
        std::min(details_->heightForWidth(detailsWidth), kDetailLines * lineHeight) + frame;
    detailsArea_->SetHint(QSize(detailsWidth + frame + bar, paneHeight));
    chromeHeight += kMargin + paneHeight;
  }
  int width = std::max(std::min(natural, widest), buttonsWidth);
  const int needed = text_->heightForWidth(width);
  const int tallest = std::max(available.height() - kFrameAllowance - chromeHeight, 1);
  int height = needed;
  if (needed > tallest) {
    // Too tall for the screen: the text keeps its width beside a scroll bar.
    height = tallest;
    width += style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area_);
  }
  area_->SetHint(QSize(width, height));
  resize(sizeHint());
}

void MessageBoxDialog::keyPressEvent(QKeyEvent* e) {
  // The page keys scroll the details, or a text taller than the box; every
  // other key is the dialog's (Return and Escape close it).
  QScrollBar* bar = (detailsArea_ != nullptr ? detailsArea_ : area_)->verticalScrollBar();
  switch (e->key()) {
    case Qt::Key_PageUp: bar->triggerAction(QAbstractSlider::SliderPageStepSub); return;
    case Qt::Key_PageDown: bar->triggerAction(QAbstractSlider::SliderPageStepAdd); return;
    case Qt::Key_Home: bar->triggerAction(QAbstractSlider::SliderToMinimum); return;
    case Qt::Key_End: bar->triggerAction(QAbstractSlider::SliderToMaximum); return;
    default: break;
  }
  // A button's mnemonic letter alone presses it too, as in the classic box
  // (with Alt it is Qt's shortcut, and comes here only where that is off).
  const Qt::KeyboardModifiers mods = e->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
  if (e->key() >= Qt::Key_A && e->key() <= Qt::Key_Z &&
      (mods == Qt::NoModifier || mods == Qt::AltModifier)) {
    for (const Choice& choice : buttons_) {
      const QString text = choice.button->text();
      const auto amp = text.indexOf('&');
      if (amp < 0 || amp + 1 >= text.size()) continue;
      if (text.at(amp + 1).toUpper().unicode() == e->key()) {
        choice.button->click();
        return;
      }
    }
  }
  QDialog::keyPressEvent(e);
}

}  // namespace platform
