#pragma once
// What the window program silently lives with in a question file: a trailing
// fragment, keys that occur more than once, a correct-answer index outside 0
// to 2, and text fields without their NUL.

#include <string>
#include <vector>

namespace cli {

// One finding per entry, in UTF-8, records counted from 1: those of single
// records in file order, then the repeated keys, then the fragment. Reads the
// open question file `fd` and never writes it.
std::vector<std::string> CheckBank(int fd);

}  // namespace cli
