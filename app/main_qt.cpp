// The desktop program: the program logic on real windows.

#include <QApplication>

#include "app/app.h"
#include "platform/qt/qt_backend.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  platform::QtBackend backend;
  platform::BackendInstaller installed(backend);
  return WINMAIN(1, 0, "", SW_SHOWNORMAL);
}
