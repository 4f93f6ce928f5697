/*
 * Lists the pairs of questions in the bank that are alike enough, one row for each pair. Options
 * are checked before the bank is opened, so bad usage is reported without touching the file. The
 * search runs on the calling side while a display thread watches its progress through two shared
 * atomic counters. The scores and answer orders it returns are then turned into rows for the
 * chosen format.
 */
#include "cli/duplicates_command.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/bank.h"
#include "cli/output.h"
#include "form/problem.h"
#include "formats/bank_text.h"
#include "search/bank_duplicates.h"
#include "search/near_duplicates.h"
#include "store/new_file.h"

namespace cli {

namespace {

// How far a long search has come, on a terminal only.
class Progress {
 public:
  // Both counters are held by reference and must outlive this object. Without a terminal no thread
  // starts, and the destructor has nothing to do.
  Progress(const char* what, const std::atomic<std::size_t>& done,
           const std::atomic<std::size_t>& steps)
      : what_(what), done_(done), steps_(steps) {
    if (::isatty(STDERR_FILENO)) thread_ = std::thread([this] { Show(); });
  }
  ~Progress() {
    if (!thread_.joinable()) return;
    {
      // Setting the flag under the mutex keeps the wake-up from falling between the thread's test
      // of it and its going to sleep.
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
    // Read without the lock, as the thread has been joined by now.
    if (shown_) std::fprintf(stderr, "\r\033[K");
  }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

 private:
  void Show() {
    using namespace std::chrono_literals;
    std::unique_lock<std::mutex> lock(mutex_);
    // Short runs show nothing.
    if (wake_.wait_for(lock, 1s, [this] { return stop_; })) return;
    do {
      // At least 1, to avoid dividing by zero. 30 of 120 steps show 25%, and a done count beyond
      // the total stays at 100%.
      const std::size_t steps = std::max<std::size_t>(steps_.load(), 1);
      std::fprintf(stderr, "\r%s: %zu%%", what_,
                   std::min<std::size_t>(done_.load(), steps) * 100 / steps);
      shown_ = true;
    } while (!wake_.wait_for(lock, 250ms, [this] { return stop_; }));
  }

  const char* what_;
  const std::atomic<std::size_t>& done_;
  const std::atomic<std::size_t>& steps_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  bool shown_ = false;
  std::thread thread_;
};

}  // namespace

int Duplicates(Context& c, const Args& a) {
  double p = search::AlikeOptions{}.minSimilarity;
  if (const auto s = a.Value("min-similarity")) {
    char* end = nullptr;
    // strtod reports a range error only through errno and does not clear it on success.
    errno = 0;
    p = std::strtod(s->c_str(), &end);
    // An empty value needs its own test, since the end pointer then also rests on a terminator.
    // "nan" parses and would slip through both range comparisons, so isfinite has to catch it.
    if (s->empty() || *end != '\0' || errno != 0 || !std::isfinite(p) || p < 0 || p > 1)
      return c.Usage("--min-similarity takes a number from 0 to 1");
  }
  search::AlikeBy by = search::AlikeBy::kQuestion;
  if (const auto s = a.Value("by")) {
    if (*s == "answers")
      by = search::AlikeBy::kAnswers;
    else if (*s == "both")
      by = search::AlikeBy::kBoth;
    else if (*s != "question")
      return c.Usage("--by takes question, answers or both");
  }
  const std::optional<Format> format = ParseFormat(a, c.error);
  if (!format) return c.Usage();
  Descriptor fd(OpenBank(c.prefix));
  if (fd.get() < 0) return kProblem;
  search::BankQuestions bank;
  const search::BankRead read = search::ReadBankQuestions(fd.get(), bank);
  if (!read.ok()) {
    if (read.endless)
      SayBox(PROBLEMTEKSTO("legi", BankName(c.prefix), store::kSenFino));
    else
      SayBox(PROBLEMTEKSTO("legi", BankName(c.prefix), read.error));
    return kProblem;
  }
  const search::QuestionTexts& texts = bank.texts;

  std::atomic<std::size_t> done{0}, steps{texts.size()};
  search::AlikeOptions options;
  options.minSimilarity = p;
  options.done = &done;
  options.steps = &steps;
  std::vector<search::AlikeQuestions> pairs;
  {
    // The block ends the display before anything else is printed: leaving it joins the thread and
    // clears the progress line.
    Progress progress("duplicates", done, steps);
    pairs = search::FindAlikeQuestions(texts, by, options);
  }
  std::vector<Row> rows;
  rows.reserve(pairs.size());
  for (const search::AlikeQuestions& pair : pairs) {
    Row row;
    row.Fraction("similarity", pair.question);
    for (int k = 0; k < 2; ++k) {
      const std::size_t index = k == 0 ? pair.first : pair.second;
      const search::BankKey& key = bank.keys[index];
      Row side;
      // Counted from 1, the form that --record takes.
      side.Number("record", static_cast<long long>(index + 1))
          .Key(KeyRecord(KampTeksto(key.category), key.number));
      side.Text("question", texts.Question(index));
      row.Object(k == 0 ? "first" : "second", side);
    }
    row.Fraction("answers_similarity", pair.answers.similarity);
    // TSV marks only a pairing other than the given order.
    const bool mark = *format == Format::kJson || !pair.answers.InGivenOrder();
    row.Word("answers_order", mark ? pair.answers.Letters() : "");
    rows.push_back(row);
  }
  // The column names follow the order in which the fields were added to the row above; change both
  // together.
  c.out += Emit(*format, a.Has("header"),
                "similarity\trecord1\tcategory1\tnumber1\tquestion1\trecord2\tcategory2\tnumber2\t"
                "question2\tanswers_similarity\tanswers_order",
                rows);
  // Finding pairs is not a problem, so the status is the same with or without them.
  return kDone;
}

}  // namespace cli
