#pragma once
// A consistent copy of the question file: the companion's backup and the
// window's, made the one way. The copy is made unnamed and linked in only
// where its name is free, so that two backups at once never overwrite one
// another and a kill leaves no half copy behind.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace store {

// Whether a file (or anything else) is there under the name as typed.
bool NameTaken(const std::string& typed);
// Whether the name as typed is a folder.
bool IsFolder(const std::string& typed);

// The name a backup of the bank of `prefix` takes, without its ".DAT":
// PREFIX-YYYYMMDD-HHMMSS beside the bank, or, with `folder` given, the
// prefix's last part under that stamp in the folder. Both as typed.
std::string BackupBase(const std::string& prefix, const std::string* folder = nullptr);

// What a backup did, or why it did not.
struct Backup {
  enum class Outcome {
    kMade,    // the copy is complete under `name`
    kFailed,  // what could not be done to which file, and why, below
    kTaken,   // the name asked for is another file's
    kTheBank  // the name asked for is the question file itself
  };
  Outcome outcome = Outcome::kFailed;
  std::string name;        // the copy's name as typed (or the name refused)
  std::int64_t bytes = 0;  // copied: the whole records and any fragment after them
  // kFailed: "malfermi", "legi" or "skribi", the file as typed, and an error
  // number or, when there is none, the reason as a box gives it.
  const char* verb = "";
  std::string file;
  int error = 0;
  std::string reason;

  // The "Problemo" text of a failure, as every program shows it.
  std::string Problem() const;
};

// Copies `bank` (whose name as typed is bankName) into `put`, a block at a
// time, from its start to its end: false when a read failed or a bank that
// is a device went past the copy limit (told in `why`), or when put said
// false (then `why` is left to put). The caller holds the shared lock, so
// that no record is caught half-way through another program's rewrite.
bool CopyBank(int bank, const std::string& bankName, std::int64_t& copied,
              const std::function<bool(const char*, std::size_t)>& put, Backup& why);

// Copies `bank` under the shared lock the caller holds. With `named`, to the
// file `target` (as typed), which must not be there yet (kTaken, or kTheBank
// when it is the bank itself); otherwise to target + ".DAT", or -1.DAT, -2.DAT
// ... when another backup took that name first. The copy has the bank's
// permission bits, is on the disk, and its folder flushed.
Backup MakeBackup(int bank, const std::string& bankName, const std::string& target, bool named);

}  // namespace store
