#include "formats/gift_reader.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "formats/html_text.h"

namespace formats {

namespace {

constexpr std::string_view kBlank = " \t\r\n";

struct Line {
  std::size_t number;
  std::string_view text;
};

// CR LF, LF and a lone CR each end a line.
std::vector<Line> Lines(std::string_view s) {
  std::vector<Line> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= s.size(); ++i) {
    if (i < s.size() && s[i] != '\n' && s[i] != '\r') continue;
    lines.push_back({lines.size() + 1, s.substr(start, i - start)});
    if (i < s.size() && s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
    start = i + 1;
  }
  return lines;
}

// Where `what` first occurs in s from `from` with no backslash before it that
// escapes it.
std::size_t FindUnescaped(std::string_view s, std::string_view what, std::size_t from = 0) {
  for (std::size_t i = from; i < s.size(); ++i) {
    if (s[i] == '\\') {
      ++i;
    } else if (s.substr(i, what.size()) == what) {
      return i;
    }
  }
  return std::string_view::npos;
}

// Where the next answer starts, at an = or ~; the end when none does.
std::size_t FindMark(std::string_view s, std::size_t from) {
  for (std::size_t i = from; i < s.size(); ++i) {
    if (s[i] == '\\') {
      ++i;
    } else if (s[i] == '=' || s[i] == '~') {
      return i;
    }
  }
  return s.size();
}

std::string Unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out.push_back(s[i]);
      continue;
    }
    const char next = s[i + 1];
    if (std::string_view("~=#{}:\\").find(next) != std::string_view::npos) {
      out.push_back(next);
      ++i;
    } else if (next == 'n') {
      out.push_back('\n');
      ++i;
    } else {
      out.push_back('\\');  // not an escape: the backslash is text
    }
  }
  return out;
}

struct Formatted {
  TextFormat format;
  std::string_view text;
};

// A leading [plain], [markdown], [html] or [moodle] sets the format of the
// text; any other bracket is text.
Formatted WithFormat(std::string_view text, TextFormat otherwise) {
  struct Tag {
    std::string_view name;
    TextFormat format;
  };
  static constexpr Tag kTags[] = {{"[plain]", TextFormat::kPlain},
                                  {"[markdown]", TextFormat::kMarkdown},
                                  {"[html]", TextFormat::kHtml},
                                  {"[moodle]", TextFormat::kMoodle}};
  for (const Tag& tag : kTags)
    if (text.starts_with(tag.name)) {
      text.remove_prefix(tag.name.size());
      text.remove_prefix(std::min(text.find_first_not_of(kBlank), text.size()));
      return {tag.format, text};
    }
  return {otherwise, text};
}

// The n of a weight %n%: a decimal number, its fraction after . or ,.
std::optional<double> Weight(std::string_view n) {
  std::string digits(n);
  for (char& c : digits)
    if (c == ',') c = '.';
  std::size_t i = digits.starts_with('-') ? 1 : 0;
  const std::size_t whole = i;
  while (i < digits.size() && digits[i] >= '0' && digits[i] <= '9') ++i;
  if (i == whole) return std::nullopt;
  if (i < digits.size() && digits[i] == '.') {
    const std::size_t fraction = ++i;
    while (i < digits.size() && digits[i] >= '0' && digits[i] <= '9') ++i;
    if (i == fraction) return std::nullopt;
  }
  if (i != digits.size()) return std::nullopt;
  double value = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return value;
}

// What kind of question the text between the braces makes, as a platform
// tells them apart; none for multiple choice.
Reason OtherKind(std::string_view answers) {
  const std::string_view a = TrimBlanks(answers);
  if (a.empty()) return {"an essay question", "eseo"};
  if (a[0] == '#') return {"a numerical question", "demando pri nombro"};
  if (FindUnescaped(a, "~") != std::string_view::npos) return {};
  if (FindUnescaped(a, "=") != std::string_view::npos && a.find("->") != std::string_view::npos)
    return {"a matching question", "demando pri paroj"};
  const std::string_view key = TrimBlanks(a.substr(0, FindUnescaped(a, "#")));
  if (key == "T" || key == "TRUE" || key == "F" || key == "FALSE")
    return {"a true/false question", "demando pri vero a\xF9 malvero"};
  return {"a short-answer question", "demando kun mallonga respondo"};
}

