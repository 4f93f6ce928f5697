#pragma once
// One QApplication for the whole test program, made before the first test
// and gone after the last (a global environment, so that listing the tests
// needs no display).

namespace testsupport {

// A scripted run that has not ended by then has hung: the backend stops it.
constexpr int kWatchdogMs = 30000;

}  // namespace testsupport
