// The message box as a person reads it: every line of its text visible, or
// within reach of its scroll bar, and the box on the screen.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>

#include <string>
#include <vector>

#include "platform/qt/message_box.h"
#include "tests/qt/qt_program.h"

namespace {

using platform::MessageBoxDialog;
using MessageBoxes = testsupport::QtProgram;

// The box's text laid out again as a person expects it: wrapped at spaces,
// and anywhere inside a word wider than the text's width.
struct Layout {
  int lines = 0;
  int height = 0;
  bool linesFit = true;  // no line wider than the width it was laid out for
};

Layout LayOut(const QString& text, const QFont& font, int width) {
  Layout result;
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  for (const QString& paragraph : text.split('\n')) {
    QTextLayout layout(paragraph, font);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      ++result.lines;
      result.height += static_cast<int>(line.height());
      if (line.naturalTextWidth() > width) result.linesFit = false;
    }
    layout.endLayout();
  }
  return result;
}

// What a person sees of one box.
struct Seen {
  std::string caption;
  int lines = 0;
  bool linesFit = false;
  bool allVisible = false;  // every line shows without scrolling
  bool scrolls = false;     // the scroll bar reaches the last line
  bool onScreen = false;
};

Seen Look(MessageBoxDialog& box) {
  QCoreApplication::processEvents();
  Seen seen;
  seen.caption = box.windowTitle().toStdString();
  QWidget* text = box.textWidget();
  QWidget* viewport = box.textArea()->viewport();
  const QScrollBar* bar = box.textArea()->verticalScrollBar();
  const Layout layout = LayOut(box.text(), text->font(), text->width());
  seen.lines = layout.lines;
  seen.linesFit = layout.linesFit && text->width() <= viewport->width();
  seen.allVisible = text->height() >= layout.height && viewport->height() >= text->height();
  seen.scrolls = text->height() >= layout.height && bar->maximum() > 0 &&
                 bar->maximum() >= text->height() - viewport->height();
  seen.onScreen = box.screen()->availableGeometry().contains(box.frameGeometry());
  return seen;
}

TEST_F(MessageBoxes, ShowsEveryLineOfItsTextWithinTheScreen) {
  // A question with no break point and three long answers, a storage prefix
  // as long as the field takes, and a text taller than any screen.
  const std::string question(200, 'q');
  const std::string answer(60, 'r');
  testsupport::WriteBank(dir_ / "MIRLOKAV.DAT",
                         {testsupport::MakeRecord("geo", 1, question, 2, answer, answer, answer)});
  const std::string prefix = "C:\\" + std::string(116, 'p');
  std::string tall;
  for (int i = 1; i <= 300; ++i) tall += "Linio " + std::to_string(i) + "\n";

  std::vector<Seen> seen;
  person_.WhenBoxShows([&](MessageBoxDialog& box) { seen.push_back(Look(box)); });
  HWINDOW list = 0;
  Then([&] {
    person_.TypeInto(Control(ID_DEMANDO), "q");
    person_.Alt('s');
  });
  Then([&] { person_.Alt('o'); });
  Then([&] {
    for (HWINDOW h : platform::Model::Instance().TopLevelWindows())
      if (h != HWND) list = h;
    ASSERT_NE(list, 0) << "\"List&o\" opened no window";
    person_.Key(VK_DOWN);
    person_.Alt('m');
  });
  Then([&] {
    if (list != 0) person_.Close(list);
  });
  Then([&] {
    REDEFSETDLGITEMTEXT(HWND, ID_DISKSTOKEJO, prefix.c_str());
    person_.Alt('h');
  });
  Then([&] { MessageBox(HWND, tall.c_str(), "Longa", MB_OK); });
  CloseMain();
  EXPECT_EQ(Run(), 0);

  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].caption, "Slipo");
  EXPECT_EQ(person_.Boxes()[0].text.find("Bona respondo: c"), person_.Boxes()[0].text.size() - 17);
  EXPECT_EQ(seen[1].caption, "Helpo");
  EXPECT_EQ(seen[2].caption, "Longa");
  for (const Seen& box : seen) {
    EXPECT_TRUE(box.linesFit) << box.caption;
    EXPECT_TRUE(box.onScreen) << box.caption;
  }
  // The card's question takes more than one line.
  EXPECT_GT(seen[0].lines, 13) << seen[0].caption;
  EXPECT_TRUE(seen[0].allVisible);
  EXPECT_TRUE(seen[1].allVisible);
  EXPECT_FALSE(seen[2].allVisible);
  EXPECT_TRUE(seen[2].scrolls);
}

TEST_F(MessageBoxes, AClickOnTheWindowItDisablesGivesTheKeyboardBackToTheBox) {
  struct Seen {
    bool boxHasKeyboard = false;
    bool closedByReturn = false;
  };
  std::vector<Seen> seen;
  person_.WhenBoxShows([&](MessageBoxDialog& box) {
    person_.ClickWindow(HWND);
    Seen now;
    now.boxHasKeyboard = QGuiApplication::focusWindow() == box.windowHandle();
    person_.Key(VK_RETURN);
    QCoreApplication::processEvents();
    now.closedByReturn = !box.isVisible();
    seen.push_back(now);
  });
  Then([&] { person_.Alt('h'); });
  Then([&] { person_.Click(Control(ID_HELPU)); });
  CloseMain();
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(seen.size(), 2u);
  for (const Seen& box : seen) {
    EXPECT_TRUE(box.boxHasKeyboard);
    EXPECT_TRUE(box.closedByReturn);
  }
}

}  // namespace
