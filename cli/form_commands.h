#pragma once
// The commands that work the window program's main form on the headless
// backend: search presses "&Serchu", show opens "Slipo", add presses
// "&Registru".

#include "cli/args.h"
#include "cli/command.h"

namespace cli {

int Search(Context& c, const Args& a);
int Show(Context& c, const Args& a);
int Add(Context& c, const Args& a);

}  // namespace cli
