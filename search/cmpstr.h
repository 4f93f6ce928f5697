#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Common-substring score: the sum over every pair of equal non-empty substrings (one from each
// text, any positions) of the substring's length. Bytes are compared for equality only. The
// score is exact (no 16-bit wrap) whenever the true sum fits the result type.

// NUL-terminated texts; the program's texts are at most 200 bytes, but any length works.
std::int32_t CMPSTR(const char* s1, const char* s2);

// Explicit lengths; any byte value is compared, including bytes above 0x7F.
std::int64_t CMPSTRN(const char* s1, std::size_t l1, const char* s2, std::size_t l2);

// A text made ready once to be scored against many others: a search scores each new text
// against every record and each record's text against several new ones. It views the bytes
// given, which must outlive it.
class CmpstrText {
 public:
  CmpstrText() = default;
  CmpstrText(const char* s, std::size_t l) { Set(s, l); }
  // Made ready now: the text may then be scored by several threads at once.
  void Set(const char* s, std::size_t l);
  // Made ready by the first score that takes it as the table's columns, and only then: a
  // record's text that is only ever the shorter side is never widened. Such a text belongs to
  // one thread.
  void View(const char* s, std::size_t l);

 private:
  friend std::int64_t CMPSTRN(const CmpstrText& a, const CmpstrText& b);
  void Widen() const;
  const char* s_ = nullptr;
  std::size_t l_ = 0;
  // The bytes as the vector walk reads a table's columns: its first `widened_` entries; the
  // buffer only grows, so that a text set again costs no allocation. A viewed text fills them
  // on its first use as columns.
  mutable std::vector<std::uint16_t> wide_;
  mutable std::size_t widened_ = 0;
  bool lazy_ = false;
};

// The same score as CMPSTRN of the two texts.
std::int64_t CMPSTRN(const CmpstrText& a, const CmpstrText& b);

// The plain triple loop over both start positions and the run length, in 64-bit arithmetic.
// Its cost grows as l1 * l2 * run length; it exists to check and measure the fast one.
std::int64_t CMPSTR_REFERENCE(const char* s1, std::size_t l1, const char* s2, std::size_t l2);
