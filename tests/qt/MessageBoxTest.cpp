// The message box as a person reads it: every line of its text visible, or
// within reach of its scroll bar, and the box on the screen.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextLayout>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <string>
#include <vector>

#include "form/problem.h"
#include "lists/list_content.h"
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

// A box as wide as its longest line up to its limit, each line broken only
// where it is wider than that, and a scroll bar only for a text taller than
// the box can be: measured on the text as the box lays it out and draws it.
struct Fit {
  std::string caption;
  int textWidth = 0;
  int longestLine = 0;        // the widest paragraph, unbroken
  int buttonWidth = 0;        // a box is never narrower than its OK button
  bool narrowBroken = false;  // a paragraph narrower than the text broke
  int textHeight = 0;         // every line, as laid out at the text's width
  int areaHeight = 0;         // what the box gives the text
  bool barShown = false;
};

Fit Measure(MessageBoxDialog& box) {
  QCoreApplication::processEvents();
  Fit fit;
  fit.caption = box.windowTitle().toStdString();
  const QWidget* text = box.textWidget();
  const QFont font = text->font();
  fit.textWidth = text->width();
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  for (const QString& paragraph : box.text().split('\n')) {
    QTextLayout unbroken(paragraph, font);
    unbroken.beginLayout();
    QTextLine whole = unbroken.createLine();
    whole.setLineWidth(1e6);
    const int natural = static_cast<int>(std::ceil(whole.naturalTextWidth()));
    unbroken.endLayout();
    fit.longestLine = std::max(fit.longestLine, natural);
    const Layout laid = LayOut(paragraph, font, fit.textWidth);
    fit.textHeight += laid.height;
    if (natural <= fit.textWidth && laid.lines > 1) fit.narrowBroken = true;
  }
  fit.buttonWidth = box.okButton()->width();
  fit.areaHeight = box.textArea()->height();
  fit.barShown = box.textArea()->verticalScrollBar()->isVisible();
  return fit;
}

TEST_F(MessageBoxes, TakeTheWidthOfTheirLongestLineAndScrollOnlyATextTallerThanTheScreen) {
  const std::string longAnswer(60, 'r');
  struct Case {
    const char* what;
    registrero card;
    const char* text;  // a plain box's, where there is no card
    bool widerThanTheLimit;
    bool tallerThanTheScreen;
  };
  std::string tall;
  for (int i = 1; i <= 300; ++i) tall += "Linio " + std::to_string(i) + "\n";
  const std::vector<Case> cases = {
      {"short card",
       testsupport::MakeRecord("geo", 1, "Kiu rivero fluas tra Parizo?", 1, "Rejno", "Sejno",
                               "Danubo"),
       nullptr, false, false},
      {"middling card",
       testsupport::MakeRecord("historio", 1234,
                               "En kiu jaro komencighis la unua mondmilito en Europo?", 2,
                               "En 1912", "En 1913", "En 1914 post la murdo en Sarajevo"),
       nullptr, false, false},
      {"long card",
       testsupport::MakeRecord("geo", 2, std::string(200, 'q'), 0, longAnswer, longAnswer,
                               longAnswer),
       nullptr, true, false},
      {"Problemo",
       {},
       "Mi ne povas malfermi C:\\nenio\\X.DAT\nNo such file or directory",
       false,
       false},
      {"tall text", {}, tall.c_str(), false, true},
  };
  std::vector<Fit> fits;
  person_.WhenBoxShows([&](MessageBoxDialog& box) { fits.push_back(Measure(box)); });
  for (const Case& c : cases) {
    Then([&] {
      if (c.text == nullptr) {
        registrero card = c.card;
        MONTRUSLIPON(&card, HWND);
      } else if (*c.text == '\0') {
        MONTRUPROBLEMON(HWND, "malfermi", "C:\\nenio\\X.DAT", ENOENT);
      } else {
        MessageBox(HWND, c.text, c.what, MB_OK);
      }
    });
  }
  CloseMain();
  EXPECT_EQ(Run(), 0);

  ASSERT_EQ(fits.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const Fit& fit = fits[i];
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(fit.narrowBroken);
    if (c.widerThanTheLimit)
      EXPECT_LT(fit.textWidth, fit.longestLine);
    else
      EXPECT_EQ(fit.textWidth, std::max(fit.longestLine, fit.buttonWidth));
    EXPECT_EQ(fit.barShown, c.tallerThanTheScreen);
    if (c.tallerThanTheScreen) {
      EXPECT_LT(fit.areaHeight, fit.textHeight);
    } else {
      // Every line shows, and the box is no taller than they are.
      EXPECT_GE(fit.areaHeight, fit.textHeight);
      EXPECT_LE(fit.areaHeight, fit.textHeight + 2);
    }
  }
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

TEST_F(MessageBoxes, AYesNoBoxAnswersByItsButtonsMnemonicsAndKeysWithNeTheDefault) {
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    int answer;
  };
  const Case cases[] = {
      {Qt::Key_Return, Qt::NoModifier, IDNO}, {Qt::Key_Escape, Qt::NoModifier, IDNO},
      {Qt::Key_J, Qt::AltModifier, IDYES},    {Qt::Key_N, Qt::AltModifier, IDNO},
      {Qt::Key_Space, Qt::NoModifier, IDNO},  // the focus is on "&Ne"
      {Qt::Key_J, Qt::NoModifier, IDYES},     // a mnemonic alone, as in the classic box
  };
  struct Seen {
    QStringList buttons;
    bool neDefault = false;
    bool closed = false;
  };
  std::vector<Seen> seen;
  std::size_t next = 0;
  person_.WhenBoxShows([&](MessageBoxDialog& box) {
    Seen now;
    for (const QPushButton* b : box.findChildren<QPushButton*>()) now.buttons << b->text();
    now.neDefault = box.DefaultButton() == box.Button(IDNO) && box.Button(IDNO)->hasFocus();
    const Case& c = cases[std::min(next++, std::size(cases) - 1)];
    // Mnemonics work in the active window, as the box is once it is up.
    EXPECT_TRUE(QTest::qWaitForWindowActive(box.windowHandle(), 1000));
    QTest::keyClick(box.windowHandle(), c.key, c.mods);
    // A button pressed by its shortcut shows itself pressed for a moment first.
    now.closed = QTest::qWaitFor([&] { return !box.isVisible(); }, 2000);
    seen.push_back(now);
  });
  std::vector<int> answers;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    Then([&] {
      answers.push_back(MessageBox(HWND, "Chu forigi?", "Forigo", MB_YESNO | MB_DEFBUTTON2));
    });
  }
  CloseMain();
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(answers.size(), std::size(cases));
  for (std::size_t i = 0; i < answers.size(); ++i) {
    EXPECT_EQ(answers[i], cases[i].answer) << i;
    EXPECT_EQ(seen[i].buttons, (QStringList{"&Jes", "&Ne"})) << i;
    EXPECT_TRUE(seen[i].neDefault) << i;
    EXPECT_TRUE(seen[i].closed) << i;
  }
}

