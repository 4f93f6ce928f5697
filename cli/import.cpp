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
#include "lists/list_file.h"
#include "search/cmpstr.h"
#include "store/file_io.h"
#include "store/storage_path.h"

namespace cli {

namespace {

// The similarity from which the dry run names the most alike recorded question.
constexpr double kAlikeForImport = 0.8;

bool SameQuestion(const registrero& a, const registrero& b) {
  if (!SamaShlosilo(a, b) || a.BonaResp != b.BonaResp || Field(a.Demando) != Field(b.Demando))
    return false;
  for (int i = 0; i < 3; ++i)
    if (Field(a.Respondo[i]) != Field(b.Respondo[i])) return false;
  return true;
}

// A scratch directory for a copy of the bank, removed however the command ends.
class ScratchDir {
 public:
  ScratchDir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    // The copy's prefix goes through the prefix field, 119 characters at most.
    if (base.size() > 80 || base.find('\\') != std::string::npos) base = "/tmp";
    std::string pattern = base + "/demandaro-cli-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

struct LineEffect {
  std::optional<registrero> before;
  registrero after;
};

}  // namespace

int Import(Context& c, const Args& a) {
  const bool dry = a.Has("dry-run");
  if (!dry && (a.Has("format") || a.Has("header")))
    return c.Usage("--format and --header go with --dry-run");
  const std::optional<Format> format = ParseFormat(a, c.error);
  if (!format) return c.Usage();
  std::optional<std::string> file;
  if (!a.positional().empty()) {
    file = BankText(c, a.positional()[0], "the file name", 4095);
    if (!file) return c.Usage();
  }
  TMessage msg;

  if (!dry) {
    HeadlessForm form(c.prefix);
    if (Problems(form)) return kProblem;
    std::size_t recorded = 0;
    {
      RecordWrites watch(form.wnd().fd,
                         [&](std::int64_t, const auto&, const auto&) { ++recorded; });
      if (file)
        lists::Importu(form.wnd(), *file);
      else
        form.wnd().LeguListon(msg);
    }
    if (Problems(form)) return kProblem;
    c.out = std::to_string(recorded) + "\n";
    return kDone;
  }

  // The real import on a copy of the bank, watched line by line.
  ScratchDir scratch;
  if (scratch.path().empty()) {
    Say(std::string("cannot make a scratch directory: ") + std::strerror(errno));
    return kProblem;
  }
  const std::string copy = scratch.path() + "/BANK";
  {
    const int fd = store::Ops().open(MapStoragePath(c.BankName()).c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0 && errno != ENOENT) {
      SayBox("Mi ne povas malfermi " + c.BankName() + "\n" + std::strerror(errno));
      return kProblem;
    }
    // A missing bank is an empty one: the import would create it.
    if (fd >= 0) {
      store::Ops().close(fd);
      std::error_code error;
      std::filesystem::copy_file(MapStoragePath(c.BankName()), copy + ".DAT", error);
      if (error) {
        Say("cannot copy the bank: " + error.message());
        return kProblem;
      }
    }
  }
  HeadlessForm form(copy);
  if (Problems(form)) return kProblem;
  const std::vector<registrero> bank = ReadAll(form.wnd().fd);
  std::vector<LineEffect> effects;
  {
    RecordWrites watch(form.wnd().fd, [&](std::int64_t, const std::optional<registrero>& before,
                                          const registrero& after) {
      effects.push_back({before, after});
    });
    lists::Importu(form.wnd(), file ? *file : c.prefix + ".LIS");
  }
  if (Problems(form)) return kProblem;

  // New lines against the recorded questions, as duplicates compares them.
  std::vector<std::string_view> texts;
  std::vector<std::size_t> lineOf;
  AlikeOptions options;
  options.minSimilarity = kAlikeForImport;
  for (std::size_t i = 0; i < effects.size(); ++i) {
    if (effects[i].before) continue;
    texts.push_back(Field(effects[i].after.Demando));
    options.groups.push_back(0);
    lineOf.push_back(i);
  }
  const std::size_t firstRecorded = texts.size();
  for (const registrero& r : bank) {
    texts.push_back(Field(r.Demando));
    options.groups.push_back(1);
  }
  struct Alike {
    std::size_t record;
    double similarity;
  };
  std::vector<std::optional<Alike>> alike(effects.size());
  if (firstRecorded > 0 && !bank.empty()) {
    // From the most alike down: the first pair of each new line is its best,
    // the earliest recorded question among equals.
    for (const AlikePair& p : FindAlikePairs(texts, options)) {
      std::optional<Alike>& best = alike[lineOf[p.first]];
      if (!best) best = Alike{p.second - firstRecorded, p.similarity};
    }
  }

  std::vector<Row> rows;
  for (std::size_t i = 0; i < effects.size(); ++i) {
    const LineEffect& e = effects[i];
    const registrero& r = e.after;
    const char* action = !e.before ? "new" : SameQuestion(*e.before, r) ? "unchanged" : "replaces";
    Row row;
    row.Number("line", static_cast<long long>(i + 1)).Word("action", action);
    row.Key(r).Text("question", Field(r.Demando));
    const registrero* other = nullptr;
    double similarity = 0;
    if (e.before && std::string_view(action) == "replaces") {
      other = &*e.before;
      const auto q = Field(r.Demando), o = Field(other->Demando);
      similarity = Similarity(CMPSTRN(q.data(), q.size(), o.data(), o.size()),
                              CMPSTRN(q.data(), q.size(), q.data(), q.size()),
                              CMPSTRN(o.data(), o.size(), o.data(), o.size()));
    } else if (alike[i]) {
      other = &bank[alike[i]->record];
      similarity = alike[i]->similarity;
    }
    if (*format == Format::kTsv) {
      if (other != nullptr) {
        row.Fraction("similarity", similarity).Text("other_category", Field(other->Kateg));
        row.Number("other_number", other->Nombro).Text("other_question", Field(other->Demando));
      } else {
        row.Word("similarity", "").Word("other_category", "").Word("other_number", "");
        row.Word("other_question", "");
      }
    } else if (other != nullptr) {
      Row o;
      o.Fraction("similarity", similarity).Text("category", Field(other->Kateg));
      o.Number("number", other->Nombro).Text("question", Field(other->Demando));
      row.Object(e.before ? "recorded" : "alike", o);
    }
    rows.push_back(row);
  }
  c.out +=
      Emit(*format, a.Has("header"),
           "line\taction\tcategory\tnumber\tquestion\tsimilarity\tother_category\tother_number\t"
           "other_question",
           rows);
  return kDone;
}

}  // namespace cli
