/*
 * Holds the many-threaded ranking against plain sequential references, on random question banks
 * written to a temporary file. Each comparison ranks one open file twice under the same question
 * and weights and looks for the first differing entry, so the outcome must not depend on thread
 * count or block size. The failure tests swap the pread in store::Ops() for a function that fails
 * at a place held in a global, which has to be set before the ranking starts. The last tests check
 * how weights are read from text and that totals are exact.
 */
#include "search/ranking.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "search/cmpstr.h"
#include "search/ranking_reference.h"
#include "tests/support/test_support.h"

namespace {

using search::Pezoj;
using search::RangOpcioj;
using testsupport::MakeRecord;

// The first difference between two rankings, or success.
::testing::AssertionResult SameRanking(const simil (&expected)[NBRSIMIL],
                                       const simil (&actual)[NBRSIMIL]) {
  // All NBRSIMIL slots are compared, so an unused slot at the end must match too, not just the
  // filled ones.
  for (int i = 0; i < NBRSIMIL; ++i) {
    const simil& e = expected[i];
    const simil& a = actual[i];
    // Total, number and category decide; the other fields of the record are not looked at. The
    // compare is bounded by the field's size because a damaged record's category may have no NUL.
    if (e.sim != a.sim || e.r.Nombro != a.r.Nombro ||
        std::strncmp(e.r.Kateg, a.r.Kateg, sizeof e.r.Kateg) != 0)
      return ::testing::AssertionFailure()
             << "entry " << i << ": expected " << e.sim << " \"" << KampTeksto(e.r.Kateg) << "\" "
             << e.r.Nombro << ", got " << a.sim << " \"" << KampTeksto(a.r.Kateg) << "\" "
             << a.r.Nombro;
  }
  return ::testing::AssertionSuccess();
}

// A question file on disk, open for reading.
class Bank {
 public:
  // The tail goes in raw after the whole records. With "xx" the file ends two bytes into a record
  // that is never completed.
  explicit Bank(const std::vector<registrero>& records, const std::string& tail = "") {
    std::string bytes;
    for (const registrero& r : records) bytes += testsupport::RecordBytes(r);
    testsupport::WriteBytes(path_, bytes + tail);
    fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  }
  ~Bank() { ::close(fd_); }
  int fd() const { return fd_; }

 private:
  // The order of these members matters: path_ is built from dir_, and both are ready before the
  // constructor's body writes the file. On the way out the descriptor is closed before the
  // directory's own destructor runs.
  testsupport::TempDir dir_;
  std::string path_ = dir_ / "BANK.DAT";
  int fd_ = -1;
};

// Small alphabets and short texts give many equal totals; records written in
// letters the question lacks score 0.
class RandomBanks {
 public:
  explicit RandomBanks(unsigned seed) : rng_(seed) {}

  // One text in four is empty; the others have 1 to max letters. max must be at least 1, since
  // Below(0) has no valid range.
  std::string Text(std::size_t max) {
    static const char* const kAlphabets[] = {"ab", "xy", "abx", "a"};
    if (Below(4) == 0) return "";
    const char* alphabet = kAlphabets[Below(4)];
    std::string s(Below(static_cast<unsigned>(max)) + 1, ' ');
    for (char& c : s) c = alphabet[Below(static_cast<unsigned>(std::strlen(alphabet)))];
    return s;
  }

  // The random calls are arguments of one call, and C++ leaves their order open, so a seed may
  // give other records under another compiler. Tests therefore compare with a reference and not
  // with fixed records.
  registrero Record(int nombro) {
    registrero r = MakeRecord(Below(3) == 0 ? "geo" : "hist", nombro, Text(8),
                              static_cast<int>(Below(3)), Text(4), Text(4), Text(4));
    // Now and then a damaged record: texts that fill their fields without a NUL.
    if (Below(40) == 0) {
      std::memset(r.Kateg, 'a', sizeof r.Kateg);
      std::memset(r.Demando, 'b', sizeof r.Demando);
      std::memset(r.Respondo[2], 'a', sizeof r.Respondo[2]);
    }
    return r;
  }

