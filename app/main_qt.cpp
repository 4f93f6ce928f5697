// The desktop program: the program logic on real windows.

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/app.h"
#include "platform/qt/qt_backend.h"

namespace {

constexpr const char kVirtual[] = "`xvfb-run demandaro` runs it on a virtual one";

const char* Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// The settings that name the display Qt tries, as "NAME=value, ...".
std::string DisplaySettings() {
  std::string named;
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    if (const char* value = Variable(name)) {
      if (!named.empty()) named += ", ";
      named += std::string(name) + "=" + value;
    }
  }
  return named;
}

// While the application starts, Qt's messages are held: one it cannot go on
// after (a display it cannot open) becomes one line and exit code 1 instead of
// an abort; the others are passed on once it has started.
struct Held {
  QtMsgType type;
  std::string category;
  QString message;
};
std::vector<Held> held;

void HoldStartMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg) {
    std::fprintf(stderr, "demandaro: cannot open the display (%s); %s\n", DisplaySettings().c_str(),
                 kVirtual);
    std::_Exit(1);
  }
  held.push_back(Held{type, context.category != nullptr ? context.category : "", message});
}

}  // namespace

int main(int argc, char** argv) {
  if (Variable("QT_QPA_PLATFORM") == nullptr && Variable("DISPLAY") == nullptr &&
      Variable("WAYLAND_DISPLAY") == nullptr) {
    std::fprintf(stderr, "demandaro: no display: neither DISPLAY nor WAYLAND_DISPLAY is set; %s\n",
                 kVirtual);
    return 1;
  }
  const QtMessageHandler previous = qInstallMessageHandler(HoldStartMessages);
  QApplication application(argc, argv);
  qInstallMessageHandler(previous);
  for (const Held& message : held) {
    const QMessageLogContext context(nullptr, 0, nullptr, message.category.c_str());
    qt_message_output(message.type, context, message.message);
  }
  held.clear();

  platform::QtBackend backend;
  // The grids the window procedures lay their controls out on.
  backend.SetLayoutGrid(szAppName, 300, 180);
  backend.SetLayoutGrid(szAppNameListo, 276, 169);
  platform::BackendInstaller installed(backend);
  return WINMAIN(1, 0, "", SW_SHOWNORMAL);
}
