#include "search/bank_duplicates.h"

#include <cerrno>
#include <cstring>

#include "store/file_io.h"
#include "store/new_file.h"

namespace search {

BankRead ReadBankQuestions(int fd, BankQuestions& into) {
  into = BankQuestions{};
  // Only the texts and the keys: a million questions' texts are a sixth of
  // their records. A bank that is a device may never end: it is read up to
  // the limit of a copy, as an export reads it.
  const std::int64_t most = store::CopyLimit(fd) / static_cast<std::int64_t>(REGISTRERO_GRANDO);
  BankRead result;
  const bool read =
      store::ScanBlocks(fd, [&](const registrero* records, std::size_t count, std::int64_t first) {
        for (std::size_t i = 0; i < count; ++i) {
          if (first + static_cast<std::int64_t>(i) >= most) return result.endless = true;
          const registrero& r = records[i];
          into.texts.Add(
              KampTeksto(r.Demando),
              {KampTeksto(r.Respondo[0]), KampTeksto(r.Respondo[1]), KampTeksto(r.Respondo[2])});
          BankKey& key = into.keys.emplace_back();
          std::memcpy(key.category, r.Kateg, sizeof key.category);
          key.number = r.Nombro;
        }
        return false;
      });
  if (!read) result.error = errno != 0 ? errno : EIO;
  return result;
}

}  // namespace search
