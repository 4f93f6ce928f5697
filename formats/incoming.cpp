/*
 * Judges one question that a reader found and either appends it to the result in bank bytes, ready
 * for PlanImport, or appends a report of the first reason it cannot come in. The helpers answer
 * with a Reason whose empty `en` means no objection, and Admit stops at the first one that is not
 * empty. Texts pass through OneLine, then Convert, then Misfit: line breaks must be gone before
 * the check for control characters, and the limits count bank bytes, not UTF-8. The small
 * functions outside the unnamed namespace shape names, paths and quoted texts, partly for Admit
 * itself.
 */
#include "formats/incoming.h"

#include <algorithm>
#include <cstdio>

#include "formats/bank_text.h"
#include "text/cp1252.h"

namespace formats {

namespace {

// The list file cannot carry these, and a line break would end its line.
bool HasControl(std::string_view bytes) {
  return std::any_of(bytes.begin(), bytes.end(), [](char c) {
    // Where char is signed, a byte from 0x80 up is negative and would pass as below 0x20, so
    // accented letters would count as control characters.
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  });
}

// Why `bytes` does not fit a field of `limit` bytes, or no reason. A byte
// of the bank is a letter of the window's.
Reason Misfit(const Reason& what, std::string_view bytes, std::size_t limit) {
  if (HasControl(bytes))
    return {what.en + " holds a control character", what.eo + " havas stirsignon"};
  // The limit itself still fits: with 200, a text of 200 bytes passes and one of 201 is refused.
  if (bytes.size() > limit)
    return {what.en + " is " + std::to_string(bytes.size()) + " bytes, longer than " +
                std::to_string(limit),
            what.eo + " havas " + std::to_string(bytes.size()) + " signojn, pli ol " +
                std::to_string(limit)};
  return {};
}

// With category "HIST", the title "HIST 12" leaves "12" to parse, while "HIST12" and "HIST" give
// no number. With an empty category the whole title is parsed. A question left without a number
// gets one from PlanImport.
std::optional<std::int16_t> NumberFromTitle(std::string_view title, std::string_view category) {
  if (!category.empty()) {
    // The size is tested first because the last test reads the character just after the category,
    // which must exist.
    if (title.size() <= category.size() || title.substr(0, category.size()) != category ||
        title[category.size()] != ' ')
      return std::nullopt;
    title.remove_prefix(category.size() + 1);
  }
  return ParseInt16(title);
}

// A line break or TAB, with the blanks around it, as one blank; none at
// either end of the text.
std::string OneLine(std::string_view utf8) {
  auto breaks = [](char c) {
    return c == '\n' || c == '\r' || c == '\t' || c == '\v' || c == '\f';
  };
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    if (utf8[i] != ' ' && !breaks(utf8[i])) {
      out.push_back(utf8[i++]);
      continue;
    }
    const std::size_t start = i;
    bool broken = false;
    // The whole run is taken before deciding, since a break may come after blanks: "a  \n b"
    // becomes "a b", but "a  b" keeps both its spaces. A run without a break is kept even at the
    // ends; trimming is left to Convert.
    for (; i < utf8.size() && (utf8[i] == ' ' || breaks(utf8[i])); ++i) broken |= breaks(utf8[i]);
    if (!broken) {
      out.append(utf8.substr(start, i - start));
    } else if (start > 0 && i < utf8.size()) {
      out.push_back(' ');
    }
  }
  return out;
}

// The text in bank bytes, folded as typed text is; the reason it cannot be,
// or none. The window names a character by its code alone, as its list
// import does: Windows-1252 cannot show it.
Reason Convert(std::string_view utf8, bool trim, const Reason& what, std::string& bytes) {
  cp1252::StrictResult folded = cp1252::FoldUtf8Checked(utf8);
  if (folded.bad) {
    // U+FFFD reported for a text that does not itself contain that character (EF BF BD) stands for
    // bytes that could not be decoded. If the text does contain it, it is named below like other
    // characters the bank cannot hold.
    if (*folded.bad == 0xFFFD && utf8.find("\xEF\xBF\xBD") == std::string_view::npos)
      return {what.en + " holds bytes that are not UTF-8",
              what.eo + " havas bajtojn, kiuj ne estas UTF-8"};
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(*folded.bad));
    return {what.en + " holds " + CharacterName(*folded.bad) + ", which the bank cannot hold",
            what.eo + " havas " + code + ", kiun la demandaro ne povas teni"};
  }
  bytes = std::move(folded.bytes);
  if (trim) {
    constexpr std::string_view kBlank = " \t\v\f";
    // For a text of blanks alone find_last_not_of gives npos, and npos + 1 is 0, so everything is
    // erased; the next line then has nothing left to do.
    bytes.erase(bytes.find_last_not_of(kBlank) + 1);
    bytes.erase(0, bytes.find_first_not_of(kBlank));
  }
  return {};
}

