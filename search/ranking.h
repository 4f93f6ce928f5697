#pragma once
// The ranking of recorded questions by their likeness to a new one, apart from
// the form: Serchu1 reads the four weights and hands them here.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "store/file_io.h"
#include "store/key_index.h"
#include "store/registrero.h"
#include "store/simil.h"

namespace search {

// The weights of the four groups of comparisons, in the grid's terms: new
// question (ND) or new answers (NR) against the found question (TD) or the
// found answers (TR).
struct Pezoj {
  std::int16_t sndtd = 1;  // new question, found question: 1 pair
  std::int16_t sndtr = 1;  // new question, each found answer: 3 pairs
  std::int16_t snrtd = 1;  // each new answer, found question: 3 pairs
  std::int16_t snrtr = 1;  // each new answer, each found answer: 9 pairs
};

// A weight field's text as "%d" reads it: leading blanks, an optional sign,
// digits up to the first other character. No number gives 1; a number beyond
// the 16-bit range is held at its nearer end rather than wrapped, so that
// "40000" still weighs more than "1".
std::int16_t PEZO(const char* text);

// The weighted sum of up to sixteen scores of `nova` (the form's question)
// against `trovita` (a recorded one). Texts are taken up to their NUL and
// never past their field. Exact: a sum of 64-bit products of exact scores.
std::int64_t TOTALO(const registrero& nova, const registrero& trovita, const Pezoj& pezoj);

// The totals of `count` records held in memory, as the search scores them:
// the new question's texts made ready once. For measuring the scoring apart
// from the reading.
void TOTALOJ(const registrero& nova, const Pezoj& pezoj, const registrero* trovitaj,
             std::size_t count, std::int64_t* totaloj);

// What the scan of a search also learns of the file, so that nothing reads
// it a second time.
struct ScanExtras {
  // Whether to gather the highest number above 0 of each category.
  bool kategorioj = false;
  // The records the scan reached, [0, skanitaj), and their key hashes. The
  // hashes are allocated unset, so that the workers, not one thread ahead of
  // them, take the memory's first touch.
  std::int64_t skanitaj = 0;
  std::unique_ptr<std::uint64_t[]> klavoj;
  store::CategoryHighest plejAltaj;
  // For each filled entry of the ranking, in order, the record a scan from
  // the start finds under its key: the first of the file with it.
  std::vector<registrero> eniroj;
};

struct RangOpcioj {
  // Worker threads; 0 lets the file's size decide (one per core, none beyond
  // the calling thread for a small file).
  unsigned fadenoj = 0;
  // Records of a block. The scan reads four at once while much of the file
  // is left and one at a time near its end, and stops where a scan of single
  // blocks stops.
  std::size_t blokoRegistroj = store::kScanBlockRecords;
  // Filled in when given.
  ScanExtras* kromajhoj = nullptr;
};

// Scores every record the question file holds, in the order a scan of the
// file delivers them, and fills `rangigo` as inserting each record in turn at
// the first entry whose total is not higher would: the NBRSIMIL best records
// with a total of 0 or more, by total from highest to lowest, a later record
// of the file before an earlier one with the same total, then empty entries.
// The file is read in blocks by all workers at once; memory does not grow
// with the file. fd < 0 leaves the ranking empty. Returns 0, or the errno of
// a read that failed: the ranking then holds the records before it, as a
// scan that stops there would.
int RANGIGU(int fd, const registrero& nova, const Pezoj& pezoj, simil (&rangigo)[NBRSIMIL],
            const RangOpcioj& opcioj = {});

}  // namespace search
