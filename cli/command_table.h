#pragma once
// The companion's commands: each one's name, synopsis, help, options and
// arguments, in the order the general help lists them.

#include <vector>

#include "cli/args.h"
#include "cli/command.h"

namespace cli {

// The commands too small for a file of their own (commands.cpp).
int Check(Context& c, const Args& a);
int List(Context& c, const Args& a);
int Score(Context& c, const Args& a);
int Help(Context& c, const Args& a);

const std::vector<Command>& Commands();

// What help and --help print without a command.
extern const char kGeneralHelp[];

}  // namespace cli
