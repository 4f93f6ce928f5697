/*
 * Tests the question bank, a file of 433-byte records, from the layout of one record up to what
 * the window does with the whole file. The first tests call the field readers and the path mapping
 * directly. The rest share a fixture: a test writes a bank, opens it by its prefix, calls the
 * window's lookup, numbering or recording, and then looks at the file's bytes and the message
 * boxes. Later tests put a FaultInjector between the store and the system, so that disk errors,
 * interruptions and short transfers come at a chosen call.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

#include "lists/list_file.h"
#include "store/change_mark.h"
#include "store/file_io.h"
#include "store/storage_path.h"
#include "tests/support/fault_injector.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::MakeRecord;
using testsupport::ReadBank;
using testsupport::ReadBytes;
using testsupport::RecordBytes;
using testsupport::WriteBank;

// The offsets follow from the field sizes: 16 bytes of category, 2 of number (low byte first), 201
// of question, 1 signed byte, three answers of 61, and 30 of ext. So the question starts at 18,
// the signed byte lies at 18 + 201 = 219, the answers start at 220, 281 and 342, ext at 403, and
// the record ends at 433. With any offset changed, existing banks would be misread.
TEST(QuestionRecord, LaysOutEveryFieldAtItsOffset) {
  registrero r = MakeRecord("geo", 0x1234, "Kio?", -1, "X", "Y", "Z");
  // ext is filled by hand so that its first and last byte, 403 and 432, can be told from a
  // neighbouring field.
  std::memset(r.ext, 0xEE, sizeof r.ext);
  std::string bytes = RecordBytes(r);
  ASSERT_EQ(bytes.size(), 433u);
  EXPECT_EQ(bytes.substr(0, 4), std::string("geo\0", 4));
  EXPECT_EQ(static_cast<unsigned char>(bytes[16]), 0x34);
  EXPECT_EQ(static_cast<unsigned char>(bytes[17]), 0x12);
  EXPECT_EQ(bytes.substr(18, 5), std::string("Kio?\0", 5));
  EXPECT_EQ(static_cast<unsigned char>(bytes[219]), 0xFF);
  EXPECT_EQ(bytes.substr(220, 2), std::string("X\0", 2));
  EXPECT_EQ(bytes.substr(281, 2), std::string("Y\0", 2));
  EXPECT_EQ(bytes.substr(342, 2), std::string("Z\0", 2));
  EXPECT_EQ(static_cast<unsigned char>(bytes[403]), 0xEE);
  EXPECT_EQ(static_cast<unsigned char>(bytes[432]), 0xEE);
}

// A damaged file may hold a text field without its NUL: its text then ends
// with the field and never runs on into the next one.
TEST(QuestionRecord, ATextEndsAtItsNulOrWithItsField) {
  registrero r;
  // With no NUL anywhere in the record, a reader that looked for one beyond its field would return
  // more than the 16, 201 or 61 bytes expected.
  std::memset(&r, 'x', sizeof r);
  EXPECT_EQ(KampTeksto(r.Kateg), std::string(16, 'x'));
  EXPECT_EQ(KampTeksto(r.Demando), std::string(201, 'x'));
  EXPECT_EQ(KampTeksto(r.Respondo[0]), std::string(61, 'x'));
  EXPECT_EQ(KampTeksto(r.Respondo[2]), std::string(61, 'x'));
  EXPECT_EQ(KampLongo(r.Respondo[1]), 61u);
  EXPECT_EQ(KampTeksto(r.Demando).data(), r.Demando) << "a view of the field, not a copy";

  r.Kateg[0] = '\0';
  r.Demando[7] = '\0';
  // Byte 60 is the last of the 61, so the longest answer that still has its NUL is 60 characters.
  r.Respondo[1][60] = '\0';
  EXPECT_EQ(KampTeksto(r.Kateg), "");
  EXPECT_EQ(KampTeksto(r.Demando), "xxxxxxx");
  EXPECT_EQ(KampTeksto(r.Respondo[1]), std::string(60, 'x'));
  EXPECT_EQ(KampLongo(r.Respondo[1]), 60u);
}

TEST(StoragePath, MapsTheDriveAndBackslashes) {
  struct Case {
    const char* typed;
    const char* path;
  };
  // A drive, with or without a backslash after it, becomes the current directory, so
  // C:\MIRLOKAV.DAT and d:geo.DAT both land in ./, while an ASCII path with neither drive nor
  // backslash stays as it is. In the last row 0x80 turns into the three bytes of the euro sign,
  // which a Latin-1 conversion would get wrong.
  for (const Case& c :
       {Case{"C:\\MIRLOKAV.DAT", "./MIRLOKAV.DAT"}, Case{"C:\\banko\\geo.DAT", "./banko/geo.DAT"},
        Case{"d:geo.DAT", "./geo.DAT"}, Case{"/tmp/x.DAT", "/tmp/x.DAT"},
        Case{"banko\\x.DAT", "banko/x.DAT"}, Case{".DAT", ".DAT"},
        // The typed Windows-1252 text becomes the UTF-8 name other programs show.
        Case{"C:\\Z\xFCrich.DAT", "./Z\xC3\xBCrich.DAT"},
        Case{"C:\\\x80\xA0\xFF.DAT", "./\xE2\x82\xAC\xC2\xA0\xC3\xBF.DAT"}})
    EXPECT_EQ(MapStoragePath(c.typed), c.path) << c.typed;
}

TEST(StoragePath, AGivenNameKeepsItsBytes) {
  // A command line's name is already UTF-8 and may hold what Windows-1252
  // lacks; only the drive and the backslashes are mapped.
  EXPECT_EQ(MapGivenPath("C:\\\xE4\xB8\xAD.DAT"), "./\xE4\xB8\xAD.DAT");
  // The literal is split because c is a hex digit: unsplit, the escape \xA9 would go on into
  // chargements.
  EXPECT_EQ(MapGivenPath("T\xC3\xA9l\xC3\xA9"
                         "chargements\\kolego.lis"),
            "T\xC3\xA9l\xC3\xA9"
            "chargements/kolego.lis");
  EXPECT_EQ(MapGivenPath("Z\xFCrich.DAT"), "Z\xFCrich.DAT") << "not converted a second time";
}

class QuestionFile : public testsupport::FormFixture {
 protected:
  void Bank(const std::vector<registrero>& records) {
    WriteBank(BankPath(), records);
    Open(Prefix());
  }
};

// Messages name a file as typed: the name keeps the drive letter and the
// backslashes, and only the first 119 characters of the prefix field count.
TEST_F(QuestionFile, AFileOfThePrefixIsNamedAsTyped) {
  EXPECT_EQ(StorageFileName("C:\\banko\\geo", ".LIS"), "C:\\banko\\geo.LIS");
  EXPECT_EQ(StorageFileName("", ".DAT"), ".DAT");
  struct Case {
    std::string typed;
    std::string prefix;
  };
  // 119 is the most the prefix may give: of the 122 characters typed in the last case, the final
  // xyz is dropped before the extension is added.
  const std::string longest(119, 'p');
  for (const Case& c : {Case{"C:\\banko\\geo", "C:\\banko\\geo"}, Case{"", ""},
                        Case{longest, longest}, Case{longest + "xyz", longest}}) {
    Set(ID_DISKSTOKEJO, c.typed);
    EXPECT_EQ(TypedStorageFileName(main_, ".DAT"), c.prefix + ".DAT") << c.typed;
    EXPECT_EQ(TypedStorageFileName(main_, ".LIS"), c.prefix + ".LIS") << c.typed;
  }
}

TEST_F(QuestionFile, OpeningAMissingFileCreatesItEmpty) {
  std::filesystem::remove(BankPath());
  Open(Prefix());
  EXPECT_TRUE(backend_.messageBoxes().empty());
  EXPECT_TRUE(std::filesystem::exists(BankPath()));
  EXPECT_EQ(std::filesystem::file_size(BankPath()), 0u);
  wnd_->NombruDemandojn();
  EXPECT_EQ(wnd_->nd, 1);
}

TEST_F(QuestionFile, AFailedOpenIsShownAndTheOldFileStaysInUse) {
  Bank({MakeRecord("geo", 1, "old")});
  // Opening creates a missing file but not a missing directory, so this path fails with ENOENT.
  // The message must show the backslash as typed, not as mapped.
  std::string bad = dir_ / "no-such-dir\\x";
  Set(ID_DISKSTOKEJO, bad);
  EXPECT_EQ(wnd_->Malfermu(), ENOENT);
  ASSERT_EQ(backend_.messageBoxes().size(), 1u);
  EXPECT_EQ(backend_.messageBoxes()[0].caption, "Problemo");
  EXPECT_EQ(backend_.messageBoxes()[0].owner, main_);
  EXPECT_EQ(backend_.messageBoxes()[0].text,
            "Mi ne povas malfermi " + bad + ".DAT\n" + std::strerror(ENOENT));
  registrero key = MakeRecord("geo", 1);
  EXPECT_EQ(wnd_->LeguRegistreron(&key), 1);
  EXPECT_STREQ(key.Demando, "old");
}

TEST_F(QuestionFile, RecordingAPresentKeyRewritesExactlyItsBytesInPlace) {
  std::vector<registrero> bank;
  for (int i = 1; i <= 200; ++i)
    bank.push_back(MakeRecord("k", i, std::string("q").append(std::to_string(i))));
  Bank(bank);
  std::string before = ReadBytes(BankPath());
  // The last, the first and a middle record, as each has different neighbours to damage. Record 77
  // starts at 433 * 76 = 32908, and the bytes before and after its 433 must equal those left by
  // the round before.
  for (int which : {200, 1, 77}) {
    wnd_->r = MakeRecord("k", which, "new text", 2, "a", "b", "c");
    ASSERT_TRUE(wnd_->RegistruRegistreron());
    std::string after = ReadBytes(BankPath());
    ASSERT_EQ(after.size(), before.size());
    std::size_t at = 433u * static_cast<std::size_t>(which - 1);
    EXPECT_EQ(after.substr(0, at), before.substr(0, at));
    EXPECT_EQ(after.substr(at, 433), RecordBytes(wnd_->r));
    EXPECT_EQ(after.substr(at + 433), before.substr(at + 433));
    before = after;
  }
}

TEST_F(QuestionFile, KeysAreExactAndTheFirstDuplicateWins) {
  Bank({MakeRecord("Geo", 1, "upper"), MakeRecord("geo", 1, "first"),
        MakeRecord("geo ", 1, "blank"), MakeRecord("geo", 1, "second")});
  registrero key = MakeRecord("geo", 1);
  ASSERT_EQ(wnd_->LeguRegistreron(&key), 1);
  EXPECT_STREQ(key.Demando, "first");

  // Recording rewrites the record a lookup shows, index 1, and leaves the hidden duplicate at
  // index 3 as it was.
  wnd_->r = MakeRecord("geo", 1, "rewritten");
  ASSERT_TRUE(wnd_->RegistruRegistreron());
  auto records = ReadBank(BankPath());
  ASSERT_EQ(records.size(), 4u);
  EXPECT_STREQ(records[0].Demando, "upper");
  EXPECT_STREQ(records[1].Demando, "rewritten");
  EXPECT_STREQ(records[2].Demando, "blank");
  EXPECT_STREQ(records[3].Demando, "second");
}

TEST_F(QuestionFile, AMissingKeyLeavesTheCallersRecordUntouched) {
  Bank({MakeRecord("geo", 1, "x")});
  registrero key = MakeRecord("geo", 2, "mine", 2, "a", "b", "c");
  registrero copy = key;
  EXPECT_EQ(wnd_->LeguRegistreron(&key), 0);
  EXPECT_EQ(RecordBytes(key), RecordBytes(copy));
}

TEST_F(QuestionFile, NumberingTakesOneMoreThanTheHighestOfTheCategory) {
  Bank({MakeRecord("a", 3), MakeRecord("b", 50), MakeRecord("a", 10), MakeRecord("c", -5),
        MakeRecord("a", 7)});
  struct Case {
    const char* kateg;
    int nd;
  };
  // The maximum starts from 0: a holds 3, 10 and 7 and gets 11, while c, whose only number is -5,
  // gets 1 like a category with no records.
  for (const Case& c : {Case{"a", 11}, Case{"c", 1}, Case{"none", 1}, Case{"b", 51}}) {
    std::strcpy(wnd_->r.Kateg, c.kateg);
    wnd_->NombruDemandojn();
    EXPECT_EQ(wnd_->nd, c.nd) << c.kateg;
  }
}

TEST_F(QuestionFile, ScansFindRecordsAcrossBlockBoundaries) {
  std::vector<registrero> bank;
  // Three full blocks and 5 records of a fourth. The keys tried lie first in the bank, on both
  // sides of the first block boundary, and last in the partial block; with numbers 0 to n - 1 the
  // next number is n.
  const int n = static_cast<int>(3 * store::kScanBlockRecords + 5);
  for (int i = 0; i < n; ++i) bank.push_back(MakeRecord("k", i));
  Bank(bank);
  for (int which : {0, static_cast<int>(store::kScanBlockRecords) - 1,
                    static_cast<int>(store::kScanBlockRecords), n - 1}) {
    registrero key = MakeRecord("k", which);
    EXPECT_EQ(wnd_->LeguRegistreron(&key), 1) << which;
  }
  std::strcpy(wnd_->r.Kateg, "k");
  wnd_->NombruDemandojn();
  EXPECT_EQ(wnd_->nd, n);
}

// A torn record is read as a record by the reading commands, but no writer
// makes it into a question by padding it: each saves its bytes to a side file
// with the bank's mode, cuts them off, says so, and then writes.
TEST_F(QuestionFile, ATornRecordIsSavedToASideFileAndCutBeforeAnyWrite) {
  struct Writer {
    const char* what;
    std::function<void()> write;
  };
  // Each writer adds the question geo 2 once, by another way, so one set of checks fits all three.
  const Writer writers[] = {
      {"&Registru",
       [this] {
         Fill("geo", "2", "new");
         wnd_->Registru(msg_);
       }},
      {"the companion's add",
       [this] {
         wnd_->r = MakeRecord("geo", 2, "new");
         EXPECT_TRUE(wnd_->RegistruRegistreron());
       }},
      {"an import",
       [this] {
         testsupport::WriteBytes(Prefix() + ".LIS", "\"geo\";2;\"new\";0;\"a\";\"b\";\"c\"\r\n");
         std::int64_t recorded = 0;
         EXPECT_TRUE(lists::Importu(*wnd_, Prefix() + ".LIS", &recorded));
         EXPECT_EQ(recorded, 1);
       }},
  };
  for (const Writer& w : writers) {
    SCOPED_TRACE(w.what);
    std::filesystem::remove_all(dir_.path());
    std::filesystem::create_directory(dir_.path());
    const std::string whole = RecordBytes(MakeRecord("geo", 1, "whole"));
    // 300 bytes hold the key, which ends at byte 18, and the whole question, so the fragment can
    // still be found by its key.
    const std::string torn = RecordBytes(MakeRecord("frag", 9, "cut")).substr(0, 300);
    testsupport::WriteBytes(BankPath(), whole + torn);
    // The side file's mode is checked against this 0600, which differs from the usual mode of a
    // new file.
    ASSERT_EQ(::chmod(BankPath().c_str(), 0600), 0);
    Open(Prefix());
    backend_.ClearMessageBoxes();
    registrero key = MakeRecord("frag", 9);
    ASSERT_EQ(wnd_->LeguRegistreron(&key), 1) << "the reading commands read it as before";
    // Read before the write: an index built while the fragment still counted as record 2 must not
    // be believed afterwards.
    const auto mark = store::ReadChangeMark(wnd_->fd.get());

    w.write();
    EXPECT_NE(store::ReadChangeMark(wnd_->fd.get()), mark)
        << "what another program indexed is gone";
    const std::string after = ReadBytes(BankPath());
    // 733 bytes become 866: the fragment's 300 go to the side file, and the new record starts at
    // 433, where the fragment began.
    ASSERT_EQ(after.size(), 2u * 433u);
    EXPECT_TRUE(after.substr(0, 433) == whole);
    registrero added;
    std::memcpy(&added, after.data() + 433, 433);
    EXPECT_STREQ(added.Demando, "new");
    key = MakeRecord("frag", 9);
    EXPECT_EQ(wnd_->LeguRegistreron(&key), 0) << "no question is made of it";

    std::vector<std::string> sides;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
      if (entry.path().filename().string().rfind("BANK.DAT.fragment-", 0) == 0)
        sides.push_back(entry.path().string());
    ASSERT_EQ(sides.size(), 1u);
    EXPECT_TRUE(ReadBytes(sides[0]) == torn);
    struct stat st {};
    ASSERT_EQ(::stat(sides[0].c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "a private bank's bytes stay private";
    // sizeof counts the literal's NUL, so size - 16 + 1 takes the last 15 characters, the time
    // stamp, which the test can't know beforehand.
    const std::string side = Prefix() + ".DAT.fragment-" +
                             sides[0].substr(sides[0].size() - sizeof "YYYYMMDD-HHMMSS" + 1);
    ASSERT_EQ(backend_.messageBoxes().size(), 1u);
    EXPECT_EQ(backend_.messageBoxes()[0].caption, "Averto");
    EXPECT_EQ(backend_.messageBoxes()[0].text,
              "Mi konservis la fragmenton de 300 bajtoj post la registro 1 de " + Prefix() +
                  ".DAT en " + side + " kaj detranchis ghin");
  }
}

// What cannot be saved is not cut: a full disk under the side file, or its
// flush failing, leaves the bank as it was, no side file behind, and the
// question unrecorded.
TEST_F(QuestionFile, AFragmentThatCannotBeSavedIsNotCutAndNothingIsWritten) {
  struct Case {
    const char* what;
    testsupport::Fault fault;
  };
  // The bank's records are written with pwrite, so a fault on write hits only the side file. The
  // first fsync is the side file's and the second its directory's.
  const Case cases[] = {
      {"no room for the side file", {testsupport::Op::kWrite, 1, ENOSPC}},
      {"the side file not flushed", {testsupport::Op::kFsync, 1, EIO}},
      {"its directory not flushed", {testsupport::Op::kFsync, 2, EIO}},
      {"the side file not made", {testsupport::Op::kTmpfile, 1, EACCES}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string bytes = RecordBytes(MakeRecord("geo", 1, "whole")) +
                              RecordBytes(MakeRecord("frag", 9)).substr(0, 40);
    testsupport::WriteBytes(BankPath(), bytes);
    Open(Prefix());
    backend_.ClearMessageBoxes();
    wnd_->r = MakeRecord("geo", 2, "new");
    {
      testsupport::FaultInjector faults;
      faults.Add(c.fault);
      EXPECT_FALSE(wnd_->RegistruRegistreron());
      // Proves that the fault was reached; a refusal for another reason could pass the other
      // checks.
      EXPECT_EQ(faults.Fired(), 1);
    }
    EXPECT_TRUE(ReadBytes(BankPath()) == bytes);
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
      EXPECT_EQ(entry.path().filename().string().find("fragment"), std::string::npos);
    ASSERT_EQ(backend_.messageBoxes().size(), 1u);
    EXPECT_EQ(backend_.messageBoxes()[0].caption, "Problemo");
    EXPECT_EQ(backend_.messageBoxes()[0].text.rfind("Mi ne povas skribi " + Prefix() + ".DAT", 0),
              0u);
  }
}

using testsupport::FaultInjector;
using testsupport::kFromThenOn;
using testsupport::kOnce;
using testsupport::Op;

TEST_F(QuestionFile, AFailingAppendIsShownAndLeavesNoTornRecord) {
  Bank({MakeRecord("geo", 1, "kept")});
  std::string before = ReadBytes(BankPath());
  struct Case {
    const char* what;
    std::vector<testsupport::Fault> faults;
  };
  // In the second case the first pwrite puts 100 of the 433 bytes into the file and the next
  // fails, so the bank is 533 bytes long until the failed append is taken back.
  const Case cases[] = {
      {"a full disk", {{Op::kPwrite, 1, ENOSPC, kFromThenOn}}},
      {"a full disk after 100 bytes",
       {{Op::kPwrite, 1, 0, kOnce, 100}, {Op::kPwrite, 2, ENOSPC, kFromThenOn}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FaultInjector faults;
    for (const auto& f : c.faults) faults.Add(f);
    backend_.ClearMessageBoxes();
    wnd_->r = MakeRecord("geo", 2, "lost");
    EXPECT_FALSE(wnd_->RegistruRegistreron());
    EXPECT_EQ(ReadBytes(BankPath()), before);
    ASSERT_EQ(backend_.messageBoxes().size(), 1u);
    EXPECT_EQ(backend_.messageBoxes()[0].caption, "Problemo");
    EXPECT_EQ(backend_.messageBoxes()[0].text,
              "Mi ne povas skribi " + Prefix() + ".DAT\n" + std::strerror(ENOSPC));
  }
}

TEST_F(QuestionFile, ARecordingWhoseLookupCannotReadTheFileWritesNothing) {
  Bank({MakeRecord("geo", 1), MakeRecord("geo", 2), MakeRecord("geo", 3, "old")});
  std::string before = ReadBytes(BankPath());
  // The fault's range starts at 2 * 433 = 866: a read that begins before it is cut short there,
  // and one that begins at or after it fails with EIO.
  FaultInjector faults;
  // Reads fail from the third record on, as a bad sector would.
  faults.Add({Op::kPread, 1, EIO, kFromThenOn, testsupport::kWhole, 2 * 433});
  // Both lookups must tell unreadable from absent. Taken as absent, geo 3 would be appended a
  // second time.
  for (bool indexed : {false, true}) {
    backend_.ClearMessageBoxes();
    wnd_->uzuIndekson = indexed;
    wnd_->r = MakeRecord("geo", 3, "new");
    EXPECT_FALSE(wnd_->RegistruRegistreron()) << "indexed " << indexed;
    EXPECT_EQ(ReadBytes(BankPath()), before) << "no second copy of the key";
    ASSERT_EQ(backend_.messageBoxes().size(), 1u);
    EXPECT_EQ(backend_.messageBoxes()[0].text,
              "Mi ne povas legi " + Prefix() + ".DAT\n" + std::strerror(EIO));
  }
  wnd_->uzuIndekson = true;
  // What the readable part holds is still found and rewritten.
  wnd_->r = MakeRecord("geo", 1, "rewritten");
  EXPECT_TRUE(wnd_->RegistruRegistreron());
}

TEST_F(QuestionFile, ReadsAndWritesGoOnAfterInterruptionsAndShortTransfers) {
  Bank({MakeRecord("geo", 1, "one"), MakeRecord("geo", 2, "two")});
  FaultInjector faults;
  // Each row counts the calls of its own operation, so the first pread is interrupted and the
  // second gets at most 100 bytes; likewise the second pwrite writes 10 of the 433 bytes, and the
  // rest must follow.
  faults.Add({Op::kPread, 1, EINTR})
      .Add({Op::kPread, 2, 0, kOnce, 100})
      .Add({Op::kPwrite, 1, EINTR})
      .Add({Op::kPwrite, 2, 0, kOnce, 10})
      .Add({Op::kFdatasync, 1, EINTR});
  Fill("geo", "3", "three");
  wnd_->Registru(msg_);
  EXPECT_TRUE(backend_.messageBoxes().empty());
  EXPECT_EQ(faults.Fired(), 5);
  ASSERT_EQ(ReadBank(BankPath()).size(), 3u);
  EXPECT_RECORD_EQ(MakeRecord("geo", 3, "three", 0, "a", "b", "c"), ReadBank(BankPath())[2]);
  registrero key = MakeRecord("geo", 2);
  ASSERT_EQ(wnd_->LeguRegistreron(&key), 1);
  EXPECT_STREQ(key.Demando, "two");
}

TEST_F(QuestionFile, AnUnwritableFileFailsToOpenAndThePreviousStaysInUse) {
  Bank({MakeRecord("geo", 1, "old")});
  {
    // Root may open any file for writing, so the refusal is injected.
    FaultInjector faults;
    faults.Add({Op::kOpen, 1, EACCES});
    Set(ID_DISKSTOKEJO, dir_ / "RO");
    EXPECT_EQ(wnd_->Malfermu(), EACCES);
  }
  ASSERT_EQ(backend_.messageBoxes().size(), 1u);
  EXPECT_EQ(backend_.messageBoxes()[0].text,
            "Mi ne povas malfermi " + (dir_ / "RO") + ".DAT\n" + std::strerror(EACCES));
  wnd_->r = MakeRecord("geo", 2, "still here");
  EXPECT_TRUE(wnd_->RegistruRegistreron());
  EXPECT_EQ(ReadBank(BankPath()).size(), 2u);
}

TEST_F(QuestionFile, ANewBanksNameIsFlushedToTheDiskWithItsDirectory) {
  struct Case {
    const char* what;
    bool fail;
  };
  for (const Case& c : {Case{"flushed", false}, Case{"the flush fails", true}}) {
    SCOPED_TRACE(c.what);
    // Each case needs a name that isn't there yet, since only a created file leads to a flush.
    const std::string prefix = dir_ / (c.fail ? "NOVA2" : "NOVA1");
    backend_.ClearMessageBoxes();
    FaultInjector faults;
    if (c.fail) faults.Add({Op::kFsync, 1, EIO});
    Set(ID_DISKSTOKEJO, prefix);
    EXPECT_EQ(wnd_->Malfermu(), 0) << "the new bank is in use either way";
    // The one fsync is the directory's: without it a crash could lose the new file's name. Its
    // failure is shown, but the open still returns 0.
    EXPECT_EQ(faults.Calls(Op::kFsync), 1);
    if (c.fail) {
      ASSERT_EQ(backend_.messageBoxes().size(), 1u);
      EXPECT_EQ(backend_.messageBoxes()[0].text,
                "Mi ne povas skribi " + prefix + ".DAT\n" + std::strerror(EIO));
    } else {
      EXPECT_TRUE(backend_.messageBoxes().empty());
    }
    // Opening it again creates nothing, so flushes nothing.
    faults.Clear();
    EXPECT_EQ(wnd_->Malfermu(), 0);
    EXPECT_EQ(faults.Calls(Op::kFsync), 0);
  }
}

}  // namespace
