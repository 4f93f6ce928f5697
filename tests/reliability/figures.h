#pragma once
// Counts that the suite prints when it ends, for the figures in the README.

namespace reliability {

struct Figures {
  static inline int faultsInjected = 0;
  static inline int killsSurvived = 0;
  static inline long concurrentRecordsChecked = 0;
};

}  // namespace reliability
