/*
 * Registers a googletest environment that prints the suite's shared counters after the tests have
 * run, adding "nothing lost" only if the whole run passed. Registration happens during static
 * initialisation, before main() starts the tests.
 */
#include "tests/reliability/figures.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

class PrintFigures : public ::testing::Environment {
 public:
  void TearDown() override {
    std::printf(
        "[ figures  ] %d write faults injected, %d kills survived, %ld concurrent records "
        "checked%s\n",
        reliability::Figures::faultsInjected, reliability::Figures::killsSurvived,
        reliability::Figures::concurrentRecordsChecked,
        ::testing::UnitTest::GetInstance()->Passed() ? ", nothing lost" : "");
  }
};

[[maybe_unused]] auto* const kFigures = ::testing::AddGlobalTestEnvironment(new PrintFigures);

}  // namespace
