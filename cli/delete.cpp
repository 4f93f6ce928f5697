/*
 * Removes one record from the question file, chosen by key or by position, and hands its card to
 * the context's output once the removal has gone through. The key path leaves finishing, finding
 * and removing to one store call and only words its outcome. The position path does those steps
 * here, and their order matters: refuse a fragment, finish an interrupted delete, read the record,
 * then remove it. A dry run follows the same paths without writing.
 */
#include "cli/delete.h"

#include <cerrno>

#include "cli/bank.h"
#include "cli/output.h"
#include "form/problem.h"
#include "formats/bank_text.h"
#include "lists/list_content.h"
#include "store/file_io.h"
#include "store/file_lock.h"
#include "store/question_removal.h"
#include "store/record_removal.h"

namespace cli {

namespace {

// `count` is the number of records before the cut, which is also the cut record's number counted
// from 1; `copied` is an index. With 10 and 3 it reports record 10 as a copy of record 4.
void SayFinished(std::int64_t count, std::int64_t copied) {
  Say("finished an interrupted delete: cut record " + std::to_string(count) +
      ", a copy of record " + std::to_string(copied + 1));
}

std::string FragmentText(const std::string& name, std::int64_t fragment) {
  return ShownPath(name) + " ends in a fragment of " + std::to_string(fragment) +
         " bytes; 'check --repair' saves it to a side file and cuts it off";
}

}  // namespace

bool FinishInterruptedDelete(int fd, const std::string& name, std::int64_t& count) {
  std::int64_t copied = -1;
  int error = 0;
  bool writing = false;
  // The call below lowers count, but the message needs the number from before the cut.
  const std::int64_t before = count;
  if (!store::FinishInterruptedRemoval(fd, count, copied, error, writing)) {
    SayBox(PROBLEMTEKSTO(writing ? "skribi" : "legi", name, error));
    return false;
  }
  // Still -1 when there was no leftover copy to cut, and then nothing is said.
  if (copied >= 0) SayFinished(before, copied);
  return true;
}

std::optional<std::int64_t> RecordArgument(Context& c, const Args& a) {
  // The value is dereferenced unchecked, so callers must first make sure that --record was given,
  // as Delete does.
  const std::string text = *a.Value("record");
  if (!a.positional().empty()) {
    c.error = "--record takes the place of CATEGORY NUMBER";
    return std::nullopt;
  }
  std::int64_t n = 0;
  // Fifteen digits at most keep n below 10^15, so the sum cannot overflow. "12" gives 1, then 12,
  // and returns index 11; "0" passes the digit test but fails n < 1.
  bool digits = !text.empty() && text.size() <= 15;
  for (char ch : text) {
    if (ch < '0' || ch > '9') digits = false;
    if (digits) n = n * 10 + (ch - '0');
  }
  if (!digits || n < 1) {
    c.error = "--record takes a record's position, counted from 1 as check counts them";
    return std::nullopt;
  }
  return n - 1;
}

namespace {

// The whole records of the open bank; a fragment at its end is told of and
// refused when `refuseFragment`, as moving the last record would cut it off
// unsaved. Nothing after showing the failure.
std::optional<std::int64_t> WholeRecords(int fd, const std::string& name, bool refuseFragment) {
  const off_t size = store::Ops().size(fd);
  if (size < 0) {
    SayBox(PROBLEMTEKSTO("legi", name, errno));
    return std::nullopt;
  }
  const auto whole = static_cast<off_t>(REGISTRERO_GRANDO);
  // A file of three records and 5 more bytes has a remainder of 5. ShowRecord lets that pass,
  // since reading moves nothing, and the division below then yields 3.
  if (refuseFragment && size % whole != 0) {
    Say(FragmentText(name, size % whole));
    return std::nullopt;
  }
  return size / whole;
}

// Record `index` of the `count` whole ones; false after saying why not.
bool ReadAt(int fd, const std::string& name, std::int64_t index, std::int64_t count,
            registrero& r) {
  // Also catches an empty bank, where count is 0 and no index fits.
  if (index >= count) {
    Say("no record " + std::to_string(index + 1) + " in " + ShownPath(name) + ": it holds " +
        std::to_string(count) + " whole records");
    return false;
  }
  bool failed = false;
  if (store::ReadRecords(fd, index, &r, 1, &failed) != 1 || failed) {
    // A read that comes up short need not set errno, so EIO stands in to give the box an error to
    // show.
    SayBox(PROBLEMTEKSTO("legi", name, errno == 0 ? EIO : errno));
    return false;
  }
  return true;
}

}  // namespace

int ShowRecord(Context& c, std::int64_t index) {
  const std::string name = BankName(c.prefix);
  Descriptor fd(OpenBank(c.prefix));
  if (fd.get() < 0) return kProblem;
  const auto count = WholeRecords(fd.get(), name, false);
  registrero r{};
  if (!count || !ReadAt(fd.get(), name, index, *count, r)) return kProblem;
  c.out = CardText(r);
  return kDone;
}

int Delete(Context& c, const Args& a) {
  std::optional<std::int64_t> position;
  std::optional<std::string> category;
  std::optional<std::int16_t> number;
  if (a.Has("record")) {
    position = RecordArgument(c, a);
    if (!position) return c.Usage();
  } else {
    if (a.positional().size() != 2) return c.Usage("delete takes CATEGORY NUMBER, or --record N");
    category = BankText(c, a.positional()[0], "the category", 15);
    if (!category) return c.Usage();
    number = formats::ParseInt16(a.positional()[1]);
    if (!number) return c.Usage("NUMBER is a whole number from -32768 to 32767");
  }
  const bool dryRun = a.Has("dry-run");
  const std::string name = BankName(c.prefix);
  // A dry run changes nothing, so it opens the bank the way the reading commands do.
  Descriptor fd(dryRun ? OpenBank(c.prefix) : OpenBankForWriting(c.prefix));
  if (fd.get() < 0) return kProblem;

  if (!position) {
    // By key: the same removal as the window program's.
    const store::KeyRemoval removal =
        store::RemoveByKey(fd.get(), KeyRecord(*category, *number), dryRun);
    // SayFinished wants the count from before the cut, one more than countBefore. It speaks before
    // the outcome is looked at, so the cut is reported even when the removal itself then fails.
    if (removal.finishedCopyOf >= 0) SayFinished(removal.countBefore + 1, removal.finishedCopyOf);
    using Outcome = store::KeyRemoval::Outcome;
    switch (removal.outcome) {
      case Outcome::kRemoved: c.out = CardText(removal.removed); return kDone;
      case Outcome::kFragment: Say(FragmentText(name, removal.fragment)); return kProblem;
      case Outcome::kNotRecorded:
      case Outcome::kChanged:
        Say("no question with the key " + KeyText(KeyRecord(*category, *number)) + " in " +
            ShownPath(name));
        return kProblem;
      case Outcome::kReadFailed:
        SayBox(PROBLEMTEKSTO("legi", name, removal.error));
        return kProblem;
      case Outcome::kWriteFailed:
        SayBox(PROBLEMTEKSTO("skribi", name, removal.error));
        return kProblem;
    }
    return kProblem;
  }

  const auto whole = WholeRecords(fd.get(), name, true);
  if (!whole) return kProblem;
  std::int64_t count = *whole;
  // Comes before the position is checked, so that a leftover copy at the end is not counted as a
  // record that can be asked for.
  if (!dryRun && !FinishInterruptedDelete(fd.get(), name, count)) return kProblem;

  registrero found{};
  // Read before the removal, because afterwards the position no longer holds this record and its
  // card could not be printed.
  if (!ReadAt(fd.get(), name, *position, count, found)) return kProblem;
  int error = 0;
  if (!dryRun && !store::RemoveRecord(fd.get(), *position, count, error)) {
    SayBox(PROBLEMTEKSTO("skribi", name, error));
    return kProblem;
  }
  c.out = CardText(found);
  return kDone;
}

}  // namespace cli
