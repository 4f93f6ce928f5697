#include "cli/check.h"

#include <cerrno>
#include <cstring>
#include <map>

#include "cli/output.h"
#include "cli/text.h"
#include "store/file_io.h"
#include "store/registrero.h"

namespace cli {

namespace {

std::string Record(std::int64_t index) {
  return "record " + std::to_string(index + 1) + " (byte " +
         std::to_string(index * static_cast<std::int64_t>(REGISTRERO_GRANDO)) + ")";
}

template <std::size_t N>
bool HasNul(const char (&field)[N]) {
  return std::memchr(field, '\0', N) != nullptr;
}

}  // namespace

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
    std::string key(KampTeksto(r.Kateg));
    key.push_back('\0');
    key += std::to_string(r.Nombro);
    auto [it, added] = keyIndex.try_emplace(key, keys.size());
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
