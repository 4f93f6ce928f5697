/*
 * Drives the window model through its Win32-style calls and checks what a program would see:
 * return values, window state and the messages that arrive. The fixture installs a scripted
 * in-memory backend and opens one top-level window; a test then plays the person through the
 * backend (clicks, keys, answers to dialogs), pumps the queue, and reads the result. Notifications
 * reach file-level logs through a recording window procedure, so a test that counts them depends
 * on those logs being cleared first. What the person was shown (boxes, menus, file choosers,
 * cursor changes) is read back from the backend's own records.
 */
#include "platform/window_model.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/memory/memory_backend.h"

namespace {

using platform::MemoryBackend;
using platform::Model;

// One WM_COMMAND taken apart: the id comes from wParam, the control from the low word of lParam
// and the notification code from its high word. A menu choice arrives here too, with its entry
// number as the id.
struct Command {
  WPARAM id;
  HWINDOW control;
  UINT code;
};
// These logs sit at file level because a window procedure is a plain function pointer and cannot
// reach the fixture. They outlive each test, which is why the fixture empties them.
std::vector<Command> commands;
std::vector<UINT> lifecycle;
std::vector<std::pair<WPARAM, LPARAM>> menusAsked;  // WM_CONTEXTMENU's

// Messages logged here are swallowed with 0, so the default procedure does not act on them; the
// rest go to DefWindowProc and leave no trace in the logs.
LRESULT RecordingProc(HWINDOW hWnd, UINT Message, WPARAM wParam, LPARAM lParam) {
  switch (Message) {
    case WM_COMMAND: commands.push_back({wParam, LOWORD(lParam), HIWORD(lParam)}); return 0;
    case WM_CREATE:
    case WM_DESTROY:
    case WM_SIZE: lifecycle.push_back(Message); return 0;
    case WM_CONTEXTMENU: menusAsked.emplace_back(wParam, lParam); return 0;
    default: return DefWindowProc(hWnd, Message, wParam, lParam);
  }
}

// Gives each test a fresh backend and one top-level window whose procedure is RecordingProc. The
// logs are emptied before that window is made, so messages from its creation can still be in them;
// tests that compare lifecycle exactly clear it again first.
class WindowModel : public ::testing::Test {
 protected:
  WindowModel() {
    commands.clear();
    lifecycle.clear();
    menusAsked.clear();
    WNDCLASS wc;
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = "Test";
    RegisterClass(&wc);
    // The size matters: FirstShowingReportsTheClientSize works out the expected client area from
    // 600 by 290.
    top_ = CreateWindow("Test", "Top", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 600, 290,
                        0, 0, 0, nullptr);
  }

  // Every control made here lies at 0,0 and measures 10 by 10, so they overlap. A test that
  // depends on position or height must move the control or create it itself.
  HWINDOW Child(const char* cls, DWORD style, int id, const char* text = "") {
    return CreateWindow(cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, top_, id, 0,
                        nullptr);
  }

