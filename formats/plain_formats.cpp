#include "formats/plain_formats.h"

#include <algorithm>
#include <map>
#include <string_view>

#include "formats/bank_text.h"

namespace formats {

namespace {

std::string BadAnswerIndex(const registrero& r) {
  if (r.BonaResp >= 0 && r.BonaResp <= 2) return "";
  return "its correct answer is " + std::to_string(r.BonaResp) + ", not 0 to 2";
}

// A platform drops an empty answer of GIFT and Moodle XML, and a GIFT parser
// takes "{=one ~ ~}" apart: such a question would not come back as it is.
std::string EmptyAnswer(const registrero& r, const char* format) {
  for (int i = 0; i < 3; ++i) {
    const std::string_view answer = KampTeksto(r.Respondo[i]);
    if (answer.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos)
      return "answer " + std::string(1, static_cast<char>('a' + i)) + " is empty: a platform's " +
             format + " import drops it";
  }
  return "";
}

// A control character other than a line break or TAB: written raw, it would
// act on the terminal of whoever looks at the file, and no platform's import
// gives it back.
bool ControlByte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u < 0x20 && c != '\t' && c != '\r' && c != '\n') || u == 0x7F;
}

std::string ControlCharacter(const registrero& r, const char* format) {
  auto holds = [](std::string_view bytes) {
    return std::find_if(bytes.begin(), bytes.end(), ControlByte) != bytes.end();
  };
  const std::string carry =
      std::string(" holds a control character, which ") + format + " cannot carry";
  if (holds(KampTeksto(r.Kateg))) return "the category" + carry;
  if (holds(KampTeksto(r.Demando))) return "the question" + carry;
  for (int i = 0; i < 3; ++i)
    if (holds(KampTeksto(r.Respondo[i])))
      return "answer " + std::string(1, static_cast<char>('a' + i)) + carry;
  return "";
}

std::string GiftProblem(const registrero& r) {
  if (std::string reason = BadAnswerIndex(r); !reason.empty()) return reason;
  if (std::string reason = EmptyAnswer(r, "GIFT"); !reason.empty()) return reason;
  return ControlCharacter(r, "GIFT");
}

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
  constexpr std::string_view kBlank = " \t\v\f";
  const std::size_t first = s.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kBlank) - first + 1);
}

bool HasLineBreak(std::string_view s) {
  return s.find_first_of("\r\n") != std::string_view::npos;
}

std::string AikenProblem(const registrero& r) {
  if (std::string reason = BadAnswerIndex(r); !reason.empty()) return reason;
  const std::string_view question = Trimmed(KampTeksto(r.Demando));
  if (question.empty()) return "the question is empty";
  if (HasLineBreak(KampTeksto(r.Demando))) return "the question holds a line break";
  // A platform's reader takes a line that starts "A)" or "U." (as
  // "U.S. capital?" does) for an answer, and wants two characters at least.
  if (question.size() < 2) return "the question is shorter than two characters";
  if (question[0] >= 'A' && question[0] <= 'Z' && (question[1] == ')' || question[1] == '.'))
    return "the question starts like an answer line";
  if (question.substr(0, 7) == "ANSWER:") return "the question starts like the answer key";
  for (int i = 0; i < 3; ++i) {
    const std::string letter(1, static_cast<char>('a' + i));
    if (HasLineBreak(KampTeksto(r.Respondo[i]))) return "answer " + letter + " holds a line break";
    // Trimmed, "A)" alone no longer reads as an answer line.
    if (Trimmed(KampTeksto(r.Respondo[i])).empty()) return "answer " + letter + " is empty";
  }
  return ControlCharacter(r, "Aiken");
}

// A category name as one segment of a platform's category path, where a
// single "/" separates segments and "//" is a slash of the name.
std::string PathSegment(std::string_view name) {
  std::string out;
  for (char c : name) {
    out.push_back(c);
    if (c == '/') out.push_back('/');
  }
  return out;
}

// A reader takes a leading %n% of an answer as its weight and a leading
// format tag as its format; written before such a text, an explicit one of
// each keeps the text as it is.
std::string GiftAnswer(std::string_view bytes, bool correct) {
  std::string text = GiftText(bytes);
  if (!text.empty() && text[0] == '%') {
    text.insert(0, correct ? "%100%" : "%0%");
  } else {
    for (std::string_view tag : {"[plain]", "[html]", "[moodle]", "[markdown]"})
      if (text.starts_with(tag)) {
        text.insert(0, "[plain]");
        break;
      }
  }
  return (correct ? "=" : "~") + text;
}

struct CategoryGroup {
  std::string category;  // bank bytes
  std::vector<std::size_t> members;
};

// The records that `problem` finds nothing wrong with, by category in the
// order in which the categories first occur; the others left out.
template <typename Problem>
std::vector<CategoryGroup> ByCategory(const std::vector<registrero>& records,
                                      std::vector<LeftOut>& leftOut, Problem problem) {
  std::vector<CategoryGroup> groups;
  std::map<std::string, std::size_t, std::less<>> at;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const registrero& r = records[i];
    if (std::string reason = problem(r); !reason.empty()) {
      leftOut.push_back({i, std::move(reason)});
      continue;
    }
    const std::string_view category = KampTeksto(r.Kateg);
    auto found = at.find(category);
    if (found == at.end()) {
      found = at.emplace(std::string(category), groups.size()).first;
      groups.push_back({std::string(category), {}});
    }
    groups[found->second].members.push_back(i);
  }
  return groups;
}

