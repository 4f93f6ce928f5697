#include "store/kernoj.h"

#include <sched.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

namespace store {

unsigned KERNOJ() {
  if (const char* env = std::getenv("DEMANDARO_THREADS"); env != nullptr) {
    unsigned n = 0;
    const char* end = env + std::strlen(env);
    const auto [ptr, ec] = std::from_chars(env, end, n);
    if (ec == std::errc() && ptr == end && n > 0) return n;
  }
  // hardware_concurrency counts every core of the machine, also those the
  // affinity mask forbids: under taskset -c 0 it would start a thread a core.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? n : 1;
}

void OnThreads(unsigned n, const std::function<void(unsigned)>& work) {
  std::vector<std::thread> threads;
  threads.reserve(n > 0 ? n - 1 : 0);
  for (unsigned i = 1; i < n; ++i) {
    try {
      threads.emplace_back(work, i);
    } catch (const std::system_error&) {
      break;
    }
  }
  if (n > 0) work(0);
  for (auto i = static_cast<unsigned>(threads.size()) + 1; i < n; ++i) work(i);
  for (std::thread& t : threads) t.join();
}

}  // namespace store