  // Takes and handles every queued message as a plain loop would.
  void Pump() {
    MSG msg;
    // The length is tested first so that GetMessage is not called on an empty queue, where it
    // would be waiting for input. Messages posted while one is being dispatched are taken in the
    // same call.
    while (Model::Instance().QueueLength() > 0 && GetMessage(&msg, 0, 0, 0)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }

  // Declared before installed_, which holds on to it: members are built in order and destroyed in
  // reverse, so the backend is there before it is installed and outlives the installer. Both exist
  // before the constructor body creates its window.
  MemoryBackend backend_;
  platform::BackendInstaller installed_{backend_};
  HWINDOW top_ = 0;
};

TEST_F(WindowModel, HandlesAreSixteenBitAndNeverZero) {
  EXPECT_NE(top_, 0);
  HWINDOW a = Child("STATIC", WS_GROUP, 101, "x");
  HWINDOW b = Child("EDIT", 0, 102);
  EXPECT_NE(a, 0);
  EXPECT_NE(b, a);
  // Creation fails with 0 both for a class nobody registered and, on the next line, for a child
  // whose parent handle names no window.
  EXPECT_EQ(CreateWindow("NoSuchClass", "", 0, 0, 0, 1, 1, 0, 0, 0, nullptr), 0);
  EXPECT_EQ(CreateWindow("EDIT", "", WS_CHILD, 0, 0, 1, 1, 0x7777, 1, 0, nullptr), 0);
}

TEST_F(WindowModel, GetTextGivesAtMostNMinusOneBytesAndANul) {
  HWINDOW edit = Child("EDIT", 0, 101);
  SendMessage(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("abcdef"));
  // n is the buffer size passed in wParam and includes the NUL, while count, the result, leaves it
  // out. With n = 4, "abcdef" comes back as "abc" and 3; with n = 1 there is room for the NUL
  // alone, so the text is empty and the count 0.
  struct Case {
    int n;
    std::string text;
    LRESULT count;
  };
  for (const Case& c :
       std::vector<Case>{{100, "abcdef", 6}, {7, "abcdef", 6}, {4, "abc", 3}, {1, "", 0}}) {
    char buffer[100];
    // Filled with X so that the NUL ending the string can only have been written by WM_GETTEXT; a
    // stray zero in the buffer would hide its absence.
    std::fill(std::begin(buffer), std::end(buffer), 'X');
    LRESULT count =
        SendMessage(edit, WM_GETTEXT, static_cast<WPARAM>(c.n), reinterpret_cast<LPARAM>(buffer));
    EXPECT_EQ(count, c.count) << "n = " << c.n;
    EXPECT_EQ(std::string(buffer), c.text) << "n = " << c.n;
  }
}

// A group runs from one control with WS_GROUP up to the next, in order of creation. The labels 101
// and 104 therefore split the buttons into 102 and 103 on one side, 105 and 106 on the other, and
// the order of the Child calls must stay as it is.
TEST_F(WindowModel, ClickedRadioClearsOnlyItsOwnGroup) {
  Child("STATIC", WS_GROUP, 101, "one");
  HWINDOW a1 = Child("BUTTON", BS_AUTORADIOBUTTON, 102);
  HWINDOW a2 = Child("BUTTON", BS_AUTORADIOBUTTON, 103);
  Child("STATIC", WS_GROUP, 104, "two");
  HWINDOW b1 = Child("BUTTON", BS_AUTORADIOBUTTON, 105);
  HWINDOW b2 = Child("BUTTON", BS_AUTORADIOBUTTON, 106);

  // Checked by message rather than by a click, so it adds nothing to commands; the count of two
  // further down relies on that.
  SendMessage(b1, BM_SETCHECK, 1, 0);
  backend_.Click(a1);
  Pump();
  backend_.Click(a2);
  Pump();
  EXPECT_EQ(SendMessage(a1, BM_GETCHECK, 0, 0), 0);
  EXPECT_EQ(SendMessage(a2, BM_GETCHECK, 0, 0), 1);
  EXPECT_EQ(SendMessage(b1, BM_GETCHECK, 0, 0), 1) << "the other group is left alone";

  // A state set by the program changes only that control.
  SendMessage(b2, BM_SETCHECK, 1, 0);
  EXPECT_EQ(SendMessage(b1, BM_GETCHECK, 0, 0), 1);
  EXPECT_EQ(SendMessage(b2, BM_GETCHECK, 0, 0), 1);

  // Two clicks, two commands. The BM_SETCHECK messages sent to b1 and b2 told the parent nothing.
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[1].id, 103);
  EXPECT_EQ(commands[1].control, a2);
  EXPECT_EQ(commands[1].code, BN_CLICKED);
}

// The box starts clear, so three clicks read 1, 0, 1. Each click is pumped before the state is
// read because input only takes effect once its messages are dispatched.
TEST_F(WindowModel, CheckBoxTogglesOnEachClick) {
  HWINDOW box = Child("BUTTON", BS_AUTOCHECKBOX, 101, "Am.fv.");
  std::vector<LRESULT> states;
  for (int i = 0; i < 3; ++i) {
    backend_.Click(box);
    Pump();
    states.push_back(SendMessage(box, BM_GETCHECK, 0, 0));
  }
  EXPECT_EQ(states, (std::vector<LRESULT>{1, 0, 1}));
}

TEST_F(WindowModel, ListBoxKeepsInsertionOrderAndReportsClicks) {
  HWINDOW list = Child("LISTBOX", LBS_NOTIFY, 101);
  EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), -1);
  for (const char* line : {"c", "a", "b"})
    SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
  const platform::Window* w = Model::Instance().Find(list);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->lines, (std::vector<std::string>{"c", "a", "b"}));

  backend_.ClickLine(list, 1);
  Pump();
  EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 1);
  backend_.DoubleClickLine(list, 2);
  Pump();
  EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 2);
  std::vector<UINT> codes;
  for (const auto& c : commands) codes.push_back(c.code);
  EXPECT_EQ(codes, (std::vector<UINT>{LBN_SELCHANGE, LBN_SELCHANGE, LBN_DBLCLK}));
}

TEST_F(WindowModel, KeysMoveAListBoxSelectionWithinItsLines) {
  HWINDOW list = CreateWindow("LISTBOX", "", WS_CHILD | WS_VISIBLE | LBS_NOTIFY, 0, 0, 100, 80,
                              top_, 101, 0, nullptr);  // a page of 4 lines
  for (int i = 0; i < 10; ++i) SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("line"));
  // Key sends to the window that has the focus, so without this the list would not get the keys.
  SetFocus(list);
  struct Case {
    int vk;
    LRESULT selected;
  };
  for (const Case& c : {Case{VK_UP, 0}, Case{VK_DOWN, 1}, Case{VK_NEXT, 5}, Case{VK_NEXT, 9},
                        Case{VK_DOWN, 9}, Case{VK_PRIOR, 5}, Case{VK_HOME, 0}, Case{VK_END, 9}}) {
    backend_.Key(c.vk);
    Pump();
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), c.selected) << "key " << c.vk;
  }
}

// The selected lines of a box of many selections, through LB_GETSELITEMS.
std::vector<int> SelectedLines(HWINDOW list) {
  // Sixteen slots are more than any box here has lines, so nothing is cut off. The message writes
  // line indexes into the array and returns how many it wrote.
  std::vector<int> lines(16, -1);
  const LRESULT n = SendMessage(list, LB_GETSELITEMS, static_cast<WPARAM>(lines.size()),
                                reinterpret_cast<LPARAM>(lines.data()));
  // A negative result is an error, and is turned into an empty list instead of a huge size after
  // the cast.
  lines.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
  return lines;
}

