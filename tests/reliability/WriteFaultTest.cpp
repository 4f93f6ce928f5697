// Faults while writing the question file: a full disk, an I/O error, a write
// torn part-way. Each must be shown, and no question recorded before it may
// change by a single byte.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/reliability/driver.h"
#include "tests/reliability/figures.h"
#include "tests/reliability/process.h"
#include "tests/support/test_support.h"

namespace {

using reliability::Figures;
using testsupport::MakeRecord;
using testsupport::ReadBank;
using testsupport::ReadBytes;
using testsupport::RecordBytes;
using testsupport::WriteBank;
using testsupport::WriteBytes;

using testsupport::Fault;
using testsupport::FaultInjector;
using testsupport::kFromThenOn;
using testsupport::kOnce;
using testsupport::kWhole;
using testsupport::Op;

// A disk that is full from byte `at` of the question file on.
Fault DiskFullAt(off_t at) {
  // The fault starts with the first matching write and stays on, so a second attempt at the same
  // place fails as well.
  return {Op::kPwrite, 1, ENOSPC, kFromThenOn, kWhole, at};
}

// True when another open file description can take the lock at once.
bool LockIsFree(const std::string& path) {
  // A flock lock belongs to the open file description, so this fresh open() conflicts even with a
  // lock held by the same process. A duplicated descriptor would share the lock and prove nothing.
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  // LOCK_NB makes a held lock come back as a failure instead of a wait. If the probe wins the
  // lock, the close() below gives it up again.
  bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

// Sets up a bank with a known layout, so that the tests can work out byte offsets from question
// numbers. Question i is record i - 1 and starts at byte (i - 1) * 433.
class WriteFaults : public testsupport::FormFixture {
 protected:
  // Forty recorded questions, optionally followed by a 20-byte fragment.
  void Bank(bool fragment) {
    std::vector<registrero> bank;
    // Odd numbers go to "geo" and even ones to "hist": "geo" 7 and "hist" 40 exist, while "nova"
    // is absent, so recording a "nova" question appends.
    for (int i = 1; i <= 40; ++i)
      bank.push_back(MakeRecord(i % 2 ? "geo" : "hist", i,
                                std::string("q").append(std::to_string(i)), i % 3, "a", "b", "c"));
    WriteBank(BankPath(), bank);
    // The fragment makes the file 17320 + 20 = 17340 bytes long, which is no multiple of 433.
    if (fragment)
      WriteBytes(BankPath(),
                 ReadBytes(BankPath()) + RecordBytes(MakeRecord("frag", 1, "cut")).substr(0, 20));
    // The file must be complete before the form opens it. Boxes from opening are cleared so that
    // the tests count only those of the command under test.
    Open(Prefix());
    backend_.ClearMessageBoxes();
  }
  std::string ProblemText(int error) const {
    return "Mi ne povas skribi " + Prefix() + ".DAT\n" + std::strerror(error);
  }
};

TEST_F(WriteFaults, AFailedRecordingIsShownAndChangesNoRecordedByte) {
  struct Case {
    const char* what;
    std::vector<Fault> faults;
    bool fragment;
    const char* number;  // "" takes the next free number
    int error;
  };
  const off_t size = 40 * 433;
  const Case cases[] = {
      {"disk full at the end", {DiskFullAt(size)}, false, "99", ENOSPC},
      {"disk full 100 bytes on", {DiskFullAt(size + 100)}, false, "99", ENOSPC},
      {"disk full, next free number", {DiskFullAt(size)}, false, "", ENOSPC},
      // The fragment is saved and cut first; the new record goes where it was.
      {"disk full after a fragment", {DiskFullAt(size + 20)}, true, "99", ENOSPC},
      {"disk full where the fragment was", {DiskFullAt(size)}, true, "", ENOSPC},
      {"I/O error on the append", {{Op::kPwrite, 1, EIO}}, false, "99", EIO},
      {"file too large", {{Op::kPwrite, 1, EFBIG, kFromThenOn}}, false, "99", EFBIG},
      {"torn append", {{Op::kPwrite, 1, 0, kOnce, 200}, {Op::kPwrite, 2, EIO}}, false, "99", EIO},
      {"I/O error rewriting a recorded question", {{Op::kPwrite, 1, EIO}}, false, "7", EIO},
      {"torn rewrite of a recorded question",
       {{Op::kPwrite, 1, 0, kOnce, 100}, {Op::kPwrite, 2, EIO}},
       false,
       "7",
       EIO},
      {"torn rewrite of the first question",
       {{Op::kPwrite, 1, 0, kOnce, 1}, {Op::kPwrite, 2, EIO}},
       false,
       "1",
       EIO},
      {"the size of the file cannot be read",
       {{Op::kFstat, 1, EIO, kFromThenOn}},
       false,
       "99",
       EIO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bank(c.fragment);
    // The fragment itself goes to its side file whatever becomes of the write.
    const std::string before = ReadBytes(BankPath()).substr(0, static_cast<std::size_t>(size));
    REDEFCHECKDLGBUTTON(main_, ID_AUTOFORVISHO, 1);
    const bool rewrite = std::string(c.number) == "7" || std::string(c.number) == "1";
    Fill(rewrite ? "geo" : "nova", c.number, "precious");
    {
      FaultInjector faults;
      for (const Fault& f : c.faults) faults.Add(f);
      wnd_->Registru(msg_);
      Figures::faultsInjected += faults.Fired();
    }
    EXPECT_EQ(ReadBytes(BankPath()), before);
    ASSERT_EQ(backend_.messageBoxes().size(), c.fragment ? 2u : 1u);
    if (c.fragment) {
      EXPECT_EQ(backend_.messageBoxes()[0].caption, "Averto");
    }
    EXPECT_EQ(backend_.messageBoxes().back().caption, "Problemo");
    EXPECT_EQ(backend_.messageBoxes().back().owner, main_);
    EXPECT_EQ(backend_.messageBoxes().back().text, ProblemText(c.error));
    EXPECT_EQ(Text(ID_DEMANDO), "precious") << "the form keeps the question";
    EXPECT_TRUE(LockIsFree(BankPath())) << "the lock is dropped on the way out";

    // Once the disk has room again the same question goes in.
    backend_.ClearMessageBoxes();
    wnd_->Registru(msg_);
    EXPECT_TRUE(backend_.messageBoxes().empty());
    const std::string after = ReadBytes(BankPath());
    if (!rewrite) {
      ASSERT_EQ(after.size(), before.size() + 433);
      EXPECT_EQ(after.substr(0, before.size()), before);
    } else {
      ASSERT_EQ(after.size(), before.size());
    }
    registrero key = MakeRecord(wnd_->r.Kateg, wnd_->r.Nombro);
    ASSERT_EQ(wnd_->LeguRegistreron(&key), 1);
    EXPECT_STREQ(key.Demando, "precious");
  }
}

// "hist" 40 fills bytes 16887 to 17319, just below the point where the disk is full, so rewriting
// it needs no new space.
TEST_F(WriteFaults, AFullDiskStillLetsARecordedQuestionBeRewrittenInPlace) {
  Bank(false);
  const std::string before = ReadBytes(BankPath());
  FaultInjector faults;
  faults.Add(DiskFullAt(static_cast<off_t>(before.size())));
  Fill("hist", "40", "changed");
  wnd_->Registru(msg_);
  EXPECT_TRUE(backend_.messageBoxes().empty());
  const std::string after = ReadBytes(BankPath());
  ASSERT_EQ(after.size(), before.size());
  // The 39 records before it, 16887 bytes, must be untouched.
  EXPECT_EQ(after.substr(0, 39 * 433), before.substr(0, 39 * 433));
  EXPECT_STREQ(ReadBank(BankPath())[39].Demando, "changed");
}

// A box once waited for its OK with the lock held, and every other program
// froze for as long as it stood there.
TEST_F(WriteFaults, AFailureIsShownOnlyOnceTheLockIsDropped) {
  Bank(false);
  // The import reads its question from this list, while the recording takes it from the form
  // fields filled in below.
  WriteBytes(Prefix() + ".LIS", reliability::DriverListLine("nova", 1, "I"));
  struct Case {
    const char* what;
    void (*command)(TAppliWindow&, TMessage&);
  };
  const Case cases[] = {
      {"record", [](TAppliWindow& w, TMessage& m) { w.Registru(m); }},
      {"import", [](TAppliWindow& w, TMessage& m) { w.LeguListon(m); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    backend_.ClearMessageBoxes();
    int shown = 0;
    int shownWithLockFree = 0;
    // The callback runs while the box is being shown, the very moment at which the lock must
    // already be free. Checking after the command returns would miss a lock dropped too late.
    backend_.OnMessageBox([&](const auto&) {
      ++shown;
      if (LockIsFree(BankPath())) ++shownWithLockFree;
    });
    Fill("nova", "1", "q");
    FaultInjector faults;
    faults.Add({Op::kPwrite, 1, EIO});
    c.command(*wnd_, msg_);
    // The callback holds references to this pass's counters, so it is removed before they go out
    // of scope.
    backend_.OnMessageBox(nullptr);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(shownWithLockFree, 1);
    Figures::faultsInjected += faults.Fired();
  }
}

// The same with the kernel's own limit on the size of a file, in a second
// program: the write past the limit must fail with EFBIG and be shown, not
// kill the program with SIGXFSZ.
TEST_F(WriteFaults, AFileSizeLimitIsShownByTheProgramAndCutsNothing) {
  struct Case {
    const char* what;
    bool fragment;
    long long room;  // bytes past the end of the file that still fit
  };
  for (const Case& c :
       {Case{"no room", false, 0}, Case{"room for 100 bytes", false, 100},
        Case{"fragment, no room", true, 0}, Case{"fragment, room for 300 bytes", true, 300}}) {
    SCOPED_TRACE(c.what);
    Bank(c.fragment);
    const std::string before = ReadBytes(BankPath());
    auto ended = reliability::RunDriver({"record", Prefix(), "nova", "1", "3", "P"},
                                        static_cast<long long>(before.size()) + c.room);
    ++Figures::faultsInjected;
    ASSERT_TRUE(ended.exited) << "killed by signal " << ended.status;
    EXPECT_EQ(ended.status, 2);
    EXPECT_EQ(ended.out.substr(ended.out.find("Problemo|")),
              "Problemo|" + ProblemText(EFBIG) + "\n");
    // A fragment is saved and cut before the write, and only the fragment.
    EXPECT_EQ(ReadBytes(BankPath()), before.substr(0, c.fragment ? 40 * 433 : before.size()));
  }
}

// An import that fails part-way keeps the lines recorded in full before the failure and nothing of
// the line that failed. Importing the same list again must then complete the bank without
// duplicates.
TEST_F(WriteFaults, AFailedImportIsShownOnceAndKeepsEveryEarlierRecord) {
  struct Case {
    const char* what;
    std::vector<Fault> faults;
    bool rewritesFirst;  // the first line replaces the recorded "geo" 1
    int imported;        // lines recorded before the failure
    int error;
  };
  const off_t size = 40 * 433;
  // In the first case the disk fills at 17320 + 5 * 433 + 100 = 19585, so five records fit and the
  // sixth is cut. A torn write of 3 * 433 + 50 bytes likewise leaves three. When the flush fails,
  // all 20 are already written and stay, but the error is still shown.
  const Case cases[] = {
      {"disk full in the sixth line", {DiskFullAt(size + 5 * 433 + 100)}, false, 5, ENOSPC},
      // The new records of a chunk go out in one write.
      {"I/O error on the fourth line",
       {{Op::kPwrite, 1, EIO, kFromThenOn, testsupport::kWhole, size + 3 * 433}},
       false,
       3,
       EIO},
      {"torn fourth line",
       {{Op::kPwrite, 1, 0, kOnce, 3 * 433 + 50}, {Op::kPwrite, 2, EIO}},
       false,
       3,
       EIO},
      {"torn rewrite of a recorded question",
       {{Op::kPwrite, 1, 0, kOnce, 150}, {Op::kPwrite, 2, EIO}},
       true,
       0,
       EIO},
      {"the flush to the disk at the end", {{Op::kFdatasync, 1, EIO}}, false, 20, EIO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bank(false);
    const std::string before = ReadBytes(BankPath());
    std::string list;
    for (int n = 1; n <= 20; ++n)
      list += reliability::DriverListLine(n == 1 && c.rewritesFirst ? "geo" : "nova", n, "I");
    WriteBytes(Prefix() + ".LIS", list);
    {
      FaultInjector faults;
      for (const Fault& f : c.faults) faults.Add(f);
      wnd_->LeguListon(msg_);
      Figures::faultsInjected += faults.Fired();
    }
    ASSERT_EQ(backend_.messageBoxes().size(), 1u) << "the import stops at the first failure";
    EXPECT_EQ(backend_.messageBoxes()[0].caption, "Problemo");
    EXPECT_EQ(backend_.messageBoxes()[0].text, ProblemText(c.error));
    EXPECT_TRUE(LockIsFree(BankPath()));
    // With three lines imported this gives 17320 + 1299 = 18619 bytes. Using "nova" throughout is
    // right because the case that starts with "geo" imports nothing.
    std::string expected = before;
    for (int n = 1; n <= c.imported; ++n)
      expected += RecordBytes(reliability::DriverRecord("nova", n, "I"));
    EXPECT_EQ(ReadBytes(BankPath()), expected);

    // The same list again, with room on the disk: everything is there once.
    backend_.ClearMessageBoxes();
    // Lines that went in the first time are now rewritten in place, so the bank ends with 60
    // records, or 59 when the first line replaces "geo" 1.
    wnd_->LeguListon(msg_);
    EXPECT_TRUE(backend_.messageBoxes().empty());
    expected = before;
    if (c.rewritesFirst)
      expected.replace(0, 433, RecordBytes(reliability::DriverRecord("geo", 1, "I")));
    for (int n = c.rewritesFirst ? 2 : 1; n <= 20; ++n)
      expected += RecordBytes(reliability::DriverRecord("nova", n, "I"));
    EXPECT_EQ(ReadBytes(BankPath()), expected);
  }
}

// "&Kreu liston" in a second program whose list cannot grow past 1000 bytes:
// shown, the question file untouched, the earlier list as it was.
TEST_F(WriteFaults, AFailedExportIsShownAndTouchesNeitherFile) {
  Bank(true);
  const std::string bank = ReadBytes(BankPath());
  WriteBytes(Prefix() + ".LIS", "\"old\";1;\"list\";0;\"\";\"\";\"\"\r\n");
  const std::string list = ReadBytes(Prefix() + ".LIS");
  // Forty list lines of at least 28 bytes each need more than 1000 bytes, so the export must hit
  // the limit. The limit stops only writing, so the larger bank can still be read.
  auto ended = reliability::RunDriver({"export", Prefix()}, 1000);
  ++Figures::faultsInjected;
  ASSERT_TRUE(ended.exited) << "killed by signal " << ended.status;
  EXPECT_EQ(ended.status, 2);
  EXPECT_EQ(ended.out,
            "Problemo|Mi ne povas skribi " + Prefix() + ".LIS\n" + std::strerror(EFBIG) + "\n");
  EXPECT_EQ(ReadBytes(BankPath()), bank);
  EXPECT_EQ(ReadBytes(Prefix() + ".LIS"), list);
  // A leftover temporary would show up as a third name. The names are sorted because a directory
  // is listed in no fixed order.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"BANK.DAT", "BANK.LIS"})) << "no temporary left";
}

TEST_F(WriteFaults, AFileSizeLimitStopsAnImportAtTheLineThatDoesNotFit) {
  Bank(false);
  const std::string before = ReadBytes(BankPath());
  std::string list;
  for (int n = 1; n <= 20; ++n) list += reliability::DriverListLine("nova", n, "I");
  WriteBytes(Prefix() + ".LIS", list);
  // The limit is 19585 bytes: five new records fit whole, and the 100 bytes left are too few for
  // the sixth.
  auto ended = reliability::RunDriver({"import", Prefix()},
                                      static_cast<long long>(before.size()) + 5 * 433 + 100);
  ++Figures::faultsInjected;
  ASSERT_TRUE(ended.exited) << "killed by signal " << ended.status;
  EXPECT_EQ(ended.status, 2);
  EXPECT_EQ(ended.out, "Problemo|" + ProblemText(EFBIG) + "\n");
  std::string expected = before;
  for (int n = 1; n <= 5; ++n) expected += RecordBytes(reliability::DriverRecord("nova", n, "I"));
  EXPECT_EQ(ReadBytes(BankPath()), expected);
}

// A second program that may not write the file: run as a user other than
// its owner, so that even root's test run meets a real refusal.
TEST_F(WriteFaults, AReadOnlyFileFailsToOpenAndThePreviousFileStaysInUse) {
  Bank(false);
  const std::string readOnly = dir_ / "RO";
  WriteBank(readOnly + ".DAT", {MakeRecord("ro", 1, "untouchable")});
  const std::string roBefore = ReadBytes(readOnly + ".DAT");
  ASSERT_EQ(::chmod((readOnly + ".DAT").c_str(), 0444), 0);
  // The other user must be able to pass through the directory, or the refusal would come from
  // there and not from the file's mode.
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);

  // The child works on its own copy of the form, so its result and its boxes can reach the parent
  // only through this pipe.
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(report[0]);
    // Root ignores the 0444 mode, so it must be given up first. The group goes before the user,
    // since setgid() is no longer allowed after setuid(). _exit() keeps the child from running the
    // test program's own exit work.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(10);
    Set(ID_DISKSTOKEJO, readOnly);
    int error = wnd_->Malfermu();
    Fill("hist", "2", "still the old bank");
    wnd_->Registru(msg_);
    std::string out = std::to_string(error) + "\n";
    for (const auto& box : backend_.messageBoxes()) out += box.caption + "|" + box.text + "\n";
    ssize_t ignored = ::write(report[1], out.data(), out.size());
    (void)ignored;
    ::_exit(0);
  }
  ::close(report[1]);
  // Reading ends only when every write end is closed, which is why the parent closed its own
  // first. Draining the pipe before waitpid() also avoids waiting for a child that is blocked on a
  // full pipe.
  std::string out;
  char buffer[512];
  for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;)
    out.append(buffer, static_cast<std::size_t>(n));
  ::close(report[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  ++Figures::faultsInjected;

  // The first line is what Malfermu returned, then comes one box. A second box would mean that the
  // recording failed too.
  EXPECT_EQ(out, std::to_string(EACCES) + "\nProblemo|Mi ne povas malfermi " + readOnly + ".DAT\n" +
                     std::strerror(EACCES) + "\n");
  EXPECT_EQ(ReadBytes(readOnly + ".DAT"), roBefore);
  auto bank = ReadBank(BankPath());
  ASSERT_EQ(bank.size(), 40u);
  // Index 1 is "hist" 2: the child's recording reached the earlier bank, in place, and the count
  // stays at 40.
  EXPECT_STREQ(bank[1].Demando, "still the old bank");
}

}  // namespace
