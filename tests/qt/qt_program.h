#pragma once
// The whole program on the Qt backend with a scripted person, for the tests
// that only real widgets can answer.

#include <gtest/gtest.h>

#include <QTimer>

#include <string>

#include "tests/qt/person.h"
#include "tests/qt/qt_environment.h"
#include "tests/support/test_support.h"

namespace testsupport {

// Runs WINMAIN until it returns, as the person's script ends it; on Qt a
// watchdog stops a program that would never end.
inline int RunProgram(Person& person) {
  QTimer watchdog;
  if (auto* qt = dynamic_cast<QtPerson*>(&person)) {
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [qt] {
      ADD_FAILURE() << "the program did not end in time";
      qt->backend().Stop();
    });
    watchdog.start(kWatchdogMs);
  }
  return WINMAIN(1, 0, "", SW_SHOWNORMAL);
}

class QtProgram : public ::testing::Test {
 protected:
  QtProgram() : dir_(/*enter=*/true) {}

  // Runs WINMAIN until it returns; the script ends by closing the window.
  int Run() { return RunProgram(person_); }
  void Then(Person::Step step) { person_.Then(std::move(step)); }
  HWINDOW Control(int id) const { return HCTLOBJ[id - 100]; }
  QWidget* Widget(int id) { return person_.backend().Widget(Control(id)); }
  std::string Text(int id) const {
    char buffer[1024];
    REDEFGETDLGITEMTEXT(HWND, id, buffer, sizeof buffer);
    return buffer;
  }
  void CloseMain() {
    Then([this] { person_.Close(HWND); });
  }

  TempDir dir_;
  QtPerson person_;
};

}  // namespace testsupport
