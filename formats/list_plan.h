#pragma once
// What importing a list file does to a bank, line by line, found without
// importing it: the list import's dry run, which the companion shows as rows
// and the window as counts.

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "formats/incoming.h"  // Reason
#include "lists/list_io.h"
#include "store/registrero.h"

namespace formats {

// What the import does to one line's key: the record it finds there, if
// any, and the one it writes.
struct LineEffect {
  std::optional<registrero> before;
  registrero after;
};

// The recorded question most like a new line's.
struct Alike {
  std::size_t record;  // in the bank
  double similarity;
};

// For each new line, the most alike recorded question when it is alike
// enough (kNearDuplicate); compared as duplicates compares questions.
std::vector<std::optional<Alike>> MostAlike(const std::vector<LineEffect>& effects,
                                            const std::vector<registrero>& bank);

// A batch of lines: the number of its first (from 1), each one's effect,
// and for each new one the most alike recorded question.
using LineBatch = std::function<void(std::size_t firstLine, const std::vector<LineEffect>& effects,
                                     const std::vector<std::optional<Alike>>& alike)>;

// What a note of the reading says of its line, as a clause: "the last line
// has no line end: it is read all the same".
Reason NoteReason(lists::Rimarko::Speco speco);

// Reads every line of the list as the import reads it and gives its effect
// on `bank`, a batch at a time: each line's key is looked up first among the
// lines before it, then in the bank, as the import's writes would find it.
// Memory grows with the bank and the distinct keys of the list, not with its
// lines. Returns how the reading ended: kFino, or kEraro (why in the
// reader's kialo()).
lists::LineReader::Rezulto PlanListLines(lists::LineReader& reader,
                                         const std::vector<registrero>& bank,
                                         const LineBatch& batch);

}  // namespace formats
