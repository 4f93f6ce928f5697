// The lookups of a command that makes one or two and ends: read on all
// cores, they must give what a scan from the start gives, including where a
// read fails, and whichever thread reaches which record first.

#include <gtest/gtest.h>

#include <bitset>
#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "store/file_io.h"
#include "store/file_lock.h"
#include "store/key_lookup.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::MakeRecord;
using testsupport::RecordBytes;
using testsupport::WriteBank;

constexpr off_t kSize = static_cast<off_t>(REGISTRERO_GRANDO);

std::string Cat(const char* text, long n) {
  std::string s(text);
  s += std::to_string(n);
  return s;
}

class KeyLookup : public testsupport::FormFixture {
 protected:
  // Large enough for every core to take blocks, with keys repeated far apart.
  void Bank(int count) {
    std::mt19937 rng(11);
    records_.clear();
    for (int n = 0; n < count; ++n) {
      const char* category = n % 3 == 0 ? "geo" : n % 3 == 1 ? "hist" : "";
      records_.push_back(
          MakeRecord(category, static_cast<int>(rng() % 3000) - 5, Cat("q", n), n % 3));
    }
    WriteBank(BankPath(), records_);
    Open(Prefix());
    wnd_->unuopajSerchoj = true;
  }

  // The scan from the start, as the program made it before: its answer, and
  // its error number.
  static std::int64_t Scan(int fd, const registrero& key, std::int64_t end, registrero* found,
                           int* error) {
    std::int64_t at = -1;
    const bool read = store::ScanRecords(fd, [&](const registrero& r, std::int64_t n) {
      if ((end >= 0 && n >= end) || !SamaShlosilo(r, key)) return end >= 0 && n >= end;
      *found = r;
      at = n;
      return true;
    });
    *error = read ? 0 : errno;
    return at;
  }

  void ExpectAsScan(const registrero& key, std::int64_t end = -1) {
    registrero want{};
    registrero got{};
    int wantError = 0;
    int gotError = 0;
    const std::int64_t wanted = Scan(wnd_->fd.get(), key, end, &want, &wantError);
    const std::int64_t at = store::FindKeyTogether(wnd_->fd.get(), key, end, &got, &gotError);
    ASSERT_EQ(at, wanted) << KampTeksto(key.Kateg) << " " << key.Nombro << " end " << end;
    EXPECT_EQ(gotError, wantError);
    if (at >= 0) {
      EXPECT_EQ(RecordBytes(got), RecordBytes(want));
    }
  }

  std::vector<registrero> records_;
};

TEST_F(KeyLookup, FindsTheFirstRecordOfAKeyAsAScanFromTheStart) {
  Bank(60000);
  // Copies of one key, the first far into the file.
  records_[59999] = records_[31000] = records_[45000] = MakeRecord("hist", 7777, "copy");
  records_[59998] = MakeRecord("last", 1, "only at the end");
  WriteBank(BankPath(), records_);
  struct Case {
    registrero key;
    std::int64_t end;
  };
  const Case cases[] = {
      {records_[0], -1},                  // the very first record
      {MakeRecord("hist", 7777), -1},     // three copies: the earliest
      {MakeRecord("hist", 7777), 31000},  // the copies all past the end given
      {MakeRecord("hist", 7777), 31001},
      {MakeRecord("last", 1), -1},
      {MakeRecord("none", 1), -1},  // a miss reads the whole file
      {MakeRecord("geo", 0), 0},
  };
  for (const Case& c : cases) ExpectAsScan(c.key, c.end);
  for (int n = -5; n < 3000; n += 97) {
    ExpectAsScan(MakeRecord("geo", n));
    ExpectAsScan(MakeRecord("", n));
  }
  // A copy byte for byte, as an interrupted delete leaves one: the first of
  // the records of the key that is, not the first of the key.
  registrero copy = records_[59999];
  copy.ext[0] = 'x';
  records_[20000] = copy;
  records_[50000] = records_[59999];
  WriteBank(BankPath(), records_);
  int error = 0;
  EXPECT_EQ(store::FindCopyTogether(wnd_->fd.get(), records_[59999], 59999, &error), 31000);
  EXPECT_EQ(store::FindCopyTogether(wnd_->fd.get(), copy, 59999, &error), 20000);
  EXPECT_EQ(store::FindCopyTogether(wnd_->fd.get(), copy, 20000, &error), -1);
  EXPECT_EQ(error, 0);

  // A trailing fragment is a record of its own, its missing bytes zero.
  registrero tail = MakeRecord("tail", 3, "cut");
  std::string bytes = RecordBytes(tail).substr(0, 40);
  testsupport::WriteBytes(BankPath(), testsupport::ReadBytes(BankPath()) + bytes);
  ExpectAsScan(MakeRecord("tail", 3));
}

