#include "cli/backup.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <vector>

#include "cli/bank.h"
#include "form/problem.h"
#include "formats/bank_text.h"
#include "lists/list_io.h"
#include "store/file_layer.h"
#include "store/new_file.h"
#include "store/storage_path.h"
#include "store/trailing_fragment.h"

namespace cli {

bool NameTaken(const std::string& typed) {
  const int fd = store::Open(MapStoragePath(typed).c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) return errno != ENOENT;
  store::Close(fd);
  return true;
}

namespace {

bool IsFolder(const std::string& typed) {
  const int fd = store::Open(MapStoragePath(typed).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  store::Close(fd);
  return true;
}

// Copies the bank, a block at a time, into `put`; false after showing why.
// A bank that is a device stops at the copy limit: /dev/zero never ends.
template <typename Put>
bool CopyBank(int bank, const std::string& bankName, std::int64_t& copied, Put put) {
  const std::int64_t limit = store::CopyLimit(bank);
  std::vector<char> block(65536);
  copied = 0;
  for (;;) {
    const ssize_t got = store::PreadFully(bank, block.data(), block.size(), copied);
    if (got < 0) {
      SayBox(PROBLEMTEKSTO("legi", bankName, errno));
      return false;  // the unfinished copy leaves nothing behind
    }
    if (got == 0) return true;
    if (copied + got > limit) {
      SayBox(PROBLEMTEKSTO("legi", bankName, store::kSenFino));
      return false;
    }
    if (!put(block.data(), static_cast<std::size_t>(got))) return false;
    copied += got;
    if (static_cast<std::size_t>(got) < block.size()) return true;
  }
}

// Whether the file named as typed is the question file `bank` itself.
bool IsBank(const std::string& name, int bank) {
  const int probe = store::Open(MapStoragePath(name).c_str(), O_RDONLY | O_CLOEXEC);
  const bool same = probe >= 0 && lists::SamaDosiero(probe, bank);
  if (probe >= 0) store::Close(probe);
  return same;
}

// What backup prints: how much it copied where.
std::string Copied(std::int64_t size, const std::string& name) {
  const auto grando = static_cast<std::int64_t>(REGISTRERO_GRANDO);
  std::string text = "copied " + std::to_string(size / grando) + " records";
  if (size % grando != 0)
    text += " and a trailing fragment of " + std::to_string(size % grando) + " bytes";
  return text + " to " + ShownPath(name) + "\n";
}

// --force: the file named is replaced as an export replaces its file.
int Replace(Context& c, int bank, const std::string& name) {
  lists::ListWriter out;
  if (!out.Komencu(name, bank)) {
    SayBox(PROBLEMTEKSTO(out.verbo(), name, out.kialo()));
    return kProblem;
  }
  std::int64_t size = 0;
  bool failed = false;
  if (!CopyBank(bank, BankName(c.prefix), size,
                [&](const char* bytes, std::size_t n) {
                  failed = !out.Skribu({bytes, n});
                  return !failed;
                }) &&
      !failed)
    return kProblem;
  if (failed || !out.Finu()) {
    SayBox(PROBLEMTEKSTO(out.verbo(), name, out.kialo()));
    return kProblem;
  }
  c.out = Copied(size, name);
  return kDone;
}

}  // namespace

int Backup(Context& c, const Args& a) {
  std::optional<std::string> file;
  if (!FileArgument(c, a, file)) return c.Usage();
  if (file == "-") return c.Usage("a backup is a file, not standard output");
  // The shared lock for the whole copy: no record is caught half-way
  // through another program's rewrite, and no delete moves one meanwhile.
  Descriptor bank(OpenBank(c.prefix));
  if (bank.get() < 0) return kProblem;

  // A folder takes the copy under the name it would have beside the bank;
  // FILE otherwise names it, replaced only with --force.
  std::string base = c.prefix + "-" + store::SideFileTime();
  const bool named = file && !IsFolder(*file);
  if (file && !named) {
    const std::size_t cut = c.prefix.find_last_of("\\/:");
    std::string folder = *file;
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    base = folder + "/" + (cut == std::string::npos ? c.prefix : c.prefix.substr(cut + 1)) + "-" +
           store::SideFileTime();
  }
  if (named && a.Has("force")) return Replace(c, bank.get(), *file);

  // Otherwise the copy takes a name that nothing has, and never another's:
  // it is made unnamed and linked in only where the name is free, so two
  // backups at once never overwrite one another.
  const auto refuse = [&](const std::string& name) {
    // The bank itself is refused as such, --force or not.
    if (IsBank(name, bank.get())) {
      SayBox(PROBLEMTEKSTO("skribi", name, lists::kEstasLaDemandaro));
    } else {
      Say(ShownPath(name) + " is already there; --force replaces it");
    }
    return kProblem;
  };
  std::string name = named ? *file : base + ".DAT";
  if (named && NameTaken(name)) return refuse(name);  // before copying it all for nothing
  store::NewFile copy;
  if (!copy.Create(MapStoragePath(name), store::CopyMode(bank.get()))) {
    SayBox(PROBLEMTEKSTO("malfermi", name, errno));
    return kProblem;
  }
  std::int64_t size = 0;
  if (!CopyBank(bank.get(), BankName(c.prefix), size, [&](const char* bytes, std::size_t n) {
        if (store::WriteFully(copy.fd(), bytes, n)) return true;
        SayBox(PROBLEMTEKSTO("skribi", name, errno));
        return false;
      }))
    return kProblem;
  for (int n = 1;; ++n) {
    if (copy.Publish(MapStoragePath(name), store::NewFile::Name::kNever)) break;
    if (errno != EEXIST) {
      SayBox(PROBLEMTEKSTO("skribi", name, errno));
      return kProblem;
    }
    if (named) return refuse(name);
    // Another backup took this second's name first: the next one.
    name = base + "-" + std::to_string(n) + ".DAT";
  }
  // A failure here leaves the copy complete under its name: not reported.
  store::FsyncDirectoryOf(MapStoragePath(name).c_str());
  c.out = Copied(size, name);
  return kDone;
}

}  // namespace cli
