#pragma once
// What the quiz-reader fuzz targets check of any result: every question fits
// its record's fields and holds no control byte, lines lie in the file, and
// a question read, written again by our own writer and read back, is the
// same question.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "formats/incoming.h"
#include "formats/plain_formats.h"
#include "fuzz/fuzz_support.h"
#include "store/registrero.h"

namespace fuzz {

inline bool Clean(std::string_view bytes, std::size_t limit) {
  return bytes.size() <= limit && std::none_of(bytes.begin(), bytes.end(), [](char c) {
           const auto u = static_cast<unsigned char>(c);
           return u < 0x20 || u == 0x7F;
         });
}

// The lines of a file as the readers count them: CR LF, LF and CR end one.
inline std::size_t LineCount(std::string_view s) {
  std::size_t lines = 1;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
    if (s[i] == '\n' || s[i] == '\r') ++lines;
  }
  return lines;
}

inline void CheckResult(const formats::ReadResult& result, std::string_view input) {
  const std::size_t lines = LineCount(input);
  std::size_t last = 0;
  for (const formats::IncomingQuestion& q : result.questions) {
    FUZZ_CHECK(Clean(q.category, 15));
    FUZZ_CHECK(Clean(q.question, 200));
    for (const std::string& a : q.answers) FUZZ_CHECK(Clean(a, 60));
    FUZZ_CHECK(q.correct >= 0 && q.correct <= 2);
    FUZZ_CHECK(q.line >= 1 && q.line <= lines && q.line >= last);
    last = q.line;
  }
  last = 0;
  for (const formats::Report& r : result.reports) {
    FUZZ_CHECK(!r.reason.empty());
    // The window's words too, one line of its box.
    FUZZ_CHECK(!r.kialo.empty() && r.kialo != r.reason);
    FUZZ_CHECK(Clean(r.kialo, r.kialo.size()));
    FUZZ_CHECK(r.line >= 1 && r.line <= lines && r.line >= last);
    last = r.line;
  }
}

// The questions as records, a question without a number given 0, in the
// order in which a writer that groups by category puts them when `grouped`.
inline std::vector<registrero> AsRecords(const formats::ReadResult& result, bool grouped) {
  std::vector<registrero> records;
  for (const formats::IncomingQuestion& q : result.questions) {
    registrero r{};
    q.category.copy(r.Kateg, sizeof r.Kateg - 1);
    r.Nombro = q.number.value_or(0);
    q.question.copy(r.Demando, sizeof r.Demando - 1);
    r.BonaResp = q.correct;
    for (int i = 0; i < 3; ++i) q.answers[static_cast<std::size_t>(i)].copy(r.Respondo[i], 60);
    records.push_back(r);
  }
  if (grouped) {
    std::vector<std::string> order;
    for (const registrero& r : records)
      if (std::find(order.begin(), order.end(), Text(r.Kateg)) == order.end())
        order.push_back(Text(r.Kateg));
    std::stable_sort(records.begin(), records.end(), [&](const registrero& a, const registrero& b) {
      return std::find(order.begin(), order.end(), Text(a.Kateg)) <
             std::find(order.begin(), order.end(), Text(b.Kateg));
    });
  }
  return records;
}

// Writes the questions read and reads them again: the same questions and
// no report. GIFT and Moodle XML leave nothing out. Aiken, which cannot
// escape, leaves out what a reader would take apart differently: an empty
// answer, or a text that conversion made look like an answer or key line
// (A + U+0301 is "A"); it has no keys, so only texts and the correct answer
// count there.
template <typename Write, typename Read>
void CheckRewritten(const formats::ReadResult& result, Write write, Read read, bool keys) {
  std::vector<registrero> records = AsRecords(result, keys);
  std::vector<formats::LeftOut> leftOut;
  const std::string text = write(records, leftOut);
  for (auto l = leftOut.rbegin(); l != leftOut.rend(); ++l) {
    FUZZ_CHECK(!keys);
    records.erase(records.begin() + static_cast<std::ptrdiff_t>(l->index));
  }
  const formats::ReadResult again = read(text);
  FUZZ_CHECK(again.reports.empty());
  const std::vector<registrero> back = AsRecords(again, false);
  FUZZ_CHECK(back.size() == records.size());
  for (std::size_t i = 0; i < back.size(); ++i) {
    registrero expected = records[i];
    if (!keys) expected.Nombro = back[i].Nombro;
    FUZZ_CHECK(SameQuestion(expected, back[i]));
  }
}

}  // namespace fuzz
