#pragma once
// Starting the driver as a second program, with an optional file-size limit,
// and collecting how it ended.

#include <sys/types.h>

#include <string>
#include <vector>

namespace reliability {

struct Spawned {
  pid_t pid = -1;
  int outFd = -1;  // read end of the child's stdout
};

struct Ended {
  bool exited = false;  // false: killed by a signal
  int status = -1;      // exit status, or the signal number
  std::string out;      // what it printed (its message boxes)
};

// Starts the driver with `args`. fsizeLimit >= 0 sets RLIMIT_FSIZE in the
// child; SIGXFSZ is reset to its default there, so only the program itself
// can ignore it.
Spawned StartDriver(const std::vector<std::string>& args, long long fsizeLimit = -1);
// Starts the companion, demandaro-cli, with `args`.
Spawned StartCompanion(const std::vector<std::string>& args);
Ended Wait(const Spawned& child);
Ended RunDriver(const std::vector<std::string>& args, long long fsizeLimit = -1);

}  // namespace reliability
