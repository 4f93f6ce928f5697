// The window program started where it has no display to show on: one line
// on standard error and exit code 1, never an abort or a core dump.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

extern char** environ;

namespace {

struct Outcome {
  bool exited = false;  // rather than killed by a signal
  int code = -1;
  std::string err;
};

// Runs the program with this environment less the display settings, plus
// `extra`, from a scratch folder; nothing on its standard input.
Outcome RunProgram(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "QT_QPA_PLATFORM")
      env.push_back(entry);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string program = DEMANDARO_PROGRAM;
  char* argv[] = {program.data(), nullptr};

  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(pipeFds[1], STDERR_FILENO);
    close(pipeFds[0]);
    execve(argv[0], argv, envp.data());
    _exit(127);
  }
  close(pipeFds[1]);
  Outcome outcome;
  char buffer[4096];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
    outcome.err.append(buffer, static_cast<std::size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  outcome.exited = WIFEXITED(status);
  outcome.code = outcome.exited ? WEXITSTATUS(status) : -1;
  return outcome;
}

TEST(NoDisplay, TheProgramSaysSoInOneLineAndExitsWithCodeOne) {
  testsupport::TempDir dir(/*enter=*/true);
  struct Case {
    std::vector<std::string> env;
    std::string named;  // what the line must name
  };
  const Case cases[] = {
      {{}, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
      // A display that nothing serves: Qt itself cannot connect.
      {{"DISPLAY=:9999"}, "DISPLAY=:9999"},
      {{"QT_QPA_PLATFORM=nonesuch"}, "QT_QPA_PLATFORM=nonesuch"},
  };
  for (const Case& c : cases) {
    const std::string setting = c.env.empty() ? "(none)" : c.env[0];
    const Outcome outcome = RunProgram(c.env);
    EXPECT_TRUE(outcome.exited) << setting << ": killed by a signal";
    EXPECT_EQ(outcome.code, 1) << setting;
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
    EXPECT_EQ(outcome.err.rfind("demandaro: ", 0), 0u) << outcome.err;
    EXPECT_NE(outcome.err.find(c.named), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("`xvfb-run demandaro`"), std::string::npos) << outcome.err;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "MIRLOKAV.DAT"));
}

}  // namespace
