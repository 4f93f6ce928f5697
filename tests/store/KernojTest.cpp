// The thread count of the parallel scans follows what the process may use.

#include "store/kernoj.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Sets DEMANDARO_THREADS for one test and puts back what was there.
class ThreadsVariable {
 public:
  // A null value unsets the variable. The old text is copied first, since setenv may invalidate
  // the pointer from getenv.
  explicit ThreadsVariable(const char* value) {
    if (const char* old = ::getenv("DEMANDARO_THREADS")) old_ = old;
    if (value != nullptr)
      ::setenv("DEMANDARO_THREADS", value, 1);
    else
      ::unsetenv("DEMANDARO_THREADS");
  }
  ~ThreadsVariable() {
    if (old_)
      ::setenv("DEMANDARO_THREADS", old_->c_str(), 1);
    else
      ::unsetenv("DEMANDARO_THREADS");
  }

 private:
  // Empty means the variable was not set, which differs from being set to an empty text.
  std::optional<std::string> old_;
};

unsigned AffinityCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  EXPECT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  return static_cast<unsigned>(CPU_COUNT(&set));
}

TEST(Kernoj, TheVariableWinsWhenItIsAPositiveWholeNumber) {
  const unsigned affinity = AffinityCount();
  struct Case {
    const char* value;
    unsigned expected;
  };
  // "64" is taken even with fewer CPUs; zero, negative, partly numeric and empty values fall back
  // to the affinity count.
  const Case cases[] = {{"3", 3},        {"1", 1},         {"64", 64},       {nullptr, affinity},
                        {"0", affinity}, {"-2", affinity}, {"4x", affinity}, {"", affinity}};
  for (const Case& c : cases) {
    ThreadsVariable v(c.value);
    EXPECT_EQ(store::KERNOJ(), c.expected) << (c.value ? c.value : "(unset)");
  }
}

TEST(Kernoj, ARestrictedAffinityGivesOneThreadPerAllowedCpu) {
  // Unset before the fork, so the child inherits no value that would override its affinity.
  ThreadsVariable v(nullptr);
  // The affinity is narrowed in a child, leaving the test process its own CPUs.
  const pid_t pid = ::fork();
  if (pid == 0) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(0, &one);
    // Code 100 tells a refused affinity from a count of 1.
    if (sched_setaffinity(0, sizeof one, &one) != 0) ::_exit(100);
    ::_exit(static_cast<int>(store::KERNOJ()));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

// Each part of a split run runs once, the first on the calling thread, so
// that a scan that hands part i to thread i loses and repeats nothing.
TEST(Kernoj, OnThreadsRunsEveryPartOnceAndTheFirstOnTheCaller) {
  for (const unsigned n : {0u, 1u, 2u, 16u}) {
    SCOPED_TRACE(n);
    std::vector<std::atomic<int>> runs(n);
    std::vector<std::thread::id> on(n);
    store::OnThreads(n, [&](unsigned i) {
      ++runs[i];
      on[i] = std::this_thread::get_id();
    });
    for (unsigned i = 0; i < n; ++i) EXPECT_EQ(runs[i].load(), 1) << i;
    if (n > 0) {
      EXPECT_EQ(on[0], std::this_thread::get_id());
    }
    for (unsigned i = 1; i < n; ++i) EXPECT_NE(on[i], std::this_thread::get_id()) << i;
  }
}

}  // namespace
