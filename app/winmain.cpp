/*
 * Sets the program up and runs its message loop. With no previous instance it registers the window
 * classes, then it creates the main object and its window and hands out messages until GetMessage
 * returns 0. The globals set here carry the instance, the window and the main object to the window
 * procedures.
 */
#include "app/app.h"

#include <memory>

#include "app/upkeep_duplicates.h"

HINSTANCE HINST;
int GNCMDSHOW;
HWINDOW HWND;
HINSTANCE GHPREVINSTANCE;
const char* GLPCMDLINE;
const char szAppName[] = "Administrado de demandaro";
const char szAppNameListo[] = "Listo";

LRESULT WNDPROCLISTO(HWINDOW hWnd, UINT Message, WPARAM wParam, LPARAM lParam);

namespace {

ATOM RegisterAppClass(HINSTANCE hInstance, const char* name, WNDPROCTYPE proc) {
  WNDCLASS wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = proc;
  wc.cbClsExtra = 0;
  wc.cbWndExtra = 0;
  wc.hInstance = hInstance;
  wc.hIcon = LoadIcon(0, IDI_APPLICATION);
  wc.hCursor = LoadCursor(0, IDC_ARROW);
  wc.hbrBackground = GetStockObject(WHITE_BRUSH);
  wc.lpszMenuName = nullptr;
  wc.lpszClassName = name;
  return RegisterClass(&wc);
}

}  // namespace

int WINMAIN(HINSTANCE hInstance, HINSTANCE hPrevInstance, const char* lpCmdLine, int nCmdShow) {
  INITRES();
  HINST = hInstance;
  GHPREVINSTANCE = hPrevInstance;
  GLPCMDLINE = lpCmdLine;
  GNCMDSHOW = nCmdShow;
  if (hPrevInstance == 0 && RegisterAppClass(hInstance, szAppName, WNDPROC) == 0) return 0;
  INITRESLISTO();
  if (hPrevInstance == 0 && RegisterAppClass(hInstance, szAppNameListo, WNDPROCLISTO) == 0)
    return 0;
  // The upkeep menu's window of alike pairs.
  if (hPrevInstance == 0 &&
      RegisterAppClass(hInstance, szAppNameDuoblajhoj, WNDPROCDUOBLAJHOJ) == 0)
    return 0;

  // The main object lives until the program ends; the holder releases it then.
  static std::unique_ptr<TAppliWindow> holder;
  holder = std::make_unique<TAppliWindow>(nullptr, "Administrado de demandaro");
  // CreateWindow sends WM_CREATE before it returns, and its handler writes to WND->HWindow, so WND
  // must be set first. HWND is still unset during that call.
  WND = holder.get();
  HWND = CreateWindow(szAppName, "Administrado de demandaro", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                      CW_USEDEFAULT, 600, 290, 0, 0, HINST, nullptr);
  if (HWND == 0) return 0;
  ShowWindow(HWND, nCmdShow);
  UpdateWindow(HWND);

  MSG msg;
  while (GetMessage(&msg, 0, 0, 0)) {
    // A message that either handler takes is neither translated nor dispatched.
    if (SPECIFICHANDLER(&msg)) continue;
    if (KBHANDLER(&msg, HWND, NBRCTL, RES, HCTLOBJ, &FOCUS)) continue;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  // The value given to PostQuitMessage, which is 0 when WM_DESTROY ends the program.
  return static_cast<std::int16_t>(msg.wParam);
}
