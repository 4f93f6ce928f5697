#pragma once
// import --format gift|aiken|moodlexml: a learning platform's quiz recorded
// question by question as "&Registru" records one, or, as a dry run, what
// that would do to each question. One plan serves both, so that the import
// records exactly what its dry run announced for the same bank.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "cli/output.h"
#include "formats/incoming.h"
#include "store/registrero.h"

namespace cli {

enum class QuizFormat { kGift, kAiken, kMoodleXml, kCsv };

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
ImportPlan PlanImport(const formats::ReadResult& incoming, const std::vector<registrero>& bank,
                      const PlanOptions& options = {});

// The largest quiz read: no learning platform's export comes near it, and a
// quiz is read whole.
inline constexpr std::size_t kLargestQuiz = std::size_t{64} << 20;

struct QuizImport {
  QuizFormat format = QuizFormat::kGift;
  std::string shownName;  // the argument as given, for reports
  std::string name;       // the argument's text for the program's messages
  std::string path;       // what is opened: the argument's own bytes
  bool fromStandardInput = false;
  std::optional<std::string> category;  // bank bytes: every question's
  bool trimAnswers = false;
  bool dryRun = false;
  bool keepCopies = false;
  Format output = Format::kTsv;
  bool header = false;
};

int ImportQuiz(Context& c, const QuizImport& job);

}  // namespace cli
