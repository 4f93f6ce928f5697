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

// Mends what can be mended without choosing between questions, on `fd` open
// for writing under the exclusive lock: a trailing fragment is saved to a
// side file beside the bank (`name`.fragment-YYYYMMDD-HHMMSS, -1, -2 ... when
// that is taken; with the bank's mode) and cut off, as every writer does; a
// later record that is a byte-identical copy of an earlier one with the same
// key is removed as delete removes a record. With `removeDamaged`, every
// record check reports by itself (a correct answer outside 0 to 2, a text
// without its NUL) is then saved to one side file
// (`name`.damaged-YYYYMMDD-HHMMSS) and removed.
// Adds one line per change to `changes`, in UTF-8; false after showing the
// failure that stopped it.
bool RepairBank(int fd, const std::string& name, bool removeDamaged,
                std::vector<std::string>& changes);

}  // namespace cli
