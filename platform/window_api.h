#pragma once
// The window operations the program logic calls, in the shape of the classic
// 16-bit window API. These are our own declarations; the one window model in
// window_model.cpp implements them, and a backend (memory or Qt) shows them.

#include <cstdint>
#include <string>

using HWINDOW = std::uint16_t;  // window handle, 0 = none (HWND is a program global)
using HINSTANCE = std::uint16_t;
using HICON = std::uint16_t;
using HCURSOR = std::uint16_t;
using HBRUSH = std::uint16_t;
using HMENU = std::uint16_t;
using UINT = std::uint16_t;
using WPARAM = std::uint16_t;
// Wide enough for the text pointer of WM_GETTEXT and WM_SETTEXT; every other
// lParam the program uses holds 32 bits.
using LPARAM = std::intptr_t;
using LRESULT = std::int32_t;
using DWORD = std::uint32_t;
using ATOM = std::uint16_t;
using BOOL = int;

using WNDPROCTYPE = LRESULT (*)(HWINDOW hWnd, UINT Message, WPARAM wParam, LPARAM lParam);

struct POINT {
  std::int16_t x = 0;
  std::int16_t y = 0;
};

struct RECT {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

struct tagMSG {
  HWINDOW hwnd = 0;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD time = 0;
  POINT pt;
  // Platform-private: Shift held when the event happened (GetKeyState reads it
  // once the message is taken) and the character a key-down translates to.
  bool shift = false;
  std::uint8_t ch = 0;
};
using MSG = tagMSG;

struct WNDCLASS {
  UINT style = 0;
  WNDPROCTYPE lpfnWndProc = nullptr;
  int cbClsExtra = 0;
  int cbWndExtra = 0;
  HINSTANCE hInstance = 0;
  HICON hIcon = 0;
  HCURSOR hCursor = 0;
  HBRUSH hbrBackground = 0;
  const char* lpszMenuName = nullptr;
  const char* lpszClassName = nullptr;
};

constexpr std::uint16_t LOWORD(std::uint64_t v) {
  return static_cast<std::uint16_t>(v & 0xFFFF);
}
constexpr std::uint16_t HIWORD(std::uint64_t v) {
  return static_cast<std::uint16_t>((v >> 16) & 0xFFFF);
}
constexpr LPARAM MAKELPARAM(std::uint16_t lo, std::uint16_t hi) {
  return static_cast<LPARAM>(static_cast<std::uint32_t>(lo) |
                             (static_cast<std::uint32_t>(hi) << 16));
}

// Messages.
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
// Asks a window for its menu: wParam the window the person aimed at, lParam
// the screen point (x low, y high), or -1 when it came from the keyboard.
// A child that has no menu hands it on to its parent.
constexpr UINT WM_CONTEXTMENU = 0x007B;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCHAR = 0x0106;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT BM_GETCHECK = 0x0400;
constexpr UINT BM_SETCHECK = 0x0401;
// The list-box codes share values with the button codes; a message means
// something only together with the class of the control it is sent to.
constexpr UINT LB_ADDSTRING = 0x0401;
constexpr UINT LB_RESETCONTENT = 0x0405;
// A box of LBS_MULTIPLESEL: LB_SETSEL selects (wParam nonzero) or clears line
// lParam, every line for -1; LB_GETSEL tells whether line wParam is
// selected; LB_GETSELITEMS puts at most wParam selected lines, in order,
// into the ints at lParam and returns how many. A box of one selection
// answers LB_SETSEL, LB_GETSELCOUNT and LB_GETSELITEMS with LB_ERR.
constexpr UINT LB_SETSEL = 0x0406;
constexpr UINT LB_SETCURSEL = 0x0407;
constexpr UINT LB_GETSEL = 0x0408;
constexpr UINT LB_GETCURSEL = 0x0409;
constexpr UINT LB_GETTEXT = 0x040A;
constexpr UINT LB_GETTEXTLEN = 0x040B;
constexpr UINT LB_GETCOUNT = 0x040C;
constexpr UINT LB_GETSELCOUNT = 0x0411;
constexpr UINT LB_GETSELITEMS = 0x0412;
constexpr LRESULT LB_ERR = -1;

// Notification codes carried in the high half of a WM_COMMAND lParam.
constexpr UINT BN_CLICKED = 0;
constexpr UINT EN_CHANGE = 0x0300;
constexpr UINT LBN_SELCHANGE = 1;
constexpr UINT LBN_DBLCLK = 2;

// Window styles.
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD SS_LEFT = 0x0000;
constexpr DWORD ES_LEFT = 0x0000;
constexpr DWORD ES_AUTOHSCROLL = 0x0080;
constexpr DWORD BS_PUSHBUTTON = 0x0000;
constexpr DWORD BS_CHECKBOX = 0x0002;
constexpr DWORD BS_AUTOCHECKBOX = 0x0003;
constexpr DWORD BS_RADIOBUTTON = 0x0004;
constexpr DWORD BS_AUTORADIOBUTTON = 0x0009;
constexpr DWORD BS_TYPEMASK = 0x000F;
constexpr DWORD LBS_NOTIFY = 0x0001;
// Each click on a line, or Space on the line with the caret, selects or
// clears it; the arrows move the caret alone.
constexpr DWORD LBS_MULTIPLESEL = 0x0008;

constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr int CW_USEDEFAULT = static_cast<std::int16_t>(0x8000);

// Show modes.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_SHOW = 5;

// Message boxes.
constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_YESNO = 0x0004;
constexpr UINT MB_TYPEMASK = 0x000F;
constexpr UINT MB_DEFBUTTON1 = 0x0000;
constexpr UINT MB_DEFBUTTON2 = 0x0100;
constexpr UINT MB_DEFMASK = 0x0F00;
constexpr int IDOK = 1;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Popup menus.
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_RETURNCMD = 0x0100;

// What ShellExecute answers at or below 32: it opened nothing.
constexpr HINSTANCE SE_ERR_FNF = 2;           // no program to open it with, or no file
constexpr HINSTANCE SE_ERR_ACCESSDENIED = 5;  // the program could not be started
constexpr HINSTANCE SE_ERR_NOASSOC = 31;      // an operation other than "open"

// Virtual keys.
constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_PRIOR = 0x21;
constexpr int VK_NEXT = 0x22;
constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_INSERT = 0x2D;
constexpr int VK_DELETE = 0x2E;
constexpr int VK_APPS = 0x5D;  // the Menu key
constexpr int VK_F1 = 0x70;    // F2 to F24 follow it
constexpr int VK_F4 = 0x73;
constexpr int VK_F10 = 0x79;

// Stock resources; the values only need to be nonzero.
constexpr const char* IDI_APPLICATION = "IDI_APPLICATION";
constexpr const char* IDC_ARROW = "IDC_ARROW";
constexpr int WHITE_BRUSH = 0;

ATOM RegisterClass(const WNDCLASS* wc);
HICON LoadIcon(HINSTANCE hInstance, const char* name);
HCURSOR LoadCursor(HINSTANCE hInstance, const char* name);
HBRUSH GetStockObject(int object);

// For a child, hMenu is its identifier. The procedure receives WM_CREATE
// before this returns; a procedure that answers -1 makes the creation fail.
HWINDOW CreateWindow(const char* className, const char* windowName, DWORD style, int x, int y,
                     int width, int height, HWINDOW parent, HMENU hMenu, HINSTANCE hInstance,
                     void* param);
BOOL ShowWindow(HWINDOW hWnd, int nCmdShow);
BOOL UpdateWindow(HWINDOW hWnd);
BOOL MoveWindow(HWINDOW hWnd, int x, int y, int width, int height, BOOL repaint);
BOOL DestroyWindow(HWINDOW hWnd);
BOOL IsWindow(HWINDOW hWnd);
BOOL SetForegroundWindow(HWINDOW hWnd);
// A disabled window takes no input of a person's (keys, clicks, its close
// box), as the owner of a modal window; nonzero when it was disabled before.
BOOL EnableWindow(HWINDOW hWnd, BOOL enable);
BOOL IsWindowEnabled(HWINDOW hWnd);
HWINDOW SetFocus(HWINDOW hWnd);
HWINDOW GetFocus();
std::int16_t GetKeyState(int virtKey);

LRESULT SendMessage(HWINDOW hWnd, UINT Message, WPARAM wParam, LPARAM lParam);
BOOL PostMessage(HWINDOW hWnd, UINT Message, WPARAM wParam, LPARAM lParam);
BOOL GetMessage(MSG* msg, HWINDOW hWnd, UINT filterMin, UINT filterMax);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessage(const MSG* msg);
void PostQuitMessage(int exitCode);
LRESULT DefWindowProc(HWINDOW hWnd, UINT Message, WPARAM wParam, LPARAM lParam);
// MB_OK answers IDOK; MB_YESNO answers IDYES or IDNO (Escape is IDNO), its
// default button the first, or the second with MB_DEFBUTTON2.
int MessageBox(HWINDOW owner, const char* text, const char* caption, UINT type);
// The same box in the shape of the classic MessageBoxIndirect, with two
// additions of our own: the buttons of MB_YESNO may say what they do (null
// keeps "&Jes" and "&Ne"), and details, when given, are lines shown under
// the text in a pane of their own that scrolls however many there are.
struct MSGBOXPARAMS {
  HWINDOW hwndOwner = 0;
  const char* lpszText = nullptr;  // Windows-1252, as every text below
  const char* lpszCaption = nullptr;
  UINT dwStyle = MB_OK;
  const char* lpszYes = nullptr;      // the caption of the button answering IDYES
  const char* lpszNo = nullptr;       // and of the one answering IDNO
  const char* lpszDetails = nullptr;  // lines ended by '\n'
};
int MessageBoxIndirect(const MSGBOXPARAMS* params);

// A window's client area (from 0, 0), and from it to the screen, for a
// menu's position.
BOOL GetClientRect(HWINDOW hWnd, RECT* rect);
BOOL ClientToScreen(HWINDOW hWnd, POINT* point);

// A popup menu: entries appended in order, shown modally at a screen point
// by TrackPopupMenu, which with TPM_RETURNCMD returns the id of the entry
// chosen, 0 when the person dismissed it (Escape, a click elsewhere); without
// it the chosen id is posted to the owner as a command. '&' marks an entry's
// mnemonic, as in a control's caption.
HMENU CreatePopupMenu();
BOOL AppendMenu(HMENU hMenu, UINT flags, UINT id, const char* text);
BOOL TrackPopupMenu(HMENU hMenu, UINT flags, int x, int y, int reserved, HWINDOW owner,
                    const void* rect);
BOOL DestroyMenu(HMENU hMenu);

// The file chooser, shown modally. lpstrFilter is pairs of a description and
// its patterns (separated by ';'), each ended by a NUL, the list by a second
// NUL; the person picks one pair to see its files.
constexpr DWORD OFN_OVERWRITEPROMPT = 0x0002;
constexpr DWORD OFN_FILEMUSTEXIST = 0x1000;
struct OPENFILENAME {
  HWINDOW hwndOwner = 0;
  // Windows-1252 pairs "GIFT (*.gift)\0*.gift\0...\0" ended by "\0\0"
  const char* lpstrFilter = nullptr;
  const char* lpstrTitle = nullptr;   // Windows-1252
  const char* lpstrDefExt = nullptr;  // put on a typed name without one (saving)
  DWORD Flags = 0;
  // In: the name proposed, may be empty; out: the path chosen, the file system's bytes.
  std::string file;
};
BOOL GetOpenFileName(OPENFILENAME* ofn);  // FALSE when the person dismissed it
BOOL GetSaveFileName(OPENFILENAME* ofn);

// Opens `file` (a path, the file system's bytes) as the desktop opens it
// (a page in the browser), with `operation` "open" (or null); parameters and
// directory are for programs and must be null here. Returns at once, the
// opener running on its own: above 32 when it was started, else why not.
HINSTANCE ShellExecute(HWINDOW owner, const char* operation, const char* file,
                       const char* parameters, const char* directory, int showCmd);
