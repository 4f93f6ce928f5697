/*
 * Takes the folder flag out of the arguments and settles bankDir before the benchmark library runs
 * anything, so benchmark bodies can read the folder from the caller's string.
 */
#include "bench/bench_main.h"

#include <stdlib.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace benchbank {

int RunWithBankDir(int argc, char** argv, const char* name, std::string& bankDir) {
  namespace fs = std::filesystem;
  constexpr char kFlag[] = "--bank_dir=";
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    // sizeof counts the closing NUL, so one less compares and skips just the flag's 11 characters.
    if (std::strncmp(argv[i], kFlag, sizeof kFlag - 1) == 0)
      bankDir = argv[i] + sizeof kFlag - 1;
    else
      args.push_back(argv[i]);
  }
  bool own = false;
  if (bankDir.empty()) {
    std::string pattern =
        (fs::temp_directory_path() / (std::string("demandaro-") + name + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      return 1;
    }
    bankDir = pattern;
    own = true;
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  int status = 0;
  // An unknown flag only sets the status, so the shutdown and folder removal below still happen.
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
    status = 1;
  } else {
    benchmark::RunSpecifiedBenchmarks();
  }
  benchmark::Shutdown();
  if (own) {
    std::error_code ec;
    fs::remove_all(bankDir, ec);
  }
  return status;
}

}  // namespace benchbank
