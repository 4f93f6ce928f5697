#pragma once
// import --format gift|aiken|moodlexml|csv: a learning platform's quiz
// recorded question by question as "&Registru" records one, or, as a dry
// run, what that would do to each question. One plan serves both, so that
// the import records exactly what its dry run announced for the same bank;
// the engine is formats/quiz_import.h, which the window shares.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "cli/output.h"
#include "formats/import_plan.h"
#include "formats/incoming.h"
#include "formats/quiz_import.h"
#include "store/registrero.h"

namespace cli {

using formats::ImportPlan;
using formats::kLargestQuiz;
using formats::kNearDuplicate;
using formats::PlannedQuestion;
using formats::PlanOptions;
using formats::QuizFormat;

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
