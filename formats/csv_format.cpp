/*
 * Reads questions from CSV text and writes bank records back out as CSV. ReadCsv first checks the
 * encoding of the whole file, then settles the separator, takes the first row that is not blank as
 * the header, and hands each later row to Reader. Rows cuts the text into cells and keeps the line
 * count, and ReadHeader maps the columns to cell positions, which Reader uses to pick out the
 * cells. Problems travel as a Reason whose English text is empty when there is none; a bad header
 * ends the read, a bad row costs only itself. WriteCsv works alone and shares just the header text
 * and the column order with the reader.
 */
#include "formats/csv_format.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

#include "formats/bank_text.h"
#include "text/utf8_check.h"

namespace formats {

namespace {

// The order is shared: kNames is indexed by these values, WriteCsv writes its cells in the order
// of kHeaderText, and Take reaches the answers as kAnswerA + i. A column moved or added here must
// change in all of those places. kColumns is the count, not a column.
enum Column { kCategory, kNumber, kQuestion, kAnswerA, kAnswerB, kAnswerC, kCorrect, kColumns };
constexpr std::array<std::string_view, kColumns> kNames = {
    "category", "number", "question", "answer_a", "answer_b", "answer_c", "correct"};
constexpr char kHeaderText[] = "category,number,question,answer_a,answer_b,answer_c,correct";

// One row as the file has it: the cells' bytes with their quotes taken off.
struct Row {
  std::size_t line = 0;  // where it starts, from 1
  std::vector<std::string> cells;
  Reason problem;  // why its cells cannot be told apart, or none
};

// The rows of RFC 4180 text, one at a time, counting the lines they span.
class Rows {
 public:
  // The text is only viewed, so it must outlive this object. The starting line is passed in
  // because a separator line may already have been taken off the front.
  Rows(std::string_view text, char separator, std::size_t line)
      : s_(text), separator_(separator), line_(line) {}

  // Returns false only when the text is used up. A malformed row still returns true, with
  // row.problem set and its cells incomplete, so that the caller can report it and go on. Each
  // pass of the loop reads one cell and begins with pos_ inside the text.
  bool Next(Row& row) {
    if (pos_ >= s_.size()) return false;
    row = Row{};
    row.line = line_;
    for (;;) {
      std::string cell;
      // A quote opens a quoted cell only as its very first byte; anywhere later in an unquoted
      // cell it is ordinary text.
      if (s_[pos_] == '"') {
        ++pos_;
        for (;;) {
          const std::size_t quote = s_.find('"', pos_);
          if (quote == std::string_view::npos) {
            // An unclosed quote swallows the rest of the text, so pos_ goes to the end and the
            // following call returns false.
            CountLines(s_.substr(pos_));
            pos_ = s_.size();
            const std::string column = std::to_string(row.cells.size() + 1);
            row.problem = {
                "its quoted cell in column " + column + " does not end before the file does",
                "ghia citita chelo en la kolumno " + column + " ne finighas anta\xF9 la dosiero"};
            return true;
          }
          CountLines(s_.substr(pos_, quote - pos_));
          cell.append(s_.substr(pos_, quote - pos_));
          pos_ = quote + 1;
          // A doubled quote stands for one quote and the cell goes on: "a ""b""" is gathered in
          // pieces as a "b", and the last quote, with no other after it, closes the cell.
          if (pos_ < s_.size() && s_[pos_] == '"') {
            cell.push_back('"');
            ++pos_;
            continue;
          }
          break;
        }
        // After the closing quote only a separator, a line end or the end of the text may follow.
        // Otherwise, as in "a"b,c, the rest of the line is skipped so that the next row starts on
        // a line of its own.
        if (pos_ < s_.size() && s_[pos_] != separator_ && LineEnd() == 0) {
          const std::string column = std::to_string(row.cells.size() + 1);
          row.problem = {
              "text follows the closing quote of its cell in column " + column,
              "teksto sekvas la fermantan citilon de ghia chelo en la kolumno " + column};
          while (pos_ < s_.size() && LineEnd() == 0) ++pos_;
          pos_ += LineEnd();
          ++line_;
          return true;
        }
      } else {
        std::size_t end = pos_;
        while (end < s_.size() && s_[end] != separator_ && s_[end] != '\r' && s_[end] != '\n')
          ++end;
        cell.assign(s_.substr(pos_, end - pos_));
        pos_ = end;
      }
      row.cells.push_back(std::move(cell));
      // The last row needs no line end.
      if (pos_ >= s_.size()) return true;
      if (s_[pos_] == separator_) {
        ++pos_;
        if (pos_ == s_.size()) row.cells.emplace_back();  // "a,b," ends in an empty cell
        if (pos_ == s_.size()) return true;
        continue;
      }
      // Only a line end can stand here, since the separator and the end of the text were dealt
      // with above, so LineEnd() is 1 or 2 and the reading moves on.
      pos_ += LineEnd();
      ++line_;
      return true;
    }
  }

