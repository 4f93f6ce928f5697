#pragma once
// The companion's result tables: rows of named values written as TSV lines or
// as a JSON array of objects, texts converted from the bank's Windows-1252.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/args.h"
#include "store/registrero.h"

namespace cli {

enum class Format { kTsv, kJson };

// The format of --format (tsv when not given), refusing --header with JSON.
std::optional<Format> ParseFormat(const Args& a, std::string& error);

// One row of output in either format: TSV fields in order, or a JSON object.
class Row {
 public:
  // Bank bytes, written in UTF-8.
  Row& Text(const char* name, std::string_view bankBytes);
  Row& Number(const char* name, long long n);
  // Six decimals, as every similarity is written.
  Row& Fraction(const char* name, double v);
  // The record's key: its category and number.
  Row& Key(const registrero& r);
  // A text that needs no conversion and no TSV escapes.
  Row& Word(const char* name, const std::string& ascii);
  // A nested object in JSON; in TSV its fields simply follow.
  Row& Object(const char* name, const Row& inner);
  // A JSON array of the items, each added with an empty name; in TSV their
  // fields simply follow.
  Row& Array(const char* name, const std::vector<Row>& items);

  std::string JsonText() const;
  std::string TsvText() const;

 private:
  Row& Add(const char* name, std::string tsv, std::string json);
  void Member(const char* name, const std::string& json);

  std::vector<std::string> tsv_;
  std::string json_;
};

// A record's key as the messages name it: the category as a JSON string,
// then the number.
std::string KeyText(const registrero& r);

// The question card of "Slipo", as standard output gets it: every text of the
// record escaped as a TSV field is, and any other control character of the
// card (an odd BonaResp's letter) as \xNN, so that none acts on a terminal.
std::string CardText(const registrero& r);

// A message's text of the bank, escaped as a TSV field.
std::string Shown(std::string_view bankBytes);

// The rows in the chosen format; a TSV header only when asked for, taken from
// `headerLine` so that an empty result still has one.
std::string Emit(Format format, bool header, const std::string& headerLine,
                 const std::vector<Row>& rows);

}  // namespace cli
