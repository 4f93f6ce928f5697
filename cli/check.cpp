#include "cli/check.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <unordered_map>

#include "cli/backup.h"
#include "cli/bank.h"
#include "cli/output.h"
#include "form/problem.h"
#include "formats/bank_text.h"
#include "store/file_io.h"
#include "store/new_file.h"
#include "store/record_removal.h"
#include "store/registrero.h"
#include "store/storage_path.h"
#include "store/trailing_fragment.h"

namespace cli {

namespace {

// Indexes count from 0 in the code and from 1 in the text: index 0 gives "record 1 (byte 0)".
std::string Record(std::int64_t index) {
  return "record " + std::to_string(index + 1) + " (byte " +
         std::to_string(index * static_cast<std::int64_t>(REGISTRERO_GRANDO)) + ")";
}

template <std::size_t N>
bool HasNul(const char (&field)[N]) {
  // The search stops at the field's width, taken from the array type, where strlen would run on
  // past a field without a NUL.
  return std::memchr(field, '\0', N) != nullptr;
}

// Writes `bytes` to a new side file, never over an existing one, as private
// as the bank `bankFd`; its name as typed, or empty after showing the
// failure. The name appears only once every byte is on the disk, so a full
// disk leaves no empty side file.
std::string SaveSideFile(const std::string& base, const std::string& bytes, int bankFd) {
  std::string name = base;
  store::NewFile side;
  if (!side.Create(MapStoragePath(name), store::CopyMode(bankFd)) ||
      !store::WriteFully(side.fd(), bytes.data(), bytes.size())) {
    SayBox(PROBLEMTEKSTO("skribi", name, errno));
    return {};
  }
  for (int n = 1; !side.Publish(MapStoragePath(name), store::NewFile::Name::kNever); ++n) {
    if (errno != EEXIST) {
      SayBox(PROBLEMTEKSTO("skribi", name, errno));
      return {};
    }
    name = base + "-" + std::to_string(n);
  }
  // On the disk, under its name, before the bank loses the bytes; a name
  // that may not be is taken back, as the bank keeps them.
  if (const int error = store::FsyncDirectoryOf(MapStoragePath(name).c_str()); error != 0) {
    store::Unlink(MapStoragePath(name).c_str());
    SayBox(PROBLEMTEKSTO("skribi", name, error));
    return {};
  }
  return name;
}

// Whether check reports the record itself: a correct answer outside 0 to 2,
// or a text without its NUL.
bool Damaged(const registrero& r) {
  return r.BonaResp < 0 || r.BonaResp > 2 || !HasNul(r.Kateg) || !HasNul(r.Demando) ||
         !HasNul(r.Respondo[0]) || !HasNul(r.Respondo[1]) || !HasNul(r.Respondo[2]);
}

// Saves the damaged records of the `count` whole ones to one side file, the
// records back to back as in the bank, and removes them; false after showing
// the failure, which leaves every one in the bank.
bool RemoveDamaged(int fd, const std::string& name, std::int64_t& count,
                   std::vector<std::string>& changes) {
  std::vector<registrero> records;
  if (!ReadAll(fd, name, records)) return false;
  std::vector<std::int64_t> damaged;
  std::string bytes;
  for (std::int64_t i = 0; i < count; ++i) {
    const registrero& r = records[static_cast<std::size_t>(i)];
    if (!Damaged(r)) continue;
    damaged.push_back(i);
    bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
  }
  if (damaged.empty()) return true;
  const std::string side = SaveSideFile(name + ".damaged-" + store::SideFileTime(), bytes, fd);
  if (side.empty()) return false;
  // From the end, as the copies are.
  for (auto it = damaged.rbegin(); it != damaged.rend(); ++it) {
    int error = 0;
    if (!store::RemoveRecord(fd, *it, count, error)) {
      SayBox(PROBLEMTEKSTO("skribi", name, error));
      return false;
    }
    --count;
  }
  for (std::size_t i = 0; i < damaged.size(); ++i)
    changes.push_back("saved " + Record(damaged[i]) + ", key " +
                      KeyText(records[static_cast<std::size_t>(damaged[i])]) + ", as record " +
                      std::to_string(i + 1) + " of " + ShownPath(side) + " and removed it");
  return true;
}

}  // namespace

bool RepairBank(int fd, const std::string& name, bool removeDamaged,
                std::vector<std::string>& changes) {
  const off_t size = store::Ops().size(fd);
  if (size < 0) {
    SayBox(PROBLEMTEKSTO("legi", name, errno));
    return false;
  }
  std::int64_t count = size / static_cast<off_t>(REGISTRERO_GRANDO);
  store::SavedFragment saved;
  if (!store::SaveTrailingFragment(fd, size, name, saved)) {
    SayBox(PROBLEMTEKSTO(saved.verb, saved.file, saved.error));
    return false;
  }
  if (saved.bytes > 0)
    changes.push_back("saved the trailing fragment of " + std::to_string(saved.bytes) +
                      " bytes after record " + std::to_string(count) + " to " +
                      ShownPath(saved.side) + " and cut it off");

  // Every record that repeats an earlier one byte for byte, with that one.
  std::vector<registrero> records;
  if (!ReadAll(fd, name, records)) return false;
  std::unordered_map<std::string, std::vector<std::int64_t>> seen;
  std::vector<std::pair<std::int64_t, std::int64_t>> copies;
  for (std::int64_t i = 0; i < count; ++i) {
    const registrero& r = records[static_cast<std::size_t>(i)];
    auto& earlier = seen[ShlosiloDe(r)];
    const auto same = std::find_if(earlier.begin(), earlier.end(), [&](std::int64_t e) {
      return std::memcmp(&records[static_cast<std::size_t>(e)], &r, sizeof r) == 0;
    });
    if (same != earlier.end())
      copies.emplace_back(i, *same);
    else
      earlier.push_back(i);
  }
  // From the end, so that the record moved into each slot is never one still
  // to be removed.
  for (auto it = copies.rbegin(); it != copies.rend(); ++it) {
    int error = 0;
    if (!store::RemoveRecord(fd, it->first, count, error)) {
      SayBox(PROBLEMTEKSTO("skribi", name, error));
      return false;
    }
    --count;
    changes.push_back("removed " + Record(it->first) + ", key " +
                      KeyText(records[static_cast<std::size_t>(it->first)]) +
                      ": a copy of record " + std::to_string(it->second + 1));
  }
  return !removeDamaged || RemoveDamaged(fd, name, count, changes);
}

std::vector<std::string> CheckBank(int fd) {
  std::vector<std::string> findings;
  const off_t size = store::Ops().size(fd);
  if (size < 0) {
    findings.push_back(std::string("the size of the file cannot be read: ") + std::strerror(errno));
    return findings;
  }
  const auto whole = static_cast<std::int64_t>(size / static_cast<off_t>(REGISTRERO_GRANDO));
  const auto fragment = static_cast<std::int64_t>(size % static_cast<off_t>(REGISTRERO_GRANDO));

  // Every key with the records that hold it, in the order of first occurrence.
  std::map<std::string, std::size_t> keyIndex;
  std::vector<std::pair<std::string, std::vector<std::int64_t>>> keys;
  std::int64_t delivered = 0;
  store::ScanRecords(fd, [&](const registrero& r, std::int64_t index) {
    delivered = index + 1;
    // A fragment's missing bytes hold no data: it is only reported as such.
    if (index >= whole) return false;
    const std::string where = Record(index) + ", key " + KeyText(r) + ": ";
    if (r.BonaResp < 0 || r.BonaResp > 2)
      findings.push_back(where + "the correct answer (BonaResp) is " + std::to_string(r.BonaResp) +
                         ", outside 0 to 2");
    if (!HasNul(r.Kateg))
      findings.push_back(where + "the category (Kateg) has no NUL within its 16 bytes");
    if (!HasNul(r.Demando))
      findings.push_back(where + "the question (Demando) has no NUL within its 201 bytes");
    for (int i = 0; i < 3; ++i)
      if (!HasNul(r.Respondo[i]))
        findings.push_back(where + "answer " + std::string(1, static_cast<char>('a' + i)) +
                           " (Respondo " + std::to_string(i + 1) +
                           ") has no NUL within its 61 bytes");
    auto [it, added] = keyIndex.try_emplace(ShlosiloDe(r), keys.size());
    if (added) keys.push_back({KeyText(r), {}});
    keys[it->second].second.push_back(index);
    return false;
  });

  for (const auto& [key, at] : keys) {
    if (at.size() < 2) continue;
    std::string line = "key " + key + " occurs " + std::to_string(at.size()) + " times: records";
    for (std::size_t i = 0; i < at.size(); ++i)
      line += (i == 0 ? " " : ", ") + std::to_string(at[i] + 1);
    line += "; only record " + std::to_string(at[0] + 1) + " can be reached by its key";
    findings.push_back(line);
  }
  const std::int64_t expected = whole + (fragment > 0 ? 1 : 0);
  if (delivered < expected)
    findings.push_back("reading stopped after " + std::to_string(delivered) + " of " +
                       std::to_string(whole) + " records: a read failed");
  if (fragment > 0)
    findings.push_back("a trailing fragment of " + std::to_string(fragment) +
                       " bytes follows record " + std::to_string(whole) + " (byte " +
                       std::to_string(whole * static_cast<std::int64_t>(REGISTRERO_GRANDO)) + ")");
  return findings;
}

}  // namespace cli
