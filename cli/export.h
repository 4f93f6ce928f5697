#pragma once
// export: the list file as "&Kreu liston" writes it, or the bank as GIFT or
// Aiken text.

#include "cli/args.h"
#include "cli/command.h"

namespace cli {

int Export(Context& c, const Args& a);

}  // namespace cli
