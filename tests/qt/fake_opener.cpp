#include "tests/qt/fake_opener.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace testsupport {

FakeOpener::FakeOpener(bool missing) : log_(dir_ / "opened.log") {
  if (!missing) {
    // Each argument on a line of its own, the run's line written at once.
    const std::string script = dir_ / "xdg-open";
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" +
                                 log_ + "'\n";
    ::chmod(script.c_str(), 0755);
  }
  if (const char* path = std::getenv("PATH")) {
    hadPath_ = true;
    oldPath_ = path;
  }
  // Missing, the opener is found nowhere: PATH is its folder alone.
  const std::string path = missing ? dir_.path().string() : dir_.path().string() + ":" + oldPath_;
  ::setenv("PATH", path.c_str(), 1);
}

FakeOpener::~FakeOpener() {
  if (hadPath_)
    ::setenv("PATH", oldPath_.c_str(), 1);
  else
    ::unsetenv("PATH");
}

std::vector<std::string> FakeOpener::Opened(std::size_t count,
                                            std::chrono::milliseconds within) const {
  const auto deadline = std::chrono::steady_clock::now() + within;
  for (;;) {
    std::vector<std::string> lines;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (lines.size() >= count || std::chrono::steady_clock::now() >= deadline) return lines;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace testsupport
