#pragma once
// The main form on the headless backend, outside any test framework: for the
// driver that other tests start as a second program, and for the fuzzers.

#include <memory>
#include <string>
#include <vector>

#include "app/platform/memory/memory_backend.h"
#include "store/appliwindow.h"

namespace reliability {

class HeadlessForm {
 public:
  // Builds the 47 controls and a main object, then opens `prefix`.DAT.
  explicit HeadlessForm(const std::string& prefix);
  ~HeadlessForm();
  HeadlessForm(const HeadlessForm&) = delete;
  HeadlessForm& operator=(const HeadlessForm&) = delete;

  TAppliWindow& wnd() { return *wnd_; }
  HWINDOW window() const { return main_; }
  void Set(int id, const std::string& text);
  std::string Text(int id) const;
  void Check(int id, bool on);
  // Types a whole question into the form, ticking the mark of `bona`.
  void Fill(const std::string& kateg, const std::string& nombro, const std::string& demando,
            int bona, const std::string& r1, const std::string& r2, const std::string& r3);

  const std::vector<platform::MessageBoxCall>& boxes() const { return backend_.messageBoxes(); }
  void ClearBoxes() { backend_.ClearMessageBoxes(); }

  TMessage msg;

 private:
  platform::MemoryBackend backend_;
  HWINDOW main_ = 0;
  std::unique_ptr<TAppliWindow> wnd_;
};

}  // namespace reliability
