// Writes a generated question file, for scripts that time whole processes:
//
//   bank_tool FILE RECORDS [SEED]
//
// The same records and seed give the same bytes as the benchmarks' banks.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/bank_generator.h"

namespace {

bool Count(const char* text, unsigned long long& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtoull(text, &end, 10);
  return errno == 0 && end != text && *end == '\0' && text[0] != '-';
}

}  // namespace

int main(int argc, char** argv) {
  benchbank::BankShape shape = benchbank::BenchShape(0);
  unsigned long long records = 0, seed = shape.seed;
  if ((argc != 3 && argc != 4) || !Count(argv[2], records) || records > 1000000 ||
      (argc == 4 && !Count(argv[3], seed))) {
    std::fprintf(stderr, "usage: bank_tool FILE RECORDS [SEED]   (RECORDS up to 1000000)\n");
    return 2;
  }
  shape.records = records;
  shape.seed = seed;
  if (!benchbank::WriteBankFile(argv[1], shape)) {
    std::fprintf(stderr, "bank_tool: %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  return 0;
}
