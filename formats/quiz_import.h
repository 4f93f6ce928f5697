#pragma once
// Importing a colleague's quiz into the open bank, for the companion's import
// and the window's "Importu kvizon": the file read whole, at most
// kLargestQuiz bytes, by its format's reader; the plan made against the bank
// under the shared lock; the questions recorded in chunks under the exclusive
// lock. What it has to tell comes back as data (why a file was not read, the
// counts, each report with its line, where it stopped); a failure of the
// bank itself is shown in the program's "Problemo" box, as every command
// shows one.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/import_plan.h"
#include "formats/incoming.h"
#include "store/file_descriptor.h"
#include "store/registrero.h"

class TAppliWindow;

namespace formats {

enum class QuizFormat { kGift, kAiken, kMoodleXml, kCsv };

// The largest quiz read: no learning platform's export comes near it, and a
// quiz is read whole.
inline constexpr std::size_t kLargestQuiz = std::size_t{64} << 20;
// Why such a file is not read, in the program's words.
inline constexpr char kTroGranda[] =
    "Ghi estas pli granda ol 64 MiB, pli ol iu ajn lernoplatformo skribas";

// The format a file's name ends in, whatever its case: "gift" (.gift),
// "moodlexml" (.xml), "aiken" (.aiken), "csv" (.csv) or "lis" (.lis);
// nothing for any other name.
std::optional<std::string> FormatOfName(std::string_view file);
// The quiz format of such a name; nothing for "lis" and any other.
std::optional<QuizFormat> QuizFormatNamed(std::string_view format);

ReadResult ReadQuiz(QuizFormat format, std::string_view text, const ReadOptions& options);

// A quiz file opened and read whole, or why not.
struct QuizFile {
  store::FileDescriptor fd;  // open also after a failure to read
  std::string text;
  // Not read: the verb and reason its "Problemo" box gives ("malfermi" or
  // "legi"), or too large.
  const char* verbo = nullptr;
  std::string kialo;
  bool tooLarge = false;
  bool read() const { return verbo == nullptr && !tooLarge; }
};

// Opens `path` (already mapped), or standard input, and reads it whole. A
// device or a pipe that never ends costs no more memory than the largest
// quiz.
QuizFile ReadQuizFile(const std::string& path, bool fromStandardInput = false);

// Every record of w's open file, read under the shared lock: a device is
// read up to the copy limit. False after showing why not.
bool ReadBankRecords(TAppliWindow& w, std::vector<registrero>& bank);

// What recording a plan did.
struct RecordedQuiz {
  bool planned = false;      // the bank was read for the plan; else a failure was shown
  bool complete = false;     // every question recorded; else a failure was shown
  std::size_t recorded = 0;  // questions recorded from the start of the file
  std::size_t of = 0;        // the questions the import would record
  // The readers', the numbering's and those of a full category, by line.
  std::vector<Report> reports;
};

// Records `incoming` into w's open file: planned against the bank as it is
// now, then each question's key looked up again as it is recorded, a chunk
// under each exclusive lock, and flushed to the disk every few thousand
// records and at the end. What another program recorded since the plan is
// rewritten only by a question of the file with that key, never by one the
// import numbered, which takes a new number.
RecordedQuiz RecordQuiz(TAppliWindow& w, const ReadResult& incoming, bool keepCopies);

}  // namespace formats
