#pragma once
// Runs demandaro-cli as a separate program, as a script would.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/registrero.h"
#include "tests/support/test_support.h"

namespace clitest {

struct Ran {
  int status = -1;  // exit status; -1 when it did not exit normally
  std::string out;
  std::string err;
};

// Runs the companion with `args` in the working directory `dir`; standard
// input is a pipe that carries `input` (at most a pipe's buffer) and ends.
Ran RunCli(const std::vector<std::string>& args, const std::string& dir,
           const std::string& input = "");

// The same with --prefix first.
Ran RunOn(const std::string& prefix, std::vector<std::string> args, const std::string& dir,
          const std::string& input = "");

// How RunInto runs it: standard output into a file, appended to or made
// anew, under a file-size limit when >= 0 (SIGXFSZ at its default, so that
// only the program can ignore it), as the user nobody when asked and the
// tests run as root. Standard input is /dev/null; the child is stopped by
// SIGALRM after 30 s.
struct Into {
  std::string out;  // the file standard output goes to
  bool append = false;
  long long fileSizeLimit = -1;
  bool asNobody = false;
};
// Ran::out is empty; Ran::err holds standard error.
Ran RunInto(const std::vector<std::string>& args, const std::string& dir, const Into& how);

// A test with a folder of its own, the bank BANK in it, and the companion
// run on that bank.
class BankFolderTest : public ::testing::Test {
 protected:
  std::string Prefix() const { return dir_ / "BANK"; }
  std::string BankPath() const { return dir_ / "BANK.DAT"; }
  Ran Run(const std::vector<std::string>& args) {
    return RunOn(Prefix(), args, dir_.path().string());
  }

  testsupport::TempDir dir_;
};

}  // namespace clitest
