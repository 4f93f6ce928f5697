// What the companion's copies of the bank (backups, exports, the repair's
// side files) do beside other programs, on a full disk, with a private bank,
// and with a bank that is no file.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cli/commands.h"
#include "store/appliwindow.h"
#include "store/new_file.h"
#include "tests/cli/cli_runner.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using clitest::Ran;
using clitest::RunOn;
using testsupport::MakeRecord;
using testsupport::ReadBytes;
using testsupport::WriteBank;
using testsupport::WriteBytes;

class Copies : public ::testing::Test {
 protected:
  std::string Bank() const { return dir_ / "B.DAT"; }
  Ran Run(std::vector<std::string> args) { return RunOn("B", std::move(args), dir_ / ""); }
  Ran RunInto(std::vector<std::string> args, const clitest::Into& how) {
    args.insert(args.begin(), {"--prefix", "B"});
    return clitest::RunInto(args, dir_ / "", how);
  }
  // n questions with texts to their full width: more than a megabyte of any
  // export from about 3,000 on.
  void FullBank(int n) {
    std::vector<registrero> bank;
    for (int i = 1; i <= n; ++i)
      bank.push_back(MakeRecord("geo", i, std::string(190, 'q') + std::to_string(i), i % 3,
                                std::string(58, 'a'), std::string(58, 'b'), std::string(58, 'c')));
    WriteBank(Bank(), bank);
  }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_.path()))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  mode_t ModeOf(const std::string& path) const {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  }

  testsupport::TempDir dir_;
};

// Twelve backups at once once printed the same name twelve times and left
// one file: each now takes a name that nothing has.
TEST_F(Copies, BackupsStartedTogetherNeverOverwriteOneAnother) {
  FullBank(3000);
  const std::string bytes = ReadBytes(Bank());
  constexpr int kTogether = 12;
  std::vector<Ran> ran(kTogether);
  std::vector<std::thread> backups;
  for (int i = 0; i < kTogether; ++i)
    backups.emplace_back([&, i] { ran[static_cast<std::size_t>(i)] = Run({"backup"}); });
  for (std::thread& t : backups) t.join();
  std::set<std::string> named;
  for (const Ran& r : ran) {
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string prefix = "copied 3000 records to ";
    ASSERT_EQ(r.out.rfind(prefix, 0), 0u) << r.out;
    named.insert(r.out.substr(prefix.size(), r.out.size() - prefix.size() - 1));
  }
  EXPECT_EQ(named.size(), static_cast<std::size_t>(kTogether)) << "each printed its own name";
  EXPECT_EQ(Files().size(), kTogether + 1u);
  for (const std::string& name : named) EXPECT_TRUE(ReadBytes(dir_ / name) == bytes) << name;

  // Into one folder at once: the same.
  for (const std::string& name : named) fs::remove(dir_ / name);
  fs::create_directory(dir_ / "sub");
  std::vector<std::thread> intoFolder;
  for (int i = 0; i < 4; ++i)
    intoFolder.emplace_back([&, i] { ran[static_cast<std::size_t>(i)] = Run({"backup", "sub"}); });
  for (std::thread& t : intoFolder) t.join();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ran[static_cast<std::size_t>(i)].status, 0);
  std::size_t inFolder = 0;
  for (const auto& e : fs::directory_iterator(dir_ / "sub")) {
    EXPECT_TRUE(ReadBytes(e.path().string()) == bytes) << e.path();
    ++inFolder;
  }
  EXPECT_EQ(inFolder, 4u);
  fs::remove_all(dir_ / "sub");

  // One name given to several at once: one copy takes it, the others say so.
  std::vector<std::thread> same;
  for (int i = 0; i < 6; ++i)
    same.emplace_back([&, i] { ran[static_cast<std::size_t>(i)] = Run({"backup", "copy.DAT"}); });
  for (std::thread& t : same) t.join();
  int took = 0;
  for (int i = 0; i < 6; ++i) {
    const Ran& r = ran[static_cast<std::size_t>(i)];
    if (r.status == 0) {
      ++took;
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "demandaro-cli: copy.DAT is already there; --force replaces it\n");
    }
  }
  EXPECT_EQ(took, 1);
  EXPECT_TRUE(ReadBytes(dir_ / "copy.DAT") == bytes);
  EXPECT_EQ(Files(), (std::vector<std::string>{"B.DAT", "copy.DAT"})) << "no temporary left";
}

