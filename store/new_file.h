#pragma once
// A file that appears under its name whole or not at all, and that a kill
// cannot leave behind half-written: the exports', the backups' and the side
// files' way of making a file.
//
// It is made unnamed (O_TMPFILE) in the directory where it is to appear and
// linked into place only once it is complete and on the disk, so nothing is
// left of it whatever ends the program. Where the file system lacks unnamed
// files, it is a named temporary beside its target ("NAME.tmp-XXXXXX"),
// removed on failure and when SIGINT, SIGTERM or SIGHUP ends the program;
// only SIGKILL (or a crash) can then leave it behind.

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace store {

class NewFile {
 public:
  NewFile() = default;
  ~NewFile();  // a file never put in place is gone with it
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // Makes the file in the directory of `path` (a path already mapped), with
  // the permission bits `mode` (before the umask), open for reading and
  // writing. False with errno set.
  [[nodiscard]] bool Create(const std::string& path, mode_t mode);
  int fd() const { return fd_; }

  enum class Name { kReplace, kNever };
  // Flushes the file to the disk, closes it and gives it the name `path`, in
  // the directory it was made in: replacing what is there, or never (then
  // false with errno EEXIST when the name is taken, and the file stays ready
  // for another name). False with errno set; the file is then not in place.
  // The new name is durable once the caller flushes its directory
  // (FsyncDirectoryOf).
  [[nodiscard]] bool Publish(const std::string& path, Name how);

 private:
  bool Flush();
  bool LinkAs(const std::string& path);

  int fd_ = -1;
  bool flushed_ = false;
  std::string temp_;  // the named temporary, while there is one
  int slot_ = -1;     // its place among the names removed on a signal
};

// The directory part of a path: "." when it has none.
std::string DirectoryOf(const std::string& path);

// The file mode of a copy of the file `fd`, as cp gives it: its permission
// bits without the umask's. 0666 less the umask when fd cannot be read.
mode_t CopyMode(int fd);

// A copy of the question file reads it to its end. A device or pipe (a bank
// that is a link to /dev/zero) may never end, so a copy of one stops after
// this many bytes (1 GiB, about 2.5 million questions) and says so. Tests
// lower it.
std::int64_t& LongestCopyOfADevice();
// The bytes a copy of `fd` may read: no limit (INT64_MAX) for a regular
// file, LongestCopyOfADevice() for anything else or when fstat fails.
std::int64_t CopyLimit(int fd);
// Why a copy stopped at that limit, as a "Problemo" message gives a reason.
inline constexpr char kSenFino[] = "Ghi ne estas dosiero kaj ne finighas";
// Why an export, an import or a backup refuses a file: it is the question
// file itself, under whatever name or link.
inline constexpr char kEstasLaDemandaro[] = "Tio estas la dosiero de la demandoj";

}  // namespace store
