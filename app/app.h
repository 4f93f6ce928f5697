#pragma once
// Start-up, the window procedures, the message loops and the keyboard filters.

#include "form/resources.h"
#include "form/twindow.h"
#include "platform/window_api.h"
#include "store/appliwindow.h"

// Start-up globals.
extern HINSTANCE HINST;
extern int GNCMDSHOW;
extern HWINDOW HWND;  // the main window
extern HINSTANCE GHPREVINSTANCE;
extern const char* GLPCMDLINE;
extern const char szAppName[];
extern const char szAppNameListo[];

int WINMAIN(HINSTANCE hInstance, HINSTANCE hPrevInstance, const char* lpCmdLine, int nCmdShow);

// The main window.
LRESULT WNDPROC(HWINDOW hWnd, UINT Message, WPARAM wParam, LPARAM lParam);
// The form's start-up state: the focus row, the storage prefix, "1" in the
// four weights, "Am.fv." ticked, and the question file of `prefix` opened.
void INITWND(const char* prefix);
extern const TResponseEntry<TAppliWindow> TAppliWindowResponses[11];

// The menu of the bank's upkeep, asked for by WM_CONTEXTMENU (lParam its
// screen point, or -1 from the keyboard); runs the entry chosen.
LRESULT MONTRUMENUON(HWINDOW hWnd, LPARAM lParam);

// Layout from table units: at creation, and over a client area of
// gridWidth x gridHeight units on every size change.
void CREATECONTROLS(HWINDOW hWnd, int nbrCtl, const resource_item* Res, HWINDOW* hCtlObj);
void LAYOUTCONTROLS(int nbrCtl, const resource_item* Res, const HWINDOW* hCtlObj, int cw, int ch,
                    int gridWidth, int gridHeight);

// Keyboard filters.
int SPECIFICHANDLER(MSG* pmsg);
char CTLKEY(const char* s);
int KBHANDLER(MSG* pmsg, HWINDOW hWnd, int NbrCtl, const resource_item* Res, const HWINDOW* hCtlObj,
              int* pFocus);

// The handlers of the main window's rows, in row order.
void HANDLECTL1(TMessage* pmsg);
void HANDLECTLID_SUMO(TMessage* pmsg);
void HANDLECTLID_KATEG(TMessage* pmsg);
void HANDLECTL4(TMessage* pmsg);
void HANDLECTLID_NOMBRO(TMessage* pmsg);
void HANDLECTL6(TMessage* pmsg);
void HANDLECTLID_DEMANDO(TMessage* pmsg);
void HANDLECTL8(TMessage* pmsg);
void HANDLECTLID_RESP1BONA(TMessage* pmsg);
void HANDLECTLID_RESP2BONA(TMessage* pmsg);
void HANDLECTLID_RESP3BONA(TMessage* pmsg);
void HANDLECTLID_RESPONDO1(TMessage* pmsg);
void HANDLECTLID_RESPONDO2(TMessage* pmsg);
void HANDLECTLID_RESPONDO3(TMessage* pmsg);
void HANDLECTLID_REGISTRU(TMessage* pmsg);
void HANDLECTLID_SERCHU(TMessage* pmsg);
void HANDLECTLID_FORVISHU(TMessage* pmsg);
void HANDLECTLID_SEKVANTA(TMessage* pmsg);
void HANDLECTLID_ANTAUA(TMessage* pmsg);
void HANDLECTL20(TMessage* pmsg);
void HANDLECTLID_TKATEG(TMessage* pmsg);
void HANDLECTL22(TMessage* pmsg);
void HANDLECTLID_TNOMBRO(TMessage* pmsg);
void HANDLECTL24(TMessage* pmsg);
void HANDLECTLID_TDEMANDO(TMessage* pmsg);
void HANDLECTL26(TMessage* pmsg);
void HANDLECTLID_TRESP1BONA(TMessage* pmsg);
void HANDLECTLID_TRESP2BONA(TMessage* pmsg);
void HANDLECTLID_TRESP3BONA(TMessage* pmsg);
void HANDLECTLID_TRESPONDO1(TMessage* pmsg);
void HANDLECTLID_TRESPONDO2(TMessage* pmsg);
void HANDLECTLID_TRESPONDO3(TMessage* pmsg);
void HANDLECTL33(TMessage* pmsg);
void HANDLECTL34(TMessage* pmsg);
void HANDLECTL35(TMessage* pmsg);
void HANDLECTLID_LEGU(TMessage* pmsg);
void HANDLECTLID_SNDTD(TMessage* pmsg);
void HANDLECTLID_SNRTD(TMessage* pmsg);
void HANDLECTLID_SNDTR(TMessage* pmsg);
void HANDLECTLID_SNRTR(TMessage* pmsg);
void HANDLECTLID_HELPU(TMessage* pmsg);
void HANDLECTLID_KREULISTON(TMessage* pmsg);
void HANDLECTLID_LEGULISTON(TMessage* pmsg);
void HANDLECTLID_DISKSTOKEJO(TMessage* pmsg);
void HANDLECTLID_SHANGHU(TMessage* pmsg);
void HANDLECTLID_AUTOFORVISHO(TMessage* pmsg);
void HANDLECTLID_LISTO(TMessage* pmsg);