// A teacher's exam questions are private: a copy is made with the bank's
// permission bits (less the umask's, as cp makes a copy), never wider.
TEST_F(Copies, CopiesAreAsPrivateAsTheBank) {
  const mode_t umask = ::umask(022);
  for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0664}}) {
    SCOPED_TRACE(mode);
    for (const std::string& name : Files()) fs::remove(dir_ / name);
    WriteBank(Bank(), {MakeRecord("geo", 1, "q", 0, "a", "b", "c")});
    WriteBytes(Bank(), ReadBytes(Bank()) + "frag");
    ASSERT_EQ(::chmod(Bank().c_str(), mode), 0);
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"backup"},
                                               {"backup", "named.DAT"},
                                               {"backup", "forced.DAT", "--force"},
                                               {"export"},
                                               {"export", "quiz.gift", "--format", "gift"},
                                               {"export", "quiz.xml", "--format", "moodlexml"},
                                               {"export", "test.html", "--format", "html"},
                                               {"check", "--repair"}}) {
      const Ran ran = Run(args);
      EXPECT_EQ(ran.status, 0) << args[0] << ": " << ran.err;
    }
    const std::vector<std::string> files = Files();
    EXPECT_EQ(files.size(), 9u);
    for (const std::string& name : files) {
      if (name != "B.DAT") {
        EXPECT_EQ(ModeOf(dir_ / name), mode & ~mode_t{022}) << name;
      }
    }
  }
  ::umask(umask);
}

// `export - --format gift >> B.DAT` once appended text to the records.
TEST_F(Copies, AnExportToAStandardOutputThatIsTheBankIsRefused) {
  FullBank(3);
  fs::create_hard_link(Bank(), dir_ / "SECOND.DAT");
  const std::string bytes = ReadBytes(Bank());
  for (const std::string out : {"B.DAT", "SECOND.DAT"}) {
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"export", "-"},
                                               {"export", "-", "--format", "gift"},
                                               {"export", "--format", "aiken"},
                                               {"export", "-", "--format", "moodlexml"},
                                               {"export", "-", "--format", "html"},
                                               {"export", "-", "--encoding", "utf-8"}}) {
      SCOPED_TRACE(out + " " + args.back());
      const Ran ran = RunInto(args, {.out = dir_ / out, .append = true});
      EXPECT_EQ(ran.status, 1);
      EXPECT_EQ(ran.err,
                "demandaro-cli: Mi ne povas skribi /dev/stdout\nTio estas la dosiero de la "
                "demandoj\n");
      EXPECT_TRUE(ReadBytes(Bank()) == bytes);
    }
  }
  // Any other file takes it.
  const Ran ran = RunInto({"export", "-", "--format", "gift"}, {.out = dir_ / "quiz.gift"});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_NE(ReadBytes(dir_ / "quiz.gift").find("::geo 1::"), std::string::npos);
}