TEST_F(WindowModel, AMultipleSelectionBoxTogglesLinesByClickAndSpaceAndMovesItsCaretAlone) {
  HWINDOW list = Child("LISTBOX", LBS_NOTIFY | LBS_MULTIPLESEL, 101);
  for (const char* line : {"a", "b", "c", "d"})
    SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
  EXPECT_EQ(SelectedLines(list), std::vector<int>{});
  // For LB_SETSEL wParam is the new state and lParam the line, with -1 standing for every line.
  // LB_GETSEL below takes the line in wParam instead.
  EXPECT_EQ(SendMessage(list, LB_SETSEL, 1, -1), 0);
  EXPECT_EQ(SelectedLines(list), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(SendMessage(list, LB_SETSEL, 0, 2), 0);
  EXPECT_EQ(SendMessage(list, LB_SETSEL, 1, 4), LB_ERR);
  EXPECT_EQ(SendMessage(list, LB_GETSELCOUNT, 0, 0), 3);
  EXPECT_EQ(SendMessage(list, LB_GETSEL, 2, 0), 0);
  EXPECT_EQ(SendMessage(list, LB_GETSEL, 3, 0), 1);

  // One action of the person, with the selected lines and the caret's line expected after it. In a
  // box of many selections LB_GETCURSEL tells the caret, not a selection.
  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<int> selected;
    LRESULT caret;
  };
  const Step steps[] = {
      {"a click clears a selected line", [&] { backend_.ClickLine(list, 1); }, {0, 3}, 1},
      {"a click selects it again", [&] { backend_.ClickLine(list, 1); }, {0, 1, 3}, 1},
      {"the arrows move the caret only",
       [&] { SetFocus(list), backend_.Key(VK_DOWN); },
       {0, 1, 3},
       2},
      {"Space selects the caret's line", [&] { backend_.Key(VK_SPACE); }, {0, 1, 2, 3}, 2},
      {"and clears it", [&] { backend_.Key(VK_SPACE); }, {0, 1, 3}, 2},
      {"a double click presses twice", [&] { backend_.DoubleClickLine(list, 0); }, {0, 1, 3}, 0},
  };
  for (const Step& step : steps) {
    // Emptied for every step, so after the loop commands holds just what the last one, the double
    // click, told the parent.
    commands.clear();
    step.act();
    Pump();
    EXPECT_EQ(SelectedLines(list), step.selected) << step.what;
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), step.caret) << step.what;
  }
  // The caret moved without a notification; every press told.
  std::vector<UINT> codes;
  for (const auto& c : commands) codes.push_back(c.code);
  EXPECT_EQ(codes, (std::vector<UINT>{LBN_SELCHANGE, LBN_DBLCLK}));

  SendMessage(list, LB_RESETCONTENT, 0, 0);
  SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("e"));
  EXPECT_EQ(SelectedLines(list), std::vector<int>{}) << "new lines come unselected";
  // A box of one selection has no selection of many.
  HWINDOW single = Child("LISTBOX", LBS_NOTIFY, 102);
  SendMessage(single, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("x"));
  SendMessage(single, LB_SETCURSEL, 0, 0);
  EXPECT_EQ(SendMessage(single, LB_SETSEL, 1, -1), LB_ERR);
  EXPECT_EQ(SendMessage(single, LB_GETSELCOUNT, 0, 0), LB_ERR);
  // LB_GETSEL works on both kinds of box, unlike the two messages before it, which give LB_ERR
  // here.
  EXPECT_EQ(SendMessage(single, LB_GETSEL, 0, 0), 1);
}

