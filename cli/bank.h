#pragma once
// The companion's way into the question file: reading it directly, and what
// the program showed when its own commands ran on the headless form.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/headless/headless_form.h"
#include "store/registrero.h"
#include "store/storage_path.h"

namespace cli {

// The question file of a storage prefix, named as typed.
inline std::string BankName(std::string_view prefix) {
  return StorageFileName(prefix, ".DAT");
}

// A message of the program, as its box would show it, on standard error.
void SayBox(const std::string& bankText);

// Closes the question file through the store's I/O, as it was opened.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor();
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Opens the question file of `prefix` for reading only, as no command that
// only reads should create one; -1 after showing the failure as the window
// program shows it.
int OpenBank(const std::string& prefix);

// For the commands that run on the form, whose opening would create a
// missing file: a bank that is not there is a problem, not an empty bank.
bool BankThere(const std::string& prefix);

// Every record in file order.
std::vector<registrero> ReadAll(int fd);

// A scratch record with this key alone: empty texts, BonaResp 0. At most
// the field's width of the category is taken.
registrero KeyRecord(std::string_view category, std::int16_t number);

// A scratch directory, removed however the command ends; its path is empty
// when none could be made.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Shows everything the program showed in a "Problemo" box, and forgets the
// boxes; true when there was one.
bool Problems(HeadlessForm& form);

}  // namespace cli
