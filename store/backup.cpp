/*
 * Copies the open question file, block by block, into a NewFile that gets its name only once every
 * byte is written. A fixed name is checked before the copying and again when it is published,
 * since it may appear in between; a generated one moves on to a numbered name instead. A failed
 * read or write ends in a Backup whose verb, file and error or reason Problem turns into text.
 */
#include "store/backup.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "form/problem.h"
#include "store/file_layer.h"
#include "store/new_file.h"
#include "store/storage_path.h"
#include "store/trailing_fragment.h"

namespace store {

namespace {

// Whether the file named as typed is the question file `bank` itself.
bool IsBank(const std::string& name, int bank) {
  const int probe = Open(MapStoragePath(name).c_str(), O_RDONLY | O_CLOEXEC);
  if (probe < 0) return false;
  struct stat a {
  }, b{};
  // Device and inode together identify a file, so another spelling, a symbolic link or a hard link
  // to the bank is recognised too. A name that cannot be opened for reading counts as not the
  // bank.
  const bool same =
      Fstat(probe, a) == 0 && Fstat(bank, b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
  Close(probe);
  return same;
}

Backup Failed(const char* verb, const std::string& file, int error, std::string reason = {}) {
  Backup b;
  b.verb = verb;
  b.file = file;
  b.error = error;
  b.reason = std::move(reason);
  return b;
}

Backup Refused(const std::string& name, int bank) {
  Backup b;
  b.name = name;
  if (IsBank(name, bank)) {
    // Told as a failure to write, as an export over the bank is.
    b = Failed("skribi", name, 0, kEstasLaDemandaro);
    b.name = name;
    b.outcome = Backup::Outcome::kTheBank;
    return b;
  }
  b.outcome = Backup::Outcome::kTaken;
  return b;
}

}  // namespace

bool NameTaken(const std::string& typed) {
  const int fd = Open(MapStoragePath(typed).c_str(), O_PATH | O_CLOEXEC);
  // Only ENOENT means free: a name that cannot be examined, for lack of permission for instance,
  // counts as taken.
  if (fd < 0) return errno != ENOENT;
  Close(fd);
  return true;
}

bool IsFolder(const std::string& typed) {
  const int fd = Open(MapStoragePath(typed).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  Close(fd);
  return true;
}

std::string BackupBase(const std::string& prefix, const std::string* folder) {
  if (folder == nullptr) return prefix + "-" + SideFileTime();
  // The folder /tmp/x/ and the prefix D:\KV\BANK give /tmp/x/BANK- and the stamp: the cut falls at
  // the last separator of either style or at the drive's colon.
  const std::size_t cut = prefix.find_last_of("\\/:");
  std::string base = *folder;
  while (base.size() > 1 && (base.back() == '/' || base.back() == '\\')) base.pop_back();
  return base + "/" + (cut == std::string::npos ? prefix : prefix.substr(cut + 1)) + "-" +
         SideFileTime();
}

std::string Backup::Problem() const {
  return error != 0 ? PROBLEMTEKSTO(verb, file, error) : PROBLEMTEKSTO(verb, file, reason);
}

bool CopyBank(int bank, const std::string& bankName, std::int64_t& copied,
              const std::function<bool(const char*, std::size_t)>& put, Backup& why) {
  // A bank that is a device stops at the copy limit: /dev/zero never ends.
  const std::int64_t limit = CopyLimit(bank);
  std::vector<char> block(65536);
  copied = 0;
  for (;;) {
    const ssize_t got = PreadFully(bank, block.data(), block.size(), copied);
    if (got < 0) {
      why = Failed("legi", bankName, errno);
      return false;  // the unfinished copy leaves nothing behind
    }
    if (got == 0) return true;
    // Checked before the block is handed on, so put never receives more than limit bytes in all.
    if (copied + got > limit) {
      why = Failed("legi", bankName, 0, kSenFino);
      return false;
    }
    if (!put(block.data(), static_cast<std::size_t>(got))) return false;
    copied += got;
    // PreadFully comes back short only at the end, so a short block saves one more read. A bank of
    // exactly 65536 bytes fills the first block and ends at the next, empty read.
    if (static_cast<std::size_t>(got) < block.size()) return true;
  }
}

Backup MakeBackup(int bank, const std::string& bankName, const std::string& target, bool named) {
  std::string name = named ? target : target + ".DAT";
  if (named && NameTaken(name)) return Refused(name, bank);  // before copying it all for nothing
  NewFile copy;
  if (!copy.Create(MapStoragePath(name), CopyMode(bank))) return Failed("malfermi", name, errno);
  Backup result;
  if (!CopyBank(
          bank, bankName, result.bytes,
          [&](const char* bytes, std::size_t n) {
            if (WriteFully(copy.fd(), bytes, n)) return true;
            // Replaces the whole result, the byte count included, so a failed backup reports 0
            // bytes.
            result = Failed("skribi", name, errno);
            return false;
          },
          result))
    return result;
  for (int n = 1;; ++n) {
    if (copy.Publish(MapStoragePath(name), NewFile::Name::kNever)) break;
    if (errno != EEXIST) return Failed("skribi", name, errno);
    if (named) return Refused(name, bank);
    // Another backup took this second's name first: the next one.
    name = target + "-" + std::to_string(n) + ".DAT";
  }
  // A failure here leaves the copy complete under its name: not reported.
  FsyncDirectoryOf(MapStoragePath(name).c_str());
  result.outcome = Backup::Outcome::kMade;
  result.name = name;
  return result;
}

}  // namespace store
