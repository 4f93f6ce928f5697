#pragma once
// A printable test from the bank: one self-contained HTML page in UTF-8 (no
// script, no external files) with the questions numbered 1..n, each with its
// three answers as a) b) c), and optionally an answer key on a page of its own.
//
// The markup is meant to be read by programs too:
//   <li class="question" data-category="geo" data-number="7" data-key="b">
//   <p class="text">question</p>
//   <ol type="a">
//   <li>answer</li>   three times, in print order
//   </ol>
//   </li>
// data-category is the bank's category, data-number its number and data-key
// the letter of the correct answer as printed. A record whose correct answer
// is not 0 to 2 has none: it is printed all the same, with data-key "?" and
// "?" in the key, so that the teacher sees the damage rather than loses a
// question.
//
// Texts are read up to their NUL and never past their field, converted from
// Windows-1252 and HTML-escaped. A line break (CR LF, CR or LF) is printed as
// one LF; every other control character, which only a damaged bank holds,
// is printed as U+FFFD.
//
// Shuffling, so that another program can reproduce it exactly:
// - The generator is SplitMix64 with its state set to the seed; each draw
//   adds 0x9E3779B97F4A7C15 to the state (mod 2^64) and returns
//     z = state; z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
//     z = (z ^ (z >> 27)) * 0x94D049BB133111EB; z ^ (z >> 31).
// - A number below n: draw x until x >= (2^64 - n) mod n, then x mod n.
// - A Fisher-Yates shuffle of a list of length m: for i = m-1 down to 1,
//   j = a number below i+1, swap items i and j.
// - One generator for the whole page: first the selected questions are
//   shuffled in bank order, then the answers of each question in its printed
//   order, each as the list of its three answers in bank order.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/registrero.h"

namespace formats {

struct HtmlQuizOptions {
  std::vector<std::string> categories;         // bank bytes; empty: every category
  std::optional<std::pair<int, int>> numbers;  // inclusive; empty: every number
  std::optional<std::uint64_t> shuffleSeed;    // empty: bank order, bank answer order
  bool key = false;                            // add the answer key
  std::string title;                           // UTF-8; empty: "Testo"
};

// "A-B" with A <= B, each a signed 16-bit number as the command line writes
// it ("3-7", "-5--1", "-2-4").
std::optional<std::pair<int, int>> ParseNumberRange(std::string_view text);

// A seed for --shuffle: decimal digits only, 0 to 2^64 - 1.
std::optional<std::uint64_t> ParseSeed(std::string_view text);

std::string WriteHtmlQuiz(const std::vector<registrero>& bank, const HtmlQuizOptions& options);

// Whether the test takes this record: its category and number chosen.
bool HtmlQuizSelects(const registrero& r, const HtmlQuizOptions& options);

// The pieces of the shuffle, as described above.
class SplitMix64 {
 public:
  explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next();
  // A number in 0..n-1, every one equally likely; n > 0.
  std::uint64_t Below(std::uint64_t n);

 private:
  std::uint64_t state_;
};

template <typename List>
void FisherYates(List& items, SplitMix64& random) {
  for (std::size_t i = items.size(); i > 1; --i)
    std::swap(items[i - 1], items[static_cast<std::size_t>(random.Below(i))]);
}

}  // namespace formats
