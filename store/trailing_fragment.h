#pragma once
// A trailing fragment, what a crash in the middle of an append leaves, is not
// a question: every program that finds one before it writes saves its bytes
// to a side file beside the bank and cuts it off, so that nothing is lost
// and no torn record is ever made into a question by padding it.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace store {

// "YYYYMMDD-HHMMSS", local time: the suffix of side files and backups.
std::string SideFileTime();

struct SavedFragment {
  std::size_t bytes = 0;   // 0: the file ended in whole records
  std::int64_t after = 0;  // the whole records before it
  std::string side;        // the side file, named as the bank is typed
  // On a failure: what could not be done ("legi", "skribi"), to which file
  // (as typed), and why.
  const char* verb = "";
  std::string file;
  int error = 0;
};

// On fd, open for writing under the exclusive lock, with `size` bytes and
// `name` as typed: when the size is not a whole number of records, writes the
// bytes past the last whole record to `name`.fragment-YYYYMMDD-HHMMSS (-1,
// -2 ... when that is taken, never over an existing file), with the bank's
// permission bits less the umask's, flushes it and its directory, sets the
// change mark, then cuts the bank and flushes it. False on a failure, told
// in `saved`: a side file that was not completed never gets its name, and
// the bank is cut only once its bytes are on the disk elsewhere.
[[nodiscard]] bool SaveTrailingFragment(int fd, off_t size, const std::string& name,
                                        SavedFragment& saved);

}  // namespace store
