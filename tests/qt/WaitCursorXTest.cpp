// The wait cursor as an X server shows it: the program on a virtual display
// of its own (Xvfb), and a client of the test's own reading the pointer's
// cursor through XFixes while "&Serchu" blocks the program's loop.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "tests/qt/person.h"
#include "tests/qt/qt_environment.h"
#include "tests/support/test_support.h"

// POSIX leaves this declaration to the program; it is handed to posix_spawn so that Xvfb starts
// with the test's own environment.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Takes the first folder of PATH, in order, whose entry by this name may be executed; an empty
// result means that none has one.
std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::string candidate = dir + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// Xvfb on a display number it chooses, told within 10 s; ended with the test.
class VirtualDisplay {
 public:
  // Each early return leaves name_ empty; found() then tells a machine without Xvfb, where the
  // test is skipped, from a start that failed, where it fails.
  VirtualDisplay() : program_(FindProgram("Xvfb")) {
    if (program_.empty()) return;
    int fds[2];
    if (::pipe(fds) != 0) return;
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    // Xvfb writes its display number to this inherited descriptor, so the write end stays open
    // across the exec while the read end is closed by it.
    const std::string fd = std::to_string(fds[1]);
    std::vector<std::string> args = {program_, "-displayfd",  fd,          "-screen",
                                     "0",      "1024x768x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid_, program_.c_str(), &actions, nullptr, argv.data(), environ) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // With this process's copy of the write end closed, a server that dies early ends the pipe,
    // and read returns 0 instead of the loop waiting out its ten seconds.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    std::string told;
    while (pid_ > 0 && told.find('\n') == std::string::npos && Clock::now() < deadline) {
      pollfd ready{fds[0], POLLIN, 0};
      if (::poll(&ready, 1, 100) <= 0) continue;
      char buffer[16];
      const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      told.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    // Only a full line counts, as a read may bring part of the number: "9" and then "9\n" add up
    // to ":99".
    if (told.find('\n') != std::string::npos) {
      char name[16];
      std::snprintf(name, sizeof name, ":%ld", std::strtol(told.c_str(), nullptr, 10));
      name_ = name;
    }
  }
  ~VirtualDisplay() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  bool found() const { return !program_.empty(); }
  const std::string& name() const { return name_; }  // empty: it did not start

 private:
  std::string program_;
  pid_t pid_ = -1;
  std::string name_;
};

// The serial of the cursor the pointer shows now; 0 when none can be read.
unsigned long PointerCursor(Display* x) {
  XFixesCursorImage* image = XFixesGetCursorImage(x);
  if (image == nullptr) return 0;
  const unsigned long serial = image->cursor_serial;
  XFree(image);
  return serial;
}

// Polls until the pointer's cursor is, or is no longer, `serial`; its last.
unsigned long AwaitCursor(Display* x, unsigned long serial, bool same, Clock::duration patience) {
  const auto deadline = Clock::now() + patience;
  unsigned long now = PointerCursor(x);
  // With `same` false this loops while the cursor still is `serial`, with `same` true while it is
  // not. When patience runs out the last reading comes back as it is, so callers must compare it
  // themselves.
  while ((now == serial) != same && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    now = PointerCursor(x);
  }
  return now;
}

// Three steps run in turn from the program's idle loop: type a word, start the search under a held
// lock, then close the window. Xvfb must be up and both variables set before QApplication is made,
// as Qt reads them there, and `display` is declared first so that it is destroyed last.
TEST(WaitCursorOnX, ThePointerShowsTheWaitCursorWhileACommandBlocksTheLoopAndTheUsualOneAfter) {
  VirtualDisplay display;
  if (!display.found()) GTEST_SKIP() << "no Xvfb on this machine (apt-get install xvfb)";
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  ::setenv("DISPLAY", display.name().c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  int argc = 1;
  char program[] = "x_cursor_test";
  char* argv[] = {program, nullptr};
  QApplication application(argc, argv);
  Display* x = XOpenDisplay(display.name().c_str());
  ASSERT_NE(x, nullptr);
  int events = 0, errors = 0;
  ASSERT_TRUE(XFixesQueryExtension(x, &events, &errors));

  const testsupport::TempDir dir(/*enter=*/true);
  const std::string bank = dir / "MIRLOKAV.DAT";
  testsupport::WriteBank(bank, {testsupport::MakeRecord("geo", 1, "Kiu rivero fluas tra Parizo?", 1,
                                                        "Rejno", "Sejno", "Danubo")});
  unsigned long usual = 0, during = 0, after = 0;
  std::atomic<bool> watched{false};
  int other = -1;
  std::thread watcher;
  {
    testsupport::QtPerson person;
    person.Then([&] {
      QWidget* main = person.backend().Widget(HWND);
      ASSERT_NE(main, nullptr);
      ASSERT_TRUE(QTest::qWaitForWindowExposed(main->windowHandle()));
      person.TypeInto(HCTLOBJ[ID_DEMANDO - 100], "Parizo");
    });
    person.Then([&] {
      // The pointer over the window, and whatever cursor Qt gives it there.
      QWidget* main = person.backend().Widget(HWND);
      const QPoint at = main->mapToGlobal(main->rect().center());
      XWarpPointer(x, None, DefaultRootWindow(x), 0, 0, 0, 0, at.x(), at.y());
      // Flushes the move and waits until the server has handled it; the 300 ms then let Qt answer
      // the pointer's arrival before the usual cursor is read.
      XSync(x, False);
      QTest::qWait(300);
      usual = PointerCursor(x);
      // "&Serchu" waits for another program's lock; the watcher lets it go
      // once it has seen the cursor change, then waits for it to change back.
      other = ::open(bank.c_str(), O_RDWR);
      ASSERT_EQ(::flock(other, LOCK_EX), 0);
      // The key below blocks this thread, so the release has to come from another one. After 3 s
      // without a change it closes the file all the same, and the search goes on. Until the join,
      // `x`, `during` and `after` belong to the watcher.
      watcher = std::thread([&] {
        during = AwaitCursor(x, usual, false, std::chrono::seconds(3));
        ::close(other);
        after = AwaitCursor(x, usual, true, std::chrono::seconds(3));
        watched = true;
      });
      person.Alt('s');
    });
    person.Then([&] {
      // Events keep running here so that Qt can bring the usual cursor back while the watcher
      // looks for it.
      const auto deadline = Clock::now() + std::chrono::seconds(5);
      while (!watched && Clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      person.Close(HWND);
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
      ADD_FAILURE() << "the program did not end in time";
      person.backend().Stop();
    });
    watchdog.start(testsupport::kWatchdogMs);
    EXPECT_EQ(WINMAIN(1, 0, "", SW_SHOWNORMAL), 0);
  }
  if (watcher.joinable()) watcher.join();
  XCloseDisplay(x);
  // 0 stands for a cursor that could not be read, and two unreadable ones would pass the last
  // check as equal.
  EXPECT_NE(usual, 0u);
  EXPECT_NE(during, usual) << "no wait cursor while the command waited";
  EXPECT_EQ(after, usual) << "the usual cursor did not come back";
}

}  // namespace
