#pragma once
// demandaro-cli, the scripting companion: the window program's commands on
// the same question file, driven through the same program logic (the main
// object's commands on the headless form, or the store, search and list
// functions those commands call).
//
// Exit status: 0 done; 1 when the program reported a problem (what the window
// program shows in a "Problemo" box goes to standard error) or, for check,
// when it found something; 2 on bad usage.

namespace cli {

int Main(int argc, char** argv);

}  // namespace cli
