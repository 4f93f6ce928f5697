/*
 * Builds the question form without a visible application and lets a test fill in and read its
 * controls by identifier. The window, its controls and the global WND and HCTLOBJ are set up in
 * the constructor and cleared in the destructor, so only one form can exist at a time.
 */
#include "tests/reliability/headless_form.h"

#include <cstring>

#include "app/app.h"
#include "form/resources.h"

namespace reliability {

namespace {

LRESULT PlainProc(HWINDOW hWnd, UINT Message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hWnd, Message, wParam, lParam);
}

}  // namespace

HeadlessForm::HeadlessForm(const std::string& prefix) {
  INITRES();
  INITRESLISTO();
  WNDCLASS wc;
  wc.lpfnWndProc = PlainProc;
  wc.lpszClassName = "Formo";
  RegisterClass(&wc);
  main_ = CreateWindow("Formo", "Formo", WS_OVERLAPPEDWINDOW, 0, 0, 600, 290, 0, 0, 0, nullptr);
  CREATECONTROLS(main_, NBRCTL, RES, HCTLOBJ);
  FOCUS = 1;
  wnd_ = std::make_unique<TAppliWindow>(nullptr, "Administrado de demandaro");
  wnd_->HWindow = main_;
  WND = wnd_.get();
  for (int id : {ID_SNDTD, ID_SNRTD, ID_SNDTR, ID_SNRTR}) Set(id, "1");
  Set(ID_DISKSTOKEJO, prefix);
  // Opening comes last because the path is taken from the ID_DISKSTOKEJO control, which must exist
  // and hold the prefix by then.
  wnd_->Malfermu();
}

HeadlessForm::~HeadlessForm() {
  // The global is cleared first so that it never points to a destroyed window.
  WND = nullptr;
  wnd_.reset();
  std::memset(HCTLOBJ, 0, sizeof HCTLOBJ);
}

void HeadlessForm::Set(int id, const std::string& text) {
  REDEFSETDLGITEMTEXT(main_, id, text.c_str());
}

std::string HeadlessForm::Text(int id) const {
  char buffer[1024];
  REDEFGETDLGITEMTEXT(main_, id, buffer, sizeof buffer);
  return buffer;
}

void HeadlessForm::Check(int id, bool on) {
  REDEFCHECKDLGBUTTON(main_, id, on ? 1 : 0);
}

void HeadlessForm::Fill(const std::string& kateg, const std::string& nombro,
                        const std::string& demando, int bona, const std::string& r1,
                        const std::string& r2, const std::string& r3) {
  Set(ID_KATEG, kateg);
  Set(ID_NOMBRO, nombro);
  Set(ID_DEMANDO, demando);
  Set(ID_RESPONDO1, r1);
  Set(ID_RESPONDO2, r2);
  Set(ID_RESPONDO3, r3);
  // With bona 1 the second button is checked and the other two are cleared; a value outside 0 to 2
  // leaves none checked.
  for (int i = 0; i < 3; ++i) Check(ID_RESP1BONA + i, i == bona);
}

}  // namespace reliability
