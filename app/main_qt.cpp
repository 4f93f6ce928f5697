// The desktop program: the program logic on real windows.

#include <QApplication>

#include "app/app.h"
#include "platform/qt/qt_backend.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  platform::QtBackend backend;
  // The grids the window procedures lay their controls out on.
  backend.SetLayoutGrid(szAppName, 300, 180);
  backend.SetLayoutGrid(szAppNameListo, 276, 169);
  platform::BackendInstaller installed(backend);
  return WINMAIN(1, 0, "", SW_SHOWNORMAL);
}
