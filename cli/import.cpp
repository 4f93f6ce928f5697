#include "cli/import.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/headless/headless_form.h"
#include "cli/bank.h"
#include "cli/output.h"
#include "cli/quiz_import.h"
#include "form/problem.h"
#include "formats/bank_text.h"
#include "formats/incoming.h"
#include "formats/list_plan.h"
#include "formats/quiz_import.h"
#include "lists/list_file.h"
#include "lists/list_io.h"
#include "search/cmpstr.h"
#include "search/near_duplicates.h"
#include "store/appliwindow.h"
#include "store/file_layer.h"
#include "store/storage_path.h"

namespace cli {

namespace {

using formats::Alike;
using formats::LineEffect;

// The list file to read: its name for messages, the path opened, and how
// its texts are written.
struct ListSource {
  std::string name;
  std::string shownName;  // as given, for the companion's own messages
  std::string path;
  bool fromStandardInput = false;
  lists::Kodo kodo = lists::Kodo::kAuto;
  bool warn = false;  // when it starts as another format's file
};

// What reading the list changed of its lines, as notes: the import goes on.
void SayNotes(const ListSource& source, const lists::Rimarkoj& rimarkoj) {
  for (const lists::Rimarko& r : rimarkoj.listo)
    Say(source.shownName + ":" + std::to_string(r.linio) +
        ": note: " + formats::NoteReason(r.speco).en);
  if (rimarkoj.pliaj > 0)
    Say(source.shownName + ": note: " + std::to_string(rimarkoj.pliaj) + " more notes like these");
}

// The list file, or standard input, opened for reading; why not is shown.
lists::OpenedList OpenList(const ListSource& source) {
  lists::OpenedList list;
  if (source.fromStandardInput) {
    list.fd.Reset(store::DupFd(0));
    if (list.fd.get() < 0) list.kialo = std::strerror(errno);
  } else {
    list = lists::MalfermuListon(source.path);
  }
  if (list.fd.get() < 0) SayBox(PROBLEMTEKSTO("malfermi", source.name, list.kialo));
  return list;
}

// What another format's file starts with, for a list file named otherwise:
// its first lines, up to 4 KiB. List lines themselves ("geo";1;...) look
// like none.
std::optional<std::string_view> LooksLike(std::string_view start) {
  if (start.substr(0, 3) == "\xEF\xBB\xBF") start.remove_prefix(3);
  const std::string_view text = formats::TrimBlanks(start);
  if (text.substr(0, 5) == "<?xml" || text.substr(0, 5) == "<quiz") return "a Moodle XML quiz";
  bool answerLine = false;
  std::size_t lines = 0;
  for (std::size_t at = 0; at < start.size() && lines < 40; ++lines) {
    std::size_t end = start.find('\n', at);
    if (end == std::string_view::npos) end = start.size();
    const std::string_view line = formats::TrimBlanks(start.substr(at, end - at));
    at = end + 1;
    if (std::count(line.begin(), line.end(), ';') >= 6) continue;  // a list line
    std::string lower(line.substr(0, 40));
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (lower.rfind("category,number,question", 0) == 0 ||
        lower.rfind("category;number;question", 0) == 0)
      return "a CSV spreadsheet";
    if (line.substr(0, 2) == "::" || lower.rfind("$category:", 0) == 0) return "a GIFT quiz";
    if (const std::size_t brace = line.find('{');
        brace != std::string_view::npos &&
        line.find_first_of("=~", brace) != std::string_view::npos)
      return "a GIFT quiz";
    const bool answer =
        line.size() >= 3 && line[0] >= 'A' && line[0] <= 'Z' && (line[1] == '.' || line[1] == ')');
    if (answer) answerLine = true;
    if (answerLine && line.rfind("ANSWER:", 0) == 0) return "an Aiken quiz";
  }
  return std::nullopt;
}

// Says so when a list file read as one starts as another format's file.
void WarnIfOtherFormat(const ListSource& source, int fd) {
  struct stat st {};
  if (store::Fstat(fd, st) != 0 || !S_ISREG(st.st_mode)) return;
  char start[4096];
  std::size_t got = 0;
  if (store::PreadFully(fd, start, sizeof start, 0, &got) < 0 && got == 0) return;
  if (const auto other = LooksLike(std::string_view(start, got)))
    Say("warning: " + source.shownName + " looks like " + std::string(*other) +
        ", but is read as a list file; give --format to read it as the other format");
}

int RecordEveryLine(Context& c, const ListSource& source) {
  // The list is opened first, so that an import of a list that is not there
  // creates no bank.
  lists::OpenedList list = OpenList(source);
  if (list.fd.get() < 0) return kProblem;
  HeadlessForm form(c.prefix);
  if (Problems(form)) return kProblem;
  if (source.warn) WarnIfOtherFormat(source, list.fd.get());
  const bool theBank = lists::SamaDosiero(list.fd.get(), form.wnd().fd.get());
  std::int64_t recorded = 0;
  lists::Rimarkoj rimarkoj;
  lists::ImportuEl(form.wnd(), source.name, std::move(list), &recorded, source.kodo, &rimarkoj);
  SayNotes(source, rimarkoj);
  if (Problems(form)) {
    if (!theBank && recorded > 0)
      Say(source.shownName + ": the import stopped after " + std::to_string(recorded) +
          (recorded == 1 ? " line; that one is recorded"
                         : " lines; those " + std::to_string(recorded) + " are recorded"));
    return kProblem;
  }
  c.out = std::to_string(recorded) + "\n";
  return kDone;
}

search::Answers AnswersOf(const registrero& r) {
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
    const search::AnswersLikeness answers = search::AnswersAlike(AnswersOf(r), AnswersOf(*other));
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

// What the import would do, found without it: the bank is read in place
// under the shared lock, and each line's key is looked up first among the
// lines before it, then in the bank, as the import's writes would find it.
// Memory grows with the bank and the distinct keys of the list, not with
// its lines; the rows go out as they are made.
int DryRun(Context& c, const ListSource& source, Format format, bool header) {
  const std::string& name = source.name;
  lists::OpenedList list = OpenList(source);
  if (list.fd.get() < 0) return kProblem;
  if (source.warn) WarnIfOtherFormat(source, list.fd.get());
  std::vector<registrero> bank;
  {
    // Held only while the bank is read: not while the list comes in.
    bool missing = false;
    Descriptor fd(OpenBank(c.prefix, &missing));
    if (fd.get() < 0 && !missing) return kProblem;  // a missing bank is an empty one
    if (lists::SamaDosiero(list.fd.get(), fd.get())) {
      SayBox(PROBLEMTEKSTO("legi", name, lists::kEstasLaDemandaro));
      return kProblem;
    }
    if (fd.get() >= 0 && !ReadAll(fd.get(), BankName(c.prefix), bank)) return kProblem;
  }
  const std::string headerLine = kLineColumns;
  const bool tableHeader = format == Format::kTsv && header;
  bool any = false;
  // Each batch's rows are made and written at once: the rest of a long list
  // is not held meanwhile.
  lists::LineReader legilo(list.fd.get(), list.komenco, source.kodo);
  const lists::LineReader::Rezulto got = formats::PlanListLines(
      legilo, bank,
      [&](std::size_t firstLine, const std::vector<LineEffect>& effects,
          const std::vector<std::optional<Alike>>& alike) {
        std::string out;
        if (tableHeader && firstLine == 1) out += headerLine + "\n";
        for (std::size_t i = 0; i < effects.size(); ++i) {
          const Row row = LineRow(firstLine + i, effects[i], alike[i], bank, format);
          if (format == Format::kJson)
            out += (any ? ",\n  " : "[\n  ") + row.JsonText();
          else
            out += row.TsvText() + "\n";
          any = true;
        }
        std::fwrite(out.data(), 1, out.size(), stdout);
      });
  if (tableHeader && !any) {
    const std::string out = headerLine + "\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
  }
  if (format == Format::kJson) {
    const char* end = any ? "\n]\n" : "[]\n";
    std::fwrite(end, 1, std::strlen(end), stdout);
  }
  SayNotes(source, legilo.rimarkoj());
  if (got == lists::LineReader::kEraro) {
    SayBox(PROBLEMTEKSTO("legi", name, legilo.kialo()));
    return kProblem;
  }
  return kDone;
}

}  // namespace

int Import(Context& c, const Args& a) {
  const bool dry = a.Has("dry-run");
  // Without --format the file's name tells; any other name is a list file.
  const std::optional<std::string> named = a.positional().empty() || a.positional()[0] == "-"
                                               ? std::nullopt
                                               : formats::FormatOfName(a.positional()[0]);
  const bool formatGiven = a.Has("format");
  const std::string given = a.Value("format").value_or(named.value_or("lis"));
  // The dry run's table once took --format; those names name no file format.
  const bool tableFormat = given == "tsv" || given == "json";
  if (!dry && (tableFormat || a.Has("header")))
    return c.Usage("--format and --header go with --dry-run");
  if (!dry && a.Has("output")) return c.Usage("--output goes with --dry-run");
  if (tableFormat && a.Has("output"))
    return c.Usage("--output and --format " + given + " both name the table: give one");
  const std::string fileFormat = tableFormat ? named.value_or("lis") : given;
  if (fileFormat != "lis" && fileFormat != "gift" && fileFormat != "aiken" &&
      fileFormat != "moodlexml" && fileFormat != "csv")
    return c.Usage("--format is lis, gift, aiken, moodlexml or csv, not " + given);
  const std::string option = tableFormat ? "--format" : "--output";
  const std::string table = tableFormat ? given : a.Value("output").value_or("tsv");
  if (table != "tsv" && table != "json") return c.Usage("--output is tsv or json, not " + table);
  if (table == "json" && a.Has("header")) return c.Usage("--header goes with " + option + " tsv");
  const Format format = table == "json" ? Format::kJson : Format::kTsv;
  std::optional<std::string> file;
  std::string path;
  if (!FileArgument(c, a, file, path)) return c.Usage();
  const bool fromStandardInput = file == "-";

  if (fileFormat != "lis") {
    if (a.Has("encoding")) return c.Usage("--encoding goes with --format lis: a quiz is UTF-8");
    QuizImport job;
    job.keepCopies = a.Has("keep-copies");
    job.format = formats::QuizFormatNamed(fileFormat).value_or(QuizFormat::kMoodleXml);
    if (const auto category = a.Value("category")) {
      job.category = BankText(c, *category, "the category", 15);
      if (!job.category) return c.Usage();
    } else if (job.format == QuizFormat::kAiken) {
      return c.Usage("--format aiken needs --category C: Aiken names no category");
    }
    if (!file) return c.Usage("--format " + fileFormat + " needs FILE, or - for standard input");
    job.shownName = a.positional()[0];
    job.name = fromStandardInput ? "/dev/stdin" : *file;
    job.path = fromStandardInput ? "/dev/stdin" : path;
    job.fromStandardInput = fromStandardInput;
    job.trimAnswers = a.Has("trim-answers");
    job.dryRun = dry;
    job.output = format;
    job.header = a.Has("header");
    return ImportQuiz(c, job);
  }
  if (a.Has("category"))
    return c.Usage("--category goes with --format gift, aiken, moodlexml or csv");
  if (a.Has("trim-answers"))
    return c.Usage("--trim-answers goes with --format gift, aiken or moodlexml");
  // A list file holds every question's key: it cannot bring in a copy.
  if (a.Has("keep-copies"))
    return c.Usage("--keep-copies goes with --format gift, aiken, moodlexml or csv");
  ListSource source;
  source.warn = (!formatGiven || tableFormat) && !named && file && !fromStandardInput;
  const std::string encoding = Encoding(a, "auto");
  if (encoding == "cp1252")
    source.kodo = lists::Kodo::kCp1252;
  else if (encoding == "utf-8")
    source.kodo = lists::Kodo::kUtf8;
  else if (encoding != "auto")
    return c.Usage("--encoding is auto, cp1252 or utf-8, not " + encoding);
  source.fromStandardInput = fromStandardInput;
  source.name = fromStandardInput ? "/dev/stdin" : file ? *file : StorageFileName(c.prefix, ".LIS");
  source.path = file ? path : MapStoragePath(source.name);
  source.shownName = a.positional().empty() ? formats::FromBank(source.name) : a.positional()[0];
  return dry ? DryRun(c, source, format, a.Has("header")) : RecordEveryLine(c, source);
}

}  // namespace cli
