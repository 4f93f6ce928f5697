#include "cli/quiz_import.h"

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <utility>

#include "app/headless/headless_form.h"
#include "cli/aiken_reader.h"
#include "cli/bank.h"
#include "cli/duplicates.h"
#include "cli/gift_reader.h"
#include "cli/moodle_xml_reader.h"
#include "form/problem.h"
#include "lists/list_io.h"
#include "search/cmpstr.h"
#include "store/appliwindow.h"
#include "store/file_layer.h"
#include "store/file_lock.h"
#include "store/storage_path.h"

namespace cli {

namespace {

template <std::size_t N>
void Fill(char (&field)[N], const std::string& bytes) {
  std::memcpy(field, bytes.data(), std::min(bytes.size(), N - 1));
}

registrero RecordOf(const IncomingQuestion& q, std::int16_t number) {
  registrero r = KeyRecord(q.category, number);
  Fill(r.Demando, q.question);
  for (std::size_t i = 0; i < 3; ++i) Fill(r.Respondo[i], q.answers[i]);
  r.BonaResp = q.correct;
  return r;
}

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

// For each new question, the most alike question of another key: recorded,
// or before it in the file. On equal likeness the recorded one is named.
void MarkNearDuplicates(ImportPlan& plan, const std::vector<registrero>& bank) {
  std::vector<PlannedQuestion>& qs = plan.questions;
  auto consider = [&](std::size_t i, const registrero& other, double similarity) {
    PlannedQuestion& q = qs[i];
    if (SamaShlosilo(q.record, other)) return;
    if (q.action == PlannedQuestion::kNearDuplicate && q.similarity >= similarity) return;
    q.action = PlannedQuestion::kNearDuplicate;
    q.other = other;
    q.similarity = similarity;
  };
  std::vector<std::size_t> fresh;
  for (std::size_t i = 0; i < qs.size(); ++i)
    if (qs[i].action == PlannedQuestion::kNew) fresh.push_back(i);
  if (fresh.empty()) return;

  AlikeOptions options;
  options.minSimilarity = kNearDuplicate;
  std::vector<std::string_view> texts;
  if (!bank.empty()) {
    for (std::size_t i : fresh) {
      texts.push_back(KampTeksto(qs[i].record.Demando));
      options.groups.push_back(0);
    }
    for (const registrero& r : bank) {
      texts.push_back(KampTeksto(r.Demando));
      options.groups.push_back(1);
    }
    for (const AlikePair& p : FindAlikePairs(texts, options))
      consider(fresh[p.first], bank[p.second - fresh.size()], p.similarity);
  }
  // Within the file: each new question against the ones before it,
  // whatever those do.
  texts.clear();
  options.groups.clear();
  for (const PlannedQuestion& q : qs) texts.push_back(KampTeksto(q.record.Demando));
  for (const AlikePair& p : FindAlikePairs(texts, options)) {
    const PlannedQuestion& later = qs[p.second];
    if (later.action != PlannedQuestion::kNew && later.action != PlannedQuestion::kNearDuplicate)
      continue;
    consider(p.second, qs[p.first].record, p.similarity);
  }
}

ReadResult ReadQuiz(const QuizImport& job, std::string_view text) {
  const ReadOptions options{job.category, job.trimAnswers};
  switch (job.format) {
    case QuizFormat::kGift: return ReadGift(text, options);
    case QuizFormat::kAiken: return ReadAiken(text, options);
    case QuizFormat::kMoodleXml: break;
  }
  return ReadMoodleXml(text, options);
}

// The quiz file opened and read whole; -1 in fd after showing why not.
struct QuizFile {
  int fd = -1;
  std::string text;
  ~QuizFile() {
    if (fd >= 0) store::Close(fd);
  }
};

bool ReadQuizFile(const QuizImport& job, QuizFile& file) {
  lists::Malfermo list;
  if (job.fromStandardInput) {
    list.fd = store::DupFd(0);
    if (list.fd < 0) list.kialo = std::strerror(errno);
  } else {
    list = lists::MalfermuListon(job.path);
  }
  if (list.fd < 0) {
    SayBox(PROBLEMTEKSTO("malfermi", job.name, list.kialo));
    return false;
  }
  file.fd = list.fd;
  file.text = std::move(list.komenco);
  std::vector<char> buffer(65536);
  for (;;) {
    const ssize_t got = store::Read(file.fd, buffer.data(), buffer.size());
    if (got == 0) return true;
    if (got < 0) {
      SayBox(PROBLEMTEKSTO("legi", job.name, errno));
      return false;
    }
    file.text.append(buffer.data(), static_cast<std::size_t>(got));
  }
}

// The reports in the order of their lines; kDone when all are notes.
int SayReports(const QuizImport& job, const std::vector<Report>& reports) {
  for (const Report& r : reports)
    Say(job.shownName + ":" + std::to_string(r.line) + ": " + r.reason);
  return std::all_of(reports.begin(), reports.end(), [](const Report& r) { return r.note; })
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
      return Answers{KampTeksto(r.Respondo[0]), KampTeksto(r.Respondo[1]),
                     KampTeksto(r.Respondo[2])};
    };
    const AnswersLikeness answers = AnswersAlike(answersOf(q.record), answersOf(*q.other));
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

int DryRun(Context& c, const QuizImport& job, const ReadResult& incoming, int quizFd) {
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
  const ImportPlan plan = PlanImport(incoming, bank);
  std::vector<Row> rows;
  for (const PlannedQuestion& q : plan.questions) rows.push_back(PlannedRow(q, job.output));
  c.out = Emit(job.output, job.header,
               "line\taction\tcategory\tnumber\tquestion\tsimilarity\tother_category\t"
               "other_number\tother_question\tanswers_similarity\tanswers_order",
               rows);
  return SayReports(job, plan.reports);
}

int Record(Context& c, const QuizImport& job, const ReadResult& incoming, int quizFd) {
  HeadlessForm form(c.prefix);
  if (Problems(form)) return kProblem;
  TAppliWindow& w = form.wnd();
  if (lists::SamaDosiero(quizFd, w.fd)) {
    SayBox(PROBLEMTEKSTO("legi", job.name, lists::kEstasLaDemandaro));
    return kProblem;
  }
  ImportPlan plan;
  std::int64_t recorded = 0;
  {
    // Planned and written under one lock, so that what the plan found is
    // what is written over.
    const store::FileLock lock = w.Shlosu(store::Lock::kExclusive);
    if (lock.held()) {
      std::vector<registrero> bank;
      if (!ReadAll(w.fd, w.DosierNomo, bank)) return kProblem;
      plan = PlanImport(incoming, bank);
      bool written = true;
      for (const PlannedQuestion& q : plan.questions) {
        w.r = q.record;
        if (!(written = w.RegistruRegistreron())) break;
        ++recorded;
      }
      // Recorded means on the disk; after a failure already shown, quietly.
      if (written && recorded > 0)
        (void)w.Sinkronigu();
      else if (recorded > 0)
        store::Fdatasync(w.fd);
    }
  }
  if (Problems(form)) return kProblem;
  c.out = std::to_string(recorded) + "\n";
  return SayReports(job, plan.reports);
}

}  // namespace

ImportPlan PlanImport(const ReadResult& incoming, const std::vector<registrero>& bank) {
  ImportPlan plan;
  plan.reports = incoming.reports;
  std::unordered_map<std::string, std::size_t> firstOfKey;
  for (std::size_t i = 0; i < bank.size(); ++i) firstOfKey.try_emplace(ShlosiloDe(bank[i]), i);
  // Counted from the bank only for the categories the file names.
  std::unordered_map<std::string, std::unique_ptr<Numbers>> numbers;
  auto numbersOf = [&](const std::string& category) -> Numbers& {
    auto [it, fresh] = numbers.try_emplace(category);
    if (fresh) {
      it->second = std::make_unique<Numbers>();
      for (const registrero& r : bank)
        if (KampTeksto(r.Kateg) == category) it->second->Take(r.Nombro);
    }
    return *it->second;
  };
  std::unordered_map<std::string, registrero> written;  // by the questions so far
  for (const IncomingQuestion& q : incoming.questions) {
    Numbers& taken = numbersOf(q.category);
    const std::int16_t number = q.number.value_or(taken.Next());
    if (number == 0 && !q.number) {
      plan.reports.push_back(
          {q.line, "every number from 1 to 32767 of its category is taken: it gets none"});
      continue;
    }
    taken.Take(number);
    PlannedQuestion p;
    p.line = q.line;
    p.record = RecordOf(q, number);
    const std::string key = ShlosiloDe(p.record);
    if (auto it = written.find(key); it != written.end())
      p.other = it->second;
    else if (auto b = firstOfKey.find(key); b != firstOfKey.end())
      p.other = bank[b->second];
    if (p.other) {
      p.action = SameQuestion(*p.other, p.record) ? PlannedQuestion::kUnchanged
                                                  : PlannedQuestion::kReplaces;
      if (p.action == PlannedQuestion::kUnchanged)
        p.other.reset();
      else
        p.similarity = QuestionSimilarity(p.record, *p.other);
    }
    written.insert_or_assign(key, p.record);
    plan.questions.push_back(std::move(p));
  }
  MarkNearDuplicates(plan, bank);
  std::stable_sort(plan.reports.begin(), plan.reports.end(),
                   [](const Report& a, const Report& b) { return a.line < b.line; });
  return plan;
}

int ImportQuiz(Context& c, const QuizImport& job) {
  // The file is read first, so that an import of a file that is not there
  // creates no bank.
  QuizFile file;
  if (!ReadQuizFile(job, file)) return kProblem;
  const ReadResult incoming = ReadQuiz(job, file.text);
  return job.dryRun ? DryRun(c, job, incoming, file.fd) : Record(c, job, incoming, file.fd);
}

}  // namespace cli