 private:
  // The length of the line end at pos_: CR LF, LF or CR; 0 for none.
  std::size_t LineEnd() const {
    if (pos_ >= s_.size()) return 0;
    if (s_[pos_] == '\n') return 1;
    if (s_[pos_] != '\r') return 0;
    return pos_ + 1 < s_.size() && s_[pos_ + 1] == '\n' ? 2 : 1;
  }

  // Line breaks inside quoted cells must be counted too, or later rows would be reported at the
  // wrong line. CR LF counts once: the CR is stepped over and the LF counted, so "a\r\nb\rc" adds
  // 2.
  void CountLines(std::string_view part) {
    for (std::size_t i = 0; i < part.size(); ++i) {
      if (part[i] == '\r' && i + 1 < part.size() && part[i + 1] == '\n') ++i;
      if (part[i] == '\r' || part[i] == '\n') ++line_;
    }
  }

  std::string_view s_;
  char separator_;
  std::size_t line_;
  std::size_t pos_ = 0;
};

// A cell without the blanks around it, in lower case: how a person typed a
// column's name or an answer's letter does not count.
std::string Word(std::string_view cell) {
  std::string word(TrimBlanks(cell));
  for (char& c : word)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return word;
}

// Where the first byte that starts no valid UTF-8 sequence is, or nullopt.
std::optional<std::size_t> NotUtf8At(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const int length = cp1252::Utf8SequenceLength(bytes.substr(i));
    // Stopping on a length of zero or less also keeps the loop from standing still.
    if (length <= 0) return i;
    i += static_cast<std::size_t>(length);
  }
  return std::nullopt;
}

// The line, from 1, that bytes[at] lies on: CR LF, LF and CR end one.
std::size_t LineOf(std::string_view bytes, std::size_t at) {
  std::size_t line = 1;
  for (std::size_t i = 0; i < at; ++i) {
    if (bytes[i] == '\r' && i + 1 < at && bytes[i + 1] == '\n') ++i;
    if (bytes[i] == '\r' || bytes[i] == '\n') ++line;
  }
  return line;
}

// Takes an unsigned char so that a byte from 0x80 up prints as two digits, such as 0xE9, and not
// as a sign-extended int.
std::string Hex(unsigned char byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

// Which cell of a row holds which column; -1 for none.
struct Header {
  std::array<int, kColumns> at{};
  std::size_t width = 0;    // cells of the header row
  std::vector<bool> named;  // each cell: whether it names a column
  Reason problem;           // why the row is no header, or none
};

// Checks the header from left to right and stops at the first fault, which it returns in problem;
// the positions in at are complete only when problem is empty.
Header ReadHeader(const Row& row, bool categoryGiven) {
  Header h;
  // 0 is a real cell position, so "absent" needs a value of its own.
  h.at.fill(-1);
  h.width = row.cells.size();
  h.named.assign(row.cells.size(), false);
  auto refuse = [&](Reason why) {
    h.problem = std::move(why);
    return h;
  };
  if (!row.problem.en.empty()) return refuse(row.problem);
  for (std::size_t i = 0; i < row.cells.size(); ++i) {
    const std::string name = Word(row.cells[i]);
    if (name.empty()) continue;  // a column nobody named, which must stay empty
    std::size_t column = 0;
    while (column < kColumns && kNames[column] != name) ++column;
    if (column == kColumns)
      return refuse({"the header's column " + std::to_string(i + 1) + " is \"" + row.cells[i] +
                         "\", none of " + kHeaderText,
                     "la kolumno " + std::to_string(i + 1) + " de la kaplinio estas \"" +
                         Shown(row.cells[i]) + "\", neniu el " + kHeaderText});
    if (h.at[column] >= 0)
      return refuse({"the header names the column " + name + " twice",
                     "la kaplinio nomas la kolumnon " + Shown(name) + " dufoje"});
    h.at[column] = static_cast<int>(i);
    h.named[i] = true;
  }
  for (std::size_t column = 0; column < kColumns; ++column) {
    // The number column may always be missing, and the category column when the caller gave a
    // category; the other five are required.
    if (h.at[column] >= 0 || column == kNumber || (column == kCategory && categoryGiven)) continue;
    Reason why = {"the header has no column " + std::string(kNames[column]),
                  "la kaplinio havas neniun kolumnon " + std::string(kNames[column])};
    if (column == kCategory) {
      why.en += ": add one, or give --category";
      why.eo += ": aldonu ghin, a\xF9 importu per demandaro-cli import --category K";
    }
    return refuse(
        {why.en + " (it is " + kHeaderText + ")", why.eo + " (ghi estas " + kHeaderText + ")"});
  }
  return h;
}

// The separator the spreadsheet chose: the first comma or semicolon of the
// header line outside quotes, comma when it has none.
char SeparatorOf(std::string_view text) {
  // Leading line ends are skipped so that the header itself is searched. When the text has nothing
  // else, find_first_not_of gives npos, which min turns into the full size.
  text.remove_prefix(std::min(text.find_first_not_of("\r\n"), text.size()));
  bool quoted = false;
  for (const char c : text) {
    // A doubled quote flips the flag twice and so changes nothing. In "a;b",c the semicolon lies
    // inside quotes and the comma is chosen.
    if (c == '"') quoted = !quoted;
    if (!quoted && (c == '\r' || c == '\n')) break;
    if (!quoted && (c == ',' || c == ';')) return c;
  }
  return ',';
}

class Reader {
 public:
  // Holds references only: header, options and result must outlive the reader.
  Reader(const Header& header, const ReadOptions& options, ReadResult& result)
      : h_(header), options_(options), result_(result) {}

  // Checks the shape of the row before its contents, and reports no more than the first fault it
  // finds. The width check must come before the cell lookup below, which indexes row.cells by the
  // header's positions.
  void Take(const Row& row) {
    const auto report = [&](Reason why) {
      result_.reports.push_back(Reported(row.line, std::move(why)));
    };
    if (!row.problem.en.empty()) return report(row.problem);
    bool empty = true;
    for (const std::string& cell : row.cells) empty = empty && TrimBlanks(cell).empty();
    if (empty) return;  // a spreadsheet's blank row
    // Extra cells are let through here and must then be blank: under a header of 7, a row of 8
    // passes if its last cell is empty, and is otherwise reported for column 8.
    if (row.cells.size() < h_.width)
      return report({"it has " + std::to_string(row.cells.size()) + " cells, the header " +
                         std::to_string(h_.width),
                     "ghi havas " + std::to_string(row.cells.size()) + " chelojn, la kaplinio " +
                         std::to_string(h_.width)});
    for (std::size_t i = 0; i < row.cells.size(); ++i) {
      if (i < h_.width && h_.named[i]) continue;
      if (!TrimBlanks(row.cells[i]).empty())
        return report({"its cell in column " + std::to_string(i + 1) +
                           " has text, but the header names no column there",
                       "ghia chelo en la kolumno " + std::to_string(i + 1) +
                           " havas tekston, sed la kaplinio nomas neniun kolumnon tie"});
    }
    // A column the header lacks reads as an empty cell. For the others the index is in range,
    // since the row is at least as wide as the header.
    const auto cell = [&](Column c) -> std::string_view {
      return h_.at[c] < 0 ? std::string_view() : row.cells[static_cast<std::size_t>(h_.at[c])];
    };

    const std::string letter = Word(cell(kCorrect));
    if (letter.empty())
      return report({"its correct cell names no answer: it is a, b or c",
                     "ghia chelo correct nomas neniun respondon: ghi estas a, b a\xF9 c"});
    if (letter != "a" && letter != "b" && letter != "c")
      return report({"its correct answer is \"" + std::string(TrimBlanks(cell(kCorrect))) +
                         "\", not a, b or c",
                     "ghia ghusta respondo estas \"" + Shown(TrimBlanks(cell(kCorrect))) +
                         "\", ne a, b a\xF9 c"});
    std::optional<std::int16_t> number;
    // A blank cell leaves number unset, which is no error; anything else must satisfy ParseInt16,
    // so "+7" is taken and "7.0" is reported.
    if (const std::string n(TrimBlanks(cell(kNumber))); !n.empty()) {
      number = ParseInt16(n);
      if (!number)
        return report({"its number \"" + n + "\" is not a whole number from -32768 to 32767",
                       "ghia nombro \"" + Shown(n) + "\" ne estas entjero de -32768 ghis 32767"});
    }

    FoundQuestion found;
    found.line = row.line;
    found.category = std::string(cell(kCategory));
    found.question = std::string(cell(kQuestion));
    for (std::size_t i = 0; i < 3; ++i) {
      found.answers.emplace_back(cell(static_cast<Column>(kAnswerA + i)));
      // With the letter b, 'b' - 'a' is 1, so the flags become false, true, false. The check above
      // guarantees exactly one true.
      found.correct.push_back(letter[0] - 'a' == static_cast<int>(i));
    }
    const std::size_t before = result_.questions.size();
    Admit(found, options_, result_);
    // When the count has not grown, Admit added no question, and back() would be that of an
    // earlier row or of none.
    if (result_.questions.size() == before) return;
    // A cell of blanks names no category, where Admit would take it for one.
    if (TrimBlanks(result_.questions.back().category).empty()) {
      result_.questions.pop_back();
      return report({"it has no category: fill its category cell, or give --category",
                     "ghi havas neniun kategorion: plenigu ghian chelon category, a\xF9 "
                     "importu per demandaro-cli import --category K"});
    }
    // Set last, on the question just added; it stays empty when the number cell was blank.
    result_.questions.back().number = number;
  }

 private:
  const Header& h_;
  const ReadOptions& options_;
  ReadResult& result_;
};

// Converts bank bytes to UTF-8 and doubles the quotes inside, so that commas, quotes and line
// breaks in the text survive: a "b" is written as "a ""b""". It is the inverse of the quoted
// branch of Rows::Next.
void AppendQuoted(std::string& out, std::string_view bank) {
  out.push_back('"');
  for (const char c : FromBank(bank)) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

}  // namespace

ReadResult ReadCsv(std::string_view bytes, const ReadOptions& options) {
  ReadResult result;
  // Left in place, the mark would become part of the first column's name and the header would be
  // refused.
  if (bytes.starts_with(cp1252::kUtf8Bom)) bytes.remove_prefix(cp1252::kUtf8Bom.size());
  // A spreadsheet saved in another encoding would come in with only the rows
  // that happen to be ASCII: none of it comes in.
  if (const std::optional<std::size_t> at = NotUtf8At(bytes)) {
    const std::string byte = Hex(static_cast<unsigned char>(bytes[*at]));
    result.reports.push_back(Reported(
        LineOf(bytes, *at),
        {"the file is not UTF-8 (the byte " + byte +
             "): save the spreadsheet as CSV in UTF-8; none of it is recorded",
         "la dosiero ne estas UTF-8 (la bajto " + byte +
             "): konservu la kalkultabelon kiel CSV en UTF-8; nenio el ghi estas registrata"}));
    return result;
  }
  std::size_t line = 1;
  char separator = 0;
  // A spreadsheet may name its separator on a line of its own before the header.
  if (bytes.size() >= 5 && Word(bytes.substr(0, 4)) == "sep=" &&
      std::string_view("\"\r\n").find(bytes[4]) == std::string_view::npos) {
    std::string_view rest = bytes.substr(5);
    if (rest.starts_with("\r\n"))
      rest.remove_prefix(2);
    else if (rest.starts_with("\r") || rest.starts_with("\n"))
      rest.remove_prefix(1);
    // True when a line end was taken off after the separator. In "sep=;x" none was and text
    // remains, so the line is treated as an ordinary header row.
    const bool ended = rest.size() + 5 < bytes.size();
    if (ended || rest.empty()) {
      separator = bytes[4];
      bytes = rest;
      line = ended ? 2 : 1;
    }
  }
  // 0 means that no line named the separator.
  if (separator == 0) separator = SeparatorOf(bytes);
  Rows rows(bytes, separator, line);
  Row row;
  // Blank lines before the header are no rows of anything.
  bool found = false;
  while ((found = rows.Next(row))) {
    // A row with a problem is not blank, even if it has no cells: it ends the search and
    // ReadHeader refuses it.
    bool empty = row.problem.en.empty();
    for (const std::string& cell : row.cells) empty = empty && TrimBlanks(cell).empty();
    if (!empty) break;
  }
  if (!found) {
    result.reports.push_back(
        Reported(line, {std::string("the file has no header row ") + kHeaderText,
                        std::string("la dosiero havas neniun kaplinion ") + kHeaderText}));
    return result;
  }
  const Header header = ReadHeader(row, options.category.has_value());
  if (!header.problem.en.empty()) {
    result.reports.push_back(Reported(row.line, header.problem));
    return result;
  }
  Reader reader(header, options, result);
  while (rows.Next(row)) reader.Take(row);
  return result;
}

std::string WriteCsv(const std::vector<registrero>& records, std::vector<LeftOut>& leftOut) {
  std::string out(cp1252::kUtf8Bom);
  out += kHeaderText;
  out += "\r\n";
  for (std::size_t i = 0; i < records.size(); ++i) {
    const registrero& r = records[i];
    // This range also lets the letter be computed as 'a' plus the value further down: 0 to 2 give
    // a to c. The index i in leftOut is the record's position in records.
    if (r.BonaResp < 0 || r.BonaResp > 2) {
      leftOut.push_back(
          {i, "its correct answer is " + std::to_string(r.BonaResp) + ", not 0 to 2"});
      continue;
    }
    if (KampTeksto(r.Kateg).empty()) {
      leftOut.push_back({i, "its category is empty, which the import refuses"});
      continue;
    }
    // From here the cells follow the order of kHeaderText. The number and the letter need no
    // quotes, as neither can hold a comma, a quote or a line break.
    AppendQuoted(out, KampTeksto(r.Kateg));
    out.push_back(',');
    out.append(std::to_string(r.Nombro));
    out.push_back(',');
    AppendQuoted(out, KampTeksto(r.Demando));
    for (const auto& answer : r.Respondo) {
      out.push_back(',');
      AppendQuoted(out, KampTeksto(answer));
    }
    out.push_back(',');
    out.push_back(static_cast<char>('a' + r.BonaResp));
    out += "\r\n";
  }
  return out;
}

}  // namespace formats
