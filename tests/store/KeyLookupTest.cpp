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

}  // namespace
