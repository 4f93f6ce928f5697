#include "store/trailing_fragment.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <ctime>

#include "store/change_mark.h"
#include "store/file_layer.h"
#include "store/registrero.h"
#include "store/storage_path.h"

namespace store {

namespace {

bool Fail(SavedFragment& saved, const char* verb, const std::string& file, int error) {
  saved.verb = verb;
  saved.file = file;
  saved.error = error != 0 ? error : EIO;
  return false;
}

}  // namespace

std::string SideFileTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

bool SaveTrailingFragment(int fd, off_t size, const std::string& name, SavedFragment& saved) {
  saved = {};
  const auto whole = static_cast<off_t>(REGISTRERO_GRANDO);
  const auto fragment = static_cast<std::size_t>(size % whole);
  if (fragment == 0) return true;
  const off_t at = size - static_cast<off_t>(fragment);
  std::string bytes(fragment, '\0');
  if (PreadFully(fd, bytes.data(), fragment, at) != static_cast<ssize_t>(fragment))
    return Fail(saved, "legi", name, errno);
  struct stat bank {};
  if (Fstat(fd, bank) != 0) return Fail(saved, "legi", name, errno);
  const mode_t mode = bank.st_mode & 0666;

  const std::string base = name + ".fragment-" + SideFileTime();
  std::string side = base;
  int out = -1;
  for (int n = 1;; ++n) {
    out = Open(MapStoragePath(side).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (out >= 0 || errno != EEXIST) break;
    side = base + "-" + std::to_string(n);
  }
  if (out < 0) return Fail(saved, "skribi", side, errno);
  // A copy of a private bank stays private, whatever the umask would allow;
  // and it is on the disk, under its name, before the bank loses the bytes.
  bool written =
      Fchmod(out, mode) == 0 && WriteFully(out, bytes.data(), bytes.size()) && Fsync(out) == 0;
  int error = errno;
  if (Close(out) != 0 && written) {
    written = false;
    error = errno;
  }
  if (written) {
    error = FsyncDirectoryOf(MapStoragePath(side).c_str());
    written = error == 0;
  }
  if (!written) {
    // Nothing half-made stays behind: the bank still holds the bytes.
    Unlink(MapStoragePath(side).c_str());
    return Fail(saved, "skribi", side, error);
  }
  if ((error = LeaveChangeMark(fd)) != 0) return Fail(saved, "skribi", name, error);
  if (Ftruncate(fd, at) != 0 || Fdatasync(fd) != 0) return Fail(saved, "skribi", name, errno);
  saved.bytes = fragment;
  saved.after = static_cast<std::int64_t>(at / whole);
  saved.side = side;
  return true;
}

}  // namespace store
