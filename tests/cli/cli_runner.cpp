/*
 * Runs the companion program as a child process and hands back its exit status and what it wrote.
 * One path feeds standard input and gathers both output streams through pipes; the other sends
 * standard output straight to a file, for tests of append mode, a file size limit or another user.
 * In both, the parent builds the argument array before the fork, and the child sets up its folder
 * and descriptors before execv replaces it. Exit codes from 124 to 127 mark a child that failed
 * before the program started.
 */
#include "tests/cli/cli_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>

#include "tests/support/test_support.h"

namespace clitest {

Ran RunCli(const std::vector<std::string>& args, const std::string& dir, const std::string& input) {
  Ran ran;
  int in[2], out[2], err[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) return ran;
  std::vector<std::string> argv = {DEMANDARO_CLI};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> raw;
  // The pointers lead into argv's own strings, so argv must neither change nor go away before
  // execv; the null ends the array.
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
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    // A deadline of its own: a companion that hangs is stopped by SIGALRM,
    // its pipes close, and the test fails instead of waiting for it.
    ::alarm(120);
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
  // Same order as fds: index 0 is standard output, 1 standard error.
  std::string* into[2] = {&ran.out, &ran.err};
  int open = 2;
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // poll skips a negative descriptor and zeroes its revents, so a finished stream stays quiet.
      // A hang-up also sets revents, and the read of 0 bytes that follows closes that stream.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        into[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal, such as the alarm's, has no exit code: status keeps its initial
  // value.
  if (WIFEXITED(status)) ran.status = WEXITSTATUS(status);
  return ran;
}

Ran RunOn(const std::string& prefix, std::vector<std::string> args, const std::string& dir,
          const std::string& input) {
  args.insert(args.begin(), {"--prefix", prefix});
  return RunCli(args, dir, input);
}

// Standard output goes to how.out and ran.out is left untouched; standard error passes through a
// scratch file, read once the child has ended.
Ran RunInto(const std::vector<std::string>& args, const std::string& dir, const Into& how) {
  Ran ran;
  testsupport::TempDir scratch;
  const std::string err = scratch / "err";
  std::string program = DEMANDARO_CLI;
  // Only root can switch user; run by anyone else, the request is dropped.
  const bool asNobody = how.asNobody && ::geteuid() == 0;
  if (asNobody) {
    // The build may lie where nobody may not go (a checkout in /root): the
    // other user runs a copy from a folder it can reach.
    program = scratch / "demandaro-cli";
    std::filesystem::copy_file(DEMANDARO_CLI, program);
    std::filesystem::permissions(scratch.path(), std::filesystem::perms::owner_all |
                                                     std::filesystem::perms::group_read |
                                                     std::filesystem::perms::group_exec |
                                                     std::filesystem::perms::others_read |
                                                     std::filesystem::perms::others_exec);
  }
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> raw;
  for (std::string& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    // Opened before the switch of user, so with the caller's rights. O_CLOEXEC closes these
    // originals at execv, while the dup2 copies stay open.
    const int o = ::open(how.out.c_str(),
                         O_WRONLY | O_CREAT | (how.append ? O_APPEND : O_TRUNC) | O_CLOEXEC, 0666);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    const int n = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (o < 0 || e < 0 || n < 0) ::_exit(125);
    ::dup2(n, STDIN_FILENO);
    ::dup2(o, STDOUT_FILENO);
    ::dup2(e, STDERR_FILENO);
    // A negative limit means none. The limit covers the standard error file too.
    if (how.fileSizeLimit >= 0) {
      const rlimit limit{static_cast<rlim_t>(how.fileSizeLimit),
                         static_cast<rlim_t>(how.fileSizeLimit)};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ::signal(SIGXFSZ, SIG_DFL);
    // Group first: once setuid has given up root, setgid would be refused.
    if (asNobody && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(124);
    ::alarm(30);
    ::execv(raw[0], raw.data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) ran.status = WEXITSTATUS(status);
  ran.err = testsupport::ReadBytes(err);
  return ran;
}

}  // namespace clitest
