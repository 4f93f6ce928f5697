#pragma once
// backup: a consistent copy of the question file, and the time-stamped names
// that it and the repair's side files take.

#include <string>

#include "cli/args.h"
#include "cli/command.h"

namespace cli {

int Backup(Context& c, const Args& a);

// Whether a file (or anything else) is there under the name as typed.
bool NameTaken(const std::string& typed);

}  // namespace cli
