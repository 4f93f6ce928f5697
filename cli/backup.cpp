#include "cli/backup.h"

#include <fcntl.h>

#include <cerrno>
#include <ctime>
#include <optional>
#include <vector>

#include "cli/bank.h"
#include "form/problem.h"
#include "formats/bank_text.h"
#include "lists/list_io.h"
#include "store/file_layer.h"
#include "store/storage_path.h"

namespace cli {

std::string TimeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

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

}  // namespace

int Backup(Context& c, const Args& a) {
  std::optional<std::string> file;
  if (!FileArgument(c, a, file)) return c.Usage();
  if (file == "-") return c.Usage("a backup is a file, not standard output");
  // The shared lock for the whole copy: no record is caught half-way
  // through another program's rewrite, and no delete moves one meanwhile.
  Descriptor bank(OpenBank(c.prefix));
  if (bank.get() < 0) return kProblem;

  std::string name;
  if (file && IsFolder(*file)) {
    // Into the folder, under the name it would have beside the bank.
    const std::size_t cut = c.prefix.find_last_of("\\/:");
    std::string folder = *file;
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    const std::string base = folder + "/" +
                             (cut == std::string::npos ? c.prefix : c.prefix.substr(cut + 1)) +
                             "-" + TimeStamp();
    name = base + ".DAT";
    for (int n = 1; NameTaken(name); ++n) name = base + "-" + std::to_string(n) + ".DAT";
  } else if (file) {
    name = *file;
    if (!a.Has("force") && NameTaken(name)) {
      // The bank itself is refused as such, --force or not.
      const int probe = store::Open(MapStoragePath(name).c_str(), O_RDONLY | O_CLOEXEC);
      const bool isBank = probe >= 0 && lists::SamaDosiero(probe, bank.get());
      if (probe >= 0) store::Close(probe);
      if (isBank) {
        SayBox(PROBLEMTEKSTO("skribi", name, lists::kEstasLaDemandaro));
      } else {
        Say(ShownPath(name) + " is already there; --force replaces it");
      }
      return kProblem;
    }
  } else {
    const std::string base = c.prefix + "-" + TimeStamp();
    name = base + ".DAT";
    for (int n = 1; NameTaken(name); ++n) name = base + "-" + std::to_string(n) + ".DAT";
  }

  lists::ListWriter out;
  if (!out.Komencu(name, bank.get())) {
    SayBox(PROBLEMTEKSTO(out.verbo(), name, out.kialo()));
    return kProblem;
  }
  std::vector<char> block(65536);
  off_t at = 0;
  for (;;) {
    const ssize_t got = store::PreadFully(bank.get(), block.data(), block.size(), at);
    if (got < 0) {
      SayBox(PROBLEMTEKSTO("legi", BankName(c.prefix), errno));
      return kProblem;  // the unfinished output leaves nothing behind
    }
    if (got == 0) break;
    if (!out.Skribu({block.data(), static_cast<std::size_t>(got)})) break;
    at += got;
    if (static_cast<std::size_t>(got) < block.size()) break;
  }
  if (!out.Finu()) {
    SayBox(PROBLEMTEKSTO(out.verbo(), name, out.kialo()));
    return kProblem;
  }
  const auto size = static_cast<std::size_t>(at);
  c.out = "copied " + std::to_string(size / REGISTRERO_GRANDO) + " records";
  if (size % REGISTRERO_GRANDO != 0)
    c.out += " and a trailing fragment of " + std::to_string(size % REGISTRERO_GRANDO) + " bytes";
  c.out += " to " + ShownPath(name) + "\n";
  return kDone;
}

}  // namespace cli