TEST_F(WindowModel, ADisabledWindowTakesNoInputOfAPersonsUntilItIsEnabledAgain) {
  HWINDOW button = Child("BUTTON", BS_PUSHBUTTON, 101, "&Legu");
  HWINDOW edit = Child("EDIT", 0, 102);
  SetFocus(edit);
  // EnableWindow returns whether the window was disabled before the call: 0 here, and 1 when it is
  // enabled again below.
  EXPECT_EQ(EnableWindow(top_, 0), 0);
  EXPECT_EQ(IsWindowEnabled(top_), 0);
  backend_.Click(button);
  backend_.Type("abc");
  backend_.Close(top_);
  // Input for a disabled window is dropped rather than held back. Disabling the parent is enough
  // to stop its button and its edit field, and the request to close is dropped too.
  EXPECT_EQ(Model::Instance().QueueLength(), 0u);
  // The program itself still works on it.
  SendMessage(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("x"));
  EXPECT_EQ(EnableWindow(top_, 1), 1);
  backend_.Click(button);
  backend_.Type("y");
  Pump();
  char text[8];
  SendMessage(edit, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
  EXPECT_EQ(std::string(text), "xy");
  // Neither the input dropped earlier nor the program's own WM_SETTEXT is counted here: "x" was
  // set without a command, and the typed "y" gives the second one.
  ASSERT_EQ(commands.size(), 2u);  // the click, then the field's change
  EXPECT_EQ(commands[0].id, 101);
  EXPECT_TRUE(IsWindow(top_));
}

TEST_F(WindowModel, ShellExecuteOpensADocumentOnlyAndTellsTheBackendsAnswer) {
  struct Case {
    const char* operation;
    const char* file;
    const char* parameters;
    HINSTANCE answer;  // the backend's
    HINSTANCE expected;
  };
  const Case cases[] = {
      {"open", "./testo.html", nullptr, 42, 42},
      {nullptr, "./testo.html", nullptr, 42, 42},
      {"open", "./testo.html", nullptr, SE_ERR_FNF, SE_ERR_FNF},
      {"print", "./testo.html", nullptr, 42, SE_ERR_NOASSOC},
      {"open", "xterm", "-e sh", 42, SE_ERR_NOASSOC},
      {"open", "", nullptr, 42, SE_ERR_FNF},
  };
  // Runs 1, 2, 3 and then stays at 3. In the three cases that are refused the backend's answer of
  // 42 differs from the expected error, so comparing the two tells which calls should have got
  // through, including the one where the backend itself answers SE_ERR_FNF.
  std::size_t expectedCalls = 0;
  for (const Case& c : cases) {
    backend_.AnswerShellExecute([&](const platform::ShellExecuteCall&) { return c.answer; });
    EXPECT_EQ(ShellExecute(top_, c.operation, c.file, c.parameters, nullptr, SW_SHOW), c.expected)
        << (c.operation ? c.operation : "null") << " " << c.file;
    // Only what is opened reaches the backend; nothing is run here.
    if (c.expected == c.answer) ++expectedCalls;
    ASSERT_EQ(backend_.shellExecutes().size(), expectedCalls);
  }
  // The first call recorded belongs to the first case, so its fields are compared with that row.
  // No operation at all, as in the second row, also opens the file.
  const platform::ShellExecuteCall& call = backend_.shellExecutes().front();
  EXPECT_EQ(call.owner, top_);
  EXPECT_EQ(call.operation, "open");
  EXPECT_EQ(call.file, "./testo.html");
  EXPECT_EQ(call.showCmd, SW_SHOW);
}

TEST_F(WindowModel, TypingIntoAnEditNotifiesItsParent) {
  HWINDOW edit = Child("EDIT", 0, 107);
  backend_.TypeInto(edit, "Ab\xF9");
  // Backspace takes off the last byte typed, 0xF9, and leaves "Ab". The byte lies above 0x7F, so
  // it also has to come through as one character.
  backend_.Key(VK_BACK);
  Pump();
  const platform::Window* w = Model::Instance().Find(edit);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->text, "Ab");
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.back().id, 107);
  EXPECT_EQ(commands.back().code, EN_CHANGE);
}

// Both keys are queued before the loop starts, yet WM_CHAR 9 is expected ahead of WM_SYSKEYDOWN:
// the character TranslateMessage makes must overtake what is already waiting, or typed text would
// fall out of order with later keys. Nothing is dispatched, so the list shows only what the queue
// delivered.
TEST_F(WindowModel, TranslateTurnsTabIntoCharNineAndAltLetterIntoSysChar) {
  HWINDOW edit = Child("EDIT", 0, 101);
  SetFocus(edit);
  backend_.Tab(/*shift=*/true);
  backend_.Alt('r');
  std::vector<std::pair<UINT, WPARAM>> seen;
  bool shiftDuringTab = false;
  MSG msg;
  while (Model::Instance().QueueLength() > 0 && GetMessage(&msg, 0, 0, 0)) {
    seen.emplace_back(msg.message, msg.wParam);
    // A negative key state means the key is down. It is read while the tab character is the
    // current message, because that is when a program decides whether to move forwards or
    // backwards.
    if (msg.message == WM_CHAR) shiftDuringTab = GetKeyState(VK_SHIFT) < 0;
    TranslateMessage(&msg);
  }
  std::vector<std::pair<UINT, WPARAM>> expected{
      {WM_KEYDOWN, VK_TAB}, {WM_CHAR, 9}, {WM_SYSKEYDOWN, 'R'}, {WM_SYSCHAR, 'r'}};
  EXPECT_EQ(seen, expected);
  EXPECT_TRUE(shiftDuringTab);
}

TEST_F(WindowModel, AKeyGoesToTheFocusOnlyWhenTheFocusIsInTheWindowTypedInto) {
  HWINDOW edit = Child("EDIT", 0, 101);
  HWINDOW other = CreateWindow("Test", "Other", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                               300, 200, 0, 0, 0, nullptr);
  struct Case {
    HWINDOW focus, typedInto, target;
  };
  // KeyTarget gives the focus if it lies in the window typed into, otherwise that window itself.
  // So edit keeps its key when top_ is typed into, but a key typed into other goes to other
  // although edit still has the focus.
  for (const Case& c : {Case{edit, top_, edit}, Case{edit, other, other}, Case{0, top_, top_},
                        Case{other, other, other}}) {
    SetFocus(c.focus);
    EXPECT_EQ(Model::Instance().KeyTarget(c.typedInto), c.target)
        << "focus " << c.focus << ", typed into " << c.typedInto;
  }
  // The scripted person types into the focus's window, else the window made last.
  for (HWINDOW focus : {edit, HWINDOW{0}}) {
    SetFocus(focus);
    backend_.Key('A');
    MSG msg;
    // The message is taken but not translated, so no WM_CHAR is left in the queue to be mistaken
    // for the second round's key.
    ASSERT_TRUE(GetMessage(&msg, 0, 0, 0));
    EXPECT_EQ(msg.hwnd, focus != 0 ? focus : other) << "focus " << focus;
  }
}

