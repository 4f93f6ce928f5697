#pragma once
// The storage prefix keeps its text as typed and every message names the file
// as typed; only opening maps it to a path here, in one place.

#include <string>
#include <string_view>

#include "platform/window_api.h"

// Every backslash is a path separator; a leading drive letter with its colon
// stands for the directory the program was started in, so "C:\MIRLOKAV.DAT"
// opens ./MIRLOKAV.DAT. Without a drive letter it is an ordinary path. Names
// on the disk are UTF-8, as every other Linux program reads them: the typed
// Windows-1252 text is converted, so "C:\Z\xFCrich.DAT" opens ./Zürich.DAT.
std::string MapStoragePath(std::string_view typed);

// The same mapping of a name that already is the disk's bytes (a command
// line's argument, as the shell gave it); its bytes are not converted.
std::string MapGivenPath(std::string_view given);

// A file of a storage prefix as typed: the prefix, then the extension (".DAT"
// the question file, ".LIS" the list file), nothing between and nothing mapped.
std::string StorageFileName(std::string_view prefix, std::string_view extension);

// The same for the prefix in "Diskstokejo" of hw's form, read as the classic
// buffer did: at most its first 119 characters.
std::string TypedStorageFileName(HWINDOW hw, std::string_view extension);
