#pragma once
// The main form without a main window procedure: the 47 controls on a plain
// window of the headless backend, and a main object whose commands run on
// them. Tests, the command-line companion and the reliability drivers use it
// to run exactly the window program's logic. The form installs its backend
// for its lifetime, so only one form exists at a time.

#include <memory>
#include <string>

#include "platform/memory/memory_backend.h"
#include "store/appliwindow.h"

class HeadlessForm {
 public:
  // Fills the tables, creates the controls and sets them as the window
  // program starts (INITWND), opening the question file of `prefix` (its
  // messages are recorded); only "Am.fv." is left clear.
  explicit HeadlessForm(const std::string& prefix);
  ~HeadlessForm();
  HeadlessForm(const HeadlessForm&) = delete;
  HeadlessForm& operator=(const HeadlessForm&) = delete;

  TAppliWindow& wnd() { return *wnd_; }
  HWINDOW window() const { return main_; }
  platform::MemoryBackend& backend() { return backend_; }

  void Set(int id, const std::string& text);
  std::string Text(int id) const;
  int Checked(int id) const;
  void Check(int id, int state);

 private:
  platform::MemoryBackend backend_;
  HWINDOW main_ = 0;
  std::unique_ptr<TAppliWindow> wnd_;
};