// The quit does not jump the queue: the command posted first is still delivered. Then GetMessage
// returns false, which ends an ordinary loop, with the exit code 7 in wParam.
TEST_F(WindowModel, QuitComesAfterWhatWasPostedBeforeIt) {
  PostMessage(top_, WM_COMMAND, 1, 0);
  PostQuitMessage(7);
  MSG msg;
  EXPECT_TRUE(GetMessage(&msg, 0, 0, 0));
  EXPECT_EQ(msg.message, WM_COMMAND);
  EXPECT_FALSE(GetMessage(&msg, 0, 0, 0));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 7);
}

TEST_F(WindowModel, DestroyingAWindowTakesItsControlsAndTellsItsProcedure) {
  HWINDOW edit = Child("EDIT", 0, 101);
  SetFocus(edit);
  // Drops what creating the window logged, so that the comparison below sees the destruction
  // alone.
  lifecycle.clear();
  EXPECT_TRUE(DestroyWindow(top_));
  // One WM_DESTROY, for the top window. The edit field goes with it but has a class of its own, so
  // its end is not logged here; the focus it held falls back to 0.
  EXPECT_EQ(lifecycle, std::vector<UINT>{WM_DESTROY});
  EXPECT_FALSE(IsWindow(edit));
  EXPECT_FALSE(IsWindow(top_));
  EXPECT_EQ(GetFocus(), 0);
}

TEST_F(WindowModel, FirstShowingReportsTheClientSize) {
  lifecycle.clear();
  ShowWindow(top_, SW_SHOWNORMAL);
  EXPECT_EQ(lifecycle, std::vector<UINT>{WM_SIZE});
  const auto* w = Model::Instance().Find(top_);
  ASSERT_NE(w, nullptr);
  // The window was made 600 by 290 including its frame, and the client area is what remains once
  // the model's frame constants are taken off.
  EXPECT_EQ(w->clientWidth, 600 - Model::kFrameWidth);
  EXPECT_EQ(w->clientHeight, 290 - Model::kFrameHeight);
}

TEST_F(WindowModel, MessageBoxesAreRecordedWithOwner) {
  EXPECT_EQ(MessageBox(top_, "teksto", "Titolo", MB_OK), IDOK);
  ASSERT_EQ(backend_.messageBoxes().size(), 1u);
  EXPECT_EQ(backend_.messageBoxes()[0].owner, top_);
  EXPECT_EQ(backend_.messageBoxes()[0].caption, "Titolo");
  EXPECT_EQ(backend_.messageBoxes()[0].text, "teksto");
}

TEST_F(WindowModel, BoxesAnswerWithTheirOwnButtonsAndReturnTakesTheDefault) {
  // These two are not buttons but answers a script may give for a key: -1 is Return and 0 is
  // Escape.
  constexpr int kReturn = -1;
  constexpr int kEscape = 0;
  struct Case {
    UINT type;
    int pressed;
    int answer;
  };
  // Return takes the default button, which MB_DEFBUTTON2 moves from Yes to No. Escape on a Yes/No
  // box gives IDNO. The last row shows that a button the box lacks counts as Escape and not as
  // Return: IDOK gives IDNO even though Yes is the default.
  const Case cases[] = {
      {MB_OK, kReturn, IDOK},
      {MB_OK, kEscape, IDOK},
      {MB_OK, IDYES, IDOK},  // a box has no button it does not show
      {MB_YESNO, kReturn, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, kReturn, IDNO},
      {MB_YESNO | MB_DEFBUTTON2, kEscape, IDNO},
      {MB_YESNO | MB_DEFBUTTON2, IDYES, IDYES},
      {MB_YESNO, IDNO, IDNO},
      {MB_YESNO, IDOK, IDNO},
  };
  for (const Case& c : cases) {
    backend_.AnswerBoxes([&](const platform::MessageBoxCall&) { return c.pressed; });
    EXPECT_EQ(MessageBox(top_, "Chu?", "Demando", c.type), c.answer)
        << "type " << c.type << ", pressed " << c.pressed;
    EXPECT_EQ(backend_.messageBoxes().back().type, c.type);
  }
}

