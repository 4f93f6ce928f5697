#pragma once
// The main of a benchmark program that keeps its generated banks in one
// folder: --bank_dir=DIR names it, and it is kept; without it a fresh
// temporary folder "demandaro-NAME-XXXXXX" is made and removed at the end.

#include <string>

namespace benchbank {

int RunWithBankDir(int argc, char** argv, const char* name, std::string& bankDir);

}  // namespace benchbank
