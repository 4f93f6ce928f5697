#pragma once
// delete: takes out the question that every lookup finds, the first record
// with the key, or the record at a position, and prints it as show does, so
// that it can be put back.

#include <cstdint>
#include <optional>
#include <string>

#include "cli/args.h"
#include "cli/command.h"

namespace cli {

int Delete(Context& c, const Args& a);

// The record of --record N, counted from 1 as check counts them, as its
// index; nothing, with the context's error set, when the value is no such
// count or comes with a key.
std::optional<std::int64_t> RecordArgument(Context& c, const Args& a);

// show --record N: the card of the Nth whole record, read under the shared
// lock, whatever its key holds.
int ShowRecord(Context& c, std::int64_t index);

// Cuts the copy an interrupted delete left at the end of the `count` whole
// records of `fd`, saying so, and lowers count; false after showing a failure.
bool FinishInterruptedDelete(int fd, const std::string& name, std::int64_t& count);

}  // namespace cli
