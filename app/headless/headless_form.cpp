/*
 * Builds the main form on an installed memory backend and gives callers its controls by id. The
 * constructor calls CREATECONTROLS and INITWND itself, because its plain window procedure does
 * neither. The backend, WND and HCTLOBJ are global state, which the destructor resets.
 */
#include "app/headless/headless_form.h"

#include <cstring>

#include "app/app.h"

namespace {

LRESULT PlainProc(HWINDOW hWnd, UINT Message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hWnd, Message, wParam, lParam);
}

}  // namespace

HeadlessForm::HeadlessForm(const std::string& prefix) {
  platform::Model::Instance().Install(backend_);
  INITRES();
  INITRESLISTO();
  WNDCLASS wc;
  wc.lpfnWndProc = PlainProc;
  wc.lpszClassName = "Formo";
  RegisterClass(&wc);
  main_ = CreateWindow("Formo", "Formo", WS_OVERLAPPEDWINDOW, 0, 0, 600, 290, 0, 0, 0, nullptr);
  CREATECONTROLS(main_, NBRCTL, RES, HCTLOBJ);
  wnd_ = std::make_unique<TAppliWindow>(nullptr, "Administrado de demandaro");
  wnd_->HWindow = main_;
  // INITWND works through WND, so the main object and its HWindow must be in place first.
  WND = wnd_.get();
  INITWND(prefix.c_str());
  // Unlike the window program's, this form starts with "Am.fv." clear: what
  // a script or test records stays in the form for its next command.
  Check(ID_AUTOFORVISHO, 0);
}

HeadlessForm::~HeadlessForm() {
  WND = nullptr;
  wnd_.reset();
  std::memset(HCTLOBJ, 0, sizeof HCTLOBJ);
  // Comes last, so the main object is destroyed with the backend still installed.
  platform::Model::Instance().Uninstall();
}

void HeadlessForm::Set(int id, const std::string& text) {
  REDEFSETDLGITEMTEXT(main_, id, text.c_str());
}

std::string HeadlessForm::Text(int id) const {
  char buffer[1024];
  REDEFGETDLGITEMTEXT(main_, id, buffer, sizeof buffer);
  return buffer;
}

int HeadlessForm::Checked(int id) const {
  return REDEFISDLGBUTTONCHECKED(main_, id);
}

void HeadlessForm::Check(int id, int state) {
  REDEFCHECKDLGBUTTON(main_, id, state);
}
