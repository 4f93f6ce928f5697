#include "cli/import.h"

#include <fcntl.h>
#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/headless/headless_form.h"
#include "cli/bank.h"
#include "cli/duplicates.h"
#include "cli/output.h"
#include "cli/record_watch.h"
#include "cli/text.h"
#include "form/problem.h"
#include "lists/list_file.h"
#include "search/cmpstr.h"
#include "store/file_io.h"
#include "store/storage_path.h"

namespace cli {

namespace {

// The similarity from which the dry run names the most alike recorded question.
constexpr double kAlikeForImport = 0.8;

bool SameQuestion(const registrero& a, const registrero& b) {
  if (!SamaShlosilo(a, b) || a.BonaResp != b.BonaResp ||
      KampTeksto(a.Demando) != KampTeksto(b.Demando))
    return false;
  for (int i = 0; i < 3; ++i)
    if (KampTeksto(a.Respondo[i]) != KampTeksto(b.Respondo[i])) return false;
  return true;
}

// What the import did to one line's key: the record it found there, if any,
// and the one it wrote.
struct LineEffect {
  std::optional<registrero> before;
  registrero after;
};

struct Alike {
  std::size_t record;
  double similarity;
};

int RecordEveryLine(Context& c, const std::optional<std::string>& file) {
  HeadlessForm form(c.prefix);
  if (Problems(form)) return kProblem;
  std::size_t recorded = 0;
  {
    RecordWrites watch(form.wnd().fd, [&](std::int64_t, const auto&, const auto&) { ++recorded; });
    TMessage msg;
    if (file)
      lists::Importu(form.wnd(), *file);
    else
      form.wnd().LeguListon(msg);
  }
  if (Problems(form)) return kProblem;
  c.out = std::to_string(recorded) + "\n";
  return kDone;
}

// The bank of `prefix` as the question file of the prefix `copy`; a missing
// bank is an empty one, as the import would create it.
bool CopyBank(const std::string& prefix, const std::string& copy) {
  const int fd =
      store::Ops().open(MapStoragePath(BankName(prefix)).c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0 && errno != ENOENT) {
    const int error = errno;
    SayBox(PROBLEMTEKSTO("malfermi", BankName(prefix), error));
    return false;
  }
  if (fd < 0) return true;
  store::Ops().close(fd);
  std::error_code error;
  std::filesystem::copy_file(MapStoragePath(BankName(prefix)), BankName(copy), error);
  if (error) {
    Say("cannot copy the bank: " + error.message());
    return false;
  }
  return true;
}

// For each new line, the most alike recorded question when it is alike
// enough; compared as duplicates compares questions.
std::vector<std::optional<Alike>> MostAlike(const std::vector<LineEffect>& effects,
                                            const std::vector<registrero>& bank) {
  std::vector<std::string_view> texts;
  std::vector<std::size_t> lineOf;
  AlikeOptions options;
  options.minSimilarity = kAlikeForImport;
  for (std::size_t i = 0; i < effects.size(); ++i) {
    if (effects[i].before) continue;
    texts.push_back(KampTeksto(effects[i].after.Demando));
    options.groups.push_back(0);
    lineOf.push_back(i);
  }
  const std::size_t firstRecorded = texts.size();
  for (const registrero& r : bank) {
    texts.push_back(KampTeksto(r.Demando));
    options.groups.push_back(1);
  }
  std::vector<std::optional<Alike>> alike(effects.size());
  if (firstRecorded == 0 || bank.empty()) return alike;
  // From the most alike down: the first pair of each new line is its best,
  // the earliest recorded question among equals.
  for (const AlikePair& p : FindAlikePairs(texts, options)) {
    std::optional<Alike>& best = alike[lineOf[p.first]];
    if (!best) best = Alike{p.second - firstRecorded, p.similarity};
  }
  return alike;
}

double QuestionSimilarity(const registrero& a, const registrero& b) {
  const auto q = KampTeksto(a.Demando), o = KampTeksto(b.Demando);
  return Similarity(CMPSTRN(q.data(), q.size(), o.data(), o.size()),
                    CMPSTRN(q.data(), q.size(), q.data(), q.size()),
                    CMPSTRN(o.data(), o.size(), o.data(), o.size()));
}

Answers AnswersOf(const registrero& r) {
  return {KampTeksto(r.Respondo[0]), KampTeksto(r.Respondo[1]), KampTeksto(r.Respondo[2])};
}

// The TSV columns of LineRow.
constexpr char kLineColumns[] =
    "line\taction\tcategory\tnumber\tquestion\tsimilarity\tother_category\tother_number\t"
    "other_question\tanswers_similarity\tanswers_order";

Row LineRow(std::size_t line, const LineEffect& e, const std::optional<Alike>& alike,
            const std::vector<registrero>& bank, Format format) {
  const registrero& r = e.after;
  const bool replaces = e.before && !SameQuestion(*e.before, r);
  const char* action = !e.before ? "new" : replaces ? "replaces" : "unchanged";
  Row row;
  row.Number("line", static_cast<long long>(line)).Word("action", action);
  row.Key(r).Text("question", KampTeksto(r.Demando));
  const registrero* other = nullptr;
  double similarity = 0;
  if (replaces) {
    other = &*e.before;
    similarity = QuestionSimilarity(r, *other);
  } else if (alike) {
    other = &bank[alike->record];
    similarity = alike->similarity;
  }
  if (other != nullptr) {
    // Both figures, so that the same question with other answers and other
    // words for the same answers tell apart.
    const AnswersLikeness answers = AnswersAlike(AnswersOf(r), AnswersOf(*other));
    Row o;
    o.Fraction("similarity", similarity).Key(*other).Text("question", KampTeksto(other->Demando));
    o.Fraction("answers_similarity", answers.similarity);
    o.Word("answers_order",
           format == Format::kJson || !answers.InGivenOrder() ? answers.Letters() : "");
    // In TSV the other question's columns simply follow the line's.
    row.Object(e.before ? "recorded" : "alike", o);
  } else if (format == Format::kTsv) {
    row.Word("similarity", "").Word("other_category", "").Word("other_number", "");
    row.Word("other_question", "").Word("answers_similarity", "").Word("answers_order", "");
  }
  return row;
}

// The real import on a copy of the bank, watched line by line.
int DryRun(Context& c, const std::optional<std::string>& file, Format format, bool header) {
  ScratchDir scratch;
  if (scratch.path().empty()) {
    Say(std::string("cannot make a scratch directory: ") + std::strerror(errno));
    return kProblem;
  }
  const std::string copy = scratch.path() + "/BANK";
  if (!CopyBank(c.prefix, copy)) return kProblem;
  HeadlessForm form(copy);
  if (Problems(form)) return kProblem;
  const std::vector<registrero> bank = ReadAll(form.wnd().fd);
  std::vector<LineEffect> effects;
  {
    RecordWrites watch(form.wnd().fd, [&](std::int64_t, const std::optional<registrero>& before,
                                          const registrero& after) {
      effects.push_back({before, after});
    });
    lists::Importu(form.wnd(), file ? *file : StorageFileName(c.prefix, ".LIS"));
  }
  if (Problems(form)) return kProblem;

  const std::vector<std::optional<Alike>> alike = MostAlike(effects, bank);
  std::vector<Row> rows;
  for (std::size_t i = 0; i < effects.size(); ++i)
    rows.push_back(LineRow(i + 1, effects[i], alike[i], bank, format));
  c.out += Emit(format, header, kLineColumns, rows);
  return kDone;
}

}  // namespace

int Import(Context& c, const Args& a) {
  const bool dry = a.Has("dry-run");
  if (!dry && (a.Has("format") || a.Has("header")))
    return c.Usage("--format and --header go with --dry-run");
  const std::optional<Format> format = ParseFormat(a, c.error);
  if (!format) return c.Usage();
  std::optional<std::string> file;
  if (!FileArgument(c, a, file)) return c.Usage();
  if (file == "-") file = "/dev/stdin";
  return dry ? DryRun(c, file, *format, a.Has("header")) : RecordEveryLine(c, file);
}

}  // namespace cli
