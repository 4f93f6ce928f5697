// What only real widgets can show: the widget of each control, its box and
// text, the message box's look, and input that Qt itself makes (paste, input
// methods, key repeat).

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTest>
#include <QWindow>

#include <cstring>
#include <string>
#include <vector>

#include "tests/qt/fake_opener.h"
#include "tests/qt/qt_program.h"

namespace {

using platform::Model;
using platform::Rect;

using QtBackend = testsupport::QtProgram;

// Rows that fail are gathered in a list, so one run names every wrong control. The steps given to
// Then() fill the locals by reference, and the expectations read them only after Run() has
// returned.
TEST_F(QtBackend, ShowsEveryControlAsARealWidgetAtItsBox) {
  std::vector<std::string> wrong;
  QSize client;
  QString title, antaua, style;
  int fontPixels = 0;
  bool ticked = false;
  Then([&] {
    // Rows count from 1 up to and including NBRCTL, and the same index picks both the handle and
    // the resource row that describes it.
    for (int row = 1; row <= NBRCTL; ++row) {
      QWidget* w = person_.backend().Widget(HCTLOBJ[row]);
      const std::string name = RES[row].name;
      // The mask strips the other style bits; compared unmasked, a visible radio button would not
      // equal BS_AUTORADIOBUTTON.
      const auto type = static_cast<DWORD>(RES[row].param_int[5]) & BS_TYPEMASK;
      // Starts false, so a row whose name matches none of the cases below is reported too.
      bool right = false;
      if (name == "LTEXT") right = qobject_cast<QLabel*>(w) != nullptr;
      if (name == "EDITTEXT") right = qobject_cast<QLineEdit*>(w) != nullptr;
      if (name == "PUSHBUTTON") right = qobject_cast<QPushButton*>(w) != nullptr;
      if (name == "CONTROL" && type == BS_AUTORADIOBUTTON) {
        auto* radio = qobject_cast<QRadioButton*>(w);
        // With autoExclusive on, Qt would by itself uncheck the other radio buttons under the same
        // parent.
        right = radio != nullptr && !radio->autoExclusive();
      }
      if (name == "CONTROL" && type == BS_AUTOCHECKBOX) right = qobject_cast<QCheckBox*>(w);
      const platform::Window* control = Model::Instance().Find(HCTLOBJ[row]);
      // A failed ASSERT_ returns from this lambda only; the rest of the test body still runs.
      ASSERT_NE(control, nullptr) << "row " << row;
      const Rect box = control->rect;
      // `!right` has to come first: a null widget fails its cast and leaves `right` false, so the
      // short circuit keeps `w` from being dereferenced.
      if (!right || w->geometry() != QRect(box.x, box.y, box.width, box.height) ||
          !w->isVisible() || w->focusPolicy() != Qt::NoFocus)
        wrong.push_back(std::to_string(row));
    }
    QWidget* top = person_.backend().Widget(HWND);
    auto* antauaButton = qobject_cast<QPushButton*>(Widget(ID_ANTAUA));
    QWidget* demando = Widget(ID_DEMANDO);
    auto* autoClear = qobject_cast<QCheckBox*>(Widget(ID_AUTOFORVISHO));
    ASSERT_NE(top, nullptr);
    ASSERT_NE(antauaButton, nullptr);
    ASSERT_NE(demando, nullptr);
    ASSERT_NE(autoClear, nullptr);
    client = top->size();
    title = top->windowTitle();
    antaua = antauaButton->text();
    // A proxy style wraps the style that does the drawing, so the name wanted is that of its base.
    auto* proxy = qobject_cast<QProxyStyle*>(QApplication::style());
    style = proxy != nullptr ? proxy->baseStyle()->name() : QApplication::style()->name();
    fontPixels = demando->font().pixelSize();
    ticked = autoClear->isChecked();
  });
  CloseMain();
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(wrong, std::vector<std::string>{});
  EXPECT_EQ(client, QSize(600 - 4, 290 - 4));  // the offscreen frame is 2 pixels all round
  EXPECT_EQ(title, "Administrado de demandaro");
  EXPECT_EQ(antaua, QString::fromUtf8("An&taùa"));
  EXPECT_EQ(style, "fusion");
  EXPECT_GT(fontPixels, 0);
  EXPECT_TRUE(ticked);
}

TEST_F(QtBackend, TheWindowsTakeTheOuterSizesAskedForWithTheRealFrame) {
  QSize mainOuter, mainClient, listOuter, listClient;
  QMargins mainFrame;
  platform::Window modelMain;
  Then([&] {
    QWidget* top = person_.backend().Widget(HWND);
    mainOuter = top->frameGeometry().size();
    mainClient = top->size();
    mainFrame = top->windowHandle()->frameMargins();
    // Copied by value, because the main window has been closed by the time the expectations read
    // it.
    modelMain = *Model::Instance().Find(HWND);
    person_.Alt('o');
  });
  Then([&] {
    // The list window is whichever top-level window is not the main one. If none opened, the sizes
    // keep QSize's default of -1 x -1 and the expectations fail.
    for (HWINDOW h : Model::Instance().TopLevelWindows()) {
      if (h == HWND) continue;
      QWidget* list = person_.backend().Widget(h);
      listOuter = list->frameGeometry().size();
      listClient = list->size();
      person_.Close(h);
    }
  });
  CloseMain();
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(mainFrame, QMargins(2, 2, 2, 2));  // the offscreen platform's, not the model's
  EXPECT_EQ(mainOuter, QSize(600, 290));
  EXPECT_EQ(listOuter, QSize(552, 273));
  EXPECT_EQ(listClient, QSize(552 - 4, 273 - 4));
  // The program lays out the client area the window really has; the model
  // keeps the outer size asked for.
  EXPECT_EQ(QSize(modelMain.clientWidth, modelMain.clientHeight), mainClient);
  // x and y are compared with themselves, so only the width and height are tested and the window
  // may stand anywhere.
  EXPECT_EQ(modelMain.rect, (Rect{modelMain.rect.x, modelMain.rect.y, 600, 290}));
}

TEST_F(QtBackend, PastedAndComposedTextKeepsOnlyWhatWindows1252Holds) {
  std::string pasted, pastedShown, composed, composedShown;
  Then([&] {
    QApplication::clipboard()->setText(QString::fromUtf8("Ĝis ŭ ő ☃ é €"));
    // Types nothing; it is here to make this field the one that the next step's Ctrl+V pastes
    // into.
    person_.TypeInto(Control(ID_DEMANDO), "");
  });
  Then([&] { QTest::keyClick(person_.KeyWindow(), Qt::Key_V, Qt::ControlModifier); });
  Then([&] {
    // Read both as the program gets the text and as the widget shows it, so a conversion that
    // reached only one of them fails the comparison below.
    pasted = Text(ID_DEMANDO);
    pastedShown = person_.Shown(Control(ID_DEMANDO));
    // A dead key or an input method commits text instead of a key press.
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8(" ĥ"));
    // sendEvent() delivers at once and does not take ownership, so an event on the stack is fine
    // here.
    QApplication::sendEvent(QApplication::focusWidget(), &commit);
  });
  Then([&] {
    composed = Text(ID_DEMANDO);
    composedShown = person_.Shown(Control(ID_DEMANDO));
  });
  CloseMain();
  EXPECT_EQ(Run(), 0);
  // Character by character: Ĝ becomes "Gh", ŭ becomes ù (F9), ő loses its accent, the snowman has
  // no likeness and becomes "?", while é (E9) and € (80) have codes of their own.
  EXPECT_EQ(pasted, "Ghis \xF9 o ? \xE9 \x80");
  EXPECT_EQ(pastedShown, pasted);
  EXPECT_EQ(composed, pasted + " hh");
  EXPECT_EQ(composedShown, composed);
}

