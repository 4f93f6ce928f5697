#include "formats/html_quiz.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "formats/bank_text.h"
#include "text/cp1252.h"
#include "text/utf8_check.h"

namespace formats {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// For print first: margins that fit A4 and Letter alike, on whatever paper the
// printer takes; on screen the same page, centred.
constexpr std::string_view kStyle = R"(@page { margin: 18mm 16mm 20mm; }
@counter-style answer { system: extends lower-alpha; suffix: ") "; }
html { color: #000; background: #fff; }
body { font-family: "DejaVu Serif", "Liberation Serif", "Times New Roman", serif;
  font-size: 12pt; line-height: 1.35; margin: 0; }
@media screen { body { max-width: 42em; margin: 2em auto; padding: 0 1em; } }
h1 { font-size: 17pt; margin: 0 0 1em; }
h2 { font-size: 14pt; margin: 0 0 0.8em; }
ol.questions { margin: 0; padding-left: 2em; }
li.question { break-inside: avoid; page-break-inside: avoid; margin: 0 0 0.9em; }
p.text { margin: 0 0 0.25em; }
p.text, ol[type="a"] > li { white-space: pre-line; }
ol[type="a"] { list-style-type: answer; margin: 0; padding-left: 1.8em; }
section.key { break-before: page; page-break-before: always; font-size: 11pt; }
ol.key { columns: 3; column-gap: 2em; margin: 0; padding-left: 2.5em; }
ol.key > li { break-inside: avoid; }
)";

// UTF-8 made safe for text and attribute values alike: the five markup
// characters escaped, line breaks as LF, and the controls that HTML forbids
// (C0 but tab and line breaks, DEL, C1) as U+FFFD.
std::string Escape(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      case '\t':
      case '\n': out.push_back(static_cast<char>(c)); break;
      case '\r':
        if (i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;
        out.push_back('\n');
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += kReplacement;
        } else if (cp1252::C1ControlAt(utf8, i)) {
          out += kReplacement;
          ++i;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  return out;
}

std::string Bank(std::string_view bytes) {
  return Escape(cp1252::ToUtf8(bytes));
}

// The title comes from the command line as it was typed; a byte outside
// well-formed UTF-8 becomes U+FFFD, so the page stays UTF-8.
std::string WellFormed(std::string_view s) {
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    const cp1252::Utf8Sequence sequence = cp1252::DecodeUtf8Sequence(s.substr(i));
    if (sequence.valid) {
      out.append(s.substr(i, sequence.length));
      i += sequence.length;
    } else {
      out += kReplacement;
      ++i;
    }
  }
  return out;
}

bool Selected(const registrero& r, const HtmlQuizOptions& options) {
  if (options.numbers && (r.Nombro < options.numbers->first || r.Nombro > options.numbers->second))
    return false;
  if (options.categories.empty()) return true;
  const std::string_view category = KampTeksto(r.Kateg);
  return std::find(options.categories.begin(), options.categories.end(), category) !=
         options.categories.end();
}

struct Printed {
  const registrero* record;
  std::array<int, 3> answers;  // bank indexes in print order
  char key;                    // the printed letter of the correct answer, or '?'
};

}  // namespace

bool HtmlQuizSelects(const registrero& r, const HtmlQuizOptions& options) {
  return Selected(r, options);
}

std::uint64_t SplitMix64::Next() {
  state_ += 0x9E3779B97F4A7C15u;
  std::uint64_t z = state_;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

std::uint64_t SplitMix64::Below(std::uint64_t n) {
  // The lowest (2^64 mod n) values would make the low results likelier.
  const std::uint64_t least = (0 - n) % n;
  std::uint64_t x = Next();
  while (x < least) x = Next();
  return x % n;
}

std::optional<std::pair<int, int>> ParseNumberRange(std::string_view text) {
  // The dash that separates is the first one after the first number's sign.
  const std::size_t dash = text.find('-', 1);
  if (text.empty() || dash == std::string_view::npos) return std::nullopt;
  const std::optional<std::int16_t> from = ParseInt16(text.substr(0, dash));
  const std::optional<std::int16_t> to = ParseInt16(text.substr(dash + 1));
  if (!from || !to || *from > *to) return std::nullopt;
  return std::pair<int, int>{*from, *to};
}

std::optional<std::uint64_t> ParseSeed(std::string_view text) {
  // For an unsigned number from_chars takes no sign and no blanks.
  std::uint64_t seed = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seed);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return seed;
}

std::string WriteHtmlQuiz(const std::vector<registrero>& bank, const HtmlQuizOptions& options) {
  std::vector<Printed> questions;
  for (const registrero& r : bank)
    if (Selected(r, options)) questions.push_back({&r, {0, 1, 2}, '?'});
  if (options.shuffleSeed) {
    SplitMix64 random(*options.shuffleSeed);
    FisherYates(questions, random);
    for (Printed& q : questions) FisherYates(q.answers, random);
  }
  for (Printed& q : questions)
    for (int place = 0; place < 3; ++place)
      if (q.answers[static_cast<std::size_t>(place)] == q.record->BonaResp)
        q.key = static_cast<char>('a' + place);

  const std::string title = Escape(WellFormed(options.title.empty() ? "Testo" : options.title));
  std::string out = "<!DOCTYPE html>\n<html lang=\"eo\">\n<head>\n<meta charset=\"utf-8\">\n";
  out += "<title>" + title + "</title>\n<style>\n";
  out += kStyle;
  out += "</style>\n</head>\n<body>\n<h1>" + title + "</h1>\n";
  if (questions.empty()) {
    out += "<p class=\"empty\">Neniu demando.</p>\n</body>\n</html>\n";
    return out;
  }
  out += "<ol class=\"questions\">\n";
  for (const Printed& q : questions) {
    const registrero& r = *q.record;
    out += "<li class=\"question\" data-category=\"" + Bank(KampTeksto(r.Kateg)) +
           "\" data-number=\"" + std::to_string(r.Nombro) + "\" data-key=\"" + q.key + "\">\n";
    out += "<p class=\"text\">" + Bank(KampTeksto(r.Demando)) + "</p>\n<ol type=\"a\">\n";
    for (int answer : q.answers) out += "<li>" + Bank(KampTeksto(r.Respondo[answer])) + "</li>\n";
    out += "</ol>\n</li>\n";
  }
  out += "</ol>\n";
  if (options.key) {
    out += "<section class=\"key\">\n<h2>Respondoj</h2>\n<ol class=\"key\">\n";
    for (const Printed& q : questions)
      out += std::string("<li>") + q.key + " (" + Bank(KampTeksto(q.record->Kateg)) + " " +
             std::to_string(q.record->Nombro) + ")</li>\n";
    out += "</ol>\n</section>\n";
  }
  out += "</body>\n</html>\n";
  return out;
}

}  // namespace formats