class Reader {
 public:
  explicit Reader(const ReadOptions& options) : options_(options) {}

  void Category(std::string_view path) { category_ = Unescape(LastPathSegment(path)); }

  void Block(std::string_view block, std::size_t line) {
    FoundQuestion found;
    found.line = line;
    found.category = category_;
    found.dropsEmptyAnswers = true;
    if (Reason why = Question(TrimBlanks(block), found); !why.en.empty()) {
      result_.reports.push_back(Reported(line, std::move(why)));
      return;
    }
    Admit(found, options_, result_);
  }

  ReadResult Take() { return std::move(result_); }

 private:
  // Fills `found` from the block; the reason it cannot, or none.
  static Reason Question(std::string_view s, FoundQuestion& found) {
    if (s.starts_with("::")) {
      const std::size_t end = FindUnescaped(s, "::", 2);
      if (end == std::string_view::npos)
        return {"its title has no closing ::", "ghia titolo ne havas fermantan ::"};
      found.title = Unescape(s.substr(2, end - 2));
      s.remove_prefix(end + 2);
    }
    const std::size_t open = FindUnescaped(s, "{");
    // The platform takes a text without braces for a description, as
    // teachers write instructions between their questions.
    if (open == std::string_view::npos)
      return {"a description without answers, not multiple choice",
              "priskribo sen respondoj, ne plurelekta demando"};
    const std::size_t close = FindUnescaped(s, "}", open + 1);
    if (close == std::string_view::npos)
      return {"its answers have no closing }", "ghiaj respondoj ne havas fermantan }"};
    std::string_view answers = s.substr(open + 1, close - open - 1);
    if (Reason kind = OtherKind(answers); !kind.en.empty())
      return {kind.en + ", not multiple choice", kind.eo + ", ne plurelekta demando"};
    // Text after the answers makes a missing-word question: the answers'
    // place in the text is a blank to fill in, with the blanks around it as
    // the text has them.
    const std::string_view tail = s.substr(close + 1);
    const bool missingWord = !TrimBlanks(tail).empty();
    if (missingWord && FindUnescaped(tail, "{") != std::string_view::npos)
      return {"it has a second set of answers between { and }",
              "ghi havas duan aron da respondoj inter { kaj }"};
    std::string_view head = s.substr(0, open);
    head.remove_prefix(std::min(head.find_first_not_of(kBlank), head.size()));
    if (!missingWord) head = TrimBlanks(head);
    const Formatted question = WithFormat(head, TextFormat::kMoodle);
    std::string raw(question.text);
    if (missingWord)
      raw += "_____" + std::string(tail.substr(0, tail.find_last_not_of(kBlank) + 1));
    if (Reason why = Text({question.format, raw}, It(), found.question); !why.en.empty())
      return why;

    answers = answers.substr(0, FindUnescaped(answers, "####"));
    std::size_t at = FindMark(answers, 0);
    if (!TrimBlanks(answers.substr(0, at)).empty())
      return {"text comes before its first = or ~", "teksto venas anta\xF9 ghia unua = a\xF9 ~"};
    while (at < answers.size()) {
      const bool marked = answers[at] == '=';
      const std::size_t next = FindMark(answers, at + 1);
      std::string_view body = answers.substr(at + 1, next - at - 1);
      at = next;
      body = TrimBlanks(body.substr(0, FindUnescaped(body, "#")));  // the feedback goes
      const Reason name = AnswerSubject(found.answers.size());
      bool correct = marked;
      std::string penalty;
      if (const std::size_t end = body.find('%', 1); body.starts_with('%') && end != body.npos) {
        if (const auto weight = Weight(body.substr(1, end - 1))) {
          // A penalty makes a wrong answer still; a part of the marks is no
          // single correct answer.
          if (*weight != 100 && *weight > 0)
            return {name.en + " has the weight " + std::string(body.substr(0, end + 1)) +
                        ", not 100% or 0%",
                    name.eo + " havas la pezon " + Shown(body.substr(0, end + 1)) +
                        ", ne 100% a\xF9 0%"};
          correct = *weight == 100;
          if (*weight < 0) penalty = std::string(body.substr(1, end - 1)) + "%";
          body = TrimBlanks(body.substr(end + 1));
        }
      }
      std::string text;
      if (Reason why = Text(WithFormat(body, question.format), name, text); !why.en.empty())
        return why;
      found.answers.push_back(std::move(text));
      found.correct.push_back(correct);
      found.penalties.push_back(std::move(penalty));
    }
    return {};
  }