TEST_F(QtBackend, EditingKeysActOnTheFieldInTheOrderTyped) {
  std::vector<std::string> seen;
  Then([&] {
    person_.TypeInto(Control(ID_KATEG), "abcd");
    person_.Key(VK_LEFT);
    person_.Key(VK_LEFT);
    // Two steps left from the end of "abcd" put the cursor between b and c, so Backspace takes the
    // b and leaves "acd".
    person_.Key(VK_BACK);
  });
  Then([&] {
    seen.push_back(Text(ID_KATEG));
    person_.Key(VK_HOME);
    person_.Key(VK_DELETE);
    person_.Key(VK_END);
    person_.Key(VK_HOME, /*shift=*/true);
    // Home and Delete have cut "acd" to "cd"; End and then Shift+Home select all of it, so the
    // typing replaces it and "xy" is left.
    person_.Type("xy");
  });
  Then([&] {
    seen.push_back(Text(ID_KATEG));
    seen.push_back(person_.Shown(Control(ID_KATEG)));
  });
  CloseMain();
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"acd", "xy", "xy"}));
}

TEST_F(QtBackend, ARightClickInAnEditFieldOpensNoMenu) {
  std::vector<int> withMenu;
  Then([&] {
    for (int row = 1; row <= NBRCTL; ++row) {
      auto* edit = qobject_cast<QLineEdit*>(person_.backend().Widget(HCTLOBJ[row]));
      if (edit == nullptr) continue;
      // The click goes to the window at the field's mapped centre, so Qt itself finds the widget
      // under it, as with a real mouse.
      QTest::mouseClick(edit->window()->windowHandle(), Qt::RightButton, {},
                        edit->mapTo(edit->window(), edit->rect().center()));
      QCoreApplication::processEvents();
      if (QWidget* menu = QApplication::activePopupWidget()) {
        withMenu.push_back(row);
        // An open popup takes the mouse, so it has to go before the next row is clicked.
        menu->close();
      }
    }
  });
  CloseMain();
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(withMenu, std::vector<int>{});
}

