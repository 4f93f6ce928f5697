#include "cli/quiz_import.h"

#include <sys/stat.h>

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <new>  // std::bad_alloc
#include <unordered_map>
#include <utility>

#include "app/headless/headless_form.h"
#include "cli/bank.h"
#include "form/problem.h"
#include "formats/aiken_reader.h"
#include "formats/csv_format.h"
#include "formats/gift_reader.h"
#include "formats/moodle_xml_reader.h"
#include "lists/list_io.h"
#include "search/cmpstr.h"
#include "search/near_duplicates.h"
#include "store/appliwindow.h"
#include "store/file_descriptor.h"
#include "store/file_layer.h"
#include "store/file_lock.h"
#include "store/storage_path.h"

namespace cli {

namespace {

using formats::Numbers;

formats::ReadResult ReadQuiz(const QuizImport& job, std::string_view text) {
  const formats::ReadOptions options{job.category, job.trimAnswers};
  switch (job.format) {
    case QuizFormat::kGift: return formats::ReadGift(text, options);
    case QuizFormat::kAiken: return formats::ReadAiken(text, options);
    case QuizFormat::kCsv: return formats::ReadCsv(text, options);
    case QuizFormat::kMoodleXml: break;
  }
  return formats::ReadMoodleXml(text, options);
}

// The quiz file opened and read whole; -1 in fd after showing why not.
struct QuizFile {
  store::FileDescriptor fd;
  std::string text;
};

void SayTooLarge(const QuizImport& job) {
  Say(job.shownName + ": the quiz is larger than " + std::to_string(kLargestQuiz >> 20) +
      " MiB, more than any learning platform writes: it is not read");
}

// Reads at most kLargestQuiz bytes, so that a device or a pipe that never
// ends costs no more memory than the largest quiz.
bool ReadQuizFile(const QuizImport& job, QuizFile& file) {
  lists::OpenedList list;
  if (job.fromStandardInput) {
    list.fd.Reset(store::DupFd(0));
    if (list.fd.get() < 0) list.kialo = std::strerror(errno);
  } else {
    list = lists::MalfermuListon(job.path);
  }
  if (list.fd.get() < 0) {
    SayBox(PROBLEMTEKSTO("malfermi", job.name, list.kialo));
    return false;
  }
  file.fd = std::move(list.fd);
  file.text = std::move(list.komenco);
  struct stat st {};
  if (store::Fstat(file.fd.get(), st) == 0 && S_ISREG(st.st_mode)) {
    if (static_cast<std::uintmax_t>(st.st_size) > kLargestQuiz) {
      SayTooLarge(job);
      return false;
    }
    file.text.reserve(static_cast<std::size_t>(st.st_size));
  } else {
    // Untouched until read: growing by doubling would hold two copies.
    file.text.reserve(kLargestQuiz + 1);
  }
  std::vector<char> buffer(65536);
  for (;;) {
    const std::size_t room = kLargestQuiz + 1 - std::min(file.text.size(), kLargestQuiz);
    const ssize_t got = store::Read(file.fd.get(), buffer.data(), std::min(buffer.size(), room));
    if (got == 0) return true;
    if (got < 0) {
      SayBox(PROBLEMTEKSTO("legi", job.name, errno));
      return false;
    }
    file.text.append(buffer.data(), static_cast<std::size_t>(got));
    if (file.text.size() > kLargestQuiz) {
      SayTooLarge(job);
      return false;
    }
  }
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

// Questions recorded under one exclusive lock, at most: between two chunks
// other programs get their turn.
constexpr std::size_t kChunkQuestions = 4096;
// Records written between two flushes to the disk, as the list import does.
constexpr std::int64_t kSyncEvery = 8192;

// Whether number n of record's category is free for a question renumbered
// now: no question of the plan has it and the bank holds no record with it;
// -1 when the lookup could not read the bank.
int FreeNumber(TAppliWindow& w, const Numbers& planned, const registrero& record, int n) {
  if (planned.taken.test(static_cast<std::size_t>(n))) return 0;
  registrero probe = record;
  probe.Nombro = static_cast<std::int16_t>(n);
  if (w.LeguRegistreron(&probe)) return 0;
  return w.LegEraro() != 0 ? -1 : 1;
}

// A new number for a question whose planned number another program took
// since the plan: one more than the highest of its category in the bank and
// in the plan, or past 32767 the smallest free; 0 when none is free, -1
// after a failed read.
int Renumber(TAppliWindow& w, const Numbers& planned, const registrero& record) {
  w.r = record;
  w.NombruDemandojn();
  if (w.LegEraro() != 0) return -1;
  const int above = std::max<int>(w.nd, planned.highest + 1);
  if (w.nd != 0 && above <= 32767) {
    const int free = FreeNumber(w, planned, record, above);
    if (free != 0) return free < 0 ? -1 : above;
  }
  for (int n = 1; n <= 32767; ++n) {
    const int free = FreeNumber(w, planned, record, n);
    if (free != 0) return free < 0 ? -1 : n;
  }
  return 0;
}

// Records the plan's questions in file order, a chunk under each exclusive
// lock. Each question's key is looked up again first, as the list import
// does: what another program recorded since the plan is rewritten only by a
// question of the file with that key, never by one the import numbered,
// which takes a new number. `done` counts the questions from the start that
// are recorded as the file has them; false after a failure was shown.
bool RecordPlan(TAppliWindow& w, ImportPlan& plan, std::size_t& done,
                std::vector<formats::Report>& renumbered, std::vector<std::size_t>& refused) {
  std::vector<PlannedQuestion>& qs = plan.questions;
  std::unordered_map<std::string, Numbers> planned;  // by category
  for (const PlannedQuestion& q : qs)
    if (q.action != PlannedQuestion::kUnchanged)
      planned[std::string(KampTeksto(q.record.Kateg))].Take(q.record.Nombro);
  std::int64_t unsynced = 0;
  bool ok = true;
  std::vector<registrero> group;
  std::vector<std::size_t> planIndex;  // of each record of the group
  while (ok && done < qs.size()) {
    const std::size_t end = std::min(done + kChunkQuestions, qs.size());
    const store::FileLock lock = w.Shlosu(store::Lock::kExclusive);
    if (!lock.held()) return false;
    group.clear();
    planIndex.clear();
    for (std::size_t i = done; i < end; ++i) {
      PlannedQuestion& q = qs[i];
      if (q.action == PlannedQuestion::kUnchanged || q.numbered) {
        registrero found = q.record;
        if (w.LeguRegistreron(&found)) {
          if (SameQuestion(found, q.record)) continue;
          if (q.numbered) {
            Numbers& numbers = planned[std::string(KampTeksto(q.record.Kateg))];
            const int n = Renumber(w, numbers, q.record);
            if (n < 0) {
              MONTRUPROBLEMON(w.HWindow, "legi", w.DosierNomo, w.LegEraro());
              ok = false;
              break;
            }
            if (n == 0) {
              renumbered.push_back(
                  {q.line, "every number from 1 to 32767 of its category is taken: it gets none"});
              refused.push_back(i);
              continue;
            }
            q.record.Nombro = static_cast<std::int16_t>(n);
            numbers.Take(q.record.Nombro);
          }
        } else if (w.LegEraro() != 0) {
          // A key not found for a read error may be there: writing could copy it.
          MONTRUPROBLEMON(w.HWindow, "legi", w.DosierNomo, w.LegEraro());
          ok = false;
          break;
        }
      }
      group.push_back(q.record);
      planIndex.push_back(i);
    }
    std::int64_t written = 0;
    if (ok && !group.empty()) ok = w.RegistruGrupon(group, written);
    unsynced += written;
    const auto through = static_cast<std::size_t>(written);
    if (through < group.size())
      done = planIndex[through];
    else if (ok)
      done = end;
    else if (!group.empty())
      done = planIndex.back() + 1;
    if (ok && unsynced >= kSyncEvery) {
      ok = w.Sinkronigu();
      unsynced = 0;
    }
  }
  // Recorded means on the disk; after a failure already shown, quietly.
  if (unsynced > 0) {
    if (ok)
      ok = w.Sinkronigu();
    else
      store::Fdatasync(w.fd.get());
  }
  return ok;
}

int Record(Context& c, const QuizImport& job, const formats::ReadResult& incoming, int quizFd) {
  HeadlessForm form(c.prefix);
  if (Problems(form)) return kProblem;
  TAppliWindow& w = form.wnd();
  if (lists::SamaDosiero(quizFd, w.fd.get())) {
    SayBox(PROBLEMTEKSTO("legi", job.name, lists::kEstasLaDemandaro));
    return kProblem;
  }
  ImportPlan plan;
  {
    // Planned under the shared lock, so that other programs go on reading
    // meanwhile; what changes before the records go in is looked up again.
    std::vector<registrero> bank;
    bool read = false;
    {
      const store::FileLock lock = w.Shlosu(store::Lock::kShared);
      read = lock.held() && ReadAll(w.fd.get(), w.DosierNomo, bank);
    }
    if (!read) {
      Problems(form);
      return kProblem;
    }
    PlanOptions options;
    options.likeness = false;
    options.keepCopies = job.keepCopies;
    plan = PlanImport(incoming, bank, options);
  }
  std::size_t done = 0;
  std::vector<formats::Report> renumbered;
  std::vector<std::size_t> refused;  // by a full category, as plan indexes
  const bool recorded = RecordPlan(w, plan, done, renumbered, refused);
  const bool shown = Problems(form);
  plan.reports.insert(plan.reports.end(), renumbered.begin(), renumbered.end());
  std::stable_sort(
      plan.reports.begin(), plan.reports.end(),
      [](const formats::Report& a, const formats::Report& b) { return a.line < b.line; });
  // Questions a full category kept out are not recorded ones.
  const std::size_t count =
      done - static_cast<std::size_t>(std::count_if(refused.begin(), refused.end(),
                                                    [&](std::size_t i) { return i < done; }));
  if (!recorded || shown) {
    if (count > 0)
      Say(job.shownName + ": the import stopped after " + std::to_string(count) + " of " +
          std::to_string(plan.questions.size() - refused.size()) + " questions; " +
          (count == 1 ? std::string("that one is") : "those " + std::to_string(count) + " are") +
          " recorded");
    SayReports(job, plan.reports);
    return kProblem;
  }
  c.out = std::to_string(count) + "\n";
  return SayReports(job, plan.reports);
}

}  // namespace

int ImportQuiz(Context& c, const QuizImport& job) {
  // The file is read first, so that an import of a file that is not there
  // creates no bank.
  QuizFile file;
  if (!ReadQuizFile(job, file)) return kProblem;
  try {
    const formats::ReadResult incoming = ReadQuiz(job, file.text);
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
