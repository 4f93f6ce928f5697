/*
 * Starts the program in a child process whose three standard streams are pipes, feeds it the
 * input, gathers both outputs until they end, and then collects the exit status. The ends that a
 * process does not use are closed on either side, since a reader sees the end of a pipe when its
 * last writer is gone.
 */
#include "tests/cli/cli_runner.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace clitest {

Ran RunCli(const std::vector<std::string>& args, const std::string& dir, const std::string& input) {
  Ran ran;
  int in[2], out[2], err[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) return ran;
  std::vector<std::string> argv = {DEMANDARO_CLI};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> raw;
  // These pointers lead into the strings of argv, which must not change from here to execv.
  for (std::string& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], STDIN_FILENO);
    ::close(in[0]);
    ::close(in[1]);
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    ::close(out[0]);
    ::close(err[0]);
    ::close(out[1]);
    ::close(err[1]);
    // _exit leaves without running the exit handlers copied from the test process.
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::execv(raw[0], raw.data());
    ::_exit(127);
  }
  ::close(in[0]);
  // Small enough for the pipe's buffer, so it cannot block on the child.
  if (!input.empty() && ::write(in[1], input.data(), input.size()) < 0) ran.err = "no input";
  ::close(in[1]);
  ::close(out[1]);
  ::close(err[1]);
  // Both pipes at once, so that a full one never stalls the child.
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* into[2] = {&ran.out, &ran.err};
  int open = 2;
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      // Zero is the end of the stream, and an error is treated as the end too.
      if (n > 0) {
        into[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        ::close(fds[i].fd);
        // poll skips a negative descriptor, so the other pipe can still be waited for.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) ran.status = WEXITSTATUS(status);
  return ran;
}

Ran RunOn(const std::string& prefix, std::vector<std::string> args, const std::string& dir,
          const std::string& input) {
  args.insert(args.begin(), {"--prefix", prefix});
  return RunCli(args, dir, input);
}

}  // namespace clitest
