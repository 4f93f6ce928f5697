/*
 * Runs the export and import of question lists against real files in a temporary directory and
 * checks the list's bytes, the bank's records and the message boxes shown. Most tests write a
 * bank, open it, run a command through the window and compare what is left on disk. Failures come
 * from a fault injector that stands in front of the system calls and has to exist before the
 * command runs. The later tests also drive the line reader directly over files and pipes, where
 * the order of writes and reads shows when it decides on an encoding. Message boxes pile up in the
 * backend, so they are cleared between steps that each expect their own.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "lists/list_file.h"
#include "store/file_layer.h"
#include "tests/support/fault_injector.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::MakeRecord;
using testsupport::ReadBank;
using testsupport::ReadBytes;
using testsupport::WriteBank;
using testsupport::WriteBytes;

// The helpers build on one another: a bank is written and opened, a list is put beside it under
// the same prefix, and a command is run on the pair. Tables of cases call ImportInto once a row,
// which rewrites both files, so no row sees the records of the row before.
class ListFile : public testsupport::FormFixture {
 protected:
  std::string ListName() const { return Prefix() + ".LIS"; }
  void Bank(const std::vector<registrero>& records) {
    // The records must be on disk before the window opens the prefix. The boxes are cleared last,
    // so that a later check counts just those of the command under test.
    WriteBank(BankPath(), records);
    Open(Prefix());
    backend_.ClearMessageBoxes();
  }
  void Export() { wnd_->KreuListon(msg_); }
  void Import() { wnd_->LeguListon(msg_); }
  void ImportInto(const std::vector<registrero>& bank, const std::string& list) {
    Bank(bank);
    WriteBytes(ListName(), list);
    Import();
  }
  std::vector<std::string> FilesInDir() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path()))
      names.push_back(entry.path().filename().string());
    // A directory is listed in no set order, so the names are sorted to compare with a fixed
    // vector.
    std::sort(names.begin(), names.end());
    return names;
  }
  void ExpectOneBox(const std::string& text) {
    // The count is asserted before the first box is read. In a helper this leaves the helper
    // alone, and the calling test goes on.
    ASSERT_EQ(backend_.messageBoxes().size(), 1u);
    EXPECT_EQ(backend_.messageBoxes()[0].caption, "Problemo");
    EXPECT_EQ(backend_.messageBoxes()[0].owner, main_);
    EXPECT_EQ(backend_.messageBoxes()[0].text, text);
  }
  void ExpectBank(const std::vector<registrero>& expected) {
    // An empty bank is judged by its size, without reading records from it.
    if (fs::file_size(BankPath()) == 0) {
      EXPECT_TRUE(expected.empty()) << "the question file is empty";
      return;
    }
    auto bank = ReadBank(BankPath());
    // Both vectors are indexed together below, so a difference in length has to end the check
    // here.
    ASSERT_EQ(bank.size(), expected.size());
    for (std::size_t i = 0; i < bank.size(); ++i) EXPECT_RECORD_EQ(expected[i], bank[i]) << i;
  }
};

// The line that the record of Parizo() exports to, without its CR LF: texts stand in quotes with
// inner quotes doubled, the two numbers stand bare, and an empty answer is still written as a pair
// of quotes.
const char kParizoLine[] =
    "\"geo\";7;\"Kiu rivero fluas tra \"\"Parizo\"\"?\";1;\"Rejno\";\"Sejno\";\"\"";

registrero Parizo() {
  return MakeRecord("geo", 7, "Kiu rivero fluas tra \"Parizo\"?", 1, "Rejno", "Sejno", "");
}

// The list is compared as bytes first and then read into an emptied bank, so an error that export
// and import share cannot hide in the round trip.
TEST_F(ListFile, ExportsTheExampleLineByteForByteAndReadsItBack) {
  Bank({Parizo()});
  Export();
  EXPECT_TRUE(backend_.messageBoxes().empty());
  EXPECT_EQ(ReadBytes(ListName()), std::string(kParizoLine) + "\r\n");

  ImportInto({}, ReadBytes(ListName()));
  EXPECT_TRUE(backend_.messageBoxes().empty());
  ExpectBank({Parizo()});
}

TEST_F(ListFile, ExportsFieldsWithTheirSignsQuotesAndBounds) {
  registrero damaged;
  // With no NUL to end them, the texts must be cut by the width of their fields. The numbers come
  // from the same bytes: 0x7878 is 30840 and 0x78 is 120.
  std::memset(&damaged, 'x', sizeof damaged);  // no NUL in any field
  std::vector<registrero> bank = {
      MakeRecord(std::string(15, '"'), -32768, "a;b", -1, " x", "", "\xE9\xFF"),
      MakeRecord("", 0, "", 127),
      MakeRecord("k", 32767, "q", static_cast<std::int8_t>(200), "1", "2", "3"),
      damaged,
  };
  Bank(bank);
  Export();
  // The runs of 16, 201 and 61 below are the full widths of the category, question and answer
  // fields.
  auto x = [](int n) { return std::string(static_cast<std::size_t>(n), 'x'); };
  // The first category is 15 quotes: the opening quote, then each one doubled.
  EXPECT_EQ(ReadBytes(ListName()),
            std::string(31, '"') + "\";-32768;\"a;b\";-1;\" x\";\"\";\"\xE9\xFF\"\r\n" +
                "\"\";0;\"\";127;\"\";\"\";\"\"\r\n" +
                "\"k\";32767;\"q\";-56;\"1\";\"2\";\"3\"\r\n" + "\"" + x(16) + "\";30840;\"" +
                x(201) + "\";120;\"" + x(61) + "\";\"" + x(61) + "\";\"" + x(61) + "\"\r\n");
}

// An empty bank exports to a list of zero bytes, not to a failure, and the old content goes. The
// mode set here differs from a usual default, so the check shows that it was carried over to the
// new file.
TEST_F(ListFile, ExportReplacesAnEarlierListAndLeavesNoTemporaryFile) {
  WriteBytes(ListName(), "an earlier, longer list\r\n");
  fs::permissions(ListName(),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  Bank({});
  Export();
  EXPECT_TRUE(backend_.messageBoxes().empty());
  EXPECT_EQ(ReadBytes(ListName()), "");
  EXPECT_EQ(fs::status(ListName()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(FilesInDir(), (std::vector<std::string>{"BANK.DAT", "BANK.LIS"}));
}

// Random texts of every byte but NUL, CR, LF and 0x1A, with junk after the
// NUL; every key distinct so that each line appends.
std::vector<registrero> RandomBank() {
  // A fixed seed gives the same bank on each run, so a failure can be repeated.
  std::mt19937 random(20240601);
  auto byte = [&] {
    for (;;) {
      auto c = static_cast<unsigned char>(random() % 256);
      if (c != 0 && c != '\r' && c != '\n' && c != 0x1A) return static_cast<char>(c);
    }
  };
  // The whole field is filled with random bytes first and the text laid over it, which leaves junk
  // behind the NUL. The length stays below the width, so for 16 bytes it is 0 to 15 and the NUL
  // fits.
  auto fill = [&](char* field, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) field[i] = static_cast<char>(random() % 256);
    std::size_t length = random() % width;
    if (random() % 8 == 0) length = width - 1;  // full fields often
    for (std::size_t i = 0; i < length; ++i) field[i] = byte();
    field[length] = '\0';
  };
  std::vector<registrero> bank;
  for (int i = 0; i < 500; ++i) {
    registrero r;
    std::memset(&r, 0, sizeof r);
    fill(r.Kateg, sizeof r.Kateg);
    // The factor spreads the numbers over the 16-bit range without a repeat: i = 0 gives -32768
    // and i = 499 gives 32601. Different numbers make different keys whatever the random
    // categories are.
    r.Nombro = static_cast<std::int16_t>(i * 131 - 32768);
    fill(r.Demando, sizeof r.Demando);
    r.BonaResp = static_cast<std::int8_t>(random() % 256);
    for (auto& respondo : r.Respondo) fill(respondo, sizeof respondo);
    for (auto& e : r.ext) e = static_cast<std::uint8_t>(random() % 256);
    bank.push_back(r);
  }
  // The longest texts that export can double. The category takes 32 characters with its quotes,
  // the question 402 and each answer 122; with the numbers and separators the line has 811, below
  // the 999 at which the reader cuts a line.
  bank.push_back(MakeRecord(std::string(15, '"'), 1, std::string(200, '"'), -128,
                            std::string(60, '"'), std::string(60, '"'), std::string(60, '"')));
  // Separators and quotes inside the texts, in the very patterns that end a field when they are
  // not quoted or doubled.
  bank.push_back(MakeRecord(";", -1, "\"a\";\"b\"", 2, ";;", "\"", " \"x\" "));
  return bank;
}

// The first import appends each record to an empty bank. The second finds each key already there
// and rewrites it in place, so neither the order nor the number of records may change.
TEST_F(ListFile, EveryExportedRecordImportsBackIntoTheSameQuestion) {
  const std::vector<registrero> bank = RandomBank();
  Bank(bank);
  Export();
  const std::string list = ReadBytes(ListName());

  ImportInto({}, list);
  EXPECT_TRUE(backend_.messageBoxes().empty());
  ExpectBank(bank);

  // Importing a file exported from the same bank leaves every record in place.
  ImportInto(bank, list);
  ExpectBank(bank);
}

// The lines show how loosely a field may be written. Text after a closing quote is dropped, a
// single quote inside an unquoted field ends its text, and a doubled one stands for a quote.
// Missing fields are empty and extra ones ignored. Numbers wrap to their width: 70000 - 65536 is
// 4464, and 258 - 256 is 2.
TEST_F(ListFile, ImportsTheSevenExampleLines) {
  Set(ID_DEMANDO, "in the form");
  ImportInto({},
             "abc;12;def;1;x;y;z\r\n"
             "\"a;b\";3;\"q\";2;\"r1\"\r\n"
             "\"abc\"xyz;5\r\n"
             "ab\"cd;5\r\n"
             "ab\"\"cd;5\r\n"
             " \"abc\";5\r\n"
             "k;70000;d;258;a;b;c;more;fields\r\n");
  EXPECT_TRUE(backend_.messageBoxes().empty());
  ExpectBank({
      MakeRecord("abc", 12, "def", 1, "x", "y", "z"),
      MakeRecord("a;b", 3, "q", 2, "r1", "", ""),
      MakeRecord("abc", 5),
      MakeRecord("ab", 5),
      MakeRecord("ab\"cd", 5),
      MakeRecord(" ", 5),
      MakeRecord("k", 4464, "d", 2, "a", "b", "c"),
  });
  // The form is not refreshed; r holds the last line.
  EXPECT_EQ(Text(ID_DEMANDO), "in the form");
  EXPECT_RECORD_EQ(MakeRecord("k", 4464, "d", 2, "a", "b", "c"), wnd_->r);
}

// Calls the line parser directly, without files. Texts are cut to 15, 200 and 60 characters and
// the rest of the field is skipped, so the fields after it still land in their places. A number
// that starts with a quote or a letter is 0; leading blanks are passed over, and -255 in the 8-bit
// field wraps to 1.
TEST_F(ListFile, ParsesFieldsWithinTheirCapacitiesAndNumbersModulo65536) {
  struct Case {
    std::string line;
    registrero expected;
  };
  // The limit applies to the text after the doubled quotes are joined: 420 quotes make 210, of
  // which 200 are kept. In the row of zeros the number's own text is cut to 29 characters, so 28
  // zeros and "12" give 1, not 12.
  const std::string q210 = std::string(420, '"');  // 210 doubled quotes
  const Case cases[] = {
      {"\"abcdefghijklmnopqrst\";5;\"q\"", MakeRecord("abcdefghijklmno", 5, "q")},
      {"abcdefghijklmnopqrst;5;q", MakeRecord("abcdefghijklmno", 5, "q")},
      {"a;1;\"" + q210 + "\";2;\"r\"", MakeRecord("a", 1, std::string(200, '"'), 2, "r")},
      {"a;1;q;0;" + std::string(70, 'y') + ";b",
       MakeRecord("a", 1, "q", 0, std::string(60, 'y'), "b")},
      {"a;" + std::string(28, '0') + "12;q", MakeRecord("a", 1, "q")},
      {"a; \t-1;q;-1", MakeRecord("a", -1, "q", -1)},
      {"a;65537;q;-255", MakeRecord("a", 1, "q", 1)},
      {"a;\"5\";q;x2", MakeRecord("a", 0, "q", 0)},
      {"\"x;y\" ;2", MakeRecord("x;y", 2)},
      {"\"a\"\"b\";1", MakeRecord("a\"b", 1)},
      {"a;1", MakeRecord("a", 1)},
      {"", MakeRecord("", 0)},
  };
  for (const Case& c : cases) {
    std::memset(&wnd_->r, 0x55, sizeof wnd_->r);  // nothing of it may show through
    // The parser takes a writable buffer, so it gets a copy of the constant row.
    std::string line = c.line;
    wnd_->Analizu(line.data());
    EXPECT_RECORD_EQ(c.expected, wnd_->r) << c.line;
    EXPECT_EQ(wnd_->r.ext[0], 0x55) << "ext is left as r held it";
    EXPECT_EQ(wnd_->r.Kateg[15], '\0') << "the text is padded with NULs";
  }
}

// The reader's rules for line ends: a CR beside line feeds is dropped, but in a file without any
// line feed each CR ends a line, so two in a row give an empty line and with it an empty record. A
// file without bytes gives no record.
TEST_F(ListFile, ReadsTheFileAsTextLineByLine) {
  // With the 6 characters of "abc;1;" this makes 999, the most one line may hold. What follows is
  // read as a line of its own, so "zz;9;tail" becomes a second record, while a line feed right
  // after the 999th adds none.
  const std::string q993(993, 'q');
  const std::string q200(200, 'q');
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<registrero> expected;
  };
  // In the row with the Z, 4 + 960 + 7 + 27 characters come before it, so Z is the 999th and stays
  // in the last answer. The remainder ";rest;2" is then a line with an empty category, a number
  // that reads as 0 and the question "2". The row with a NUL gives its length, since the literal
  // would otherwise end there.
  const Case cases[] = {
      {"line feeds only", "a;1\nb;2\n", {MakeRecord("a", 1), MakeRecord("b", 2)}},
      {"CR LF", "a;1\r\nb;2\r\n", {MakeRecord("a", 1), MakeRecord("b", 2)}},
      {"every CR dropped", "a\rb;1\r\r\n", {MakeRecord("ab", 1)}},
      {"0x1A ends the file, and the line it ends",
       "a;1\r\nb;2\r\nc\x1A;3\r\nd;4\r\n",
       {MakeRecord("a", 1), MakeRecord("b", 2), MakeRecord("c", 0)}},
      {"a last line without a line feed", "a;1\nb;2", {MakeRecord("a", 1), MakeRecord("b", 2)}},
      {"CR alone ends every line",
       "a;1\rb;2\r\rc;3",
       {MakeRecord("a", 1), MakeRecord("b", 2), MakeRecord("", 0), MakeRecord("c", 3)}},
      {"a CR LF written twice", "a;1\r\r\nb;2\r\r\n", {MakeRecord("a", 1), MakeRecord("b", 2)}},
      {"a NUL ends the text of its line",
       std::string("ab\0;7;q\nc;8\n", 12),
       {MakeRecord("ab", 0), MakeRecord("c", 8)}},
      {"an empty line", "\n", {MakeRecord("", 0)}},
      {"an empty file", "", {}},
      {"a line of more than 998 characters",
       "abc;1;" + q993 + "zz;9;tail\n",
       {MakeRecord("abc", 1, q200), MakeRecord("zz", 9, "tail")}},
      {"999 characters and a line feed are one line",
       "abc;2;" + q993 + "\n",
       {MakeRecord("abc", 2, q200)}},
      {"the 999th character of a longer line is kept",
       "k;1;" + std::string(960, 'q') + ";0;a;b;" + std::string(27, 'c') + "Z;rest;2\n",
       {MakeRecord("k", 1, q200, 0, "a", "b", std::string(27, 'c') + "Z"), MakeRecord("", 0, "2")}},
      {"999 characters at the end", "abc;3;" + q993, {MakeRecord("abc", 3, q200)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImportInto({}, c.bytes);
    EXPECT_TRUE(backend_.messageBoxes().empty());
    ExpectBank(c.expected);
  }
}

// Where the bank holds a key twice, the first record is rewritten and the second left alone. A key
// that the list itself repeats is appended once and holds the last line's content.
TEST_F(ListFile, ImportReplacesTheFirstRecordOfItsKeyOrAppends) {
  ImportInto({MakeRecord("geo", 1, "a"), MakeRecord("geo", 1, "b"), MakeRecord("geo", 2, "c")},
             "geo;1;new\ngeo;3;x\ngeo;3;y\n");
  ExpectBank({MakeRecord("geo", 1, "new"), MakeRecord("geo", 1, "b"), MakeRecord("geo", 2, "c"),
              MakeRecord("geo", 3, "y")});
  // The key index ends with the import: a record another program appends is found.
  std::string bytes = ReadBytes(BankPath()) + testsupport::RecordBytes(MakeRecord("geo", 4, "z"));
  // The record is added to the file directly, behind the window's back, so an index kept from the
  // import would not know it.
  WriteBytes(BankPath(), bytes);
  // Category and number are enough to look a record up; the call fills in the rest.
  registrero key = MakeRecord("geo", 4);
  EXPECT_EQ(wnd_->LeguRegistreron(&key), 1);
  EXPECT_STREQ(key.Demando, "z");
}

// Shared by the two functions below, which stand in for system calls as plain function pointers
// and so cannot capture a variable.
std::vector<std::string> events;
int RecordingFlock(int fd, int operation) {
  // The non-blocking flag is masked off, so a lock is noted by its kind whether or not the caller
  // would wait for it.
  const int kind = operation & ~LOCK_NB;
  events.push_back(kind == LOCK_UN ? "unlock" : kind == LOCK_EX ? "exclusive" : "shared");
  // The call is still passed on to the system, so the import works on real locks.
  return store::SystemOps().flock(fd, operation);
}
ssize_t RecordingPwrite(int fd, const void* buf, std::size_t n, off_t offset) {
  events.push_back("write");
  return store::SystemOps().pwrite(fd, buf, n, offset);
}

TEST_F(ListFile, ImportRecordsEachChunkUnderTheExclusiveLock) {
  store::FileOpsGuard guard;
  store::Ops().flock = RecordingFlock;
  store::Ops().pwrite = RecordingPwrite;
  Bank({});
  WriteBytes(ListName(), "a;1\nb;2\na;1\n");
  // Creating and opening the bank may lock and write as well, so the record starts empty right
  // before the import.
  events.clear();
  Import();
  // The chunk (here the whole list, read at once) is looked up and written
  // under the exclusive lock, its new records in one write: the line that
  // repeats a key changes the record still waiting.
  EXPECT_EQ(events, (std::vector<std::string>{"exclusive", "write", "unlock"}));
  ExpectBank({MakeRecord("a", 1), MakeRecord("b", 2)});
}

using testsupport::Fault;
using testsupport::FaultInjector;
using testsupport::kFromThenOn;
using testsupport::kOnce;
using testsupport::Op;

// The import must report the failure, cut the torn record off again and count just the whole ones.
// Two of four lines are left, and the bank is still a whole number of records long.
TEST_F(ListFile, ARecordThatCannotBeWrittenStopsTheImport) {
  FaultInjector faults;
  // The third record is torn by a disk that fills up.
  const off_t full = 2 * static_cast<off_t>(REGISTRERO_GRANDO) + 100;
  faults.Add({Op::kPwrite, 1, ENOSPC, kFromThenOn, testsupport::kWhole, full});
  Bank({});
  WriteBytes(ListName(), "a;1\nb;2\nc;3\nd;4\n");
  // Starts at a value the import would not give, so the check of 2 shows that the count is set on
  // failure too.
  std::int64_t recorded = -1;
  EXPECT_FALSE(lists::Importu(*wnd_, ListName(), &recorded));
  ExpectOneBox("Mi ne povas skribi " + Prefix() + ".DAT\n" + std::strerror(ENOSPC));
  EXPECT_EQ(fs::file_size(BankPath()), 2 * REGISTRERO_GRANDO);
  ExpectBank({MakeRecord("a", 1), MakeRecord("b", 2)});
  EXPECT_EQ(recorded, 2);
}

// The bank is opened and the list is not there: one box names the list and the system's reason,
// and the bank keeps its record.
TEST_F(ListFile, AMissingListFileIsShownAndNothingIsImported) {
  Bank({Parizo()});
  Import();
  ExpectOneBox("Mi ne povas malfermi " + ListName() + "\n" + std::strerror(ENOENT));
  ExpectBank({Parizo()});
}

// The box must repeat the prefix as it was typed, backslash included, whatever path it is turned
// into for the system.
TEST_F(ListFile, AListFileThatCannotBeOpenedForWritingIsShownByItsTypedName) {
  Bank({Parizo()});
  struct Case {
    std::string prefix;  // as typed
    int error;
    bool refuse;
  };
  // A directory that bears the list's name cannot be opened as a file, which gives a real EISDIR
  // without an injected fault.
  fs::create_directory(dir_ / "DIR.LIS");
  const Case cases[] = {
      {dir_ / "DIR", EISDIR, false},
      {(dir_ / "no-such-dir") + "\\L", ENOENT, false},
      {dir_ / "RO", EACCES, true},  // what a read-only file gives any user but root
  };
  for (const Case& c : cases) {
    FaultInjector faults;
    // Injected, because a test run as root could write a read-only file.
    if (c.refuse) faults.Add({Op::kOpen, 1, EACCES});
    backend_.ClearMessageBoxes();
    Set(ID_DISKSTOKEJO, c.prefix);
    Export();
    ExpectOneBox("Mi ne povas malfermi " + c.prefix + ".LIS\n" + std::strerror(c.error));
  }
  // None of the refused exports may leave a list or a temporary file behind.
  EXPECT_EQ(FilesInDir(), (std::vector<std::string>{"BANK.DAT", "DIR.LIS"}));
}

// Each row breaks one step of writing the new list. Whatever the step, one box names the file and
// the error, the earlier list keeps its bytes, and no temporary file stays in the directory.
TEST_F(ListFile, AFailedExportIsShownAndLeavesTheEarlierListAsItWas) {
  // More than one buffer of lines, so that a write can fail in the middle.
  std::vector<registrero> bank;
  std::string list;
  // Some 220 bytes a line make about 1.3 MB, enough for several writes and several blocks read
  // from the bank. The list built here is also what the last export of the test must produce.
  for (int i = 0; i < 6000; ++i) {
    bank.push_back(MakeRecord("k", i, std::string(200, 'q')));
    list +=
        "\"k\";" + std::to_string(i) + ";\"" + std::string(200, 'q') + "\";0;\"\";\"\";\"\"\r\n";
  }
  Bank(bank);
  const std::string earlier = "\"earlier\";1;\"\";0;\"\";\"\";\"\"\r\n";
  enum Where { kBoth, kUnnamed, kNamed };  // the temporary files a row applies to
  struct Case {
    const char* what;
    std::vector<Fault> faults;
    int error;
    std::string verb;
    std::string name;  // the file the message names; the list's when empty
    Where where = kBoth;
  };
  const std::string bankName = Prefix() + ".DAT";
  // A write that reports success but moves no bytes is treated as a full disk, or the export would
  // try again without end. For the bank's failed read the box names the bank and not the list.
  const Case cases[] = {
      {"the first write", {{Op::kWrite, 1, ENOSPC}}, ENOSPC, "skribi", ""},
      {"a later write", {{Op::kWrite, 2, EIO}}, EIO, "skribi", ""},
      {"a short write, then an error",
       {{Op::kWrite, 2, 0, kOnce, 10}, {Op::kWrite, 3, ENOSPC}},
       ENOSPC,
       "skribi",
       ""},
      {"a write that writes nothing", {{Op::kWrite, 1, 0, kOnce, 0}}, ENOSPC, "skribi", ""},
      {"the flush to disk", {{Op::kFsync, 1, EIO}}, EIO, "skribi", ""},
      {"the close of the new list", {{Op::kClose, 2, EIO}}, EIO, "skribi", "", kNamed},
      {"the rename into place", {{Op::kRename, 1, EIO}}, EIO, "skribi", ""},
      {"the link of the unnamed file", {{Op::kLinkat, 1, EIO}}, EIO, "skribi", "", kUnnamed},
      {"the temporary file cannot be made",
       {{Op::kTmpfile, 1, ENOSPC}},
       ENOSPC,
       "malfermi",
       "",
       kUnnamed},
      {"the temporary file cannot be made",
       {{Op::kMkostemp, 1, ENOSPC}},
       ENOSPC,
       "malfermi",
       "",
       kNamed},
      // The bank's second block cannot be read: the list would be cut short.
      {"a read of the question file", {{Op::kPread, 2, EIO}}, EIO, "legi", bankName},
  };
  // Where the file system makes unnamed files, and where it lacks them and
  // a named temporary takes their place.
  for (const bool named : {false, true}) {
    for (const Case& c : cases) {
      // Rows that break a step found in just one of the two ways are skipped in the other round,
      // where their fault would not be met.
      if (c.where == (named ? kUnnamed : kNamed)) continue;
      SCOPED_TRACE(std::string(c.what) + (named ? ", named temporary" : ", unnamed file"));
      // Written anew for each row, so that the comparison below does not depend on the row before.
      WriteBytes(ListName(), earlier);
      FaultInjector faults;
      // Refusing the unnamed file as unsupported, rather than as an error, is what sends the
      // export to a named temporary.
      if (named) faults.Add({Op::kTmpfile, 1, EOPNOTSUPP});
      for (const Fault& f : c.faults) faults.Add(f);
      backend_.ClearMessageBoxes();
      Export();
      ExpectOneBox("Mi ne povas " + c.verb + " " + (c.name.empty() ? ListName() : c.name) + "\n" +
                   std::strerror(c.error));
      EXPECT_EQ(ReadBytes(ListName()), earlier);
      EXPECT_EQ(FilesInDir(), (std::vector<std::string>{"BANK.DAT", "BANK.LIS"}));
    }
  }
  backend_.ClearMessageBoxes();
  {
    // Interruptions and short transfers are not failures.
    FaultInjector faults;
    // An interrupted call is to be repeated, and a short one continued from the byte where it
    // stopped.
    faults.Add({Op::kWrite, 1, EINTR})
        .Add({Op::kWrite, 2, 0, kOnce, 7})
        .Add({Op::kPread, 1, EINTR})
        .Add({Op::kPread, 3, 0, kOnce, 1000})
        .Add({Op::kFsync, 1, EINTR});
    Export();
    // Shows that all five disturbances were met, so the complete list below was written in spite
    // of them.
    EXPECT_EQ(faults.Fired(), 5);
  }
  EXPECT_TRUE(backend_.messageBoxes().empty());
  // Compared with the whole expected text, which would show bytes lost or written twice around a
  // short transfer.
  EXPECT_EQ(ReadBytes(ListName()), list);
}

TEST_F(ListFile, AFailedReadOfTheListStopsTheImportAndIsShown) {
  // The first read brings the first 64 KiB of lines; the second fails.
  std::string list;
  int lines = 0;
  // 70000 bytes are more than the 65536 of the first read, so a second read is needed and the
  // fault is met.
  for (; list.size() < 70000; ++lines) list += "k;" + std::to_string(lines) + ";q\n";
  Bank({});
  WriteBytes(ListName(), list);
  FaultInjector faults;
  faults.Add({Op::kRead, 2, EIO});
  Import();
  ExpectOneBox("Mi ne povas legi " + ListName() + "\n" + std::strerror(EIO));
  const auto bank = ReadBank(BankPath());
  ASSERT_FALSE(bank.empty());
  // The lines of the first read may stay recorded, but the failed read must not pass for the end
  // of the file. How many were recorded is left open; they must be the first ones, in order.
  EXPECT_LT(bank.size(), static_cast<std::size_t>(lines)) << "stopped, not taken for the end";
  for (std::size_t i = 0; i < bank.size(); ++i) {
    EXPECT_RECORD_EQ(MakeRecord("k", static_cast<int>(i), "q"), bank[i]);
  }
}

// The list's name can lead to the bank itself, so comparing names is not enough. Export would
// overwrite the questions with text, and import would read records as lines; both have to refuse
// before they touch a byte.
TEST_F(ListFile, NeitherCommandTakesTheQuestionFileForItsList) {
  Bank({Parizo()});
  const std::string bank = ReadBytes(BankPath());
  struct Case {
    const char* what;
    // The functions below capture nothing, so they convert to plain pointers.
    void (*link)(const std::string& bank, const std::string& list);
  };
  const Case cases[] = {
      {"a symbolic link",
       [](const std::string& b, const std::string& l) { fs::create_symlink(b, l); }},
      {"a hard link",
       [](const std::string& b, const std::string& l) { fs::create_hard_link(b, l); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Takes away the link of the row before, not the bank it leads to. In the first round there is
    // nothing to remove, which is no error here.
    fs::remove(ListName());
    c.link(BankPath(), ListName());
    backend_.ClearMessageBoxes();
    Export();
    ExpectOneBox("Mi ne povas skribi " + ListName() + "\nTio estas la dosiero de la demandoj");
    backend_.ClearMessageBoxes();
    Import();
    ExpectOneBox("Mi ne povas legi " + ListName() + "\nTio estas la dosiero de la demandoj");
    // Neither command may have written to the bank through the link.
    EXPECT_EQ(ReadBytes(BankPath()), bank);
  }
}

// The export replaces what the list file's name leads to, and keeps what it
// is: a link stays a link, a second name stays a name of the same file, the
// owner and mode stay.
TEST_F(ListFile, ExportKeepsTheListFilesIdentity) {
  Bank({Parizo()});
  const std::string line = std::string(kParizoLine) + "\r\n";
  fs::create_directory(dir_ / "real");
  const std::string target = dir_ / "real/list.txt";
  WriteBytes(target, "old");
  // A relative link is resolved from the directory that holds it, not from the working directory,
  // so the export has to find real/list.txt beside the link.
  fs::create_symlink("real/list.txt", ListName());  // relative, as a user makes it
  Export();
  EXPECT_TRUE(backend_.messageBoxes().empty());
  EXPECT_TRUE(fs::is_symlink(ListName()));
  EXPECT_EQ(ReadBytes(target), line);

  fs::remove(ListName());
  WriteBytes(ListName(), "old");
  // A file with two names cannot be replaced by a rename, since the second name would keep the old
  // content. It has to be rewritten as the same file, and the count of 2 shows that the names were
  // not parted.
  fs::create_hard_link(ListName(), dir_ / "SECOND.LIS");
  Export();
  EXPECT_TRUE(backend_.messageBoxes().empty());
  EXPECT_EQ(ReadBytes(dir_ / "SECOND.LIS"), line);
  EXPECT_EQ(fs::hard_link_count(ListName()), 2u);

  fs::remove(dir_ / "SECOND.LIS");
  fs::permissions(ListName(),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // Only root may give a file away. For another user the owner checks below compare the user's own
  // ids, which hold anyway.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(ListName().c_str(), 65534, 65534), 0);
  }
  struct stat before {};
  ASSERT_EQ(::stat(ListName().c_str(), &before), 0);
  WriteBytes(ListName(), "old");
  Export();
  struct stat after {};
  ASSERT_EQ(::stat(ListName().c_str(), &after), 0);
  // With a single name the list is replaced by a new file, so a new inode is expected. Its mode
  // and owner are then no longer inherited and must have been copied.
  EXPECT_NE(after.st_ino, before.st_ino) << "replaced by rename";
  // The mask keeps the permission and special bits and drops the file type.
  EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(ReadBytes(ListName()), line);
}

TEST_F(ListFile, ADirectoryClosedToNewFilesGetsTheListWrittenInPlace) {
  Bank({Parizo()});
  // Longer than the new list, so writing over it without cutting the file would leave a tail of
  // old bytes.
  WriteBytes(ListName(), std::string(5000, 'x'));
  struct stat before {};
  ASSERT_EQ(::stat(ListName().c_str(), &before), 0);
  {
    // What a directory the user may not write gives any user but root.
    FaultInjector faults;
    faults.Add({Op::kTmpfile, 1, EACCES});
    Export();
  }
  EXPECT_TRUE(backend_.messageBoxes().empty());
  struct stat after {};
  ASSERT_EQ(::stat(ListName().c_str(), &after), 0);
  // The same inode shows that the file was rewritten and not replaced.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(ReadBytes(ListName()), std::string(kParizoLine) + "\r\n") << "cut to its length";

  // A failure before the copy over the old bytes leaves the old file whole:
  // the new content is made in full in an unnamed file first (here in the
  // temporary directory, as the list's own takes no new file), the room for
  // it is reserved, and only then is the old file written.
  struct Case {
    const char* what;
    Fault fault;
    std::string message;  // empty: the export succeeds
    bool oldFileWhole;
  };
  const std::string full = std::strerror(ENOSPC);
  // The rows follow the order of the work: up to reserving the room a failure must leave the old
  // bytes whole. A file system that cannot reserve room is no failure, and the export goes on
  // without it. Once the copy has begun, nothing is promised about the old content.
  const Case cases[] = {
      {"a read of the question file",
       {Op::kPread, 1, EIO},
       "Mi ne povas legi " + Prefix() + ".DAT\n" + std::strerror(EIO),
       true},
      {"a full disk under the new content",
       {Op::kWrite, 1, ENOSPC},
       "Mi ne povas skribi " + ListName() + "\n" + full,
       true},
      {"no room for the new content in the old file",
       {Op::kFallocate, 1, ENOSPC},
       "Mi ne povas skribi " + ListName() + "\n" + full,
       true},
      {"no unnamed file anywhere",
       {Op::kTmpfile, 1, ENOSPC},
       "Mi ne povas skribi " + ListName() + "\n" + full,
       true},
      {"a file system that cannot reserve room", {Op::kFallocate, 1, EOPNOTSUPP}, "", false},
      {"the copy over the old bytes",
       {Op::kPwrite, 1, EIO},
       "Mi ne povas skribi " + ListName() + "\n" + std::strerror(EIO),
       false},
  };
  // Both ways to be written in place: the list's directory closed to new
  // files (the unnamed file then made in TMPDIR), and a second name.
  for (const bool hardLink : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (hardLink ? ", a hard link" : ", a closed directory"));
      const std::string old(3000, 'o');
      fs::remove(dir_ / "SECOND.LIS");
      WriteBytes(ListName(), old);
      FaultInjector faults;
      // A copy, because the count of the fault is shifted below for one of the two ways.
      Fault fault = c.fault;
      if (hardLink) {
        fs::create_hard_link(ListName(), dir_ / "SECOND.LIS");
      } else {
        // Two attempts at an unnamed file are refused before one can succeed, so a row that breaks
        // the making of that file must hit the third attempt instead of the first.
        faults.Add({Op::kTmpfile, 1, EACCES}).Add({Op::kTmpfile, 2, EACCES});
        if (fault.op == Op::kTmpfile) fault.nth += 2;
      }
      faults.Add(fault);
      backend_.ClearMessageBoxes();
      Export();
      // The two refusals count as fired as well: 2 + 1 for the closed directory, 1 for the hard
      // link. A lower number would mean that the row's fault was never reached.
      EXPECT_EQ(faults.Fired(), hardLink ? 1 : 3);
      if (c.message.empty()) {
        EXPECT_TRUE(backend_.messageBoxes().empty());
        EXPECT_EQ(ReadBytes(ListName()), std::string(kParizoLine) + "\r\n");
      } else {
        ExpectOneBox(c.message);
      }
      if (c.oldFileWhole) {
        EXPECT_EQ(ReadBytes(ListName()), old);
      }
      if (hardLink) {
        // Success or failure, both names must still lead to one file.
        EXPECT_EQ(ReadBytes(dir_ / "SECOND.LIS"), ReadBytes(ListName()));
      }
      // The bank and the list, and with a hard link the second name too.
      EXPECT_EQ(FilesInDir().size(), hardLink ? 3u : 2u) << "no temporary file left";
    }
  }
}

// Whatever a person can type or paste into the form comes back from the
// list file byte for byte: the fields take no byte the list cannot carry.
TEST_F(ListFile, EveryQuestionTheFormCanRecordSurvivesExportAndImport) {
  std::mt19937 random(1252);
  auto text = [&](std::size_t most) {
    // The length runs from 0 to the most the field takes, so empty and full fields both occur.
    std::string t(random() % (most + 1), ' ');
    // Bytes from 1 to 255, which include CR, LF and 0x1A. A list line could not carry these, so
    // the form has to keep them out of the record.
    for (char& c : t) c = static_cast<char>(1 + random() % 255);
    return t;
  };
  REDEFCHECKDLGBUTTON(main_, ID_AUTOFORVISHO, 0);
  std::vector<registrero> recorded;
  for (int n = 1; n <= 300; ++n) {
    auto& model = platform::Model::Instance();
    const std::string kateg = text(15);
    model.EditChanged(Control(ID_KATEG), kateg);
    // A new number each round makes a new key, so no question overwrites an earlier one even if
    // two categories are equal.
    Set(ID_NOMBRO, std::to_string(n));
    model.EditChanged(Control(ID_DEMANDO), text(200));
    for (int i = 0; i < 3; ++i) model.EditChanged(Control(ID_RESPONDO1 + i), text(60));
    // The remainder of n by 3 moves the mark through the three answers in turn: 1, 2, 0 and again.
    REDEFCHECKDLGBUTTON(main_, ID_RESP1BONA + n % 3, 1);
    wnd_->Registru(msg_);
    ASSERT_TRUE(backend_.messageBoxes().empty());
    // The expected record is the one the window holds after recording, not the random text, so
    // bytes the form refused do not count as lost on the way through the list.
    recorded.push_back(wnd_->r);
  }
  Export();
  const std::string list = ReadBytes(ListName());
  ImportInto({}, list);
  EXPECT_TRUE(backend_.messageBoxes().empty());
  ExpectBank(recorded);
}

TEST_F(ListFile, AnImportFlushesEveryFewThousandRecordsAndAtItsEnd) {
  std::string list;
  // 20000 different keys are 20000 new records: flushes are due at 8192 and 16384, and the
  // remaining 3616 are covered by the one at the end.
  for (int i = 0; i < 20000; ++i) list += "k;" + std::to_string(i) + ";q\n";
  Bank({});
  WriteBytes(ListName(), list);
  FaultInjector faults;
  Import();
  EXPECT_TRUE(backend_.messageBoxes().empty());
  EXPECT_EQ(faults.Calls(Op::kFdatasync), 3) << "after 8192 and 16384 records, and at the end";
  EXPECT_EQ(ReadBank(BankPath()).size(), 20000u);
  // A failed flush is the failure of the import.
  faults.Add({Op::kFdatasync, 1, EIO});
  // A single line comes nowhere near the count for a flush on the way, so it is the flush at the
  // end that fails. It must still be shown as a failed write of the bank.
  ImportInto({}, "a;1\n");
  ExpectOneBox("Mi ne povas skribi " + Prefix() + ".DAT\n" + std::strerror(EIO));
}

// Each group's write is handed to the disk at once, as advice only: where
// the system cannot take it (a file system without it, a failing disk, whose
// error the flush then reports), the import records every line as before.
TEST_F(ListFile, AnImportStartsTheDiskOnEachGroupAndGoesOnWhereItCannot) {
  std::string list;
  // 10000 lines make groups of 4096, 4096 and 1808, hence three calls. Flushes are due after 8192
  // records and at the end, hence two.
  for (int i = 0; i < 10000; ++i) list += "k;" + std::to_string(i) + ";q\n";
  // 0 stands for the round without a fault. In the others the call fails each time, and still
  // neither a box nor a missing record may result.
  for (const int error : {0, EIO, EINVAL, ENOSYS}) {
    SCOPED_TRACE(error);
    Bank({});
    WriteBytes(ListName(), list);
    FaultInjector faults;
    if (error != 0) faults.Add({Op::kSyncFileRange, 1, error, testsupport::kFromThenOn});
    Import();
    EXPECT_TRUE(backend_.messageBoxes().empty());
    EXPECT_EQ(faults.Calls(Op::kSyncFileRange), 3) << "one a group of 4096 lines";
    EXPECT_EQ(faults.Calls(Op::kFdatasync), 2);
    EXPECT_EQ(ReadBank(BankPath()).size(), 10000u);
  }
}

TEST(ListText, TradukuDoublesEveryQuoteAndNothingElse) {
  // Room for the worst case, a full question of 200 quotes, each doubled, and the NUL.
  char out[2 * 200 + 1];
  // Seven characters with three quotes give ten. The result counts the characters written without
  // the closing NUL.
  EXPECT_EQ(TRADUKU("a\"b;c\"\"", out), 10u);
  EXPECT_STREQ(out, "a\"\"b;c\"\"\"\"");
  EXPECT_EQ(TRADUKU(std::string(200, '"'), out), 400u);
  EXPECT_EQ(std::string(out), std::string(400, '"'));
  EXPECT_EQ(TRADUKU("", out), 0u);
  EXPECT_STREQ(out, "");
}

}  // namespace

namespace {

// Another program deletes a question between two chunks of an import (the
// last record moves into the freed slot) and then adds one, which leaves the
// file as long as it was: the import must neither overwrite the added
// question through its old index nor record a second copy of it.
TEST_F(ListFile, AnImportSeesAnotherProgramsDeleteAndAddBetweenItsChunks) {
  std::vector<registrero> bank;
  for (int i = 1; i <= 10; ++i) bank.push_back(MakeRecord("k", i, "k"));
  std::string list;
  // Exactly one chunk of new keys, so the two lines added after the loop fall into the next one.
  // They name the record that will have moved and the one that will have been added.
  for (int i = 1; i <= 4096; ++i)
    list += "\"a\";" + std::to_string(i) + ";\"q\";0;\"x\";\"y\";\"z\"\r\n";
  list += "\"a\";4096;\"nova\";0;\"x\";\"y\";\"z\"\r\n";
  list += "\"b\";1;\"nova b\";0;\"x\";\"y\";\"z\"\r\n";
  Bank(bank);
  WriteBytes(ListName(), list);

  const auto size = static_cast<off_t>(REGISTRERO_GRANDO);
  bool done = false;
  auto otherProgram = [&] {
    // Once the first chunk is written, at the import's next lock call.
    if (done || fs::file_size(BankPath()) != 4106 * static_cast<std::uintmax_t>(size)) return;
    // Set at once, because the file is back to 4106 records after the change and the length test
    // would let it run again at a later lock call.
    done = true;
    const int fd = ::open(BankPath().c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    registrero last;
    // 10 + 4096 records are numbered from 0, so the last one starts at 4105 times the record size.
    ASSERT_EQ(::pread(fd, &last, sizeof last, 4105 * size), size);
    ASSERT_EQ(::pwrite(fd, &last, sizeof last, 1 * size), size);  // delete k 2
    ASSERT_EQ(::ftruncate(fd, 4105 * size), 0);
    // Its text differs from the list's, so the final bank tells a rewritten record from one left
    // alone or recorded twice.
    const registrero b = MakeRecord("b", 1, "malnova b");
    ASSERT_EQ(::pwrite(fd, &b, sizeof b, 4105 * size), size);  // add b 1
    ::close(fd);
  };
  {
    testsupport::FaultInjector faults;
    // The error of 0 makes this a hook and not a failure: otherProgram is called at the lock
    // calls, from the first one on.
    faults.Add({testsupport::Op::kFlock, 1, 0, testsupport::kFromThenOn, testsupport::kWhole, -1,
                otherProgram});
    Import();
  }
  // Without this check the test could pass although nothing had happened between the chunks.
  ASSERT_TRUE(done) << "the other program never ran between the chunks";
  EXPECT_TRUE(backend_.messageBoxes().empty());

  // The first question, the moved record with its new text in the slot of "k" 2, the other eight
  // questions, "a" 1 to 4095, and "b" rewritten where the other program put it: 4106 records, as
  // many as before the second chunk.
  std::vector<registrero> expected = {bank[0], MakeRecord("a", 4096, "nova", 0, "x", "y", "z")};
  for (int i = 3; i <= 10; ++i) expected.push_back(MakeRecord("k", i, "k"));
  for (int i = 1; i <= 4095; ++i) expected.push_back(MakeRecord("a", i, "q", 0, "x", "y", "z"));
  expected.push_back(MakeRecord("b", 1, "nova b", 0, "x", "y", "z"));
  ExpectBank(expected);
}

// "Legu l&iston" on a list that a Linux editor wrote in UTF-8, and on one in
// Windows-1252, which must read as it always did.
TEST_F(ListFile, AUtf8ListIsConvertedAsTypedTextAndAWindows1252OneByteForByte) {
  // "k;1;" and these make 998 characters, so the two bytes of the next letter would be the 999th
  // and 1000th. The line is cut before the letter, which then begins the next line whole.
  const std::string q994(994, 'q');
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<registrero> expected;
  };
  // A list counts as UTF-8 only if all of it is valid. One invalid sequence, even in a later line,
  // makes the whole file Windows-1252, and its bytes then go into the bank unchanged. In UTF-8 the
  // letters are converted: \xC4\x89 becomes "ch", \xC5\xAD the single byte 0xF9, and an e with a
  // separate accent the one byte 0xE9.
  const Case cases[] = {
      {"the Esperanto letters take their h-spelling",
       "\"geo\";1;\"\xC4\x89"
       "efurbo de \xC5\xAD"
       "krainio\";0;\"\xC4\x9D\";\"\";\"\"\r\n",
       {MakeRecord("geo", 1, "chefurbo de \xF9krainio", 0, "gh", "", "")}},
      {"what Windows-1252 has is kept, a mark composes, another letter loses its mark",
       "caf\xC3\xA9;2;e\xCC\x81t\xC3\xA9 \xC5\x91\n",
       {MakeRecord("caf\xE9", 2, "\xE9t\xE9 o")}},
      {"the byte-order mark is skipped", "\xEF\xBB\xBFgeo;3;x\n", {MakeRecord("geo", 3, "x")}},
      {"a byte-order mark alone makes UTF-8",
       "\xEF\xBB\xBFgeo;3;x\n\xC4\x89;4\n",
       {MakeRecord("geo", 3, "x"), MakeRecord("ch", 4)}},
      {"ASCII lines before the first UTF-8 one",
       "a;1\nb;2\n\xC4\x89;3\n",
       {MakeRecord("a", 1), MakeRecord("b", 2), MakeRecord("ch", 3)}},
      {"a Windows-1252 letter", "caf\xE9;5;\xE9t\xE9\r\n", {MakeRecord("caf\xE9", 5, "\xE9t\xE9")}},
      {"a Windows-1252 letter after ASCII lines",
       "a;1\ncaf\xE9;5\n",
       {MakeRecord("a", 1), MakeRecord("caf\xE9", 5)}},
      {"a Windows-1252 letter ending the file",
       "a;1\n\xE9",
       {MakeRecord("a", 1), MakeRecord("\xE9", 0)}},
      {"a first letter that happens to be UTF-8 decides nothing: the whole file does",
       "CAF\xC9\x93;1\nd\xE9j\xE0;2\n",
       {MakeRecord("CAF\xC9\x93", 1), MakeRecord("d\xE9j\xE0", 2)}},
      {"an invalid sequence later in the line makes it all Windows-1252",
       "\xC4\x89;6;caf\xE9\n",
       {MakeRecord("\xC4\x89", 6, "caf\xE9")}},
      {"and one in a later line read with it",
       "\xC4\x89;6\ncaf\xE9;7\n",
       {MakeRecord("\xC4\x89", 6), MakeRecord("caf\xE9", 7)}},
      {"a UTF-8 line too long is cut between two characters",
       "k;1;" + q994 + "\xC4\x89;2;x\n",
       {MakeRecord("k", 1, std::string(200, 'q')), MakeRecord("ch", 2, "x")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImportInto({}, c.bytes);
    EXPECT_TRUE(backend_.messageBoxes().empty());
    ExpectBank(c.expected);
  }
}

// With the encoding given, the same leading bytes have two readings: as Windows-1252 the
// byte-order mark is text and stays in the category, as UTF-8 it is skipped and the letter after
// it becomes "ch".
TEST_F(ListFile, AnEncodingGivenIsTakenWithoutLookingAtTheBytes) {
  const struct {
    lists::Kodo kodo;
    std::string bytes;
    registrero expected;
  } cases[] = {
      {lists::Kodo::kCp1252, "\xEF\xBB\xBF\xC4\x89;1\n", MakeRecord("\xEF\xBB\xBF\xC4\x89", 1)},
      {lists::Kodo::kUtf8, "caf\xC3\xA9;2;x\n", MakeRecord("caf\xE9", 2, "x")},
      {lists::Kodo::kUtf8, "\xEF\xBB\xBF\xC4\x89;3\n", MakeRecord("ch", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    Bank({});
    WriteBytes(ListName(), c.bytes);
    std::int64_t recorded = 0;
    EXPECT_TRUE(
        lists::ImportuEl(*wnd_, ListName(), lists::MalfermuListon(ListName()), &recorded, c.kodo));
    EXPECT_EQ(recorded, 1);
    ExpectBank({c.expected});
  }
}

// Never '?': the lines before the one the bank cannot hold are recorded,
// and the box names that line and the way out.
TEST_F(ListFile, AUtf8ListStopsAtALineTheBankCannotHoldAndKeepsTheLinesBefore) {
  const std::string wayOut =
      ".\nListo en Windows-1252 legighas per demandaro-cli import --encoding cp1252";
  const struct {
    const char* what;
    lists::Kodo kodo;
    std::string bytes;
    std::vector<registrero> expected;
    std::string reason;
  } cases[] = {
      {"UTF-8 given, a Windows-1252 letter",
       lists::Kodo::kUtf8,
       "a;1\nb;2\ncaf\xE9;3\nd;4\n",
       {MakeRecord("a", 1), MakeRecord("b", 2)},
       "La linio 3 ne estas UTF-8 (la bajto 0xE9)" + wayOut},
      {"a byte-order mark, then a Windows-1252 letter",
       lists::Kodo::kAuto,
       "\xEF\xBB\xBF"
       "a;1\n\xE9;2\n",
       {MakeRecord("a", 1)},
       "La linio 2 ne estas UTF-8 (la bajto 0xE9)" + wayOut},
      {"a letter that Windows-1252 lacks",
       lists::Kodo::kAuto,
       "a;1\n\xD0\xA7to;2\n",
       {MakeRecord("a", 1)},
       "La linio 2 havas U+0427, kiun la demandaro ne povas teni" + wayOut},
      {"a picture character, CR LF",
       lists::Kodo::kAuto,
       "a;1\r\nb;2\r\nDocker \xF0\x9F\x90\xB3;3\r\n",
       {MakeRecord("a", 1), MakeRecord("b", 2)},
       "La linio 3 havas U+1F433, kiun la demandaro ne povas teni" + wayOut},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bank({});
    WriteBytes(ListName(), c.bytes);
    // Both ways in must end in the same box. The direct call also passes no counter, which the
    // import has to accept.
    if (c.kodo == lists::Kodo::kAuto) {
      Import();  // "Legu l&iston" decides as the companion does
    } else {
      EXPECT_FALSE(
          lists::ImportuEl(*wnd_, ListName(), lists::MalfermuListon(ListName()), nullptr, c.kodo));
    }
    ExpectOneBox("Mi ne povas legi " + ListName() + "\n" + c.reason);
    ExpectBank(c.expected);
  }
}

// Past the first block the reader judges a regular file by: a letter cut by
// the block's end, ASCII up to the end, and a Windows-1252 letter in the
// last line, after a first line that happens to be UTF-8.
TEST_F(ListFile, TheWholeOfALargeFileDecidesItsEncoding) {
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  std::string list = "a;1;\xC4\x89\n";
  // The numbers run through 2 to 1001 over and over, so a megabyte of lines leaves just 1000
  // records.
  for (int i = 2; list.size() < kBlock - 16; ++i)
    list += "a;" + std::to_string(2 + i % 1000) + "\n";
  // The loop ends at most 10 bytes before the block's end, since its longest line has 7, so the
  // count of x is at least 1 and the unsigned subtraction does not wrap. The list then has kBlock
  // - 5 bytes.
  list += "b;2;" + std::string(kBlock - 5 - list.size() - 4, 'x');
  list += "\n\xC4\x89;3\n";  // the letter across the block's end
  while (list.size() < 2 * kBlock) list += "y;4\n";
  // Pads the last line with blanks before its line feed until the size divides by 8: a remainder
  // of 3 adds 5, a remainder of 0 adds none. Blanks after the 4 do not change the number.
  list.insert(list.size() - 1, (8 - list.size() % 8) % 8, ' ');  // ASCII up to a word's end
  for (const bool lastLetter : {false, true}) {
    SCOPED_TRACE(lastLetter ? "a Windows-1252 letter at the end" : "UTF-8 throughout");
    ImportInto({}, lastLetter ? list + "caf\xE9;5\n" : list);
    EXPECT_TRUE(backend_.messageBoxes().empty());
    // One letter at the far end changes how the first line is read: its two bytes stay two
    // Windows-1252 characters, where they otherwise become "ch".
    const std::string c = lastLetter ? "\xC4\x89" : "ch";
    const auto bank = ReadBank(BankPath());
    // The first line, the 1000 repeated keys, then the b line, the letter's line and the y line,
    // and one more record when the last letter is added.
    ASSERT_EQ(bank.size(), 1u + 1000 + 3 + lastLetter);
    EXPECT_RECORD_EQ(MakeRecord("a", 1, c), bank[0]);
    EXPECT_RECORD_EQ(MakeRecord(c, 3), bank[1002]);
    EXPECT_RECORD_EQ(MakeRecord("y", 4), bank[1003]);
  }
}

// The whole-file check is a better judge, not a new way to fail: where it
// cannot read the file, the lines read so far decide, as for a pipe.
TEST_F(ListFile, AListTheWholeFileCheckCannotReadIsJudgedOnItsFirstLines) {
  Bank({});
  WriteBytes(ListName(), "a;1\n\xC4\x89;2\n");
  FaultInjector faults;
  faults.Add({Op::kPread, 1, EIO});
  Import();
  // The failed read has to have happened, or the result would come from the ordinary check of the
  // whole file.
  EXPECT_EQ(faults.Fired(), 1);
  EXPECT_TRUE(backend_.messageBoxes().empty());
  // "ch" shows that the lines at hand were enough to take the list as UTF-8.
  ExpectBank({MakeRecord("a", 1), MakeRecord("ch", 2)});
}

TEST(ListReader, NotesWhatItChangedOfTheLinesWithTheirNumbers) {
  testsupport::TempDir dir;
  const std::string path = dir / "list.lis";
  // There is no line feed in the file, so each CR ends a line. The length of 10 is given because
  // the text holds a NUL, and the last line has no end at all.
  WriteBytes(path, std::string("a;1\rb\0c;2\r", 10) + std::string(1200, 'x') + "\rd;4");
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  lists::LineReader legilo(fd, {}, lists::Kodo::kAuto);
  // A cut line of 999 characters and its line feed fill the buffer to the last byte, so a line is
  // taken by its length n and not up to a NUL.
  char line[1000];
  std::size_t n = 0;
  std::vector<std::string> lines;
  std::vector<std::size_t> numbers;
  while (legilo.Legu(line, n) == lists::LineReader::kLinio) {
    lines.emplace_back(line, n);
    numbers.push_back(legilo.linio());
  }
  ::close(fd);
  EXPECT_EQ(lines, (std::vector<std::string>{"a;1\n", std::string("b\0c;2\n", 6),
                                             std::string(999, 'x') + "\n",
                                             std::string(201, 'x') + "\n", "d;4\n"}));
  // The 1200 characters come in two pieces, 999 and 201, that share the number 3, so a number
  // always points at a line of the file and not at a piece.
  EXPECT_EQ(numbers, (std::vector<std::size_t>{1, 2, 3, 3, 4}));
  std::vector<std::pair<int, std::size_t>> notes;
  for (const lists::Rimarko& r : legilo.rimarkoj().listo) notes.emplace_back(r.speco, r.linio);
  // One note for each kind of change, with the line where it was first made: the CR as line end,
  // the NUL, the cut, and the end that was missing.
  EXPECT_EQ(notes, (std::vector<std::pair<int, std::size_t>>{{lists::Rimarko::kNurCr, 1},
                                                             {lists::Rimarko::kNul, 2},
                                                             {lists::Rimarko::kTranchita, 3},
                                                             {lists::Rimarko::kSenFino, 4}}));

  // A file of many such lines keeps the first notes and counts the rest.
  std::string many;
  for (int i = 0; i < 150; ++i) many += std::string("k\0;1\n", 5);
  WriteBytes(path, many);
  const int again = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(again, 0);
  lists::LineReader counting(again, {}, lists::Kodo::kAuto);
  // The lines do not matter here; the loop reads to the end so that the notes are complete.
  while (counting.Legu(line, n) == lists::LineReader::kLinio) {
  }
  ::close(again);
  ASSERT_EQ(counting.rimarkoj().listo.size(), lists::Rimarkoj::kMaksimumo);
  // Each line causes one note, so the last one kept bears the number of the limit, which shows
  // that the first were kept and not the latest.
  EXPECT_EQ(counting.rimarkoj().listo.back().linio, lists::Rimarkoj::kMaksimumo);
  EXPECT_EQ(counting.rimarkoj().pliaj, 150 - lists::Rimarkoj::kMaksimumo);
}

// On a pipe the reader cannot look ahead, so it settles on UTF-8 with what has arrived. A later
// line that breaks the choice can no longer change it and has to be an error.
TEST(ListReader, AStreamDecidedUtf8StopsAtTheFirstLineThatIsNot) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  // A reader that waited for more than the line it decides on would find the
  // pipe empty and fail, not hang.
  ASSERT_EQ(::fcntl(fds[0], F_SETFL, O_NONBLOCK), 0);
  const std::string first = "a;1\n\xC4\x89;2\n";
  ASSERT_EQ(::write(fds[1], first.data(), first.size()), static_cast<ssize_t>(first.size()));
  lists::LineReader legilo(fds[0], {}, lists::Kodo::kAuto);
  char line[1000];
  std::size_t n = 0;
  ASSERT_EQ(legilo.Legu(line, n), lists::LineReader::kLinio);
  ASSERT_EQ(legilo.Legu(line, n), lists::LineReader::kLinio) << legilo.kialo();
  EXPECT_EQ(std::string(line, n), "ch;2\n");
  EXPECT_EQ(legilo.kodo(), lists::Kodo::kUtf8);
  // Written after the choice was made, so the reader could not have known of it.
  const std::string rest = "caf\xE9;3\nd;4\n";
  ASSERT_EQ(::write(fds[1], rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
  ::close(fds[1]);
  EXPECT_EQ(legilo.Legu(line, n), lists::LineReader::kEraro);
  EXPECT_EQ(n, 0u);
  // No system call failed, so the error number is 0 and the reason is found in the text alone.
  EXPECT_EQ(legilo.eraro(), 0);
  EXPECT_EQ(legilo.kialo(),
            "La linio 3 ne estas UTF-8 (la bajto 0xE9).\nListo en Windows-1252 legighas per "
            "demandaro-cli import --encoding cp1252");
  EXPECT_EQ(legilo.Legu(line, n), lists::LineReader::kEraro) << "and stays stopped";
  ::close(fds[0]);
}

TEST(ListReader, DecidesAtTheFirstLetterPastAsciiWithoutWaitingForTheRest) {
  // The writer stays open: a reader that wanted the whole input first would
  // find nothing more to read, and say so.
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  const std::string first = "a;1\n\xC4\x89;2\n";
  ASSERT_EQ(::write(fds[1], first.data(), first.size()), static_cast<ssize_t>(first.size()));
  // An empty pipe now gives an error instead of a wait, so reading too far ahead fails the test
  // and does not hang it.
  ASSERT_EQ(::fcntl(fds[0], F_SETFL, O_NONBLOCK), 0);
  lists::LineReader legilo(fds[0], {}, lists::Kodo::kAuto);
  char line[1000];
  std::size_t n = 0;
  ASSERT_EQ(legilo.Legu(line, n), lists::LineReader::kLinio);
  EXPECT_EQ(std::string(line, n), "a;1\n");
  // The choice stays open through lines of plain ASCII and falls at the first byte past it, in the
  // next line.
  EXPECT_EQ(legilo.kodo(), lists::Kodo::kAuto) << "ASCII reads the same either way";
  ASSERT_EQ(legilo.Legu(line, n), lists::LineReader::kLinio) << std::strerror(legilo.eraro());
  EXPECT_EQ(std::string(line, n), "ch;2\n");
  EXPECT_EQ(legilo.kodo(), lists::Kodo::kUtf8);
  EXPECT_FALSE(legilo.Atendas());
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(ListReader, WaitsForTheRestOfACharacterThatComesInPieces) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  // One byte a write, as a slow writer may send them; the end after them.
  const std::string bytes = "\xEF\xBB\xBF\xC4\x89;1\n";
  for (char b : bytes) ASSERT_EQ(::write(fds[1], &b, 1), 1);
  ::close(fds[1]);
  lists::LineReader legilo(fds[0], {}, lists::Kodo::kAuto);
  char line[1000];
  std::size_t n = 0;
  ASSERT_EQ(legilo.Legu(line, n), lists::LineReader::kLinio);
  // The byte-order mark is gone and the letter whole, converted to its two-character spelling.
  EXPECT_EQ(std::string(line, n), "ch;1\n");
  // After the one line comes the end, not an error or an empty line.
  EXPECT_EQ(legilo.Legu(line, n), lists::LineReader::kFino);
  ::close(fds[0]);
}

// File names on the disk are UTF-8; the boxes name them as typed.
TEST_F(ListFile, APrefixPastAsciiNamesItsFilesInUtf8) {
  // The typed name holds one Windows-1252 byte for the letter; on the disk the same letter takes
  // two.
  const std::string typed = dir_.path().string() + "/Z\xFCrich";
  Open(typed);
  backend_.ClearMessageBoxes();
  EXPECT_TRUE(fs::exists(dir_.path() / "Z\xC3\xBCrich.DAT"));
  Import();
  // The failed open used the UTF-8 name, yet the box shows the bytes as typed.
  ExpectOneBox("Mi ne povas malfermi " + typed + ".LIS\n" + std::strerror(ENOENT));
  backend_.ClearMessageBoxes();
  WriteBytes(dir_.path() / "Z\xC3\xBCrich.LIS", "geo;1;Z\xC3\xBCrich\n");
  Import();
  EXPECT_TRUE(backend_.messageBoxes().empty());
  const auto bank = ReadBank(dir_.path() / "Z\xC3\xBCrich.DAT");
  ASSERT_EQ(bank.size(), 1u);
  // The list was written in UTF-8, so its text is converted on the way into the bank, as the name
  // is on the way out.
  EXPECT_RECORD_EQ(MakeRecord("geo", 1, "Z\xFCrich"), bank[0]);
  Export();
  EXPECT_EQ(ReadBytes(dir_.path() / "Z\xC3\xBCrich.LIS"),
            "\"geo\";1;\"Z\xFCrich\";0;\"\";\"\";\"\"\r\n")
      << "the list file itself stays Windows-1252";
  EXPECT_EQ(FilesInDir(),
            (std::vector<std::string>{"BANK.DAT", "Z\xC3\xBCrich.DAT", "Z\xC3\xBCrich.LIS"}));
}

TEST_F(ListFile, AUtf8ExportWritesTheSameLinesInUtf8) {
  // 0x80 is the euro sign in Windows-1252 and takes three bytes in UTF-8, so a plain copy of the
  // byte would show.
  Bank({MakeRecord("geo", 1, "Z\xFCrich \x80", 2, "\xE9")});
  const std::string path = dir_.path() / "out.lis";
  // The name to show and the path to write are separate arguments; the file must appear under the
  // path.
  ASSERT_TRUE(lists::Eksportu(*wnd_, "shown", path, lists::Kodo::kUtf8));
  const std::string utf8 = "\"geo\";1;\"Z\xC3\xBCrich \xE2\x82\xAC\";2;\"\xC3\xA9\";\"\";\"\"\r\n";
  EXPECT_EQ(ReadBytes(path), utf8);
  std::string text;
  // The list as text in memory must match the file byte for byte.
  ASSERT_TRUE(lists::ListoTeksto(*wnd_, text, lists::Kodo::kUtf8));
  EXPECT_EQ(text, utf8);
  // And it reads back into the same record.
  WriteBytes(ListName(), utf8);
  // The bank is emptied before the import, so the record found afterwards can come from nowhere
  // but the UTF-8 list.
  Bank({});
  Import();
  ExpectBank({MakeRecord("geo", 1, "Z\xFCrich \x80", 2, "\xE9")});
}

}  // namespace