  static Reason Text(const Formatted& raw, const Reason& what, std::string& text) {
    std::string object;
    const auto shown = TextOf(Unescape(raw.text), raw.format, object);
    if (!shown) return Unshowable(what, object);
    text = *shown;
    return {};
  }

  const ReadOptions& options_;
  std::optional<std::string> category_;
  ReadResult result_;
};

// Whether the block so far has opened its answers and not closed them.
bool OpenAnswers(std::string_view block) {
  bool open = false;
  for (std::size_t i = 0; i < block.size(); ++i) {
    if (block[i] == '\\') {
      ++i;
    } else if (block[i] == '{') {
      open = true;
    } else if (block[i] == '}') {
      open = false;
    }
  }
  return open;
}

// The line from `from` on that closes answers left open before a blank
// line, which is then a teacher's blank line among the answers and not the
// end of the question; npos when a title, category or other answers come
// first, so that a brace left open by mistake costs one question, not the
// rest of the file. The lines it passes hold no brace, so no two searches
// pass the same lines.
std::size_t ClosingLine(const std::vector<Line>& lines, std::size_t from) {
  for (std::size_t j = from; j < lines.size(); ++j) {
    const std::string_view text = TrimBlanks(lines[j].text);
    if (text.empty() || text.starts_with("//")) continue;
    if (text.starts_with("::") || text.starts_with("$CATEGORY:")) break;
    const std::size_t open = FindUnescaped(text, "{");
    const std::size_t close = FindUnescaped(text, "}");
    if (close != std::string_view::npos && close < open) return j;
    if (open != std::string_view::npos) break;
  }
  return std::string_view::npos;
}

}  // namespace

ReadResult ReadGift(std::string_view utf8, const ReadOptions& options) {
  if (utf8.starts_with("\xEF\xBB\xBF")) utf8.remove_prefix(3);
  Reader reader(options);
  std::string block;
  std::size_t start = 0;
  auto flush = [&] {
    if (!block.empty()) reader.Block(block, start);
    block.clear();
  };
  const std::vector<Line> lines = Lines(utf8);
  std::size_t joinedTo = 0;  // the line that closes answers a blank line is within
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line& line = lines[i];
    const std::string_view text = TrimBlanks(line.text);
    if (text.starts_with("//")) continue;
    if (text.empty() && i >= joinedTo && OpenAnswers(block)) {
      const std::size_t closing = ClosingLine(lines, i + 1);
      if (closing != std::string_view::npos) joinedTo = closing;
    }
    if (text.empty() && i < joinedTo) {
      block.push_back('\n');
    } else if (text.empty()) {
      flush();
    } else if (text.starts_with("$CATEGORY:")) {
      flush();
      reader.Category(text.substr(10));
    } else {
      if (block.empty()) start = line.number;
      if (!block.empty()) block.push_back('\n');
      block += line.text;
    }
  }
  flush();
  return reader.Take();
}

}  // namespace formats
