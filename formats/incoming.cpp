#include "formats/incoming.h"

#include <algorithm>

#include "formats/bank_text.h"
#include "text/cp1252.h"

namespace formats {

namespace {

// The list file cannot carry these, and a line break would end its line.
bool HasControl(std::string_view bytes) {
  return std::any_of(bytes.begin(), bytes.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  });
}

// Why `bytes` does not fit a field of `limit` bytes, or "".
std::string Misfit(const std::string& what, std::string_view bytes, std::size_t limit) {
  if (HasControl(bytes)) return what + " holds a control character";
  if (bytes.size() > limit)
    return what + " is " + std::to_string(bytes.size()) + " bytes, longer than " +
           std::to_string(limit);
  return "";
}

std::optional<std::int16_t> NumberFromTitle(std::string_view title, std::string_view category) {
  if (!category.empty()) {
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
// or "".
std::string Convert(std::string_view utf8, bool trim, const std::string& what, std::string& bytes) {
  cp1252::StrictResult folded = cp1252::FoldUtf8Checked(utf8);
  if (folded.bad) {
    if (*folded.bad == 0xFFFD && utf8.find("\xEF\xBF\xBD") == std::string_view::npos)
      return what + " holds bytes that are not UTF-8";
    return what + " holds " + CharacterName(*folded.bad) + ", which the bank cannot hold";
  }
  bytes = std::move(folded.bytes);
  if (trim) {
    constexpr std::string_view kBlank = " \t\v\f";
    bytes.erase(bytes.find_last_not_of(kBlank) + 1);
    bytes.erase(0, bytes.find_first_not_of(kBlank));
  }
  return "";
}

std::string Count(std::size_t n, const std::string& thing) {
  return std::to_string(n) + " " + thing + (n == 1 ? "" : "s");
}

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

std::string LastPathSegment(std::string_view path) {
  std::string segment;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '/') {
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
  auto report = [&](std::string reason) {
    result.reports.push_back({found.line, std::move(reason)});
  };
  if (!options.category && !found.category)
    return report("it has no category: the file names none before it; give --category C");

  IncomingQuestion q;
  q.line = found.line;
  if (options.category) {
    q.category = *options.category;
  } else {
    if (std::string why = Convert(OneLine(*found.category), false, "the category", q.category);
        !why.empty())
      return report(why);
    if (q.category.size() > 15)
      return report("the category is " + std::to_string(q.category.size()) +
                    " bytes, longer than 15: give --category C");
  }
  if (std::string why = Misfit("the category", q.category, 15); !why.empty()) return report(why);

  std::vector<std::string> answers;
  std::vector<bool> marks;
  std::vector<std::string> penalties;
  for (std::size_t i = 0; i < found.answers.size(); ++i) {
    std::string text = OneLine(found.answers[i]);
    if (found.dropsEmptyAnswers && TrimBlanks(text).empty()) continue;
    answers.push_back(std::move(text));
    marks.push_back(found.correct[i]);
    penalties.push_back(i < found.penalties.size() ? found.penalties[i] : "");
  }
  if (answers.size() < 3) return report("it has " + Count(answers.size(), "answer") + ", not 3");
  const auto correct = std::count(marks.begin(), marks.end(), true);
  if (correct == 0) return report("it has no correct answer");
  if (correct > 1) return report("it has " + std::to_string(correct) + " correct answers, not 1");
  std::optional<Report> note;
  std::vector<std::size_t> kept = {0, 1, 2};  // where the three stood in the file
  if (answers.size() > 3) {
    if (!options.trimAnswers)
      return report("it has " + Count(answers.size(), "answer") +
                    ", not 3 (--trim-answers keeps the correct one and the first wrong ones)");
    // The correct one and the first wrong ones, in the file's order.
    std::string names;
    std::vector<std::string> three;
    std::vector<bool> threeMarks;
    std::size_t wrong = 0;
    kept.clear();
    for (std::size_t i = 0; i < answers.size() && three.size() < 3; ++i) {
      if (!marks[i] && wrong == 2) continue;
      if (!marks[i]) ++wrong;
      names += (three.empty() ? "" : three.size() == 1 ? ", " : " and ") + AnswerName(i);
      three.push_back(std::move(answers[i]));
      threeMarks.push_back(marks[i]);
      kept.push_back(i);
    }
    note =
        Report{found.line,
               "note: kept answers " + names + " of its " + std::to_string(answers.size()), true};
    answers = std::move(three);
    marks = std::move(threeMarks);
  }

  if (std::string why = Convert(OneLine(found.question), found.trimmed, "the question", q.question);
      !why.empty())
    return report(why);
  if (std::string why = Misfit("the question", q.question, 200); !why.empty()) return report(why);
  for (std::size_t i = 0; i < 3; ++i) {
    const std::string what = "answer " + AnswerName(i);
    if (std::string why = Convert(answers[i], found.trimmed, what, q.answers[i]); !why.empty())
      return report(why);
    if (std::string why = Misfit(what, q.answers[i], 60); !why.empty()) return report(why);
    if (marks[i]) q.correct = static_cast<std::int8_t>(i);
  }
  const std::string title = cp1252::FoldUtf8(found.title);
  q.number = NumberFromTitle(TrimBlanks(title), q.category);
  result.questions.push_back(std::move(q));
  if (note) result.reports.push_back(std::move(*note));
  std::string lost;
  for (std::size_t i : kept)
    if (!penalties[i].empty())
      lost += (lost.empty() ? "" : ", ") + ("answer " + AnswerName(i) + " " + penalties[i]);
  if (!lost.empty())
    result.reports.push_back({found.line, "note: the bank keeps no penalty: " + lost, true});
}

}  // namespace formats
