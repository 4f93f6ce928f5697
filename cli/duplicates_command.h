#pragma once
// duplicates: the pairs of alike recorded questions, with the progress of a
// long search on a terminal.

#include "cli/args.h"
#include "cli/command.h"

namespace cli {

int Duplicates(Context& c, const Args& a);

}  // namespace cli
