#pragma once
// The companion's way into the question file: reading it directly, and what
// the program showed when its own commands ran on the headless form.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/headless/headless_form.h"
#include "search/near_duplicates.h"
#include "store/file_descriptor.h"
#include "store/question_record.h"
#include "store/registrero.h"
#include "store/storage_path.h"

namespace cli {

// The question file of a storage prefix, named as typed.
inline std::string BankName(std::string_view prefix) {
  return StorageFileName(prefix, ".DAT");
}

// A message of the program, as its box would show it, on standard error.
void SayBox(const std::string& bankText);

// Closes the question file through the file layer, dropping the lock that
// OpenBank took with it.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor();
  Descriptor(Descriptor&&) noexcept = default;
  // Not assigned: the lock of the one it held would stay behind.
  Descriptor& operator=(Descriptor&&) = delete;
  int get() const { return fd_.get(); }

 private:
  store::FileDescriptor fd_;
};

// Opens the question file of `prefix` for reading only, as no command that
// only reads should create one, and holds the shared lock on it until it is
// closed, so that no record is read half-way through another program's
// rewrite; -1 after showing the failure as the window program shows it.
// With `missing` given, a bank that is not there is no failure: -1 with
// *missing set, and nothing shown.
int OpenBank(const std::string& prefix, bool* missing = nullptr);

// The same for reading and writing, never creating it, under the exclusive
// lock.
int OpenBankForWriting(const std::string& prefix);

// For the commands that run on the form, whose opening would create a
// missing file: a bank that is not there is a problem, not an empty bank.
bool BankThere(const std::string& prefix);

// Every record in file order; false after showing "Mi ne povas legi" when a
// read failed.
bool ReadAll(int fd, const std::string& name, std::vector<registrero>& records);

using search::QuestionSimilarity;
using store::KeyRecord;
using store::SameQuestion;

// Shows everything the program showed in a "Problemo" box, and what it told
// it mended ("Averto", no problem), and forgets the boxes; true when there
// was a problem.
bool Problems(HeadlessForm& form);

}  // namespace cli