std::string Count(std::size_t n, const std::string& thing) {
  return std::to_string(n) + " " + thing + (n == 1 ? "" : "s");
}

// "2 respondojn": an object, so in the accusative.
std::string Kiom(std::size_t n, const std::string& afero) {
  return std::to_string(n) + " " + afero + (n == 1 ? "n" : "jn");
}

// The way to what only the companion's options do, for a window user.
constexpr char kKunKategorio[] = "importu per demandaro-cli import --category K";

}  // namespace

std::string_view TrimBlanks(std::string_view s) {
  constexpr std::string_view kBlank = " \t\r\n";
  const std::size_t first = s.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kBlank) - first + 1);
}

std::string AnswerName(std::size_t index) {
  return std::string(1, static_cast<char>('a' + index));
}

Reason AnswerSubject(std::size_t index) {
  return {"answer " + AnswerName(index), "la respondo " + AnswerName(index)};
}

std::string Shown(std::string_view utf8) {
  std::string shown = cp1252::FoldUtf8(utf8);
  // A quoted cell may hold a line break, which would split the box's line.
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return shown;
}

// PlanImport reports this when Numbers::Next gives 0, which concerns only questions that bring no
// number of their own.
Reason FullCategory() {
  return {"every number from 1 to 32767 of its category is taken: it gets none",
          "chiuj nombroj de 1 ghis 32767 de ghia kategorio estas uzataj: ghi ricevas neniun"};
}

std::string LastPathSegment(std::string_view path) {
  std::string segment;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '/') {
      // A doubled slash stands for a slash within a name, and pairs are taken from the left:
      // "a/b//c" gives "b/c". A single slash starts a new segment, so a path that ends in one
      // gives an empty name.
      segment.push_back(path[i]);
    } else if (i + 1 < path.size() && path[i + 1] == '/') {
      segment.push_back('/');
      ++i;
    } else {
      segment.clear();
    }
  }
  return std::string(TrimBlanks(segment));
}

