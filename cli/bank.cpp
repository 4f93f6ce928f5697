#include "cli/bank.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/command.h"
#include "form/problem.h"
#include "formats/bank_text.h"
#include "store/file_io.h"
#include "store/file_lock.h"
#include "store/new_file.h"
#include "store/storage_path.h"

namespace cli {

void SayBox(const std::string& bankText) {
  // The box names a file as typed; at a terminal it goes by its path, but
  // for a file argument, which Say names as given.
  std::string text = bankText;
  for (const char* verb : {"malfermi ", "skribi ", "legi "}) {
    const std::string lead = std::string("Mi ne povas ") + verb;
    if (text.compare(0, lead.size(), lead) != 0) continue;
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string typed = text.substr(lead.size(), end - lead.size());
    if (!IsFileArgument(typed)) {
      Say(lead + ShownPath(typed) + formats::FromBank(text.substr(end)));
      return;
    }
  }
  Say(formats::FromBank(text));
}

Descriptor::~Descriptor() {
  // The owner closes it after.
  if (fd_.get() >= 0) store::ReleaseLock(fd_.get());
}

namespace {

// The bank of `prefix` opened with `flags`, never created, and held under the
// lock `kind` until it is closed; -1 after showing the failure, or with
// *missing set when it is not there and `missing` is given.
int OpenLocked(const std::string& prefix, int flags, store::Lock kind, bool* missing) {
  const std::string name = BankName(prefix);
  if (missing != nullptr) *missing = false;
  const int fd = store::Open(MapStoragePath(name).c_str(), flags | O_CLOEXEC);
  if (fd < 0) {
    if (missing != nullptr && errno == ENOENT) {
      *missing = true;
      return -1;
    }
    const int error = errno;
    SayBox(PROBLEMTEKSTO("malfermi", name, error));
    if (error == ENOENT)
      Say("there is no bank " + ShownPath(name) +
          " yet: add or import creates it, and --prefix picks another");
    return -1;
  }
  // A directory opens for reading, and would read as a bank of fragments.
  struct stat st {};
  if (store::Fstat(fd, st) == 0 && S_ISDIR(st.st_mode)) {
    SayBox(PROBLEMTEKSTO("malfermi", name, EISDIR));
    store::Close(fd);
    return -1;
  }
  if (store::HoldLock(fd, kind) != 0) {
    SayBox(
        PROBLEMTEKSTO(kind == store::Lock::kShared ? "legi" : "skribi", name, store::kLockTaken));
    store::Close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int OpenBank(const std::string& prefix, bool* missing) {
  return OpenLocked(prefix, O_RDONLY, store::Lock::kShared, missing);
}

int OpenBankForWriting(const std::string& prefix) {
  return OpenLocked(prefix, O_RDWR, store::Lock::kExclusive, nullptr);
}

bool BankThere(const std::string& prefix) {
  Descriptor fd(OpenBank(prefix));
  // The lock ends with this return, so the answer holds for this moment alone.
  return fd.get() >= 0;
}

bool ReadAll(int fd, const std::string& name, std::vector<registrero>& records) {
  const store::WholeRead read = store::ReadWholeFile(fd, records);
  if (read.error != 0) SayBox(PROBLEMTEKSTO("legi", name, read.error));
  if (read.endless) SayBox(PROBLEMTEKSTO("legi", name, store::kSenFino));
  return read.ok();
}

bool Problems(HeadlessForm& form) {
  bool any = false;
  for (const auto& box : form.backend().messageBoxes()) {
    // What the program mended on its way is told too, but is no problem.
    if (box.caption == "Averto") SayBox(box.text);
    if (box.caption != "Problemo") continue;
    SayBox(box.text);
    any = true;
  }
  form.backend().ClearMessageBoxes();
  return any;
}

}  // namespace cli
