/*
 * Turns a question that a quiz reader found into one that fits a bank record, or into the reason
 * why it does not. Admit runs its checks in a fixed order and stops at the first failure, so a
 * question yields one report at most. The trimming, path and answer-name helpers are shared with
 * the readers, which keeps names cut and answers lettered alike on both sides.
 */
#include "cli/incoming.h"

#include <algorithm>

#include "cli/text.h"
#include "text/cp1252.h"

namespace cli {

namespace {

// The list file cannot carry these, and a line break would end its line.
bool HasControl(std::string_view bytes) {
  return std::any_of(bytes.begin(), bytes.end(), [](char c) {
    // Where char is signed, the byte of an accented letter such as 0xE9 is negative and would pass
    // for a control character without this cast.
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
    // The length test comes first so that the index behind the category stays in range. For the
    // category "geo", "geo 12" leaves "12" to parse, while "geo" and "geology 12" give no number.
    if (title.size() <= category.size() || title.substr(0, category.size()) != category ||
        title[category.size()] != ' ')
      return std::nullopt;
    title.remove_prefix(category.size() + 1);
  }
  return ParseInt16(title);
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
  // Slashes pair up from the left: "top/a//b" ends as "a/b", but "a///b" as "b", its third slash
  // being a separator. A path ending in a single slash gives an empty name.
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

void Admit(const FoundQuestion& found, ReadResult& result) {
  auto report = [&](std::string reason) {
    result.reports.push_back({found.line, std::move(reason)});
  };
  if (!found.category) return report("it has no category: the file names none before it");
  // Must precede the loop below, which indexes three answers unchecked.
  if (found.answers.size() != 3)
    return report("it has " + Count(found.answers.size(), "answer") + ", not 3");
  const auto correct = std::count(found.correct.begin(), found.correct.end(), true);
  if (correct == 0) return report("it has no correct answer");
  if (correct > 1) return report("it has " + std::to_string(correct) + " correct answers, not 1");

  IncomingQuestion q;
  q.line = found.line;
  q.category = *found.category;
  if (std::string why = Misfit("the category", q.category, 15); !why.empty()) return report(why);
  auto fold = [&](const std::string& utf8) {
    std::string text = cp1252::FoldUtf8(utf8);
    if (found.trimmed) {
      constexpr std::string_view kBlank = " \t\v\f";
      // For a text of blanks alone the search gives npos, and npos + 1 is 0, so the whole text
      // goes.
      text.erase(text.find_last_not_of(kBlank) + 1);
      text.erase(0, text.find_first_not_of(kBlank));
    }
    return text;
  };
  q.question = fold(found.question);
  if (std::string why = Misfit("the question", q.question, 200); !why.empty()) return report(why);
  for (std::size_t i = 0; i < 3; ++i) {
    q.answers[i] = fold(found.answers[i]);
    if (std::string why = Misfit("answer " + AnswerName(i), q.answers[i], 60); !why.empty())
      return report(why);
    if (found.correct[i]) q.correct = static_cast<std::int8_t>(i);
  }
  // Folded first because the category it is compared with is in bank bytes.
  const std::string title = cp1252::FoldUtf8(found.title);
  q.number = NumberFromTitle(TrimBlanks(title), q.category);
  result.questions.push_back(std::move(q));
}

}  // namespace cli
