#include "formats/aiken_reader.h"

#include <optional>
#include <string>

namespace formats {

namespace {

// What the Aiken writer trims too, and the CR of a CR LF.
std::string_view Trimmed(std::string_view s) {
  constexpr std::string_view kBlank = " \t\v\f\r";
  const std::size_t first = s.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kBlank) - first + 1);
}

// The letter of an answer line "A) text", "A. text" or, as a platform reads
// it, "A)text", the text after it. A line of "C)" alone is an empty answer,
// not a question.
std::optional<char> AnswerLetter(std::string_view line, std::string_view& text) {
  if (line.size() < 2 || line[0] < 'A' || line[0] > 'Z' || (line[1] != ')' && line[1] != '.'))
    return std::nullopt;
  text = Trimmed(line.substr(2));
  return line[0];
}

class Reader {
 public:
  explicit Reader(const ReadOptions& options) : options_(options) {}

  void Line(std::string_view line, std::size_t number) {
    std::string_view text;
    if (line.starts_with("ANSWER:")) {
      Key(Trimmed(line.substr(7)), number);
    } else if (const auto letter = AnswerLetter(line, text)) {
      Answer(*letter, text, number);
    } else {
      QuestionLine(line, number);
    }
  }

  ReadResult End() {
    if (state_ == kQuestion || state_ == kAnswers)
      Fail({"the file ends before its ANSWER line",
            "la dosiero finighas anta\xF9 ghia linio ANSWER"});
    return std::move(result_);
  }

 private:
  enum State {
    kIdle,      // between questions
    kQuestion,  // after a question's line
    kAnswers,   // after one of its answers
    kSkipping,  // in a question already reported, up to its ANSWER line
  };

  void QuestionLine(std::string_view line, std::size_t number) {
    switch (state_) {
      case kQuestion:
        return Fail({"the question goes on over more than one line",
                     "la demando da\xF9ras pli ol unu linion"});
      case kAnswers:
        Fail({"its answers have no ANSWER line after them",
              "post ghiaj respondoj venas neniu linio ANSWER"});
        break;
      case kSkipping:
        if (!afterAnswer_) return;
        break;
      case kIdle: break;
    }
    found_ = FoundQuestion{};
    found_.line = number;
    found_.trimmed = true;
    found_.category = "";  // Aiken names none: options_.category is every question's
    found_.question = std::string(line);
    state_ = kQuestion;
  }

  void Answer(char letter, std::string_view text, std::size_t number) {
    afterAnswer_ = true;
    if (state_ == kSkipping) return;
    if (state_ == kIdle) {
      result_.reports.push_back(Reported(number, {"an answer line with no question before it",
                                                  "linio de respondo sen demando anta\xF9 ghi"}));
      state_ = kSkipping;
      return;
    }
    const char expected = static_cast<char>('A' + found_.answers.size());
    if (letter != expected)
      return Fail({"its answer " + std::string(1, letter) + ") comes where " +
                       std::string(1, expected) + ") belongs",
                   "ghia respondo " + std::string(1, letter) + ") staras, kie " +
                       std::string(1, expected) + ") devas stari"});
    found_.answers.emplace_back(text);
    found_.correct.push_back(false);
    state_ = kAnswers;
  }

  void Key(std::string_view key, std::size_t number) {
    const State state = state_;
    state_ = kIdle;
    afterAnswer_ = false;
    if (state == kSkipping) return;
    if (state == kIdle) {
      result_.reports.push_back(Reported(number, {"an ANSWER line with no question before it",
                                                  "linio ANSWER sen demando anta\xF9 ghi"}));
      return;
    }
    if (state == kQuestion) return Report({"it has no answers", "ghi havas neniun respondon"});
    // "ANSWER: C) three" names C, as a platform reads it.
    if (key.empty() || key[0] < 'A' || key[0] > 'Z')
      return Report({"its ANSWER line names no letter A to Z",
                     "ghia linio ANSWER nomas neniun literon de A ghis Z"});
    key = key.substr(0, 1);
    const std::size_t index = static_cast<std::size_t>(key[0] - 'A');
    if (index >= found_.answers.size())
      return Report(
          {"its ANSWER is " + std::string(key) + ", which none of its answers is",
           "ghia ANSWER estas " + std::string(key) + ", kiu estas neniu el ghiaj respondoj"});
    found_.correct[index] = true;
    Admit(found_, options_, result_);
  }

  void Report(Reason why) { result_.reports.push_back(Reported(found_.line, std::move(why))); }

  // Reports the question and skips the rest of it.
  void Fail(Reason reason) {
    Report(std::move(reason));
    state_ = kSkipping;
    afterAnswer_ = false;
  }

  const ReadOptions& options_;
  State state_ = kIdle;
  bool afterAnswer_ = false;  // in kSkipping: an answer line came since the report
  FoundQuestion found_;
  ReadResult result_;
};

}  // namespace

ReadResult ReadAiken(std::string_view utf8, const ReadOptions& options) {
  if (utf8.starts_with("\xEF\xBB\xBF")) utf8.remove_prefix(3);
  Reader reader(options);
  std::size_t number = 0;
  for (std::size_t start = 0; start <= utf8.size();) {
    std::size_t end = utf8.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = utf8.size();
    const std::string_view line = Trimmed(utf8.substr(start, end - start));
    ++number;
    if (!line.empty()) reader.Line(line, number);
    if (end < utf8.size() && utf8[end] == '\r' && end + 1 < utf8.size() && utf8[end + 1] == '\n')
      ++end;
    start = end + 1;
  }
  return reader.End();
}

}  // namespace formats
