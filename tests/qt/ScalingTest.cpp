// The window at any size a person gives it: every caption whole in its
// widget, the text and the marks growing with the smaller of the two scale
// factors, and no shrinking below the grid the program lays out on.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/qt/qt_program.h"

namespace {

using Scaling = testsupport::QtProgram;

// How one control's caption sits in the room the style gives it: `fill` is
// its share of that room in its tighter direction (above 1: it is cut).
struct Caption {
  std::string text;
  double fill = 0;
  bool markInside = true;  // the radio or check mark within the widget
  int mark = 0;            // the mark's height
};

double Fill(const QRect& room, const QRect& needed) {
  if (room.width() <= 0 || room.height() <= 0) return 99;
  return std::max(static_cast<double>(needed.width()) / room.width(),
                  static_cast<double>(needed.height()) / room.height());
}

Caption Measure(QWidget* widget) {
  Caption caption;
  const QFontMetrics metrics(widget->font());
  QStyle* style = widget->style();
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    caption.text = label->text().toStdString();
    const int flags = static_cast<int>(label->alignment()) | Qt::TextWordWrap;
    const QRect room = label->contentsRect();
    caption.fill = Fill(room, metrics.boundingRect(room, flags, label->text()));
    return caption;
  }
  auto* button = qobject_cast<QAbstractButton*>(widget);
  if (button == nullptr) return caption;
  QStyleOptionButton option;
  option.initFrom(button);
  option.text = button->text();
  caption.text = button->text().toStdString();
  QStyle::SubElement contents = QStyle::SE_PushButtonContents;
  if (qobject_cast<QCheckBox*>(button) != nullptr || qobject_cast<QRadioButton*>(button)) {
    const bool radio = qobject_cast<QRadioButton*>(button) != nullptr;
    const QRect mark = style->subElementRect(
        radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &option, button);
    caption.markInside = button->rect().contains(mark);
    caption.mark = mark.height();
    contents = radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents;
  }
  if (button->text().isEmpty()) return caption;
  const QRect room = style->subElementRect(contents, &option, button);
  const int flags = Qt::TextShowMnemonic |
                    (contents == QStyle::SE_PushButtonContents ? Qt::AlignCenter
                                                               : Qt::AlignLeft | Qt::AlignVCenter);
  caption.fill = Fill(room, metrics.boundingRect(room, flags, button->text()));
  return caption;
}

// What a person sees of the main window at one size.
struct View {
  QSize client;
  int fontPixels = 0;
  double tightest = 0;  // the fullest caption's fill
  std::vector<std::string> cut;
  std::vector<std::string> marksOutOfProportion;
};

View Look(testsupport::QtPerson& person, HWINDOW window, const HWINDOW* controls, int count) {
  View view;
  QWidget* top = person.backend().Widget(window);
  view.client = top->size();
  view.fontPixels = QFontInfo(top->font()).pixelSize();
  for (int row = 1; row <= count; ++row) {
    QWidget* widget = person.backend().Widget(controls[row]);
    const Caption caption = Measure(widget);
    view.tightest = std::max(view.tightest, caption.fill);
    if (caption.fill > 1 || !caption.markInside)
      view.cut.push_back(std::to_string(row) + " " + caption.text);
    // A mark as tall as the text's letters are high, give or take a fifth.
    const int em = QFontInfo(widget->font()).pixelSize();
    if (caption.mark != 0 && (caption.mark * 5 < em * 4 || caption.mark * 5 > em * 6))
      view.marksOutOfProportion.push_back(std::to_string(row));
  }
  return view;
}

TEST_F(Scaling, EveryCaptionIsWholeAndTheTextFollowsTheSmallerFactor) {
  const std::vector<QSize> sizes{{300, 180}, {400, 700},  {400, 240},  {584, 251},
                                 {450, 200}, {1200, 180}, {1200, 400}, {1800, 1000}};
  std::vector<View> views;
  for (const QSize& size : sizes) {
    Then([&, size] { person_.Resize(HWND, size.width(), size.height()); });
    Then([&] { views.push_back(Look(person_, HWND, HCTLOBJ, NBRCTL)); });
  }
  Then([&] {
    person_.backend().Widget(HWND)->showMaximized();
    QCoreApplication::processEvents();
  });
  Then([&] { views.push_back(Look(person_, HWND, HCTLOBJ, NBRCTL)); });
  CloseMain();
  EXPECT_EQ(Run(), 0);

  ASSERT_EQ(views.size(), sizes.size() + 1);
  for (std::size_t i = 0; i < views.size(); ++i) {
    const View& view = views[i];
    if (i < sizes.size()) {
      EXPECT_EQ(view.client, sizes[i]);
    }
    EXPECT_EQ(view.cut, std::vector<std::string>{})
        << view.client.width() << "x" << view.client.height();
    EXPECT_EQ(view.marksOutOfProportion, std::vector<std::string>{})
        << view.client.width() << "x" << view.client.height();
    // The text uses the room it has rather than staying small.
    EXPECT_GT(view.tightest, 0.75) << view.client.width() << "x" << view.client.height();
  }
  // 400 x 700 is as wide as 400 x 240, and 1200 x 180 as high as 300 x 180:
  // the extra room the other way leaves the text as it is.
  EXPECT_EQ(views[1].fontPixels, views[2].fontPixels);
  EXPECT_EQ(views[5].fontPixels, views[0].fontPixels);
  EXPECT_GT(views[7].fontPixels, 4 * views[0].fontPixels);
  EXPECT_GT(views.back().fontPixels, views[3].fontPixels);
}

TEST_F(Scaling, TheWindowsStopShrinkingAtTheirGrids) {
  QSize main, list;
  HWINDOW listWindow = 0;
  std::vector<std::string> cut;
  Then([&] { person_.Resize(HWND, 120, 90); });
  Then([&] {
    main = person_.backend().Widget(HWND)->size();
    person_.Alt('o');
  });
  Then([&] {
    for (HWINDOW h : platform::Model::Instance().TopLevelWindows())
      if (h != HWND) listWindow = h;
    ASSERT_NE(listWindow, 0) << "\"List&o\" opened no window";
    person_.Resize(listWindow, 100, 100);
  });
  Then([&] {
    ASSERT_NE(listWindow, 0);
    list = person_.backend().Widget(listWindow)->size();
    cut = Look(person_, listWindow, HCTLOBJLISTO, NBRCTLLISTO).cut;
    person_.Close(listWindow);
  });
  CloseMain();
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(main, QSize(300, 180));
  EXPECT_EQ(list, QSize(276, 169));
  EXPECT_EQ(cut, std::vector<std::string>{});
}

}  // namespace
