#pragma once
// A stand-in for the desktop's opener: an `xdg-open` script first on PATH
// that notes each file it is asked to open, one line each, and opens
// nothing. While one lives, PATH leads to it (or, made `missing`, to a
// folder with no xdg-open at all).

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace testsupport {

class FakeOpener {
 public:
  explicit FakeOpener(bool missing = false);
  ~FakeOpener();
  FakeOpener(const FakeOpener&) = delete;
  FakeOpener& operator=(const FakeOpener&) = delete;

  // The arguments of each run so far, once `count` runs have noted theirs
  // or the time is up: the opener runs apart from the program.
  std::vector<std::string> Opened(
      std::size_t count, std::chrono::milliseconds within = std::chrono::seconds(10)) const;

 private:
  TempDir dir_;
  std::string log_;
  std::string oldPath_;
  bool hadPath_ = false;
};

}  // namespace testsupport