TEST_F(WindowModel, AnIndirectBoxNamesItsButtonsAndCarriesItsDetails) {
  MSGBOXPARAMS params;
  params.hwndOwner = top_;
  params.lpszText = "Nova: 2";
  params.lpszCaption = "Importo";
  params.dwStyle = MB_YESNO | MB_DEFBUTTON2;
  params.lpszYes = "&Importu";
  params.lpszNo = "&Ne";
  params.lpszDetails = "linio 3: it has 4 answers, not 3\nlinio 9: it has no question\n";
  struct Case {
    int pressed;
    int answer;
  };
  // Yes is answered as pressed; Return gives IDNO because MB_DEFBUTTON2 makes No the default, and
  // Escape gives IDNO as well.
  for (const Case c : {Case{IDYES, IDYES}, Case{-1, IDNO}, Case{0, IDNO}}) {
    backend_.AnswerBoxes([&](const platform::MessageBoxCall&) { return c.pressed; });
    EXPECT_EQ(MessageBoxIndirect(&params), c.answer) << c.pressed;
    const platform::MessageBoxCall& shown = backend_.messageBoxes().back();
    EXPECT_EQ(shown.owner, top_);
    EXPECT_EQ(shown.caption, "Importo");
    EXPECT_EQ(shown.text, "Nova: 2");
    EXPECT_EQ(shown.type, MB_YESNO | MB_DEFBUTTON2);
    EXPECT_EQ(shown.yesCaption, "&Importu");
    EXPECT_EQ(shown.noCaption, "");  // the usual caption, as a plain box has it
    EXPECT_EQ(shown.details, params.lpszDetails);
  }
  // An OK box has no yes or no to name.
  backend_.AnswerBoxes(nullptr);
  params.dwStyle = MB_OK;
  EXPECT_EQ(MessageBoxIndirect(&params), IDOK);
  EXPECT_EQ(backend_.messageBoxes().back().yesCaption, "");
  // Without parameters no box appears and the result is 0, so the total is four: three from the
  // loop and the OK box.
  EXPECT_EQ(MessageBoxIndirect(nullptr), 0);
  EXPECT_EQ(backend_.messageBoxes().size(), 4u);
}

TEST_F(WindowModel, APopupMenuIsRecordedAndAnswersWithTheChosenEntry) {
  const HMENU menu = CreatePopupMenu();
  ASSERT_NE(menu, 0);
  EXPECT_TRUE(AppendMenu(menu, MF_STRING, 201, "&Forigu"));
  EXPECT_TRUE(AppendMenu(menu, MF_SEPARATOR, 0, nullptr));
  EXPECT_TRUE(AppendMenu(menu, MF_STRING, 202, "Se&kurkopio"));
  EXPECT_FALSE(AppendMenu(menu, MF_STRING, 0, "sen nombro"));  // 0 is a dismissal
  const std::vector<platform::MenuEntry> entries{
      {MF_STRING, 201, "&Forigu"}, {MF_SEPARATOR, 0, ""}, {MF_STRING, 202, "Se&kurkopio"}};
  // With TPM_RETURNCMD the result is the chosen entry's number and no command is sent. Without it
  // the result merely says whether something was chosen, and the number arrives as a WM_COMMAND:
  // choosing 201 gives 1, with 201 in posted.
  struct Case {
    UINT chosen;  // as the person answers
    UINT flags;
    BOOL result;
    std::vector<WPARAM> posted;
  };
  const Case cases[] = {
      {202, TPM_RETURNCMD, 202, {}},  {0, TPM_RETURNCMD, 0, {}},  // Escape
      {999, TPM_RETURNCMD, 0, {}},                                // not an entry of this menu
      {201, TPM_LEFTALIGN, 1, {201}}, {0, TPM_LEFTALIGN, 0, {}},
  };
  for (const Case& c : cases) {
    commands.clear();
    backend_.AnswerMenus([&](const platform::PopupMenuCall&) { return c.chosen; });
    EXPECT_EQ(TrackPopupMenu(menu, c.flags, 120, 80, 0, top_, nullptr), c.result) << c.chosen;
    Pump();
    std::vector<WPARAM> posted;
    for (const Command& command : commands) posted.push_back(command.id);
    EXPECT_EQ(posted, c.posted) << c.chosen;
    const platform::PopupMenuCall& shown = backend_.popupMenus().back();
    EXPECT_EQ(shown.owner, top_);
    // Three entries, not four: the refused one with number 0 left nothing behind. The separator
    // keeps its place, with an empty text for its null one.
    EXPECT_EQ(shown.entries, entries);
    EXPECT_EQ(shown.at.x, 120);
    EXPECT_EQ(shown.at.y, 80);
  }
  EXPECT_EQ(backend_.popupMenus().size(), std::size(cases));
  EXPECT_TRUE(DestroyMenu(menu));
  EXPECT_FALSE(AppendMenu(menu, MF_STRING, 203, "for"));
  EXPECT_FALSE(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, top_, nullptr));
  // The count has not moved since the loop, so a destroyed menu is turned down before the backend
  // is asked to show it.
  EXPECT_EQ(backend_.popupMenus().size(), std::size(cases));
}