  // Weights run from 0 to 3, or from -2 to 3 when negative ones are wanted. The draw becomes an
  // int before 2 is taken off; in unsigned arithmetic 0 - 2 would wrap.
  Pezoj Weights(bool negative) {
    auto one = [&] {
      return static_cast<std::int16_t>(static_cast<int>(Below(negative ? 6 : 4)) -
                                       (negative ? 2 : 0));
    };
    Pezoj p;
    p.sndtd = one();
    p.sndtr = one();
    p.snrtd = one();
    p.snrtr = one();
    return p;
  }

  // Gives 0 to n - 1, both ends included. n must not be 0: n - 1 would wrap to the largest
  // unsigned value.
  unsigned Below(unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(rng_); }

 private:
  std::mt19937 rng_;
};

TEST(Ranking, EqualsTheInsertionRuleOnRandomBanksWithManyThreads) {
  struct Shape {
    int records;
    bool negative;
    std::string tail;  // a trailing fragment of a record
  };
  // The last tail is given with its length because it holds NULs; as a plain C string it would end
  // after "geo", three bytes instead of six.
  const Shape shapes[] = {{0, false, ""},    {1, false, ""},   {7, true, ""},
                          {499, false, ""},  {500, true, ""},  {501, false, "xx"},
                          {1300, false, ""}, {1300, true, ""}, {2100, true, {"geo\0\0b", 6}}};
  // Thread count, then records per block. Blocks of 1 make neighbouring records separate pieces of
  // work, and 16 threads on a bank of one record leave most threads with nothing to do.
  const RangOpcioj options[] = {{1, 151}, {2, 1},   {3, 17},     {7, 3},
                                {16, 64}, {0, 151}, RangOpcioj{}};
  unsigned seed = 1;
  for (const Shape& shape : shapes) {
    RandomBanks random(seed++);
    std::vector<registrero> records;
    // Numbers start again after 50 records. With two ordinary categories and the damaged one, even
    // 2100 records share at most 150 keys, so the rule for repeated keys is put to work.
    for (int i = 0; i < shape.records; ++i) records.push_back(random.Record(i % 50));
    Bank bank(records, shape.tail);
    for (int round = 0; round < 3; ++round) {
      const registrero nova =
          MakeRecord("", 0, random.Text(8), 0, random.Text(4), random.Text(4), random.Text(4));
      const Pezoj weights = random.Weights(shape.negative);
      simil expected[NBRSIMIL];
      // One reference serves all the options of a round, since neither threads nor block size may
      // change the result.
      search::RANGIGU_REFERENCE(bank.fd(), nova, weights, expected);
      for (const RangOpcioj& o : options) {
        simil actual[NBRSIMIL];
        // The filler makes a slot that RANGIGU leaves unwritten differ from the reference, instead
        // of passing by luck on zeroed memory.
        std::memset(actual, 0x5A, sizeof actual);
        search::RANGIGU(bank.fd(), nova, weights, actual, o);
        EXPECT_TRUE(SameRanking(expected, actual))
            << shape.records << " records, round " << round << ", " << o.fadenoj
            << " threads, blocks of " << o.blokoRegistroj;
      }
    }
  }
}

// What the scan also learns, on all cores: each record's key hash, and for
// each entry the first record of the file with its key, also where a key
// first appears far into the file, in another thread's part.
TEST(Ranking, TheScansKeysAndEntriesRecordsAreThoseOfAScanFromTheStart) {
  RandomBanks random(5);
  std::vector<registrero> records;
  // Numbers 0 to 49 fill the first half; from 6000 on they run to 399. Number 50 is thus first
  // seen at record 6050, far from the start, where a later thread may meet it.
  for (int i = 0; i < 12000; ++i) {
    registrero r = random.Record(i < 6000 ? i % 50 : i % 400);
    // 251 shares no factor with 50 or 400, so neighbouring copies of a number get different marks:
    // records 7 and 57 are both number 7 but carry 7 and 57.
    r.ext[0] = static_cast<char>(i % 251);  // copies of a key told apart
    records.push_back(r);
  }
  Bank bank(records);
  const registrero nova = MakeRecord("", 0, "abxab", 0, "ab", "x", "");
  for (const unsigned threads : {1u, 4u, 15u}) {
    SCOPED_TRACE(threads);
    search::ScanExtras learnt;
    learnt.kategorioj = true;
    RangOpcioj o{threads, store::kScanBlockRecords};
    // The options hold just a pointer, so learnt has to live until the ranking returns.
    o.kromajhoj = &learnt;
    simil ranking[NBRSIMIL];
    ASSERT_EQ(search::RANGIGU(bank.fd(), nova, Pezoj{}, ranking, o), 0);
    ASSERT_EQ(learnt.skanitaj, 12000);
    for (std::size_t n = 0; n < records.size(); ++n)
      ASSERT_EQ(learnt.klavoj[n], store::KeyHash(records[n])) << n;
    ASSERT_EQ(learnt.eniroj.size(), static_cast<std::size_t>(NBRSIMIL));
    for (int e = 0; e < NBRSIMIL; ++e) {
      // The plain answer: walk from record 0 and stop at the first match. Comparing whole records,
      // mark included, then tells that copy from a later one with the same key.
      const registrero* first = nullptr;
      for (const registrero& r : records)
        if (SamaKategorio(r.Kateg, ranking[e].r.Kateg) && r.Nombro == ranking[e].r.Nombro) {
          first = &r;
          break;
        }
      ASSERT_NE(first, nullptr);
      EXPECT_EQ(testsupport::RecordBytes(learnt.eniroj[e]), testsupport::RecordBytes(*first))
          << "entry " << e;
    }
  }
}

// A read that covers the damaged byte fails, slowly; reads elsewhere work, so
// other threads read and rank the blocks after it meanwhile.
off_t gDamagedByte = -1;
ssize_t DamagedPread(int fd, void* buf, std::size_t n, off_t offset) {
  // The read covers offset up to, but not including, offset + n. One that ends right before the
  // damaged byte still succeeds.
  if (offset <= gDamagedByte && gDamagedByte < offset + static_cast<off_t>(n)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    errno = EIO;
    return -1;
  }
  // Goes to the system's own pread, not through Ops(): there the entry is this function, and the
  // call would never end.
  return store::SystemOps().pread(fd, buf, n, offset);
}

// The entries' records are read one at a time, after the scan: the walk in
// file order stops at a failed read only where an entry's key was still to be
// found, so only the first record of an entry's key makes the search fail.
off_t gFailedRecordAt = -1;
// Picks out a read by size as well as place. A block read that starts at the same record but asks
// for more bytes goes through, so the scan itself is not disturbed.
ssize_t FailOneRecordRead(int fd, void* buf, std::size_t n, off_t offset) {
  if (n == REGISTRERO_GRANDO && offset == gFailedRecordAt) {
    errno = EIO;
    return -1;
  }
  return store::SystemOps().pread(fd, buf, n, offset);
}

TEST(Ranking, AFailedReadOfAnEntrysRecordFailsTheSearchOnlyWhereItsKeyFirstAppears) {
  RandomBanks random(7);
  std::vector<registrero> records;
  // Keys that come again far into the file, past what one thread walks.
  for (int i = 0; i < 40000; ++i) {
    // Numbers 0 to 59 fill the first 2000 and last 4000 records. Between them 60 + i % 30000
    // reaches 30059 at most, which still fits the 16-bit number.
    registrero r = random.Record(i < 2000 || i >= 36000 ? i % 60 : 60 + i % 30000);
    r.ext[0] = static_cast<char>(i % 251);
    records.push_back(r);
  }
  Bank bank(records);
  const registrero nova = MakeRecord("", 0, "abxab", 0, "ab", "x", "");
  // An undisturbed run comes first: its ranking and entry records are what the failing runs are
  // held against, and its entries decide which records are worth damaging.
  search::ScanExtras clean;
  RangOpcioj o{4, store::kScanBlockRecords};
  o.kromajhoj = &clean;
  simil ranking[NBRSIMIL];
  ASSERT_EQ(search::RANGIGU(bank.fd(), nova, Pezoj{}, ranking, o), 0);
  auto first = [&](const registrero& key) {
    for (std::size_t n = 0; n < records.size(); ++n)
      if (SamaShlosilo(records[n], key)) return static_cast<off_t>(n);
    return off_t{-1};
  };
  auto entryKey = [&](off_t n) {
    for (const registrero& e : clean.eniroj)
      if (SamaShlosilo(e, records[static_cast<std::size_t>(n)])) return true;
    return false;
  };
  // An entry whose key the file holds more than once.
  off_t firstOfEntry = -1;
  off_t laterOfEntry = -1;
  for (const registrero& e : clean.eniroj) {
    firstOfEntry = first(e);
    // Walks back from the end and stops just after the first copy: with the first at 10, n goes
    // from 39999 down to 11. The match found is the last copy in the file.
    for (std::size_t n = records.size(); n-- > static_cast<std::size_t>(firstOfEntry) + 1;)
      if (SamaShlosilo(records[n], e)) {
        laterOfEntry = static_cast<off_t>(n);
        break;
      }
    if (laterOfEntry >= 0) break;
  }
  off_t noEntrysKey = -1;
  for (off_t n = 0; n < static_cast<off_t>(records.size()) && noEntrysKey < 0; ++n)
    if (!entryKey(n)) noEntrysKey = n;
  ASSERT_GE(laterOfEntry, 0);
  ASSERT_GE(noEntrysKey, 0);
  // The same failure at three places: the first copy of an entry's key must give EIO, while a
  // later copy or a key outside the ranking must go unnoticed.
  const struct {
    off_t record;
    int error;
  } cases[] = {{firstOfEntry, EIO}, {laterOfEntry, 0}, {noEntrysKey, 0}};
  for (const auto& c : cases)
    for (const unsigned threads : {1u, 4u, 15u}) {
      SCOPED_TRACE(::testing::Message() << "record " << c.record << ", " << threads << " threads");
      store::FileOpsGuard guard;
      store::Ops().pread = FailOneRecordRead;
      gFailedRecordAt = c.record * static_cast<off_t>(REGISTRERO_GRANDO);
      search::ScanExtras learnt;
      RangOpcioj failing{threads, store::kScanBlockRecords};
      failing.kromajhoj = &learnt;
      simil actual[NBRSIMIL];
      // The ranking is expected whole even when EIO comes back, because the blocks were read
      // without trouble and just an entry's record was lost. The entry records are compared only
      // after a success.
      EXPECT_EQ(search::RANGIGU(bank.fd(), nova, Pezoj{}, actual, failing), c.error);
      EXPECT_TRUE(SameRanking(ranking, actual));
      if (c.error != 0) continue;
      ASSERT_EQ(learnt.eniroj.size(), clean.eniroj.size());
      for (std::size_t e = 0; e < clean.eniroj.size(); ++e)
        EXPECT_EQ(testsupport::RecordBytes(learnt.eniroj[e]),
                  testsupport::RecordBytes(clean.eniroj[e]))
            << "entry " << e;
    }
}

TEST(Ranking, StopsAtAFailedReadAsTheSequentialScanDoes) {
  RandomBanks random(99);
  std::vector<registrero> records;
  for (int i = 0; i < 3000; ++i) records.push_back(random.Record(i));
  Bank bank(records);
  const registrero nova = MakeRecord("", 0, "abxab", 0, "ab", "x", "");
  const Pezoj weights;
  // The very first record, two inside the file and the very last. Numbers do not repeat in this
  // bank, so each record has its own key.
  for (std::int64_t damagedRecord : {0, 151, 1000, 2999}) {
    store::FileOpsGuard guard;
    store::Ops().pread = DamagedPread;
    // Byte 100 lies inside the record, so the damage does not sit on a record's edge.
    gDamagedByte = damagedRecord * static_cast<off_t>(REGISTRERO_GRANDO) + 100;
    // What the program's own scan delivers, inserted one by one.
    simil expected[NBRSIMIL] = {};
    std::int64_t scanned = 0;
    store::ScanRecords(bank.fd(), [&](const registrero& t, std::int64_t) {
      search::ENMETU_REFERENCE(expected, search::TOTALO_REFERENCE(nova, t, weights), t);
      ++scanned;
      return false;
    });
    // Fewer may arrive than stand before the damage, since a failed block read also loses the
    // undamaged records in that block. For record 0 nothing may arrive at all.
    EXPECT_LE(scanned, damagedRecord);
    for (unsigned threads : {1u, 4u, 15u}) {
      simil actual[NBRSIMIL];
      EXPECT_EQ(
          search::RANGIGU(bank.fd(), nova, weights, actual, {threads, store::kScanBlockRecords}),
          EIO);
      EXPECT_TRUE(SameRanking(expected, actual))
          << "damaged record " << damagedRecord << ", " << threads << " threads";
    }
  }
}

TEST(Ranking, NoOpenFileLeavesTheRankingEmpty) {
  simil actual[NBRSIMIL];
  // Filled with rubbish so that an empty result proves the ranking was cleared, not merely left
  // alone.
  std::memset(actual, 0x5A, sizeof actual);
  search::RANGIGU(-1, MakeRecord("", 0, "a"), Pezoj{}, actual);
  simil empty[NBRSIMIL] = {};
  EXPECT_TRUE(SameRanking(empty, actual));
}

TEST(Weight, ReadsLikePercentDAndHoldsLargeNumbersAtTheEnds) {
  struct Case {
    const char* text;
    int weight;
  };
  // Text without a number weighs 1, but a typed 0 stays 0. Large values stop at the ends and do
  // not wrap: in 16 bits 65537 would become 1 and -40000 would become 25536.
  for (const Case& c :
       {Case{" 3x", 3}, Case{"abc", 1}, Case{"", 1}, Case{"-1", -1}, Case{"40000", 32767},
        Case{"65537", 32767}, Case{"-40000", -32768}, Case{"0", 0}, Case{"+7", 7}, Case{"-", 1},
        Case{"99999999999999999999", 32767}})
    EXPECT_EQ(search::PEZO(c.text), c.weight) << '"' << c.text << '"';
}

TEST(Total, IsTheWeightedSumOfTheSixteenScoresAndExact) {
  const registrero nova = MakeRecord("", 0, "la kato", 0, "kato", "hundo", "");
  const registrero t = MakeRecord("geo", 1, "kato sidas", 0, "la hundo", "kato", "x");
  // Widened to 64 bits before weighting, so that the products with 32767 below cannot overflow an
  // int.
  auto s = [](const char* a, const char* b) { return std::int64_t{CMPSTR(a, b)}; };
  // Question with question, question with answers, answers with question, answers with answers: 1
  // + 3 + 3 + 9 pairs. The four pairs with the new question's empty third answer are left out,
  // which counts on an empty text scoring 0.
  const std::int64_t dd = s("la kato", "kato sidas");
  const std::int64_t dr = s("la kato", "la hundo") + s("la kato", "kato") + s("la kato", "x");
  const std::int64_t rd = s("kato", "kato sidas") + s("hundo", "kato sidas");
  const std::int64_t rr = s("kato", "la hundo") + s("kato", "kato") + s("kato", "x") +
                          s("hundo", "la hundo") + s("hundo", "kato") + s("hundo", "x");
  // Four different weights, one negative and one at the top of the range, so that swapping two
  // groups or dropping a sign changes the total.
  Pezoj w;
  w.sndtd = 2;
  w.sndtr = -3;
  w.snrtd = 5;
  w.snrtr = 32767;
  EXPECT_EQ(search::TOTALO(nova, t, w), 2 * dd - 3 * dr + 5 * rd + 32767 * rr);

  // Two identical 200-letter texts of one letter: far beyond any 16-bit sum.
  const registrero same = MakeRecord("", 0, std::string(200, 'a'));
  EXPECT_EQ(search::TOTALO(same, same, Pezoj{}), 136016700);
}

}  // namespace
