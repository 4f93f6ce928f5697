/*
 * Runs a second program with its stdout on a pipe and collects its output and how it ended.
 * Starting returns at once with the pid and the pipe's read end; Wait closes that end and reaps
 * the child, so it may be called once per child.
 */
#include "tests/reliability/process.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace reliability {

namespace {

Spawned Start(std::string program, const std::vector<std::string>& args, long long fsizeLimit) {
  std::vector<char*> argv;
  argv.push_back(program.data());
  // argv points into these strings, so the copy must not change before execv.
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);

  int pipefd[2];
  // Close-on-exec leaves the child only its stdout copy, so its exit brings end of file.
  if (::pipe2(pipefd, O_CLOEXEC) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipefd[1], STDOUT_FILENO);
    // An ignored signal would stay ignored across exec.
    std::signal(SIGXFSZ, SIG_DFL);
    // 0 is a real limit; only a negative value means none.
    if (fsizeLimit >= 0) {
      struct rlimit limit {
        static_cast<rlim_t>(fsizeLimit), static_cast<rlim_t>(fsizeLimit)
      };
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // A deadline of its own: a child that hangs is stopped by SIGALRM, and
    // the test that waits for it fails instead of hanging.
    ::alarm(120);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipefd[1]);
  if (pid < 0) {
    ::close(pipefd[0]);
    return {};
  }
  return {pid, pipefd[0]};
}

}  // namespace

Spawned StartDriver(const std::vector<std::string>& args, long long fsizeLimit) {
  return Start(RELIABILITY_DRIVER, args, fsizeLimit);
}

Spawned StartCompanion(const std::vector<std::string>& args) {
  return Start(DEMANDARO_CLI, args, -1);
}

Ended Wait(const Spawned& child) {
  Ended ended;
  if (child.pid < 0) return ended;
  char buffer[4096];
  // Drained before waitpid, or a child filling the pipe would block forever.
  for (;;) {
    ssize_t n = ::read(child.outFd, buffer, sizeof buffer);
    if (n > 0) {
      ended.out.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  ::close(child.outFd);
  int status = 0;
  while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
  }
  ended.exited = WIFEXITED(status);
  // Exit code, 127 if execv failed, or else the signal number.
  ended.status = ended.exited ? WEXITSTATUS(status) : WTERMSIG(status);
  return ended;
}

Ended RunDriver(const std::vector<std::string>& args, long long fsizeLimit) {
  return Wait(StartDriver(args, fsizeLimit));
}

}  // namespace reliability
