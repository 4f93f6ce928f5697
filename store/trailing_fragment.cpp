#include "store/trailing_fragment.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <ctime>

#include "store/change_mark.h"
#include "store/file_layer.h"
#include "store/new_file.h"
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
  // Made unnamed and named only once it is whole and on the disk, never over
  // another file, so that nothing half-made stays behind whatever ends the
  // program; a copy of a private bank stays private.
  const std::string base = name + ".fragment-" + SideFileTime();
  std::string side = base;
  NewFile out;
  if (!out.Create(MapStoragePath(side), CopyMode(fd)) ||
      !WriteFully(out.fd(), bytes.data(), bytes.size()))
    return Fail(saved, "skribi", side, errno);
  for (int n = 1; !out.Publish(MapStoragePath(side), NewFile::Name::kNever); ++n) {
    if (errno != EEXIST) return Fail(saved, "skribi", side, errno);
    side = base + "-" + std::to_string(n);
  }
  // The bank loses the bytes only once the side file's name is on the disk;
  // a name that may not be is taken back, as the bank keeps the bytes.
  int error = FsyncDirectoryOf(MapStoragePath(side).c_str());
  if (error != 0) {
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
