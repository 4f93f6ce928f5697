#pragma once
// import --format gift|aiken|moodlexml: a learning platform's quiz recorded
// question by question as "&Registru" records one, or, as a dry run, what
// that would do to each question. One plan serves both, so that the import
// records exactly what its dry run announced for the same bank.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "cli/incoming.h"
#include "cli/output.h"
#include "store/registrero.h"

namespace cli {

enum class QuizFormat { kGift, kAiken, kMoodleXml };

// What recording one incoming question does to the bank.
struct PlannedQuestion {
  enum Action { kNew, kUnchanged, kReplaces, kNearDuplicate };
  std::size_t line = 0;
  registrero record{};  // as it will be recorded, number given
  Action action = kNew;
  std::optional<registrero> other;  // the one it replaces, or the alike one
  double similarity = 0;
};

struct ImportPlan {
  std::vector<PlannedQuestion> questions;  // in the order of the file
  std::vector<Report> reports;             // the readers' and the numbering's
};

// The likeness from which an incoming question is called a near-duplicate.
inline constexpr double kNearDuplicate = 0.8;

// The plan for `incoming` over `bank` (in file order): a question without a
// number takes the next free one of its category, counting the questions
// before it in the file, as recording with an empty number does; its key
// is looked up first among those questions, then in the bank.
ImportPlan PlanImport(const ReadResult& incoming, const std::vector<registrero>& bank);

struct QuizImport {
  QuizFormat format = QuizFormat::kGift;
  std::string shownName;  // the argument as given, for reports
  std::string name;       // the argument's text for the program's messages
  std::string path;       // what is opened: the argument's own bytes
  bool fromStandardInput = false;
  std::optional<std::string> category;  // bank bytes: every question's
  bool trimAnswers = false;
  bool dryRun = false;
  Format output = Format::kTsv;
  bool header = false;
};

int ImportQuiz(Context& c, const QuizImport& job);

}  // namespace cli
