#pragma once
// The change mark of a question file: a number kept beside its records, in an
// extended attribute, that every program which moves or removes records sets
// to a new value, under the exclusive lock, before it moves any. A program
// that keeps what it learnt of the file between two locks (the key index)
// reads the mark with each lock taken anew: while the mark is the same, records
// were at most appended or rewritten in place with their keys; when it is not,
// or the file has none, nothing learnt before can be trusted.
//
// A new value is drawn at random, so that a mark never comes back to a value
// another program saw: anyone may replace it at any time, which costs the
// others no more than indexing the file again.

#include <cstdint>
#include <optional>

namespace store {

// The file's mark, or nothing: no mark yet, a file system that keeps none, or
// a failed read.
std::optional<std::uint64_t> ReadChangeMark(int fd);

// Sets a new mark on fd, open for writing. A file system that keeps no
// marks is no failure (its readers trust nothing between locks); any other
// refusal returns the error number, and then no record may be moved.
[[nodiscard]] int LeaveChangeMark(int fd);

// Gives a file that has no mark one, so that its readers can trust what
// they learnt between locks; a failure leaves it without.
void EnsureChangeMark(int fd);

}  // namespace store
