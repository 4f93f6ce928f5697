#pragma once
// What importing a colleague's quiz does to a bank, question by question: a
// plan from the questions read and the bank's records, which a dry run shows
// and an import records, so that the import records exactly what its dry run
// announced for the same bank.

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "formats/incoming.h"
#include "store/registrero.h"

namespace formats {

// What recording one incoming question does to the bank.
struct PlannedQuestion {
  enum Action { kNew, kUnchanged, kReplaces, kNearDuplicate };
  std::size_t line = 0;
  registrero record{};  // as it will be recorded, number given
  Action action = kNew;
  // The one it replaces, or the alike one. Kept apart, so that the many questions without one take
  // no room for it.
  std::unique_ptr<registrero> other;
  double similarity = 0;
  bool numbered = false;  // the number is the import's, not the file's
};

struct ImportPlan {
  std::vector<PlannedQuestion> questions;  // in the order of the file
  std::vector<formats::Report> reports;    // the readers' and the numbering's
};

// The likeness from which an incoming question is called a near-duplicate.
inline constexpr double kNearDuplicate = 0.8;

struct PlanOptions {
  // The near-duplicates and the likeness of a replaced question, which
  // only a dry run shows: finding them is most of the plan's time on a
  // large bank.
  bool likeness = true;
  // Records a question again that the bank or the file before it holds
  // already, under another number.
  bool keepCopies = false;
};

// The plan for `incoming` over `bank` (in file order): a question without a
// number takes the next free one of its category, counting the questions
// before it in the file, as recording with an empty number does; its key
// is looked up first among those questions, then in the bank. Such a
// question whose category, texts and correct answer are those of a recorded
// question (or of one before it in the file) is that one, unchanged, so
// that importing a file again records no copies.
ImportPlan PlanImport(const ReadResult& incoming, const std::vector<registrero>& bank,
                      const PlanOptions& options = {});

// The positive numbers a category holds, as NombruDemandojn counts them.
struct Numbers {
  int highest = 0;
  std::bitset<32768> taken;

  void Take(std::int16_t n) {
    if (n < 1) return;
    taken.set(static_cast<std::size_t>(n));
    highest = std::max<int>(highest, n);
  }
  // One more than the highest, or past 32767 the smallest free; 0 for none.
  std::int16_t Next() const {
    if (highest < 32767) return static_cast<std::int16_t>(highest + 1);
    for (int n = 1; n <= 32767; ++n)
      if (!taken.test(static_cast<std::size_t>(n))) return static_cast<std::int16_t>(n);
    return 0;
  }
};

}  // namespace formats
