/*
 * Writes bank records as quiz text in one of two formats, GIFT or Aiken, with the texts converted
 * to UTF-8. Each writer walks the records once and checks each before writing: a record either
 * goes into the returned text or is appended to leftOut as its index and a reason. GIFT text is
 * escaped and grouped by category, while Aiken text goes out unescaped, so a record that would be
 * misread there is left out instead.
 */
#include "cli/plain_formats.h"

#include <map>
#include <string_view>

#include "cli/text.h"

namespace cli {

namespace {

// An empty result means the index is usable. Both writers depend on it: with BonaResp 3, GIFT
// would mark no answer with "=" and Aiken would name an answer D that is not listed.
std::string BadAnswerIndex(const registrero& r) {
  if (r.BonaResp >= 0 && r.BonaResp <= 2) return "";
  return "its correct answer is " + std::to_string(r.BonaResp) + ", not 0 to 2";
}

// Escaping runs after the conversion, byte by byte. Bytes of a multi-byte UTF-8 character are all
// 0x80 or above, so they match no case and pass unchanged; "a=b" becomes "a\=b".
std::string GiftText(std::string_view bytes) {
  const std::string utf8 = FromBank(bytes);
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const char c = utf8[i];
    switch (c) {
      case '~':
      case '=':
      case '#':
      case '{':
      case '}':
      case ':':
      case '\\':
        out.push_back('\\');
        out.push_back(c);
        break;
      case '\r':
        // CR LF, a lone CR and a lone LF are all one line break.
        if (i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;
        out += "\\n";
        break;
      case '\n': out += "\\n"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// What a reader of Aiken trims from every line before it looks at it.
std::string_view Trimmed(std::string_view s) {
  // CR and LF are not in this set, so a text of line breaks alone is not empty after trimming.
  constexpr std::string_view kBlank = " \t\v\f";
  const std::size_t first = s.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kBlank) - first + 1);
}

bool HasLineBreak(std::string_view s) {
  return s.find_first_of("\r\n") != std::string_view::npos;
}

// Returns the first reason found, or an empty string when the record can be written.
std::string AikenProblem(const registrero& r) {
  if (std::string reason = BadAnswerIndex(r); !reason.empty()) return reason;
  const std::string_view question = Trimmed(KampTeksto(r.Demando));
  if (question.empty()) return "the question is empty";
  if (HasLineBreak(KampTeksto(r.Demando))) return "the question holds a line break";
  // "A) ", "B. " and the like open an answer line; "ANSWER:" the key line.
  if (question.size() >= 2 && question[0] >= 'A' && question[0] <= 'Z' &&
      (question[1] == ')' || question[1] == '.') &&
      (question.size() == 2 || question[2] == ' ' || question[2] == '\t'))
    return "the question starts like an answer line";
  // substr shortens the count for a question under seven bytes, so no length test is needed.
  if (question.substr(0, 7) == "ANSWER:") return "the question starts like the answer key";
  for (int i = 0; i < 3; ++i) {
    const std::string letter(1, static_cast<char>('a' + i));
    if (HasLineBreak(KampTeksto(r.Respondo[i]))) return "answer " + letter + " holds a line break";
    // Trimmed, "A)" alone no longer reads as an answer line.
    if (Trimmed(KampTeksto(r.Respondo[i])).empty()) return "answer " + letter + " is empty";
  }
  return "";
}

}  // namespace

std::string WriteGift(const std::vector<registrero>& records, std::vector<LeftOut>& leftOut) {
  // Categories in the order in which they first occur, each with its records.
  std::vector<std::string> order;
  // The map sorts by category, so `order` keeps the sequence for output and the map only collects
  // record indexes.
  std::map<std::string, std::vector<std::size_t>> members;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const registrero& r = records[i];
    // Checked before the category is entered, so a category whose records are all left out gets no
    // $CATEGORY line.
    if (std::string reason = BadAnswerIndex(r); !reason.empty()) {
      leftOut.push_back({i, std::move(reason)});
      continue;
    }
    std::string category(KampTeksto(r.Kateg));
    auto [it, added] = members.try_emplace(category);
    if (added) order.push_back(category);
    it->second.push_back(i);
  }
  std::string out;
  // Puts one blank line between blocks and none before the first.
  auto block = [&](const std::string& text) {
    if (!out.empty()) out += "\n";
    out += text;
    out += "\n";
  };
  for (const std::string& category : order) {
    const std::string name = GiftText(category);
    block("$CATEGORY: " + name);
    for (std::size_t i : members[category]) {
      const registrero& r = records[i];
      // Category "Bio", number 7 and BonaResp 1 give "::Bio 7::[plain]Q {~x =y ~z}".
      std::string q = "::" + name + " " + std::to_string(r.Nombro) + "::[plain]" +
                      GiftText(KampTeksto(r.Demando)) + " {";
      // In the bank's order, so that reading the text back gives the same
      // BonaResp.
      for (int k = 0; k < 3; ++k)
        q += std::string(k == 0 ? "" : " ") + (k == r.BonaResp ? "=" : "~") +
             GiftText(KampTeksto(r.Respondo[k]));
      block(q + "}");
    }
  }
  return out;
}

std::string WriteAiken(const std::vector<registrero>& records, std::vector<LeftOut>& leftOut) {
  std::string out;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const registrero& r = records[i];
    if (std::string reason = AikenProblem(r); !reason.empty()) {
      leftOut.push_back({i, std::move(reason)});
      continue;
    }
    if (!out.empty()) out += "\n";
    // Written untrimmed; trimming serves only the checks.
    out += FromBank(KampTeksto(r.Demando)) + "\n";
    for (int k = 0; k < 3; ++k)
      out += std::string(1, static_cast<char>('A' + k)) + ") " +
             FromBank(KampTeksto(r.Respondo[k])) + "\n";
    // AikenProblem has already limited BonaResp to 0 to 2, so this is A, B or C.
    out += "ANSWER: " + std::string(1, static_cast<char>('A' + r.BonaResp)) + "\n";
  }
  return out;
}

}  // namespace cli