TEST_F(MessageBoxes, ABoxWithDetailsNamesItsButtonsAndScrollsTheDetailsInAPaneOfTheirOwn) {
  // A few details show whole; many show kDetailLines at a time, the rest in
  // reach of the pane's scroll bar, the box on the screen either way.
  std::string many;
  for (int line = 1; line <= 300; ++line)
    many += "linio " + std::to_string(line) + ": it has 4 answers, not 3\n";
  std::string few = "linio 3: it has 4 answers, not 3\nlinio 9: it has no question\n";
  struct Seen {
    QStringList buttons;
    bool neDefault = false;
    int paneLines = 0;  // lines in view
    bool allVisible = false;
    bool scrolls = false;
    bool onScreen = false;
  };
  std::vector<Seen> seen;
  const Qt::Key keys[] = {Qt::Key_I, Qt::Key_Escape, Qt::Key_Return};
  std::size_t next = 0;
  person_.WhenBoxShows([&](MessageBoxDialog& box) {
    QCoreApplication::processEvents();
    Seen now;
    for (const QPushButton* b : box.findChildren<QPushButton*>()) now.buttons << b->text();
    now.neDefault = box.DefaultButton() == box.Button(IDNO);
    ASSERT_NE(box.detailsWidget(), nullptr);
    QWidget* text = box.detailsWidget();
    QWidget* viewport = box.detailsArea()->viewport();
    const QScrollBar* bar = box.detailsArea()->verticalScrollBar();
    now.paneLines = viewport->height() / text->fontMetrics().lineSpacing();
    now.allVisible = viewport->height() >= text->height() && bar->maximum() == 0;
    now.scrolls = bar->maximum() > 0 && bar->maximum() >= text->height() - viewport->height();
    now.onScreen = box.screen()->availableGeometry().contains(box.frameGeometry());
    seen.push_back(now);
    EXPECT_TRUE(QTest::qWaitForWindowActive(box.windowHandle(), 1000));
    QTest::keyClick(box.windowHandle(), keys[std::min(next++, std::size(keys) - 1)]);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !box.isVisible(); }, 2000));
  });
  std::vector<int> answers;
  for (const std::string* details : {&few, &many, &many}) {
    Then([&, details] {
      MSGBOXPARAMS params;
      params.hwndOwner = HWND;
      params.lpszText = "Nova: 2\nRifuzitaj: 2";
      params.lpszCaption = "Importo";
      params.dwStyle = MB_YESNO | MB_DEFBUTTON2;
      params.lpszYes = "&Importu";
      params.lpszDetails = details->c_str();
      answers.push_back(MessageBoxIndirect(&params));
    });
  }
  CloseMain();
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(answers, (std::vector<int>{IDYES, IDNO, IDNO}));  // "I", Escape, Return
  ASSERT_EQ(seen.size(), 3u);
  for (const Seen& s : seen) {
    EXPECT_EQ(s.buttons, (QStringList{"&Importu", "&Ne"}));
    EXPECT_TRUE(s.neDefault);
    EXPECT_TRUE(s.onScreen);
  }
  EXPECT_TRUE(seen[0].allVisible);
  EXPECT_GE(seen[0].paneLines, 2);
  EXPECT_FALSE(seen[1].allVisible);
  EXPECT_TRUE(seen[1].scrolls);
  EXPECT_GE(seen[1].paneLines, MessageBoxDialog::kDetailLines - 1);
  EXPECT_LE(seen[1].paneLines, MessageBoxDialog::kDetailLines + 1);
}

}  // namespace