// A bad place in the file: a key before it is found, one after it, or none,
// is the scan's read error, and the lookup says so instead of "not there".
TEST_F(KeyLookup, AReadErrorIsTheScansErrorWhereverTheKeyLies) {
  Bank(60000);
  records_[50000] = MakeRecord("unique", 1);
  WriteBank(BankPath(), records_);
  testsupport::FaultInjector faults;
  faults.Add({testsupport::Op::kPread, 1, EIO, testsupport::kFromThenOn, testsupport::kWhole,
              40000 * kSize + 17});
  for (const std::int64_t n : {0, 39999, 40000, 40001, 59999}) ExpectAsScan(records_[n]);
  ExpectAsScan(MakeRecord("none", 1));
  ExpectAsScan(MakeRecord("none", 1), 40000);  // the end given is before the bad place

  registrero key = records_[50000];
  EXPECT_EQ(wnd_->LeguRegistreron(&key), 0);
  EXPECT_EQ(wnd_->LegEraro(), EIO);
  wnd_->r = MakeRecord("geo", 0);
  wnd_->NombruDemandojn();
  EXPECT_EQ(wnd_->LegEraro(), EIO) << "a number from half the file may be taken";
}

// The next free number from one reading, and its lookup, under the same
// lock, reads nothing more: "add" reads the bank once.
TEST_F(KeyLookup, TheNextFreeNumberIsCountedOnAllCoresAndItsLookupReadsNothing) {
  Bank(60000);
  records_[41234] = MakeRecord("hist", 32767, "the highest");
  records_[123] = MakeRecord("solo", 5);
  WriteBank(BankPath(), records_);
  for (const char* category : {"geo", "hist", "", "solo", "none"}) {
    SCOPED_TRACE(category);
    std::bitset<32768> want;
    int highest = 0;
    for (const registrero& r : records_)
      if (KampTeksto(r.Kateg) == category && r.Nombro > 0) {
        want.set(static_cast<std::size_t>(r.Nombro));
        highest = std::max<int>(highest, r.Nombro);
      }
    int next = highest + 1;
    if (highest == 32767) {
      next = 0;
      for (int n = 1; n <= 32767 && next == 0; ++n)
        if (!want.test(static_cast<std::size_t>(n))) next = n;
    }
    const store::FileLock lock = wnd_->Shlosu(store::Lock::kExclusive);
    ASSERT_TRUE(lock.held());
    wnd_->r = MakeRecord(category, 0);
    wnd_->NombruDemandojn();
    EXPECT_EQ(wnd_->nd, next);
    EXPECT_EQ(wnd_->LegEraro(), 0);
    testsupport::FaultInjector reads;  // no faults: it counts the calls
    registrero key = MakeRecord(category, wnd_->nd);
    EXPECT_EQ(wnd_->LeguRegistreron(&key), 0);
    EXPECT_EQ(wnd_->LegEraro(), 0);
    EXPECT_EQ(reads.Calls(testsupport::Op::kPread), 0);
  }
}

