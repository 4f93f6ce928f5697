#pragma once
// delete: takes out the question that every lookup finds, the first record
// with the key, and prints it as show does, so that it can be put back.

#include <cstdint>
#include <string>

#include "cli/args.h"
#include "cli/command.h"

namespace cli {

int Delete(Context& c, const Args& a);

// Cuts the copy an interrupted delete left at the end of the `count` whole
// records of `fd`, saying so, and lowers count; false after showing a failure.
bool FinishInterruptedDelete(int fd, const std::string& name, std::int64_t& count);

}  // namespace cli
