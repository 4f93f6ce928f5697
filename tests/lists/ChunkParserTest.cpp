// An import's chunk parsed on all cores must give the records the
// line-by-line parse gives, in order, chunk after chunk on the same threads;
// and an import through it must leave the bank the line-by-line import left.

#include "lists/chunk_parser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "lists/list_file.h"
#include "store/key_index.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::RecordBytes;

// Lines of every shape the reader takes: quoted and not, doubled quotes,
// fields past their width, missing and extra fields, bytes past ASCII.
std::string RandomLine(std::mt19937& rng, int n) {
  static const char* const kPieces[] = {"geo", "\"hi\"\"st\"", "x;y", "\"a;b\"", "\xe9t\xe9",
                                        "",    "\"",           "12",  "-7",      "\"q\" z"};
  std::string line;
  const int fields = static_cast<int>(rng() % 9);
  for (int f = 0; f < fields; ++f) {
    if (f > 0) line += ';';
    const int pieces = static_cast<int>(rng() % 4);
    for (int p = 0; p < pieces; ++p) line += kPieces[rng() % 10];
    if (rng() % 20 == 0) line += std::string(rng() % 300, 'w');
    if (f == 1 && rng() % 2 == 0) line += std::to_string(n);
  }
  return line;
}

TEST(ChunkParser, ParsesEveryLineAsTheLineByLineParseInOrder) {
  std::mt19937 rng(3);
  registrero base;
  std::memset(&base, 0x5A, sizeof base);  // only ext may show through
  for (const unsigned threads : {1u, 2u, 7u}) {
    SCOPED_TRACE(threads);
    lists::ChunkParser parser(threads);
    // Chunks too small to share, just large enough, and whole ones, in turn.
    for (const std::size_t lines : {0u, 1u, 255u, 256u, 4096u, 3u, 4096u}) {
      std::string text;
      std::vector<std::size_t> starts;
      std::vector<registrero> want;
      for (std::size_t i = 0; i < lines; ++i) {
        const std::string line = RandomLine(rng, static_cast<int>(i));
        starts.push_back(text.size());
        text += line;
        text += '\0';
        registrero r = base;
        lists::ANALIZU(line.c_str(), r);
        want.push_back(r);
      }
      std::vector<registrero> got(5);  // resized to the chunk
      std::vector<std::uint64_t> hashes(3);
      parser.Parse(text.data(), starts, base, got, &hashes);
      ASSERT_EQ(got.size(), lines);
      ASSERT_EQ(hashes.size(), lines);
      for (std::size_t i = 0; i < lines; ++i) {
        ASSERT_EQ(RecordBytes(got[i]), RecordBytes(want[i])) << "line " << i << " of " << lines;
        // The recording trusts these hashes to find and index each key.
        ASSERT_EQ(hashes[i], store::KeyHash(want[i])) << "line " << i << " of " << lines;
      }
    }
  }
}

class ChunkedImport : public testsupport::FormFixture {};

// Several chunks, keys repeated within a chunk and across chunks: a later
// line rewrites the record of its key, a new key is appended.
TEST_F(ChunkedImport, LeavesTheBankTheLineByLineImportLeft) {
  std::mt19937 rng(8);
  std::string list;
  std::vector<registrero> model;
  registrero base = wnd_->r;
  for (int i = 0; i < 10000; ++i) {
    const int number = static_cast<int>(rng() % 7000);
    // Appended piece by piece: GCC 12 warns on "literal" + std::string&&.
    std::string line = "c";
    line += std::to_string(number % 3);
    line += ';';
    line += std::to_string(number);
    line += ";\"q";
    line += std::to_string(i);
    line += "\";";
    line += std::to_string(rng() % 3);
    line += ";\"a\";\"b\";\"\"";
    list += line;
    list += "\r\n";
    registrero r = base;
    lists::ANALIZU(line.c_str(), r);
    bool found = false;
    for (registrero& m : model)
      if (SamaShlosilo(m, r)) {
        m = r;
        found = true;
        break;
      }
    if (!found) model.push_back(r);
  }
  testsupport::WriteBytes(Prefix() + ".LIS", list);
  Open(Prefix());
  std::int64_t recorded = 0;
  ASSERT_TRUE(lists::Importu(*wnd_, Prefix() + ".LIS", &recorded));
  EXPECT_EQ(recorded, 10000);
  std::string want;
  for (const registrero& r : model) want += RecordBytes(r);
  EXPECT_EQ(testsupport::ReadBytes(BankPath()), want);
}

}  // namespace
