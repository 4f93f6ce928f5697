#pragma once
// Question banks for benchmarks: questions of 20 to 200 characters (median
// near 70), answers of 1 to 60 (median near 15), drawn from one vocabulary so
// that texts share words as real ones do, a share of near-duplicates of
// earlier questions, and some Windows-1252 accented letters. The same shape
// and seed give the same bytes on every machine.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "store/registrero.h"

namespace benchbank {

struct BankShape {
  std::size_t records = 10000;
  std::uint64_t seed = 1;
  // The share of questions that repeat a recent one with a small change.
  double nearDuplicates = 0.05;
  // The share of those repeats that keep the answers of the question they
  // repeat, in a shuffled order, as a question entered twice does.
  double sameAnswers = 0;
  // Category names; 0 takes a dozen, or as many more as keep every number
  // within 16,384 in banks beyond 196,608 records.
  std::size_t categories = 0;
};

class BankGenerator {
 public:
  explicit BankGenerator(const BankShape& shape);
  ~BankGenerator();
  BankGenerator(const BankGenerator&) = delete;
  BankGenerator& operator=(const BankGenerator&) = delete;

  // The next record of the bank, numbered from 1 within its category.
  registrero Next();

 private:
  struct State;
  State* state_;
};

// The shape of the benchmarks' banks: every program that times one, and the
// bank tool, make the same bytes for the same number of records.
inline BankShape BenchShape(std::size_t records) {
  BankShape shape;
  shape.records = records;
  shape.seed = 20240601;
  return shape;
}

// Writes `shape.records` records to `path` (a question file); false with errno
// set when the file cannot be written.
bool WriteBankFile(const std::string& path, const BankShape& shape);

// A question as someone about to record it would type it into the form, from
// the bank's vocabulary: the bank's record number `records` when the shape's
// bank were one longer.
registrero ProbeQuestion(const BankShape& shape);

// Questions as teachers write them in series: a few templates ("Kio estas la
// chefurbo de X?", "Demando numero N pri ...") filled with a made-up name, a
// number and topic words, so that most pairs share a long piece and few are
// alike as a whole. The same count and seed make the same texts.
std::vector<std::string> LookAlikeQuestions(std::size_t count, unsigned seed = 20270103);

}  // namespace benchbank