TEST_F(WindowModel, TheFileChooserIsRecordedAndGivesThePathChosen) {
  // Descriptions and patterns alternate, each ended by a NUL. The compiler adds one more NUL after
  // the last, and that empty string ends the list. Patterns are split at semicolons and lose the
  // blanks around them, so " *.lis ; *.LIS " gives "*.lis" and "*.LIS".
  static constexpr char kFilter[] =
      "GIFT (*.gift)\0*.gift;*.GIFT\0Listoj\0 *.lis ; *.LIS \0Chiuj dosieroj\0*\0";
  const std::vector<platform::FileFilter> filters{{"GIFT (*.gift)", {"*.gift", "*.GIFT"}},
                                                  {"Listoj", {"*.lis", "*.LIS"}},
                                                  {"Chiuj dosieroj", {"*"}}};
  struct Case {
    platform::FileDialogKind kind;
    std::string proposed;
    std::optional<std::string> answer;  // as the person answers
    BOOL result;
    std::string file;  // afterwards
  };
  using Kind = platform::FileDialogKind;
  // Dismissing the chooser and choosing an empty name both return 0. In the first saved row the
  // dot in dir.x belongs to the directory, so the name still counts as having no extension and
  // gets ".html"; "testo.htm" has one and is left alone.
  const Case cases[] = {
      {Kind::Open, "", "/tmp/kolego.gift", 1, "/tmp/kolego.gift"},
      {Kind::Open, "antaua.gift", std::nullopt, 0, "antaua.gift"},  // dismissed: left alone
      {Kind::Open, "", "", 0, ""},                                  // nothing chosen
      // The default extension goes on a saved name without one, only there.
      {Kind::Save, "testo", "/tmp/dir.x/testo", 1, "/tmp/dir.x/testo.html"},
      {Kind::Save, "", "/tmp/testo.htm", 1, "/tmp/testo.htm"},
      {Kind::Open, "", "/tmp/testo", 1, "/tmp/testo"},
      // A name the file system holds in UTF-8 comes back as its bytes.
      {Kind::Open, "", "/tmp/Z\xc3\xbcrich \xe2\x82\xac.gift", 1,
       "/tmp/Z\xc3\xbcrich \xe2\x82\xac.gift"},
  };
  for (const Case& c : cases) {
    backend_.AnswerFileDialogs([&](const platform::FileDialogCall&) { return c.answer; });
    OPENFILENAME ofn;
    ofn.hwndOwner = top_;
    ofn.lpstrFilter = kFilter;
    ofn.lpstrTitle = "Importu kvizon";
    ofn.lpstrDefExt = "html";
    ofn.Flags = c.kind == Kind::Open ? OFN_FILEMUSTEXIST : OFN_OVERWRITEPROMPT;
    // This member carries the name both ways: the proposal goes in, and the chosen path replaces
    // it if the call succeeds.
    ofn.file = c.proposed;
    const BOOL result = c.kind == Kind::Open ? GetOpenFileName(&ofn) : GetSaveFileName(&ofn);
    EXPECT_EQ(result, c.result) << c.file;
    EXPECT_EQ(ofn.file, c.file);
    const platform::FileDialogCall& shown = backend_.fileDialogs().back();
    EXPECT_EQ(shown.kind, c.kind);
    EXPECT_EQ(shown.owner, top_);
    EXPECT_EQ(shown.title, "Importu kvizon");
    EXPECT_EQ(shown.filters, filters);
    EXPECT_EQ(shown.defaultExtension, "html");
    EXPECT_EQ(shown.proposed, c.proposed);
    EXPECT_EQ(shown.flags, ofn.Flags);
  }
  EXPECT_EQ(backend_.fileDialogs().size(), std::size(cases));

  // No script: the person dismisses it. An owner that is gone shows none.
  backend_.AnswerFileDialogs(nullptr);
  OPENFILENAME ofn;
  ofn.hwndOwner = top_;
  EXPECT_FALSE(GetOpenFileName(&ofn));
  EXPECT_TRUE(backend_.fileDialogs().back().filters.empty());
  ofn.hwndOwner = 0x7777;
  EXPECT_FALSE(GetSaveFileName(&ofn));
  EXPECT_FALSE(GetOpenFileName(nullptr));
  // One more than the cases: the chooser without a script was shown and dismissed, while the
  // missing owner and the null structure were turned down before anything was shown.
  EXPECT_EQ(backend_.fileDialogs().size(), std::size(cases) + 1);
}

TEST(FileFilter, PairsEndAtTheEmptyStringAndAPairWithoutPatternsIsDropped) {
  EXPECT_TRUE(platform::ParseFileFilter(nullptr).empty());
  EXPECT_TRUE(platform::ParseFileFilter("").empty());
  // The list ended early, after a description: nothing past its NULs is read.
  static constexpr char kCut[] = "GIFT\0*.gift\0Aiken\0";
  // "Aiken" is followed directly by the closing empty string, so it has no patterns and is
  // dropped. Parsing must stop there, since the array ends with that NUL.
  EXPECT_EQ(platform::ParseFileFilter(kCut),
            (std::vector<platform::FileFilter>{{"GIFT", {"*.gift"}}}));
  // ";;" is not an empty string, so it does not end the list, but splitting it yields no pattern.
  // That pair is dropped and the CSV pair after it is still read.
  static constexpr char kEmptyPatterns[] = "Neniu\0;;\0CSV\0*.csv\0";
  EXPECT_EQ(platform::ParseFileFilter(kEmptyPatterns),
            (std::vector<platform::FileFilter>{{"CSV", {"*.csv"}}}));
}

