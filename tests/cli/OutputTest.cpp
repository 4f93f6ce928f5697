// The result rows on their own: what a TSV line and a JSON object hold for
// the same row, nested values included.

#include "cli/output.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cli/args.h"

namespace {

using cli::Emit;
using cli::Format;
using cli::Row;

// Builds one row with a nested object and an array, then checks it as a TSV line and as a JSON
// object. Emit is then checked on lists of rows, and ParseFormat on the choice between the two
// formats. The sample mixes quotes, a backslash, a tab, a line break, a control byte and the
// single byte F9, so each format's escaping shows in one row.
Row Sample() {
  Row inner;
  inner.Fraction("similarity", 0.5).Text("category", "geo");
  std::vector<Row> answers(2);
  answers[0].Text("", "a\tb");
  answers[1].Text("", "\xF9");
  Row row;
  row.Number("number", -3).Word("action", "new").Text("question", "\"q\"\\\n\x01");
  return row.Object("alike", inner).Array("answers", answers);
}

TEST(Output, ARowIsOneTsvLineOrOneJsonObjectWithItsNestedValues) {
  const Row row = Sample();
  // Nested values become further columns in the order they were added, without their names. A tab
  // or line break inside a value is escaped, so it can't split a column or row; quotes stay bare.
  // Byte F9 comes out as the UTF-8 pair C3 B9.
  EXPECT_EQ(row.TsvText(), "-3\tnew\t\"q\"\\\\\\n\\x01\t0.500000\tgeo\ta\\tb\t\xC3\xB9");
  // The array's rows have an empty name, so their values stand as bare strings rather than
  // objects.
  EXPECT_EQ(row.JsonText(),
            R"({"number":-3,"action":"new","question":"\"q\"\\\n\u0001",)"
            R"("alike":{"similarity":0.500000,"category":"geo"},"answers":["a\tb","ù"]})");
}

TEST(Output, EmitWritesTheHeaderOnlyWhenAskedAndAnEmptyResultInEitherFormat) {
  const std::string header = "number\taction";
  // The header is passed without its line break; Emit adds it.
  EXPECT_EQ(Emit(Format::kTsv, true, header, {}), header + "\n");
  EXPECT_EQ(Emit(Format::kTsv, false, header, {}), "");
  EXPECT_EQ(Emit(Format::kJson, false, header, {}), "[]\n");

  Row one, two;
  one.Number("n", 1);
  two.Number("n", 2);
  EXPECT_EQ(Emit(Format::kTsv, true, "n", {one, two}), "n\n1\n2\n");
  EXPECT_EQ(Emit(Format::kTsv, false, "n", {one, two}), "1\n2\n");
  EXPECT_EQ(Emit(Format::kJson, false, "n", {one, two}), "[\n  {\"n\":1},\n  {\"n\":2}\n]\n");
}

TEST(Output, TheFormatIsTsvUnlessJsonIsAskedForAndJsonTakesNoHeader) {
  struct Case {
    std::vector<std::string> args;
    std::optional<Format> format;
    std::string error;
  };
  const Case cases[] = {
      {{}, Format::kTsv, ""},
      {{"--header"}, Format::kTsv, ""},
      {{"--format", "tsv"}, Format::kTsv, ""},
      {{"--format=json"}, Format::kJson, ""},
      {{"--format", "xml"}, std::nullopt, "--format is tsv or json, not xml"},
      {{"--format", "json", "--header"}, std::nullopt, "--header goes with --format tsv"},
  };
  for (const Case& c : cases) {
    cli::Args args;
    std::string error;
    ASSERT_TRUE(args.Parse(c.args, {{"format"}, {"header", false}}, error)) << error;
    // A refusal is nullopt plus a message; an accepted format must leave error empty.
    EXPECT_EQ(cli::ParseFormat(args, error), c.format) << ::testing::PrintToString(c.args);
    EXPECT_EQ(error, c.error) << ::testing::PrintToString(c.args);
  }
}

}  // namespace
