#pragma once
// The near-duplicate pairs of a whole question file, as the companion's
// duplicates and the window's list of them both read it: every record's key
// and texts, once, under the caller's lock; the pairs are then
// FindAlikeQuestions' on the texts.

#include <cstdint>
#include <vector>

#include "search/near_duplicates.h"
#include "store/file_io.h"
#include "store/registrero.h"

namespace search {

// A record's key, all that is kept of it beside its texts.
struct BankKey {
  char category[sizeof registrero::Kateg];
  std::int16_t number;
};

// A bank's questions in file order: texts[i] and keys[i] are record i's.
struct BankQuestions {
  QuestionTexts texts;
  std::vector<BankKey> keys;
};

using BankRead = store::WholeRead;

// Reads every record of fd into `into`, a trailing fragment too with its
// missing bytes zero, as a scan hands them. The pairs of part of a bank are
// no report on it: when the read is not ok, `into` is not the whole bank.
[[nodiscard]] BankRead ReadBankQuestions(int fd, BankQuestions& into);

}  // namespace search
