// The key index kept with the open file, against a model of the bank: every
// lookup and every number it gives must be what a scan from the start gives,
// whatever another program did to the file between two commands.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "lists/list_file.h"
#include "store/key_index.h"
#include "store/record_removal.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::MakeRecord;
using testsupport::ReadBank;
using testsupport::ReadBytes;
using testsupport::RecordBytes;
using testsupport::WriteBank;

class KeyIndex : public testsupport::FormFixture {
 protected:
  void Bank(const std::vector<registrero>& records) {
    WriteBank(BankPath(), records);
    model_ = records;
    Open(Prefix());
  }

  // What a scan from the start finds: the first record with the key.
  const registrero* First(const registrero& key) const {
    for (const registrero& r : model_)
      if (SamaShlosilo(r, key)) return &r;
    return nullptr;
  }
  int NextNumber(const std::string& category) const {
    int highest = 0;
    for (const registrero& r : model_)
      if (KampTeksto(r.Kateg) == category) highest = std::max<int>(highest, r.Nombro);
    return highest + 1;
  }

  // Another program, with a descriptor of its own and the locks the
  // programs take.
  void OtherAppends(const registrero& r) {
    const int fd = ::open(BankPath().c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    ASSERT_EQ(::write(fd, &r, sizeof r), static_cast<ssize_t>(sizeof r));
    ::close(fd);
    model_.push_back(r);
  }
  void OtherDeletes(std::size_t index) {
    const int fd = ::open(BankPath().c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    int error = 0;
    ASSERT_TRUE(store::RemoveRecord(fd, static_cast<std::int64_t>(index),
                                    static_cast<std::int64_t>(model_.size()), error));
    ::close(fd);
    // The last record fills the slot, unless records of its key lie between:
    // then each of those moves up a place in its key's order, and no key
    // shows another record than before.
    const registrero moved = model_.back();
    std::size_t slot = index;
    for (std::size_t j = index + 1; j + 1 < model_.size(); ++j) {
      if (!SamaShlosilo(model_[j], moved)) continue;
      model_[slot] = model_[j];
      slot = j;
    }
    model_[slot] = moved;
    model_.pop_back();
  }
  std::size_t Where(const registrero& r) const {
    for (std::size_t i = 0; i < model_.size(); ++i)
      if (RecordBytes(model_[i]) == RecordBytes(r)) return i;
    return model_.size();
  }

  void ExpectLookup(const registrero& key) {
    registrero got = key;
    const registrero* want = First(key);
    ASSERT_EQ(wnd_->LeguRegistreron(&got), want != nullptr ? 1 : 0)
        << KampTeksto(key.Kateg) << " " << key.Nombro;
    EXPECT_EQ(wnd_->LegEraro(), 0);
    if (want != nullptr) {
      EXPECT_EQ(RecordBytes(got), RecordBytes(*want));
    }
  }

  std::vector<registrero> model_;
};

// A text and a number, appended: GCC 12 warns on "literal" + std::string&&.
std::string Cat(const char* text, long n) {
  std::string s(text);
  s += std::to_string(n);
  return s;
}

registrero Question(std::mt19937& rng, int step) {
  static const char* const kCategories[] = {"geo", "hist", "", "matematiko15ch", "g"};
  const std::string category = kCategories[rng() % 5];
  const int number = static_cast<int>(rng() % 40) - 3;
  return MakeRecord(category, number, Cat("q", step), static_cast<int>(rng() % 3),
                    Cat("a", rng() % 7), "b", "c");
}

// Commands of this program interleaved with batches of another program's
// appends and deletes between them; a bank with repeated keys from the start.
// Among the batches: a delete, then an add, at the same size and with the
// same last record (delete a record, add a new key, delete the record that
// moved, add it back), which only a mark of the moves can tell. The plain
// scan and the index must agree with the model at every step, for every key
// a batch touched and for others.
TEST_F(KeyIndex, LookupsNumbersAndImportsAgreeWithAScanWhateverAnotherProgramDid) {
  for (const unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    std::vector<registrero> start;
    for (int i = 0; i < 300; ++i) start.push_back(Question(rng, i));
    Bank(start);
    for (int step = 0; step < 150; ++step) {
      std::vector<registrero> touched;
      const int batch = 1 + static_cast<int>(rng() % 4);
      for (int b = 0; b < batch; ++b) {
        switch (rng() % 6) {
          case 0: {
            touched.push_back(Question(rng, 1000 + step * 10 + b));
            OtherAppends(touched.back());
            break;
          }
          case 1:
            if (!model_.empty()) {
              const std::size_t i = rng() % model_.size();
              touched.push_back(model_[i]);
              OtherDeletes(i);
            }
            break;
          case 2:
            if (model_.size() >= 2) {
              const registrero last = model_.back();
              const std::size_t i = rng() % (model_.size() - 1);
              touched.push_back(model_[i]);
              OtherDeletes(i);
              touched.push_back(MakeRecord("x", step * 10 + b, Cat("new", step)));
              OtherAppends(touched.back());
              OtherDeletes(Where(last));
              OtherAppends(last);
            }
            break;
          case 3: {
            // This program records a question: rewritten in place, or appended.
            wnd_->r = Question(rng, 2000 + step * 10 + b);
            touched.push_back(wnd_->r);
            ASSERT_TRUE(wnd_->RegistruRegistreron());
            registrero* there = nullptr;
            for (registrero& r : model_)
              if (SamaShlosilo(r, wnd_->r)) {
                there = &r;
                break;
              }
            if (there != nullptr)
              *there = wnd_->r;
            else
              model_.push_back(wnd_->r);
            break;
          }
          case 4: {
            // An import whose lines repeat keys among themselves and the bank's.
            std::string list;
            std::vector<registrero> lines;
            for (int i = 0; i < 12; ++i) {
              registrero r = Question(rng, 3000 + (step * 10 + b) * 20 + i);
              std::memset(r.ext, 0, sizeof r.ext);
              lines.push_back(r);
              list += std::string(KampTeksto(r.Kateg)) + ";" + std::to_string(r.Nombro) + ";" +
                      r.Demando + ";" + std::to_string(r.BonaResp) + ";" + r.Respondo[0] + ";" +
                      r.Respondo[1] + ";" + r.Respondo[2] + "\n";
            }
            testsupport::WriteBytes(Prefix() + ".LIS", list);
            std::int64_t recorded = 0;
            ASSERT_TRUE(lists::Importu(*wnd_, Prefix() + ".LIS", &recorded));
            EXPECT_EQ(recorded, 12);
            for (const registrero& line : lines) {
              touched.push_back(line);
              registrero* there = nullptr;
              for (registrero& r : model_)
                if (SamaShlosilo(r, line)) {
                  there = &r;
                  break;
                }
              if (there != nullptr)
                *there = line;
              else
                model_.push_back(line);
            }
            break;
          }
          default: break;
        }
      }
      ASSERT_EQ(ReadBank(BankPath()).size(), model_.size());
      for (const bool indexed : {true, false}) {
        wnd_->uzuIndekson = indexed;
        for (const registrero& key : touched) ExpectLookup(key);
        for (int i = 0; i < 6; ++i) ExpectLookup(Question(rng, 0));
        const registrero some = Question(rng, 0);
        for (const std::string& category :
             {std::string(KampTeksto(some.Kateg)), std::string("x")}) {
          std::memset(wnd_->r.Kateg, 0, sizeof wnd_->r.Kateg);
          category.copy(wnd_->r.Kateg, sizeof wnd_->r.Kateg - 1);
          wnd_->NombruDemandojn();
          EXPECT_EQ(wnd_->nd, NextNumber(category)) << "indexed " << indexed;
        }
      }
      wnd_->uzuIndekson = true;
      if (HasFailure()) return;
    }
    EXPECT_EQ(ReadBytes(BankPath()), [&] {
      std::string bytes;
      for (const registrero& r : model_) bytes += RecordBytes(r);
      return bytes;
    }());
  }
}

// A change at the same size, whose last record is the same or only its own
// bytes tell it: by our delete and add, which move the mark; the same where
// the file system keeps no mark; and by a program that leaves no mark and
// puts another key into the last record. No key may look absent, and none
// may give another key's record.
TEST_F(KeyIndex, AChangeAtTheSameSizeIsNeverBelieved) {
  enum class Other { kDeleteAndAdd, kNoMarks, kLastReplacedUnmarked };
  struct Case {
    const char* what;
    Other other;
  };
  const Case cases[] = {
      {"a delete and an add of another program", Other::kDeleteAndAdd},
      {"the same on a file system without marks", Other::kNoMarks},
      {"the last record replaced by a program that leaves no mark", Other::kLastReplacedUnmarked},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<registrero> records;
    for (int n = 1; n <= 20; ++n) records.push_back(MakeRecord("geo", n, Cat("q", n)));
    Bank(records);
    testsupport::FaultInjector faults;
    if (c.other == Other::kNoMarks) {
      faults.Add({testsupport::Op::kFgetxattr, 1, ENOTSUP, testsupport::kFromThenOn});
      faults.Add({testsupport::Op::kFsetxattr, 1, ENOTSUP, testsupport::kFromThenOn});
    }
    ExpectLookup(MakeRecord("geo", 20));  // the index covers the whole file
    const registrero added = MakeRecord("nova", 1, "added");
    if (c.other == Other::kLastReplacedUnmarked) {
      const int fd = ::open(BankPath().c_str(), O_RDWR | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::flock(fd, LOCK_EX), 0);
      ASSERT_EQ(::pwrite(fd, &added, sizeof added, 19 * 433), 433);
      ::close(fd);
      model_.back() = added;
    } else {
      const registrero last = model_.back();
      OtherDeletes(4);
      OtherAppends(added);
      OtherDeletes(Where(last));
      OtherAppends(last);
    }
    ASSERT_EQ(ReadBank(BankPath()).size(), 20u);
    ExpectLookup(added);
    for (int n = 1; n <= 20; ++n) ExpectLookup(MakeRecord("geo", n));
    wnd_->r = MakeRecord("nova", 0);
    wnd_->NombruDemandojn();
    EXPECT_EQ(wnd_->nd, 2);
  }
}

// The records are moved about behind the index's back while the end of the
// file stays as it was: a hit on a moved record is caught by its key.
TEST_F(KeyIndex, AnEntryWhoseRecordMovedIsCaughtNeverBelieved) {
  std::vector<registrero> records;
  for (int n = 1; n <= 50; ++n) records.push_back(MakeRecord("geo", n, Cat("q", n)));
  Bank(records);
  ExpectLookup(MakeRecord("geo", 50));  // the index covers the whole file
  std::vector<registrero> moved = records;
  std::reverse(moved.begin(), moved.end() - 1);
  WriteBank(BankPath(), moved);
  model_ = moved;
  for (int n = 1; n <= 51; ++n) ExpectLookup(MakeRecord("geo", n));
}

// Two keys whose hashes share the 32 bits a slot keeps are told apart by
// the records read, in either order and beside repeats of either.
TEST_F(KeyIndex, KeysThatShareTheirSlotPartAreBothFound) {
  std::unordered_map<std::uint32_t, int> seen;
  int a = -1;
  int b = -1;
  for (int n = 0; n < 65536 * 8 && a < 0; ++n) {
    const registrero r = MakeRecord(Cat("k", n / 65536), n % 65536 - 32768);
    const auto part = static_cast<std::uint32_t>(store::KeyHash(r) >> 32);
    const auto [it, added] = seen.try_emplace(part, n);
    if (!added) {
      a = it->second;
      b = n;
    }
  }
  ASSERT_GE(a, 0) << "no two keys of 524,288 share a part";
  auto key = [](int n) { return MakeRecord(Cat("k", n / 65536), n % 65536 - 32768); };
  for (const bool aFirst : {true, false}) {
    SCOPED_TRACE(aFirst);
    registrero first = key(aFirst ? a : b);
    registrero second = key(aFirst ? b : a);
    std::strcpy(first.Demando, "first");
    std::strcpy(second.Demando, "second");
    registrero repeat = first;
    std::strcpy(repeat.Demando, "repeat");
    Bank({MakeRecord("geo", 1), first, second, repeat});
    ExpectLookup(second);
    ExpectLookup(first);
    ExpectLookup(MakeRecord("geo", 2));
    wnd_->r = second;
    std::strcpy(wnd_->r.Demando, "rewritten");
    ASSERT_TRUE(wnd_->RegistruRegistreron());
    model_[2] = wnd_->r;
    EXPECT_EQ(ReadBank(BankPath()).size(), 4u);
    ExpectLookup(second);
    ExpectLookup(first);
  }
}

// Reads of the file by the window's commands once the index is made: a step
// is one record read and the check of the file's end, not a scan.
TEST_F(KeyIndex, ACommandAfterTheFirstReadsOnlyTheRecordsItNeeds) {
  std::vector<registrero> records;
  for (int n = 1; n <= 2000; ++n) records.push_back(MakeRecord(n % 2 ? "geo" : "hist", n));
  Bank(records);
  Fill("geo", "1999", "");
  wnd_->LeguSekvanta(-2);  // the first step indexes the file up to 1997
  EXPECT_EQ(Text(ID_NOMBRO), "1997");
  testsupport::FaultInjector reads;  // no faults: it counts the calls
  wnd_->LeguSekvanta(-2);
  EXPECT_EQ(Text(ID_NOMBRO), "1995");
  EXPECT_EQ(reads.Calls(testsupport::Op::kPread), 2) << "the file's last record and the one shown";
  wnd_->r = MakeRecord("geo", 0);
  wnd_->NombruDemandojn();  // the rest of the file, once
  EXPECT_EQ(wnd_->nd, 2000);
  reads.Clear();
  wnd_->r = MakeRecord("hist", 0);
  wnd_->NombruDemandojn();
  EXPECT_EQ(wnd_->nd, 2001);
  EXPECT_EQ(reads.Calls(testsupport::Op::kPread), 1) << "only the check of the file's end";
}

// A large file is indexed by all cores at once: the first record of each
// key must still win, whichever thread reaches which record first.
TEST_F(KeyIndex, AFileIndexedByAllCoresAtOnceGivesTheFirstRecordOfEachKey) {
  std::mt19937 rng(5);
  std::vector<registrero> records;
  for (int n = 0; n < 50000; ++n) {
    const char* category = n % 3 == 0 ? "geo" : n % 3 == 1 ? "hist" : "";
    records.push_back(MakeRecord(category, static_cast<int>(rng() % 2000) - 5, Cat("q", n)));
  }
  Bank(records);
  wnd_->r = MakeRecord("hist", 0);
  wnd_->NombruDemandojn();
  EXPECT_EQ(wnd_->nd, NextNumber("hist"));
  EXPECT_EQ(wnd_->Indekso().Covered(), 50000);
  for (int n = -6; n < 2000; n += 7) {
    ExpectLookup(MakeRecord("geo", n));
    ExpectLookup(MakeRecord("", n));
  }
}

// A search of a large file hands its scan's key hashes to the index, which
// takes them on all cores: the first record of each key must win there too,
// and a lookup after it reads the record it finds, not the file again.
TEST_F(KeyIndex, ASearchGivesTheIndexTheFirstRecordOfEachKeyOnAllCores) {
  std::mt19937 rng(6);
  std::vector<registrero> records;
  for (int n = 0; n < 40000; ++n) {
    const char* category = n % 2 == 0 ? "geo" : "";
    records.push_back(MakeRecord(category, static_cast<int>(rng() % 1500) - 5, Cat("q", n)));
  }
  // Two keys whose slot parts meet, the first of them repeated after both:
  // only the records read tell them apart.
  std::unordered_map<std::uint32_t, registrero> seen;
  std::vector<registrero> pair;
  for (int n = 0; pair.empty() && n < 65536 * 8; ++n) {
    const registrero r = MakeRecord(Cat("k", n / 65536), n % 65536 - 32768, "pair");
    const auto [it, added] =
        seen.try_emplace(static_cast<std::uint32_t>(store::KeyHash(r) >> 32), r);
    if (!added) pair = {it->second, r};
  }
  ASSERT_EQ(pair.size(), 2u);
  records[100] = pair[0];
  records[20000] = pair[1];
  records[30000] = pair[0];
  std::strcpy(records[30000].Demando, "repeat");
  Bank(records);
  Fill("geo", "1", "q17");
  wnd_->Serchu(msg_);
  EXPECT_EQ(wnd_->Indekso().Covered(), 40000);
  testsupport::FaultInjector reads;  // no faults: it counts the calls
  for (int n = -6; n < 1500; n += 11) {
    ExpectLookup(MakeRecord("geo", n));
    ExpectLookup(MakeRecord("", n));
  }
  ExpectLookup(pair[0]);
  ExpectLookup(pair[1]);
  // Each lookup: the file's end checked, and at most the records of its
  // slot's part read.
  EXPECT_LT(reads.Calls(testsupport::Op::kPread), 2 * 2 * 140 * 2);
  wnd_->r = MakeRecord("geo", 0);
  wnd_->NombruDemandojn();
  EXPECT_EQ(wnd_->nd, NextNumber("geo"));
}

// A read that fails while all cores index the file is told as a scan tells
// it: what lies before the bad place is found, a key after it is an error.
TEST_F(KeyIndex, AReadErrorWhileAllCoresIndexIsTheScansError) {
  std::vector<registrero> records;
  for (int n = 1; n <= 30000; ++n) records.push_back(MakeRecord("geo", n, Cat("q", n)));
  Bank(records);
  testsupport::FaultInjector faults;
  faults.Add({testsupport::Op::kPread, 1, EIO, testsupport::kFromThenOn, testsupport::kWhole,
              20000 * static_cast<off_t>(REGISTRERO_GRANDO)});
  ExpectLookup(MakeRecord("geo", 19000));
  registrero key = MakeRecord("geo", 25000);
  EXPECT_EQ(wnd_->LeguRegistreron(&key), 0);
  EXPECT_EQ(wnd_->LegEraro(), EIO);
  EXPECT_EQ(wnd_->Indekso().Covered(), 20000) << "what could be read stays indexed";
}

TEST_F(KeyIndex, TakesAtMostSixteenBytesARecord) {
  for (const int count : {100, 5000, 60000}) {
    SCOPED_TRACE(count);
    std::vector<registrero> records;
    for (int n = 0; n < count; ++n)
      records.push_back(MakeRecord(Cat("c", n / 30000), n % 30000 + 1));
    Bank(records);
    ExpectLookup(MakeRecord("none", 1));  // a miss covers the whole file
    EXPECT_EQ(wnd_->Indekso().Covered(), count);
    EXPECT_LE(wnd_->Indekso().Bytes(), 16u * static_cast<std::size_t>(count));
  }
}

}  // namespace