// The bytes that XML 1.0 forbids even as character references.
bool XmlForbids(std::string_view bytes) {
  for (char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 && u != '\t' && u != '\n' && u != '\r') return true;
  }
  return false;
}

std::string MoodleXmlProblem(const registrero& r) {
  if (std::string reason = BadAnswerIndex(r); !reason.empty()) return reason;
  if (std::string reason = EmptyAnswer(r, "Moodle XML"); !reason.empty()) return reason;
  const std::string carry = " holds a control character, which XML cannot carry";
  if (XmlForbids(KampTeksto(r.Kateg))) return "the category" + carry;
  if (XmlForbids(KampTeksto(r.Demando))) return "the question" + carry;
  for (int i = 0; i < 3; ++i)
    if (XmlForbids(KampTeksto(r.Respondo[i])))
      return "answer " + std::string(1, static_cast<char>('a' + i)) + carry;
  return "";
}

// A text as the content of an element: as it is when it holds no markup
// character, otherwise in CDATA, which a "]]>" of the text would close: that
// one is split across two sections. A reader takes a CR as a line feed, so
// it goes as a reference, between the pieces.
std::string XmlText(std::string_view utf8) {
  std::string out;
  for (std::size_t from = 0;; ++from) {
    const std::size_t cr = std::min(utf8.find('\r', from), utf8.size());
    const std::string_view piece = utf8.substr(from, cr - from);
    if (piece.find_first_of("<&>") == std::string_view::npos) {
      out += piece;
    } else {
      out += "<![CDATA[";
      std::size_t done = 0;
      for (std::size_t at; (at = piece.find("]]>", done)) != std::string_view::npos;
           done = at + 2) {
        out += piece.substr(done, at + 2 - done);
        out += "]]><![CDATA[";
      }
      out += piece.substr(done);
      out += "]]>";
    }
    if (cr == utf8.size()) return out;
    out += "&#13;";
    from = cr;
  }
}

}  // namespace

std::string WriteGift(const std::vector<registrero>& records, std::vector<LeftOut>& leftOut) {
  std::string out;
  auto block = [&](const std::string& text) {
    if (!out.empty()) out += "\n";
    out += text;
    out += "\n";
  };
  for (const CategoryGroup& group : ByCategory(records, leftOut, GiftProblem)) {
    const std::string name = GiftText(group.category);
    block("$CATEGORY: " + PathSegment(name));
    for (std::size_t i : group.members) {
      const registrero& r = records[i];
      std::string q = "::" + name + " " + std::to_string(r.Nombro) + "::[plain]" +
                      GiftText(KampTeksto(r.Demando)) + " {";
      // In the bank's order, so that reading the text back gives the same
      // BonaResp.
      for (int k = 0; k < 3; ++k)
        q +=
            std::string(k == 0 ? "" : " ") + GiftAnswer(KampTeksto(r.Respondo[k]), k == r.BonaResp);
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
    out += FromBank(KampTeksto(r.Demando)) + "\n";
    for (int k = 0; k < 3; ++k)
      out += std::string(1, static_cast<char>('A' + k)) + ") " +
             FromBank(KampTeksto(r.Respondo[k])) + "\n";
    out += "ANSWER: " + std::string(1, static_cast<char>('A' + r.BonaResp)) + "\n";
  }
  return out;
}

std::string WriteMoodleXml(const std::vector<registrero>& records, std::vector<LeftOut>& leftOut) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<quiz>\n";
  auto text = [](std::string_view bytes) {
    return "<text>" + XmlText(FromBank(bytes)) + "</text>";
  };
  for (const CategoryGroup& group : ByCategory(records, leftOut, MoodleXmlProblem)) {
    out += "  <question type=\"category\">\n    <category>\n      <text>" +
           XmlText(PathSegment(FromBank(group.category))) +
           "</text>\n    </category>\n  </question>\n";
    for (std::size_t i : group.members) {
      const registrero& r = records[i];
      out += "  <question type=\"multichoice\">\n    <name>\n      " +
             text(group.category + " " + std::to_string(r.Nombro)) +
             "\n    </name>\n    <questiontext format=\"plain_text\">\n      " +
             text(KampTeksto(r.Demando)) + "\n    </questiontext>\n    <single>true</single>\n";
      // In the bank's order, as GIFT.
      for (int k = 0; k < 3; ++k)
        out += std::string("    <answer fraction=\"") + (k == r.BonaResp ? "100" : "0") +
               "\" format=\"plain_text\">\n      " + text(KampTeksto(r.Respondo[k])) +
               "\n    </answer>\n";
      out += "  </question>\n";
    }
  }
  return out + "</quiz>\n";
}

}  // namespace formats
