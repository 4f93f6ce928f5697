#pragma once
// Runs demandaro-cli as a separate program, as a script would.

#include <string>
#include <vector>

#include "store/registrero.h"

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

}  // namespace clitest