// A writing command of the companion reads the bank once for its preparing,
// its numbering and its lookup together, and must record what scans from the
// start made each of them find: the same bytes, number and boxes.
TEST_F(KeyLookup, AnAddUnderOneLockReadsTheBankOnceAndRecordsAsTheScansDid) {
  struct Case {
    const char* what;
    std::vector<registrero> bank;  // after 1,000 records of other categories
    const char* category;
    const char* number;  // "" takes the next free one
  };
  const registrero geo2 = MakeRecord("geo", 2, "second");
  const registrero hist7 = MakeRecord("hist", 7, "seventh");
  const Case cases[] = {
      {"the next free number", {MakeRecord("geo", 1), geo2}, "geo", ""},
      {"into an empty category", {geo2}, "nova", ""},
      {"a left copy of another category", {geo2, hist7, MakeRecord("x", 1), hist7}, "geo", ""},
      {"a left copy of the category numbered", {geo2, MakeRecord("geo", 9), geo2}, "geo", ""},
      {"past 32767 the smallest free",
       {MakeRecord("geo", 1), geo2, MakeRecord("geo", 4), MakeRecord("geo", 32767)},
       "geo",
       ""},
      {"a key replaced", {MakeRecord("geo", 1), geo2}, "geo", "2"},
      {"a repeated key: the first replaced", {geo2, MakeRecord("geo", 2, "later")}, "geo", "2"},
      {"a repeated key and a left copy of its later record",
       {geo2, MakeRecord("geo", 2, "later"), hist7, MakeRecord("geo", 2, "later")},
       "geo",
       "2"},
      {"a left copy of the key replaced", {hist7, geo2, geo2}, "geo", "2"},
      {"a new key", {geo2}, "geo", "9"},
  };
  constexpr int kOthers = 1000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<registrero> bank;
    for (int n = 0; n < kOthers; ++n) bank.push_back(MakeRecord(n % 2 ? "alia" : "", n, "q"));
    bank.insert(bank.end(), c.bank.begin(), c.bank.end());
    struct Outcome {
      std::string bytes;
      bool recorded = false;
      std::string old;
      int number = 0;
      std::vector<std::string> boxes;
      int reads = 0;
    };
    auto add = [&](bool companion) {
      WriteBank(BankPath(), bank);
      Open(Prefix());
      backend_.ClearMessageBoxes();
      wnd_->unuopajSerchoj = companion;
      wnd_->uzuIndekson = false;  // without it the window's lookups scan from the start
      Fill(c.category, c.number, "Kio estas testo?");
      Outcome o;
      testsupport::FaultInjector reads;  // no faults: it counts the calls
      {
        // As the companion's "add": the key read, then recorded, under one lock.
        const store::FileLock lock = wnd_->Shlosu(store::Lock::kExclusive);
        EXPECT_TRUE(lock.held());
        if (*c.number != '\0') {
          registrero old = MakeRecord(c.category, std::stoi(c.number));
          o.recorded = wnd_->LeguRegistreron(&old) != 0;
          o.old = RecordBytes(old);
        }
        wnd_->Registru(msg_);
      }
      o.reads = reads.Calls(testsupport::Op::kPread);
      o.bytes = testsupport::ReadBytes(BankPath());
      o.number = wnd_->r.Nombro;
      for (const auto& box : backend_.messageBoxes()) o.boxes.push_back(box.caption + box.text);
      return o;
    };
    const Outcome scanned = add(false);
    const Outcome once = add(true);
    EXPECT_EQ(once.bytes, scanned.bytes);
    EXPECT_EQ(once.recorded, scanned.recorded);
    EXPECT_EQ(once.old, scanned.old);
    EXPECT_EQ(once.number, scanned.number);
    EXPECT_EQ(once.boxes, scanned.boxes);
    // Each block of the bank once, beside single records: the last, the key's.
    const auto blocks =
        static_cast<int>((bank.size() + store::kScanBlockRecords - 1) / store::kScanBlockRecords);
    EXPECT_LE(once.reads, blocks + 4);
  }
}

}  // namespace