TEST_F(WindowModel, TheMenuIsAskedForByARightClickWhereNoControlIsAndByTheMenuKeys) {
  HWINDOW label = Child("STATIC", 0, 101, "Kategorio");
  HWINDOW edit = Child("EDIT", WS_BORDER, 102);
  HWINDOW button = Child("BUTTON", BS_PUSHBUTTON, 103, "&Legu");
  // Child puts all controls on the same spot, so they are laid out apart here. The clicks below
  // rely on it: 20,15 falls on the label, 100,15 in the edit field, 20,55 on the button and
  // 300,150 on none of them.
  MoveWindow(label, 10, 10, 60, 20, 1);
  MoveWindow(edit, 80, 10, 100, 20, 1);
  MoveWindow(button, 10, 50, 60, 20, 1);
  // Turns a client point of the top window into the packed screen position that WM_CONTEXTMENU
  // carries in lParam, x in the low word and y in the high one. The table calls it while being
  // built, so the window must not move afterwards.
  const auto screen = [this](int x, int y) {
    POINT p{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)};
    EXPECT_TRUE(ClientToScreen(top_, &p));
    return MAKELPARAM(static_cast<std::uint16_t>(p.x), static_cast<std::uint16_t>(p.y));
  };
  struct Case {
    const char* what;
    std::function<void()> act;
    std::vector<std::pair<WPARAM, LPARAM>> asked;
  };
  // A click names the top window and the place, even over a label. A key names the window with the
  // focus and gives -1 for the place, which tells the program that there is no mouse position to
  // open the menu at. Edit fields and buttons keep a right click to themselves.
  const Case cases[] = {
      {"right click on the background",
       [&] { backend_.RightClick(top_, 300, 150); },
       {{top_, screen(300, 150)}}},
      {"right click on a label",
       [&] { backend_.RightClick(top_, 20, 15); },
       {{top_, screen(20, 15)}}},
      {"right click on an edit field", [&] { backend_.RightClick(top_, 100, 15); }, {}},
      {"right click on a button", [&] { backend_.RightClick(top_, 20, 55); }, {}},
      {"Shift+F10 in an edit field",
       [&] {
         SetFocus(edit);
         backend_.Key(VK_F10, /*shift=*/true);
       },
       {{edit, -1}}},
      {"the Menu key on a button",
       [&] {
         SetFocus(button);
         backend_.Key(VK_APPS);
       },
       {{button, -1}}},
      {"the Menu key with the focus on the window",
       [&] {
         SetFocus(top_);
         backend_.Key(VK_APPS);
       },
       {{top_, -1}}},
      {"F10 alone",
       [&] {
         SetFocus(edit);
         backend_.Key(VK_F10);
       },
       {}},
  };
  for (const Case& c : cases) {
    menusAsked.clear();
    c.act();
    Pump();
    EXPECT_EQ(menusAsked, c.asked) << c.what;
  }
  EXPECT_EQ(Model::Instance().Find(edit)->text, "");  // no key typed into the field
}

// What the program does with one command: work, perhaps a box, more work.
struct Work {
  int beforeMs = 0;
  bool box = false;
  int afterMs = 0;
};
// Set before each command is posted; WorkingProc has no other way to learn which case is running.
Work work;

LRESULT WorkingProc(HWINDOW hWnd, UINT Message, WPARAM wParam, LPARAM lParam) {
  // Only a command starts the work, so creating the window and its other messages cost no time.
  if (Message != WM_COMMAND) return DefWindowProc(hWnd, Message, wParam, lParam);
  std::this_thread::sleep_for(std::chrono::milliseconds(work.beforeMs));
  if (work.box) MessageBox(hWnd, "teksto", "Problemo", MB_OK);
  std::this_thread::sleep_for(std::chrono::milliseconds(work.afterMs));
  return 0;
}

TEST_F(WindowModel, TheWaitCursorShowsOnlyForWorkLongerThanAMomentAndNeverOverABox) {
  WNDCLASS wc;
  wc.lpfnWndProc = WorkingProc;
  wc.lpszClassName = "Working";
  RegisterClass(&wc);
  const HWINDOW working =
      CreateWindow("Working", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, 0, 0, 0, nullptr);
  // boxesBefore runs parallel to waits: for each cursor change, how many message boxes had been
  // shown by then. It places the changes before or after the box.
  struct Case {
    const char* what;
    Work work;
    std::vector<bool> waits;  // each change: the wait cursor shown, or the usual back
    std::vector<std::size_t> boxesBefore;
  };
  // In the last case the wait cursor comes on during the first 400 ms and goes off with 0 boxes
  // shown, so before the box opens; it comes on again after 1 box and goes off at the end. The
  // delays are real, so the test takes at least 1200 ms.
  const std::vector<Case> cases = {
      {"short work", {0, false, 0}, {}, {}},
      {"long work", {400, false, 0}, {true, false}, {0, 0}},
      {"short work and a box", {0, true, 0}, {}, {}},
      {"long work, a box, long work", {400, true, 400}, {true, false, true, false}, {0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    work = c.work;
    backend_.ClearMessageBoxes();
    // The record of cursor changes keeps growing over the cases, so each case compares only what
    // lies past this point. The boxes are cleared instead, which makes their count start from 0
    // again.
    const std::size_t earlier = backend_.cursorChanges().size();
    PostMessage(working, WM_COMMAND, 1, 0);
    Pump();
    MSG msg;
    // Pump stops once the queue is empty and so does not make the call that would wait. This one
    // does, and it marks the end of the work: the usual cursor must be back by the time it
    // returns.
    GetMessage(&msg, 0, 0, 0);  // the loop waits for input again
    EXPECT_FALSE(backend_.WaitCursorShown());
    const auto all = backend_.cursorChanges();
    std::vector<bool> waits;
    std::vector<std::size_t> boxesBefore;
    for (std::size_t i = earlier; i < all.size(); ++i) {
      waits.push_back(all[i].wait);
      boxesBefore.push_back(all[i].boxesBefore);
    }
    EXPECT_EQ(waits, c.waits);
    EXPECT_EQ(boxesBefore, c.boxesBefore);
  }
}

}  // namespace
