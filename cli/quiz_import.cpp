#include "cli/quiz_import.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>  // std::bad_alloc
#include <utility>

#include "app/headless/headless_form.h"
#include "cli/bank.h"
#include "form/problem.h"
#include "lists/list_io.h"
#include "search/cmpstr.h"
#include "search/near_duplicates.h"
#include "store/appliwindow.h"
#include "store/storage_path.h"

namespace cli {

namespace {

void SayTooLarge(const QuizImport& job) {
  Say(job.shownName + ": the quiz is larger than " + std::to_string(kLargestQuiz >> 20) +
      " MiB, more than any learning platform writes: it is not read");
}

// The quiz file opened and read whole; false after showing why not.
bool ReadQuizFile(const QuizImport& job, formats::QuizFile& file) {
  file = formats::ReadQuizFile(job.path, job.fromStandardInput);
  if (file.tooLarge) SayTooLarge(job);
  if (file.verbo != nullptr) SayBox(PROBLEMTEKSTO(file.verbo, job.name, file.kialo));
  return file.read();
}

// The reports in the order of their lines; kDone when all are notes.
int SayReports(const QuizImport& job, const std::vector<formats::Report>& reports) {
  for (const formats::Report& r : reports)
    Say(job.shownName + ":" + std::to_string(r.line) + ": " + r.reason);
  return std::all_of(reports.begin(), reports.end(),
                     [](const formats::Report& r) { return r.note; })
             ? kDone
             : kProblem;
}

const char* ActionWord(PlannedQuestion::Action a) {
  switch (a) {
    case PlannedQuestion::kNew: return "new";
    case PlannedQuestion::kUnchanged: return "unchanged";
    case PlannedQuestion::kReplaces: return "replaces";
    case PlannedQuestion::kNearDuplicate: break;
  }
  return "near-duplicate";
}

Row PlannedRow(const PlannedQuestion& q, Format format) {
  Row row;
  row.Number("line", static_cast<long long>(q.line)).Word("action", ActionWord(q.action));
  row.Key(q.record).Text("question", KampTeksto(q.record.Demando));
  if (q.other) {
    // Both figures, as the list file's dry run shows them.
    const auto answersOf = [](const registrero& r) {
      return search::Answers{KampTeksto(r.Respondo[0]), KampTeksto(r.Respondo[1]),
                             KampTeksto(r.Respondo[2])};
    };
    const search::AnswersLikeness answers =
        search::AnswersAlike(answersOf(q.record), answersOf(*q.other));
    Row o;
    o.Fraction("similarity", q.similarity).Key(*q.other);
    o.Text("question", KampTeksto(q.other->Demando));
    o.Fraction("answers_similarity", answers.similarity);
    o.Word("answers_order",
           format == Format::kJson || !answers.InGivenOrder() ? answers.Letters() : "");
    row.Object(q.action == PlannedQuestion::kReplaces ? "recorded" : "alike", o);
  } else if (format == Format::kTsv) {
    row.Word("similarity", "").Word("other_category", "").Word("other_number", "");
    row.Word("other_question", "").Word("answers_similarity", "").Word("answers_order", "");
  }
  return row;
}

int DryRun(Context& c, const QuizImport& job, const formats::ReadResult& incoming, int quizFd) {
  std::vector<registrero> bank;
  {
    bool missing = false;
    Descriptor fd(OpenBank(c.prefix, &missing));
    if (fd.get() < 0 && !missing) return kProblem;  // a missing bank is an empty one
    if (lists::SamaDosiero(quizFd, fd.get())) {
      SayBox(PROBLEMTEKSTO("legi", job.name, lists::kEstasLaDemandaro));
      return kProblem;
    }
    if (fd.get() >= 0 && !ReadAll(fd.get(), BankName(c.prefix), bank)) return kProblem;
  }
  PlanOptions options;
  options.keepCopies = job.keepCopies;
  const ImportPlan plan = PlanImport(incoming, bank, options);
  // Each row is made and written out in turn, as Emit writes them: a quiz
  // of very many small questions would otherwise hold all their rows at once.
  const std::vector<PlannedQuestion>& qs = plan.questions;
  const bool json = job.output == Format::kJson;
  std::string out;
  if (json)
    out = qs.empty() ? "[]\n" : "[\n";
  else if (job.header)
    out =
        "line\taction\tcategory\tnumber\tquestion\tsimilarity\tother_category\t"
        "other_number\tother_question\tanswers_similarity\tanswers_order\n";
  for (std::size_t i = 0; i < qs.size(); ++i) {
    const Row row = PlannedRow(qs[i], job.output);
    if (json)
      out += "  " + row.JsonText() + (i + 1 < qs.size() ? ",\n" : "\n]\n");
    else
      out += row.TsvText() + "\n";
  }
  c.out = std::move(out);
  return SayReports(job, plan.reports);
}

int Record(Context& c, const QuizImport& job, const formats::ReadResult& incoming, int quizFd) {
  HeadlessForm form(c.prefix);
  if (Problems(form)) return kProblem;
  TAppliWindow& w = form.wnd();
  if (lists::SamaDosiero(quizFd, w.fd.get())) {
    SayBox(PROBLEMTEKSTO("legi", job.name, lists::kEstasLaDemandaro));
    return kProblem;
  }
  const formats::RecordedQuiz outcome = formats::RecordQuiz(w, incoming, job.keepCopies);
  if (!outcome.planned) {
    Problems(form);
    return kProblem;
  }
  const bool shown = Problems(form);
  const std::size_t count = outcome.recorded;
  if (!outcome.complete || shown) {
    if (count > 0)
      Say(job.shownName + ": the import stopped after " + std::to_string(count) + " of " +
          std::to_string(outcome.of) + " questions; " +
          (count == 1 ? std::string("that one is") : "those " + std::to_string(count) + " are") +
          " recorded");
    SayReports(job, outcome.reports);
    return kProblem;
  }
  c.out = std::to_string(count) + "\n";
  return SayReports(job, outcome.reports);
}

}  // namespace

int ImportQuiz(Context& c, const QuizImport& job) {
  // The file is read first, so that an import of a file that is not there
  // creates no bank.
  formats::QuizFile file;
  if (!ReadQuizFile(job, file)) return kProblem;
  try {
    const formats::ReadResult incoming = formats::ReadQuiz(
        job.format, file.text, formats::ReadOptions{job.category, job.trimAnswers});
    return job.dryRun ? DryRun(c, job, incoming, file.fd.get())
                      : Record(c, job, incoming, file.fd.get());
  } catch (const std::bad_alloc&) {
    // A quiz of very many small questions on a machine short of memory:
    // a message, not an abort.
    Say(job.shownName + ": there is not enough memory to import the quiz");
    return kProblem;
  }
}

}  // namespace cli