// The kernel's file-size limit stands in for a full disk: every copy says
// why it failed, leaves no file of its own behind, and changes no old one.
TEST_F(Copies, AFullDiskLeavesNoPartOfACopyAndSaysWhy) {
  FullBank(4000);  // 1.7 MB, each export more than its 1 MiB buffer
  const std::string bytes = ReadBytes(Bank());
  const std::string tooLarge = std::strerror(EFBIG);
  const clitest::Into limited{.out = dir_ / "out", .fileSizeLimit = 65536};
  struct Case {
    std::vector<std::string> args;
    std::string name;
  };
  const Case cases[] = {
      {{"export", "new.LIS"}, "new.LIS"},
      {{"export", "new.gift", "--format", "gift"}, "new.gift"},
      {{"export", "new.txt", "--format", "aiken"}, "new.txt"},
      {{"export", "new.xml", "--format", "moodlexml"}, "new.xml"},
      {{"export", "new.html", "--format", "html"}, "new.html"},
      {{"backup", "new.DAT"}, "new.DAT"},
      {{"backup", "new.DAT", "--force"}, "new.DAT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    const Ran ran = RunInto(c.args, limited);
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.err, "demandaro-cli: Mi ne povas skribi " + c.name + "\n" + tooLarge + "\n");
    EXPECT_EQ(Files(), (std::vector<std::string>{"B.DAT", "out"}));
  }

  // A list with a second name is written in place, but only once the whole
  // new list is made: the old one stays whole under both names.
  const std::string old = std::string(20000, 'o') + "\r\n";
  WriteBytes(dir_ / "B.LIS", old);
  fs::create_hard_link(dir_ / "B.LIS", dir_ / "SECOND.LIS");
  const Ran inPlace = RunInto({"export"}, limited);
  EXPECT_EQ(inPlace.status, 1);
  EXPECT_EQ(inPlace.err, "demandaro-cli: Mi ne povas skribi B.LIS\n" + tooLarge + "\n");
  EXPECT_TRUE(ReadBytes(dir_ / "B.LIS") == old);
  EXPECT_TRUE(ReadBytes(dir_ / "SECOND.LIS") == old);

  // The repair's side file appears whole or not at all.
  fs::remove(dir_ / "B.LIS");
  fs::remove(dir_ / "SECOND.LIS");
  const std::string fragment(300, 'f');
  WriteBytes(Bank(), bytes + fragment);
  const Ran repair = RunInto({"check", "--repair"}, {.out = dir_ / "out", .fileSizeLimit = 100});
  EXPECT_EQ(repair.status, 1);
  EXPECT_NE(repair.err.find(tooLarge), std::string::npos) << repair.err;
  EXPECT_EQ(Files(), (std::vector<std::string>{"B.DAT", "out"})) << "no empty side file";
  EXPECT_TRUE(ReadBytes(Bank()) == bytes + fragment);
  EXPECT_TRUE(ReadBytes(Bank()) == bytes + fragment) << "nothing cut";
}

// A directory opens for reading like a file, and was once reported as a
// bank of fragments.
TEST_F(Copies, ADirectoryNamedAsTheBankIsNoBank) {
  fs::create_directory(Bank());
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"check"},
                                             {"check", "--repair"},
                                             {"list"},
                                             {"backup"},
                                             {"export", "--format", "gift"}}) {
    SCOPED_TRACE(args.back());
    const Ran ran = Run(args);
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.err, "demandaro-cli: Mi ne povas malfermi B.DAT\n" +
                           std::string(std::strerror(EISDIR)) + "\n");
    EXPECT_EQ(ran.out, "");
  }
  EXPECT_EQ(Files(), std::vector<std::string>{"B.DAT"});
}

// A bank that is a link to /dev/zero once filled the disk with a backup of
// 24 GB. A copy of a device, and the near-duplicate search that reads one
// whole, stop at its limit (lowered here from 1 GiB) with a message, and
// leave nothing.
TEST_F(Copies, ACopyOfABankThatNeverEndsStopsAtItsLimit) {
  fs::create_symlink("/dev/zero", Bank());
  const std::int64_t longest = store::LongestCopyOfADevice();
  store::LongestCopyOfADevice() = 1 << 20;
  const std::string prefix = dir_ / "B";
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"backup"}, {"export"}, {"export", "quiz.gift", "--format", "gift"}, {"duplicates"}}) {
    SCOPED_TRACE(args.back());
    args.insert(args.begin(), {"demandaro-cli", "--prefix", prefix});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    EXPECT_EQ(cli::Main(static_cast<int>(argv.size()), argv.data()), 1);
    EXPECT_EQ(Files(), std::vector<std::string>{"B.DAT"});
  }
  store::LongestCopyOfADevice() = longest;
  NURLEGE = false;  // what the export set for the rest of its process
}

}  // namespace
