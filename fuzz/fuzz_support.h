#pragma once
// What the fuzz targets share: a directory for their files, whole-file reads
// and writes, records compared without the program's own helpers, and a
// check that stops the run with a readable reason.

#include <cstddef>
#include <string>
#include <vector>

#include "store/registrero.h"

namespace fuzz {

[[noreturn]] void Fail(const char* what, const char* file, int line);
#define FUZZ_CHECK(condition) ((condition) ? void() : ::fuzz::Fail(#condition, __FILE__, __LINE__))

// A fresh directory, in memory where /dev/shm allows, removed at exit.
std::string MakeDir();

std::string ReadAll(const std::string& path);
void WriteAll(const std::string& path, const std::string& bytes);
// Replaces the whole content of an open file.
void SetContent(int fd, const std::string& bytes);
// The contents of the side files that writers saved trailing fragments of
// `bank` to (`bank`.fragment-*), which are removed.
std::vector<std::string> TakeSideFiles(const std::string& bank);

// The file's records as a scan delivers them: a trailing fragment too, its
// missing bytes zero.
std::vector<registrero> Records(const std::string& bytes);
std::string Bytes(const registrero& r);

// A text up to its NUL, never past its field.
template <std::size_t N>
std::string Text(const char (&field)[N]) {
  std::size_t n = 0;
  while (n < N && field[n] != '\0') ++n;
  return std::string(field, n);
}
inline bool SameKey(const registrero& a, const registrero& b) {
  return a.Nombro == b.Nombro && Text(a.Kateg) == Text(b.Kateg);
}
// Keys, texts and the correct answer: what the list file carries.
bool SameQuestion(const registrero& a, const registrero& b);
// Every text ends with a NUL inside its field.
bool Terminated(const registrero& r);

// Whether the import takes the list file at `path` for UTF-8 and folds its
// texts; the exact models of these targets are of a Windows-1252 list.
bool ReadsAsUtf8(const std::string& path);

}  // namespace fuzz
