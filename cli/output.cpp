/*
 * Builds what the commands print: table rows as TSV or JSON, and a question's card. A Row keeps
 * each value in both forms as it is added, cells in tsv_ and members in json_, so callers fill it
 * once and the format matters only when the text is made. The order of the calls is the order of
 * the columns, which the caller's header line must match. Bank texts are turned into UTF-8 first
 * and then escaped for the form they go to.
 */
#include "cli/output.h"

#include <cstdio>

#include "formats/bank_text.h"
#include "lists/list_content.h"

namespace cli {

// On nullopt the reason is in error, for the caller to show as a usage message. The header is
// refused with json here, since Emit would silently ignore it.
std::optional<Format> ParseFormat(const Args& a, std::string& error) {
  const std::string f = a.Value("format").value_or("tsv");
  Format format;
  if (f == "tsv") {
    format = Format::kTsv;
  } else if (f == "json") {
    format = Format::kJson;
  } else {
    error = "--format is tsv or json, not " + f;
    return std::nullopt;
  }
  if (format == Format::kJson && a.Has("header")) {
    error = "--header goes with --format tsv";
    return std::nullopt;
  }
  return format;
}

Row& Row::Text(const char* name, std::string_view bankBytes) {
  const std::string utf8 = formats::FromBank(bankBytes);
  return Add(name, formats::Tsv(utf8), formats::Json(utf8));
}

Row& Row::Number(const char* name, long long n) {
  const std::string s = std::to_string(n);
  return Add(name, s, s);
}

Row& Row::Fraction(const char* name, double v) {
  char s[32];
  // Six decimals in both forms: 0.5 becomes 0.500000.
  std::snprintf(s, sizeof s, "%.6f", v);
  return Add(name, s, s);
}

Row& Row::Key(const registrero& r) {
  return Text("category", KampTeksto(r.Kateg)).Number("number", r.Nombro);
}

// The TSV cell takes the word unescaped, so it must hold no tab or line break; bank texts go
// through Text instead.
Row& Row::Word(const char* name, const std::string& ascii) {
  return Add(name, ascii, formats::Json(ascii));
}

// JSON nests the inner row, but TSV has no nesting, so its cells simply follow the outer ones. A
// caller that leaves the object out must add as many empty cells, or later columns shift.
Row& Row::Object(const char* name, const Row& inner) {
  tsv_.insert(tsv_.end(), inner.tsv_.begin(), inner.tsv_.end());
  Member(name, inner.JsonText());
  return *this;
}

// Each item's json_ goes in without braces, so items are meant to be rows of one unnamed value: 1
// and 2 give [1,2], and no items give [].
Row& Row::Array(const char* name, const std::vector<Row>& items) {
  std::string j;
  for (const Row& item : items) {
    tsv_.insert(tsv_.end(), item.tsv_.begin(), item.tsv_.end());
    j += (j.empty() ? "" : ",") + item.json_;
  }
  Member(name, "[" + j + "]");
  return *this;
}

std::string Row::JsonText() const {
  return "{" + json_ + "}";
}

std::string Row::TsvText() const {
  std::string s;
  for (std::size_t i = 0; i < tsv_.size(); ++i) s += (i == 0 ? "" : "\t") + tsv_[i];
  return s;
}

// A value without a name is an array's element.
Row& Row::Add(const char* name, std::string tsv, std::string json) {
  // An unnamed value replaces json_ instead of joining it, so such a row holds one JSON value,
  // while tsv_ still gains a cell at each call.
  tsv_.push_back(std::move(tsv));
  if (name[0] == '\0')
    json_ = std::move(json);
  else
    Member(name, json);
  return *this;
}

// json must already be valid JSON, as only the name is escaped here.
void Row::Member(const char* name, const std::string& json) {
  // Appended piece by piece: the one expression sets off g++ 12's -Wrestrict.
  if (!json_.empty()) json_ += ',';
  json_ += formats::Json(name);
  json_ += ':';
  json_ += json;
}

// The quotes keep an empty or blank category visible in a message: geo and 3 read "geo" 3.
std::string KeyText(const registrero& r) {
  return formats::Json(formats::FromBank(KampTeksto(r.Kateg))) + " " + std::to_string(r.Nombro);
}

namespace {

// The card's own text between its texts: escaped too, but its line feeds
// are the card's lines.
std::string Frame(std::string_view bankBytes) {
  std::string out;
  for (std::size_t from = 0;;) {
    const std::size_t end = bankBytes.find('\n', from);
    // At the last piece end is npos; the count is then huge and substr cuts it to what is left.
    // After a final line feed, from equals the size, which substr still accepts.
    out += formats::Tsv(formats::FromBank(bankBytes.substr(from, end - from)));
    if (end == std::string_view::npos) return out;
    out.push_back('\n');
    from = end + 1;
  }
}

}  // namespace

std::string CardText(const registrero& r) {
  // The card laid out by the program itself, with a mark in place of each
  // text, which then goes in escaped.
  registrero marked = r;
  // fields point into the copy and texts into r, so the marks overwrite no text still needed. Both
  // arrays must keep the same order, since the digit written for fields[i] later picks texts[i].
  char* fields[5] = {marked.Kateg, marked.Demando, marked.Respondo[0], marked.Respondo[1],
                     marked.Respondo[2]};
  const std::string_view texts[5] = {KampTeksto(r.Kateg), KampTeksto(r.Demando),
                                     KampTeksto(r.Respondo[0]), KampTeksto(r.Respondo[1]),
                                     KampTeksto(r.Respondo[2])};
  for (int i = 0; i < 5; ++i) {
    fields[i][0] = '\x01';
    fields[i][1] = static_cast<char>('0' + i);
    // Ends the field after the mark, so the rest of the old text stays off the card.
    fields[i][2] = '\0';
  }
  const std::string card = SLIPTEKSTO(marked);
  const std::string_view view = card;
  std::string out;
  // An odd BonaResp's letter may be a 0x01 too, but no digit follows it.
  std::size_t from = 0;
  // With a mark at 3 and its digit at 4, the text before 3 is framed, from becomes 5 and the
  // search resumes at 5. A 0x01 that is no mark is skipped without moving from, so it goes out
  // with the next framed piece.
  for (std::size_t at = 0; (at = view.find('\x01', at)) != std::string_view::npos; ++at) {
    if (at + 1 == view.size() || view[at + 1] < '0' || view[at + 1] > '4') continue;
    out += Frame(view.substr(from, at - from));
    out += formats::Tsv(formats::FromBank(texts[view[at + 1] - '0']));
    from = ++at + 1;
  }
  return out + Frame(view.substr(from));
}

std::string Shown(std::string_view bankBytes) {
  return formats::Tsv(formats::FromBank(bankBytes));
}

// No rows still give a full answer: [] in JSON, and in TSV the header line if it was asked for.
std::string Emit(Format format, bool header, const std::string& headerLine,
                 const std::vector<Row>& rows) {
  std::string out;
  if (format == Format::kJson) {
    if (rows.empty()) return "[]\n";
    out += "[\n";
    for (std::size_t i = 0; i < rows.size(); ++i)
      out += "  " + rows[i].JsonText() + (i + 1 < rows.size() ? ",\n" : "\n");
    out += "]\n";
    return out;
  }
  if (header) out += headerLine + "\n";
  for (const Row& row : rows) out += row.TsvText() + "\n";
  return out;
}

}  // namespace cli
