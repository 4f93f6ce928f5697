#pragma once
// The control tables of the two windows and the four field operations through
// which all program logic reads and writes the main form.

#include <cstdint>

#include "form/identifiers.h"
#include "platform/window_api.h"

// One row of a control table, in the words of a resource script.
struct resource_item {
  char name[15];              // "LTEXT", "EDITTEXT", "CONTROL", "PUSHBUTTON" or "LISTBOX"
  char ctlclass[15];          // "STATIC", "EDIT", "BUTTON" or "LISTBOX"
  char caption[80];           // '&' marks the mnemonic
  std::int32_t param_int[8];  // 1..4: x, y, width, height in table units; 5: style
  std::int16_t id;            // never set or read: the identifier is the row + 100
  std::int16_t X, Y, W, H;
  std::int16_t style;
};

constexpr int NBRCTL = 47;      // rows of RES in use
constexpr int NBRCTLLISTO = 3;  // rows of RESLISTO in use

extern resource_item RES[60];
extern HWINDOW HCTLOBJ[60];
extern int FOCUS;
extern resource_item RESLISTO[47];
extern HWINDOW HCTLOBJLISTO[47];
extern int FOCUSLISTO;

int INITRES();
int INITRESLISTO();

// The control is HCTLOBJ[id - 100] whatever window hw names; identifiers
// outside 101-147 name no control and read as empty and unticked.
int REDEFGETDLGITEMTEXT(HWINDOW hw, int id, char* s, int n);
int REDEFSETDLGITEMTEXT(HWINDOW hw, int id, const char* s);
int REDEFISDLGBUTTONCHECKED(HWINDOW hw, int id);
int REDEFCHECKDLGBUTTON(HWINDOW hw, int id, int state);