TEST_F(QtBackend, AHeldKeyRepeatsAndItsReleasesAreDropped) {
  std::vector<registrero> bank;
  // Four cards, one more than the presses should reach, leave room for a move too many to show.
  for (int n = 1; n <= 4; ++n) bank.push_back(testsupport::MakeRecord("geo", n, std::to_string(n)));
  testsupport::WriteBank(dir_ / "MIRLOKAV.DAT", bank);
  std::string number;
  Then([&] { person_.TypeInto(Control(ID_KATEG), "geo"); });
  Then([&] {
    QWindow* window = person_.KeyWindow();
    // X11 repeats a held key as release-press pairs marked as repeats.
    qt_handleKeyEvent(window, QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    for (int i = 0; i < 2; ++i) {
      qt_handleKeyEvent(window, QEvent::KeyRelease, Qt::Key_PageDown, Qt::NoModifier, {},
                        /*autorep=*/true);
      qt_handleKeyEvent(window, QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier, {},
                        /*autorep=*/true);
    }
    // The one release that is not marked as a repeat: the key really let go.
    qt_handleKeyEvent(window, QEvent::KeyRelease, Qt::Key_PageDown, Qt::NoModifier);
  });
  Then([&] { number = Text(ID_NOMBRO); });
  CloseMain();
  EXPECT_EQ(Run(), 0);
  // One press and two repeats make three moves. A dropped repeat or a release taken for a press
  // would end on another number.
  EXPECT_EQ(number, "3");
}

TEST_F(QtBackend, TheMessageBoxIsOwnedModalAndHasOnlyAPlainOkButton) {
  Then([&] { person_.Alt('h'); });
  CloseMain();
  EXPECT_EQ(Run(), 0);
  // Must be an ASSERT_, since the next line indexes the first entry.
  ASSERT_EQ(person_.BoxLooks().size(), 1u);
  const auto& look = person_.BoxLooks()[0];
  EXPECT_TRUE(look.noIcon);
  EXPECT_EQ(look.buttons, 1);
  EXPECT_FALSE(look.buttonHasIcon);
  EXPECT_TRUE(look.windowModal);
  EXPECT_EQ(look.parent, HWND);
}

TEST_F(QtBackend, InputForTheOwnerOfAnOpenBoxIsDropped) {
  // Two clicks before the program takes the first: the second lands while
  // the box is up, aimed at its owner, and must not open a second box.
  Then([&] {
    person_.Click(Control(ID_HELPU));
    person_.Click(Control(ID_HELPU));
  });
  CloseMain();
  EXPECT_EQ(Run(), 0);
  // Two boxes would mean that the second click had been delivered after all, or kept until the
  // first box closed.
  EXPECT_EQ(person_.Boxes().size(), 1u);
}

TEST_F(QtBackend, AltF4WithoutAWindowManagerClosesThroughTheProgram) {
  // There is no CloseMain() in this test: the key press alone has to end Run().
  Then([&] { QTest::keyClick(person_.KeyWindow(), Qt::Key_F4, Qt::AltModifier); });
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(Model::Instance().TopLevelWindows().empty());
}

TEST_F(QtBackend, AListOfManySelectionsShowsTheModelsSelectionAndAClickTogglesALine) {
  std::vector<std::vector<bool>> shown;
  HWINDOW list = 0;
  // Takes a snapshot of the selection from the widget's own items, not from the model. Call it
  // only once `list` is set; on a failed cast it adds no snapshot, and the comparison at the end
  // fails.
  auto look = [&] {
    auto* widget = qobject_cast<QListWidget*>(person_.backend().Widget(list));
    ASSERT_NE(widget, nullptr);
    std::vector<bool> selected;
    for (int i = 0; i < widget->count(); ++i) selected.push_back(widget->item(i)->isSelected());
    shown.push_back(selected);
  };
  Then([&] {
    list = CreateWindow("LISTBOX", "", WS_CHILD | WS_VISIBLE | WS_BORDER | LBS_MULTIPLESEL, 300,
                        150, 120, 80, HWND, 199, 0, nullptr);
    for (const char* line : {"geo", "hist", "mat"})
      SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
    // An index of -1 applies LB_SETSEL to every line: 1 selects them all, and 0, further down,
    // clears them.
    SendMessage(list, LB_SETSEL, 1, -1);
    look();
    person_.ClickLine(list, 1);
  });
  Then([&] {
    look();
    person_.ClickLine(list, 2);
  });
  Then([&] {
    look();
    SendMessage(list, LB_SETSEL, 0, -1);
    look();
  });
  CloseMain();
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(
      shown,
      (std::vector<std::vector<bool>>{
          {true, true, true}, {true, false, true}, {true, false, false}, {false, false, false}}));
}

TEST_F(QtBackend, ShellExecuteStartsTheDesktopsOpenerApartAndSaysWhenThereIsNone) {
  HINSTANCE started = 0, none = 0;
  std::vector<std::string> opened;
  // The name is UTF-8 and holds a space, a semicolon and a command substitution, each of which a
  // shell would act on. The escape \xBC ends only because "r" is not a hexadecimal digit.
  const std::string file = "Z\xC3\xBCrich testo; $(rm).html";  // no shell reads it
  Then([&] {
    testsupport::FakeOpener opener;
    started = ShellExecute(HWND, "open", file.c_str(), nullptr, nullptr, SW_SHOW);
    opened = opener.Opened(1);
  });
  Then([&] {
    testsupport::FakeOpener missing(/*missing=*/true);
    none = ShellExecute(HWND, "open", file.c_str(), nullptr, nullptr, SW_SHOW);
  });
  CloseMain();
  EXPECT_EQ(Run(), 0);
  // ShellExecute reports success as a value above 32; error codes such as SE_ERR_FNF lie at or
  // below it.
  EXPECT_GT(started, 32);
  // A single entry shows that the name was not split at its space, and the relative name arrives
  // joined to the test's folder.
  EXPECT_EQ(opened, std::vector<std::string>{(dir_.path() / file).string()});
  EXPECT_EQ(none, SE_ERR_FNF);
}

}  // namespace
