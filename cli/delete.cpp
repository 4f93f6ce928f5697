/*
 * Deletes one question, named by category and number, from a bank file and outputs its text.
 * Control runs from parsing the arguments through opening the bank, refusing a trailing fragment
 * and finishing any earlier interrupted delete, to the scan and the removal. That order matters
 * because the scan and the removal both rely on the record count the earlier steps settle.
 */
#include "cli/delete.h"

#include <cerrno>

#include "cli/bank.h"
#include "cli/output.h"
#include "cli/text.h"
#include "form/problem.h"
#include "lists/list_content.h"
#include "store/file_io.h"
#include "store/file_lock.h"
#include "store/record_removal.h"

namespace cli {

bool FinishInterruptedDelete(int fd, const std::string& name, std::int64_t& count) {
  std::int64_t earlier = -1;
  int error = 0;
  if (!store::FindLeftCopy(fd, count, earlier, error)) {
    SayBox(PROBLEMTEKSTO("legi", name, error));
    return false;
  }
  // A negative index means that no copy was left, so count stays as it is.
  if (earlier < 0) return true;
  if (!store::RemoveRecord(fd, count - 1, count, error)) {
    SayBox(PROBLEMTEKSTO("skribi", name, error));
    return false;
  }
  // count is not lowered yet, so it is the cut record's number from 1, while earlier counts from
  // 0: with count 10 and earlier 3 this reports record 10, a copy of record 4.
  Say("finished an interrupted delete: cut record " + std::to_string(count) +
      ", a copy of record " + std::to_string(earlier + 1));
  --count;
  return true;
}

int Delete(Context& c, const Args& a) {
  const auto category = BankText(c, a.positional()[0], "the category", 15);
  if (!category) return c.Usage();
  const auto number = ParseInt16(a.positional()[1]);
  if (!number) return c.Usage("NUMBER is a whole number from -32768 to 32767");
  const bool dryRun = a.Has("dry-run");
  const std::string name = BankName(c.prefix);
  Descriptor fd(dryRun ? OpenBank(c.prefix) : OpenBankForWriting(c.prefix));
  if (fd.get() < 0) return kProblem;

  const off_t size = store::Ops().size(fd.get());
  if (size < 0) {
    SayBox(PROBLEMTEKSTO("legi", name, errno));
    return kProblem;
  }
  const auto whole = static_cast<off_t>(REGISTRERO_GRANDO);
  if (size % whole != 0) {
    // Moving the last record would cut the fragment off unsaved.
    Say(FromBank(name) + " ends in a fragment of " + std::to_string(size % whole) +
        " bytes; 'check --repair' saves it to a side file and cuts it off");
    return kProblem;
  }
  std::int64_t count = size / whole;
  if (!dryRun && !FinishInterruptedDelete(fd.get(), name, count)) return kProblem;

  const registrero key = KeyRecord(*category, *number);
  registrero found{};
  std::int64_t at = -1;
  const bool read = store::ScanRecords(fd.get(), [&](const registrero& r, std::int64_t index) {
    // Returning true ends the scan: at the first match, or at an index past the settled count.
    if (index >= count || !SamaShlosilo(r, key)) return index >= count;
    found = r;
    at = index;
    return true;
  });
  if (!read) {
    SayBox(PROBLEMTEKSTO("legi", name, errno));
    return kProblem;
  }
  if (at < 0) {
    Say("no question with the key " + KeyText(key) + " in " + FromBank(name));
    return kProblem;
  }
  int error = 0;
  // A dry run skips only the removal, and still prints the record it found.
  if (!dryRun && !store::RemoveRecord(fd.get(), at, count, error)) {
    SayBox(PROBLEMTEKSTO("skribi", name, error));
    return kProblem;
  }
  c.out = FromBank(SLIPTEKSTO(found));
  return kDone;
}

}  // namespace cli