void Admit(const FoundQuestion& found, const ReadOptions& options, ReadResult& result) {
  auto report = [&](Reason why) { result.reports.push_back(Reported(found.line, std::move(why))); };
  if (!options.category && !found.category)
    return report({"it has no category: the file names none before it; give --category C",
                   std::string("ghi havas neniun kategorion: la dosiero nomas neniun anta\xF9 "
                               "ghi; nomu ghin en la dosiero, a\xF9 ") +
                       kKunKategorio});
  const Reason kategorio = {"the category", "la kategorio"};

  IncomingQuestion q;
  q.line = found.line;
  // The option wins over the file's category and skips Convert, so it must already be in bank
  // bytes. Its length and control characters are still checked below.
  if (options.category) {
    q.category = *options.category;
  } else {
    if (Reason why = Convert(OneLine(*found.category), false, kategorio, q.category);
        !why.en.empty())
      return report(why);
    if (q.category.size() > 15)
      return report({"the category is " + std::to_string(q.category.size()) +
                         " bytes, longer than 15: give --category C",
                     "la kategorio havas " + std::to_string(q.category.size()) +
                         " signojn, pli ol 15; mallongigu ghin en la dosiero, a\xF9 " +
                         kKunKategorio});
  }
  if (Reason why = Misfit(kategorio, q.category, 15); !why.en.empty()) return report(why);

  std::vector<std::string> answers;
  std::vector<bool> marks;
  std::vector<std::string> penalties;
  // Text, mark and penalty are copied together so that one index serves all three after empty
  // answers are dropped. `correct` must have an entry for each answer; `penalties` may be shorter.
  for (std::size_t i = 0; i < found.answers.size(); ++i) {
    std::string text = OneLine(found.answers[i]);
    if (found.dropsEmptyAnswers && TrimBlanks(text).empty()) continue;
    answers.push_back(std::move(text));
    marks.push_back(found.correct[i]);
    penalties.push_back(i < found.penalties.size() ? found.penalties[i] : "");
  }
  if (answers.size() < 3)
    return report({"it has " + Count(answers.size(), "answer") + ", not 3",
                   "ghi havas " + Kiom(answers.size(), "respondo") + ", ne 3"});
  const auto correct = std::count(marks.begin(), marks.end(), true);
  if (correct == 0)
    return report({"it has no correct answer", "ghi havas neniun ghustan respondon"});
  if (correct > 1)
    return report({"it has " + std::to_string(correct) + " correct answers, not 1",
                   "ghi havas " + std::to_string(correct) + " ghustajn respondojn, ne 1"});
  // Held back until the question has passed every check, so a refused question gets its refusal
  // alone.
  std::optional<Report> note;
  std::vector<std::size_t> kept = {0, 1, 2};  // where the three stood in the file
  if (answers.size() > 3) {
    if (!options.trimAnswers)
      return report({"it has " + Count(answers.size(), "answer") +
                         ", not 3 (--trim-answers keeps the correct one and the first wrong ones)",
                     "ghi havas " + Kiom(answers.size(), "respondo") +
                         ", ne 3 (demandaro-cli import --trim-answers tenas la ghustan kaj la "
                         "unuajn malghustajn)"});
    // The correct one and the first wrong ones, in the file's order.
    std::string names;
    std::string nomoj;
    std::vector<std::string> three;
    std::vector<bool> threeMarks;
    std::size_t wrong = 0;
    kept.clear();
    for (std::size_t i = 0; i < answers.size() && three.size() < 3; ++i) {
      // Room is kept for the correct answer, wherever it stands. With five answers and d correct,
      // a and b are taken, c is skipped as a third wrong one, and d fills the three: `kept` is 0,
      // 1, 3.
      if (!marks[i] && wrong == 2) continue;
      if (!marks[i]) ++wrong;
      names += (three.empty() ? "" : three.size() == 1 ? ", " : " and ") + AnswerName(i);
      nomoj += (three.empty() ? "" : three.size() == 1 ? ", " : " kaj ") + AnswerName(i);
      three.push_back(std::move(answers[i]));
      threeMarks.push_back(marks[i]);
      kept.push_back(i);
    }
    note = Reported(
        found.line,
        {"note: kept answers " + names + " of its " + std::to_string(answers.size()),
         "rimarko: restas ghiaj respondoj " + nomoj + " el " + std::to_string(answers.size())},
        true);
    // Only after the note, which quotes the old count. `penalties` is not cut down with them and
    // stays indexed through `kept`.
    answers = std::move(three);
    marks = std::move(threeMarks);
  }

  const Reason demando = {"the question", "la demando"};
  if (Reason why = Convert(OneLine(found.question), found.trimmed, demando, q.question);
      !why.en.empty())
    return report(why);
  if (Reason why = Misfit(demando, q.question, 200); !why.en.empty()) return report(why);
  for (std::size_t i = 0; i < 3; ++i) {
    const Reason what = AnswerSubject(i);
    if (Reason why = Convert(answers[i], found.trimmed, what, q.answers[i]); !why.en.empty())
      return report(why);
    if (Reason why = Misfit(what, q.answers[i], 60); !why.en.empty()) return report(why);
    // The position among the three that remain: if a, b and d were kept and d is correct, this is
    // 2.
    if (marks[i]) q.correct = static_cast<std::int8_t>(i);
  }
  // The category is in bank bytes by now, so the title must be too; otherwise an accented category
  // would not match its own title.
  const std::string title = cp1252::FoldUtf8(found.title);
  q.number = NumberFromTitle(TrimBlanks(title), q.category);
  result.questions.push_back(std::move(q));
  if (note) result.reports.push_back(std::move(*note));
  std::string lost;
  std::string perditaj;
  for (std::size_t i : kept)
    if (!penalties[i].empty()) {
      lost += (lost.empty() ? "" : ", ") + ("answer " + AnswerName(i) + " " + penalties[i]);
      // The Esperanto sentence is in bank bytes, so the penalty is folded for it, while the
      // English one takes it as read.
      perditaj += (perditaj.empty() ? "" : ", ") +
                  ("respondo " + AnswerName(i) + " " + Shown(penalties[i]));
    }
  if (!lost.empty())
    result.reports.push_back(Reported(found.line,
                                      {"note: the bank keeps no penalty: " + lost,
                                       "rimarko: la demandaro tenas neniun punon: " + perditaj},
                                      true));
}

}  // namespace formats
