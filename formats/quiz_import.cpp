#include "formats/quiz_import.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "form/problem.h"
#include "formats/aiken_reader.h"
#include "formats/csv_format.h"
#include "formats/gift_reader.h"
#include "formats/moodle_xml_reader.h"
#include "lists/list_io.h"
#include "store/appliwindow.h"
#include "store/file_io.h"
#include "store/file_layer.h"
#include "store/file_lock.h"
#include "store/new_file.h"
#include "store/question_record.h"

namespace formats {

namespace {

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
// does. `done` counts the questions from the start that are recorded as the
// file has them; false after a failure was shown.
bool RecordPlan(TAppliWindow& w, ImportPlan& plan, std::size_t& done,
                std::vector<Report>& renumbered, std::vector<std::size_t>& refused) {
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
          if (store::SameQuestion(found, q.record)) continue;
          if (q.numbered) {
            Numbers& numbers = planned[std::string(KampTeksto(q.record.Kateg))];
            const int n = Renumber(w, numbers, q.record);
            if (n < 0) {
              MONTRUPROBLEMON(w.HWindow, "legi", w.DosierNomo, w.LegEraro());
              ok = false;
              break;
            }
            if (n == 0) {
              renumbered.push_back(Reported(q.line, FullCategory()));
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

}  // namespace

std::optional<std::string> FormatOfName(std::string_view file) {
  struct Ending {
    std::string_view ending;
    std::string_view format;
  };
  static constexpr Ending kEndings[] = {
      {".gift", "gift"}, {".xml", "moodlexml"}, {".aiken", "aiken"},
      {".csv", "csv"},   {".lis", "lis"},
  };
  for (const Ending& e : kEndings) {
    if (file.size() <= e.ending.size()) continue;
    const std::string_view end = file.substr(file.size() - e.ending.size());
    if (std::equal(end.begin(), end.end(), e.ending.begin(),
                   [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; }))
      return std::string(e.format);
  }
  return std::nullopt;
}

std::optional<QuizFormat> QuizFormatNamed(std::string_view format) {
  if (format == "gift") return QuizFormat::kGift;
  if (format == "aiken") return QuizFormat::kAiken;
  if (format == "csv") return QuizFormat::kCsv;
  if (format == "moodlexml") return QuizFormat::kMoodleXml;
  return std::nullopt;
}

ReadResult ReadQuiz(QuizFormat format, std::string_view text, const ReadOptions& options) {
  switch (format) {
    case QuizFormat::kGift: return ReadGift(text, options);
    case QuizFormat::kAiken: return ReadAiken(text, options);
    case QuizFormat::kCsv: return ReadCsv(text, options);
    case QuizFormat::kMoodleXml: break;
  }
  return ReadMoodleXml(text, options);
}

QuizFile ReadQuizFile(const std::string& path, bool fromStandardInput) {
  QuizFile file;
  lists::OpenedList list;
  if (fromStandardInput) {
    list.fd.Reset(store::DupFd(0));
    if (list.fd.get() < 0) list.kialo = std::strerror(errno);
  } else {
    list = lists::MalfermuListon(path);
  }
  if (list.fd.get() < 0) {
    file.verbo = "malfermi";
    file.kialo = std::move(list.kialo);
    return file;
  }
  file.fd = std::move(list.fd);
  file.text = std::move(list.komenco);
  struct stat st {};
  if (store::Fstat(file.fd.get(), st) == 0 && S_ISREG(st.st_mode)) {
    if (static_cast<std::uintmax_t>(st.st_size) > kLargestQuiz) {
      file.tooLarge = true;
      return file;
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
    if (got == 0) return file;
    if (got < 0) {
      file.verbo = "legi";
      file.kialo = std::strerror(errno);
      return file;
    }
    file.text.append(buffer.data(), static_cast<std::size_t>(got));
    if (file.text.size() > kLargestQuiz) {
      file.tooLarge = true;
      return file;
    }
  }
}

bool ReadBankRecords(TAppliWindow& w, std::vector<registrero>& bank) {
  bank.clear();
  store::WholeRead read;
  {
    const store::FileLock lock = w.Shlosu(store::Lock::kShared);
    if (!lock.held()) return false;
    read = store::ReadWholeFile(w.fd.get(), bank);
  }
  if (read.error != 0) MONTRUPROBLEMON(w.HWindow, "legi", w.DosierNomo, read.error);
  if (read.endless) MONTRUPROBLEMON(w.HWindow, "legi", w.DosierNomo, store::kSenFino);
  return read.ok();
}

RecordedQuiz RecordQuiz(TAppliWindow& w, const ReadResult& incoming, bool keepCopies) {
  RecordedQuiz outcome;
  ImportPlan plan;
  {
    // Planned under the shared lock, so that other programs go on reading
    // meanwhile; what changes before the records go in is looked up again.
    std::vector<registrero> bank;
    if (!ReadBankRecords(w, bank)) return outcome;
    PlanOptions options;
    options.likeness = false;
    options.keepCopies = keepCopies;
    plan = PlanImport(incoming, bank, options);
  }
  outcome.planned = true;
  std::size_t done = 0;
  std::vector<Report> renumbered;
  std::vector<std::size_t> refused;  // by a full category, as plan indexes
  outcome.complete = RecordPlan(w, plan, done, renumbered, refused);
  outcome.reports = std::move(plan.reports);
  outcome.reports.insert(outcome.reports.end(), renumbered.begin(), renumbered.end());
  std::stable_sort(outcome.reports.begin(), outcome.reports.end(),
                   [](const Report& a, const Report& b) { return a.line < b.line; });
  // Questions a full category kept out are not recorded ones.
  outcome.recorded =
      done - static_cast<std::size_t>(std::count_if(refused.begin(), refused.end(),
                                                    [&](std::size_t i) { return i < done; }));
  outcome.of = plan.questions.size() - refused.size();
  return outcome;
}

}  // namespace formats
