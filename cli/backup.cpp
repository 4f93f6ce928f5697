#include "cli/backup.h"

#include <cstdint>
#include <optional>

#include "cli/bank.h"
#include "form/problem.h"
#include "lists/list_io.h"
#include "store/backup.h"
#include "store/storage_path.h"

namespace cli {

bool NameTaken(const std::string& typed) {
  return store::NameTaken(typed);
}

namespace {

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
  store::Backup why;
  if (!store::CopyBank(
          bank, BankName(c.prefix), size,
          [&](const char* bytes, std::size_t n) {
            failed = !out.Skribu({bytes, n});
            return !failed;
          },
          why) &&
      !failed) {
    SayBox(why.Problem());
    return kProblem;
  }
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
  const bool named = file && !store::IsFolder(*file);
  if (named && a.Has("force")) return Replace(c, bank.get(), *file);
  const store::Backup made = store::MakeBackup(
      bank.get(), BankName(c.prefix),
      named ? *file : store::BackupBase(c.prefix, file ? &*file : nullptr), named);
  using Outcome = store::Backup::Outcome;
  switch (made.outcome) {
    case Outcome::kMade: c.out = Copied(made.bytes, made.name); return kDone;
    case Outcome::kTaken:
      Say(ShownPath(made.name) + " is already there; --force replaces it");
      break;
    case Outcome::kTheBank:  // refused as such, --force or not
    case Outcome::kFailed: SayBox(made.Problem()); break;
  }
  return kProblem;
}

}  // namespace cli
