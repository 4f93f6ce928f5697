#pragma once
// The storage prefix keeps its text as typed and every message names the file
// as typed; only opening maps it to a path here, in one place.

#include <string>
#include <string_view>

// Every backslash is a path separator; a leading drive letter with its colon
// stands for the directory the program was started in, so "C:\MIRLOKAV.DAT"
// opens ./MIRLOKAV.DAT. Without a drive letter it is an ordinary path.
std::string MapStoragePath(std::string_view typed);
