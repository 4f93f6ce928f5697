#pragma once
// import: every line of a list file recorded as "Legu l&iston" records it,
// or, as a dry run on a scratch copy of the bank, what that would do to each
// line.

#include "cli/args.h"
#include "cli/command.h"

namespace cli {

int Import(Context& c, const Args& a);

}  // namespace cli
