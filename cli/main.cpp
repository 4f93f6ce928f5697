#include <csignal>

#include "cli/commands.h"

int main(int argc, char** argv) {
  // A write past a file-size limit fails with EFBIG and is reported, as in
  // the window program, instead of ending the companion with no message.
  std::signal(SIGXFSZ, SIG_IGN);
  return cli::Main(argc, argv);
}
