#pragma once
// What the readers of a learning platform's quiz files hand to the import:
// each question converted to bank bytes and checked against the record's
// fields, or the reason it cannot be recorded. A reader never shortens or
// mends a text: what does not fit is reported with its line, and reading goes
// on with the next question.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace formats {

struct IncomingQuestion {
  std::size_t line = 0;                // where its block starts, from 1
  std::string category;                // bank bytes, at most 15
  std::optional<std::int16_t> number;  // from a title "<category> <number>"
  std::string question;                // bank bytes, at most 200
  std::array<std::string, 3> answers;  // bank bytes, at most 60 each
  std::int8_t correct = 0;             // 0..2
};

// Why a question cannot come in, said twice at the one place that finds it,
// from the same facts: for the companion, whose options it may name, and
// for the window, in Windows-1252 bytes, whose hints name what its user can
// do there.
struct Reason {
  std::string en;  // "it has 4 answers, not 3"
  std::string eo;  // "ghi havas 4 respondojn, ne 3"
};

struct Report {
  std::size_t line = 0;  // from 1
  std::string reason;    // a clause: "it has 4 answers, not 3"
  std::string kialo;     // the same in the window's Esperanto
  // Told, but the question is recorded as the user asked: not a failure.
  bool note = false;
};

inline Report Reported(std::size_t line, Reason why, bool note = false) {
  return {line, std::move(why.en), std::move(why.eo), note};
}

// A piece of a file's text inside an Esperanto reason: in the program's own
// letters, as the window names the file itself, a control byte as a blank.
std::string Shown(std::string_view utf8);

// Why a question that the import would number gets none.
Reason FullCategory();

struct ReadResult {
  std::vector<IncomingQuestion> questions;
  std::vector<Report> reports;  // in the order of their lines
};

// What the user asked of a reading.
struct ReadOptions {
  // Every question's category, in bank bytes, whatever the file names.
  std::optional<std::string> category;
  // A question of four or more answers keeps its correct one and the first
  // wrong ones in file order, three in all, with a note.
  bool trimAnswers = false;
};

// A question as a reader found it, the format's markup taken off: texts in
// UTF-8.
struct FoundQuestion {
  std::size_t line = 0;
  std::optional<std::string> category;  // none when the file named none before it
  std::string title;
  std::string question;
  std::vector<std::string> answers;
  std::vector<bool> correct;  // one for each answer
  // A wrong answer's penalty as the file writes it ("%-50%", "-50"), or ""
  // for each answer; the bank keeps none, so a recorded question tells it
  // in a note. Empty when no answer has one.
  std::vector<std::string> penalties;
  // A format whose readers trim every line (Aiken) trims the converted texts
  // too: a mark that conversion drops must not leave a blank at an edge.
  bool trimmed = false;
  // A platform drops an empty answer of GIFT and Moodle XML ("~=x" is an
  // empty answer and a correct one), so a reader does too.
  bool dropsEmptyAnswers = false;
};

// Appends the question to result.questions when it fits a record, otherwise
// the first reason it does not to result.reports. The form's fields are
// single lines: a line break or TAB in a text, with the blanks around it, is
// one blank, and none at either end. A character that Windows-1252 lacks is
// folded as typed text is (ĉ -> ch, ő -> o) or else refused, naming it; it is
// never stored as '?'. The title gives the number when it reads
// "<category> <number>" for the question's own category (a bare number when
// the category is empty); any other title is a name only.
void Admit(const FoundQuestion& found, const ReadOptions& options, ReadResult& result);

// The name a platform's category path ends with: "$course$/top/geo" is geo.
// A single "/" separates the names, "//" is a slash within one; blanks
// around a name do not count.
std::string LastPathSegment(std::string_view path);

// Spaces, tabs and line ends around a text, which no format keeps.
std::string_view TrimBlanks(std::string_view s);

// "b" for the answer at index 1, as the reports name answers.
std::string AnswerName(std::size_t index);
// The answer at index 1 as a reason's subject: "answer b", "la respondo b".
Reason AnswerSubject(std::size_t index);

}  // namespace formats
