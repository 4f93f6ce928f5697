#pragma once
// import: every line of a list file recorded as "Legu l&iston" records it,
// or, as a dry run that reads the bank where it is and writes nothing, what
// that would do to each line.

#include "cli/args.h"
#include "cli/command.h"

namespace cli {

int Import(Context& c, const Args& a);

}  // namespace cli
