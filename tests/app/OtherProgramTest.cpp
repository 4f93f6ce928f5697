// The window program open on a bank while the companion deletes a question
// and adds another, so that the file has its old size again: the next
// command finds every question where it now is.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/listo_window.h"
#include "platform/window_model.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::MakeRecord;
using testsupport::ReadBank;
using testsupport::RecordBytes;
using testsupport::WriteBank;

// Runs the companion in `dir` on `prefix`; its exit status, -1 when killed.
int Companion(const std::string& dir, const std::string& prefix, std::vector<std::string> args) {
  args.insert(args.begin(), {DEMANDARO_CLI, "--prefix", prefix});
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<registrero> Six() {
  std::vector<registrero> bank;
  for (int n = 1; n <= 6; ++n)
    bank.push_back(
        MakeRecord("geo", n, std::string("q").append(std::to_string(n)), 0, "a", "b", "c"));
  return bank;
}

// geo 2 deleted (geo 6 takes its place), then geo 7 added at the end.
int DeleteAndAdd(const std::string& dir, const std::string& prefix) {
  const int deleted = Companion(dir, prefix, {"delete", "geo", "2"});
  const int added = Companion(dir, prefix,
                              {"add", "--category", "geo", "--number", "7", "--question", "q7",
                               "--answer", "a", "--answer", "b", "--answer", "c"});
  return deleted != 0 ? deleted : added;
}

class OtherProgram : public testsupport::FormFixture {};

TEST_F(OtherProgram, TheNextCommandsFindTheMovedTheDeletedAndTheAddedQuestion) {
  WriteBank(BankPath(), Six());
  Open(Prefix());
  // Read once before, at its old place.
  Set(ID_KATEG, "geo");
  Set(ID_NOMBRO, "6");
  wnd_->Legu(msg_);
  ASSERT_EQ(Text(ID_DEMANDO), "q6");
  const auto size = ReadBank(BankPath()).size();
  ASSERT_EQ(DeleteAndAdd(dir_.path().string(), Prefix()), 0);
  ASSERT_EQ(ReadBank(BankPath()).size(), size) << "the file has its old size again";

  struct Read {
    const char* number;
    const char* question;
  };
  for (const Read& c : {Read{"6", "q6"}, Read{"2", ""}, Read{"7", "q7"}, Read{"1", "q1"}}) {
    SCOPED_TRACE(std::string("geo ") + c.number);
    Set(ID_DEMANDO, "left over");
    Set(ID_NOMBRO, c.number);
    wnd_->Legu(msg_);
    EXPECT_EQ(Text(ID_DEMANDO), c.question);
  }
  // Page Down and Page Up step by number over the deleted one.
  struct Step {
    const char* from;
    int by;
    const char* number;
    const char* question;
  };
  for (const Step& c : {Step{"1", +1, "2", ""}, Step{"2", +1, "3", "q3"}, Step{"7", -1, "6", "q6"},
                        Step{"3", -1, "2", ""}}) {
    SCOPED_TRACE(std::string("from geo ") + c.from);
    Set(ID_DEMANDO, "left over");
    Set(ID_NOMBRO, c.from);
    wnd_->LeguSekvanta(c.by);
    EXPECT_EQ(Text(ID_NOMBRO), c.number);
    EXPECT_EQ(Text(ID_DEMANDO), c.question);
  }
  // Recording the added and the moved question rewrites each where it is.
  Fill("geo", "7", "q7 nova");
  wnd_->Registru(msg_);
  Fill("geo", "6", "q6 nova");
  wnd_->Registru(msg_);
  EXPECT_TRUE(backend_.messageBoxes().empty());
  const auto bank = Six();
  const std::vector<registrero> expected = {
      bank[0], MakeRecord("geo", 6, "q6 nova", 0, "a", "b", "c"), bank[2], bank[3],
      bank[4], MakeRecord("geo", 7, "q7 nova", 0, "a", "b", "c")};
  const auto after = ReadBank(BankPath());
  ASSERT_EQ(after.size(), expected.size()) << "a second copy";
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_RECORD_EQ(expected[i], after[i]) << i;
}

// Another program's "delete geo 2; add x 1; delete geo 6; add geo 6" leaves
// the file at its size with its last record as it was: the window must still
// find x 1, and record over it instead of appending a copy only it can see.
TEST_F(OtherProgram, AReshuffleThatKeepsTheSizeAndTheLastRecordIsSeen) {
  WriteBank(BankPath(), Six());
  Open(Prefix());
  Set(ID_KATEG, "geo");
  Set(ID_NOMBRO, "6");
  wnd_->Legu(msg_);
  ASSERT_EQ(Text(ID_DEMANDO), "q6");
  const std::string before = testsupport::ReadBytes(BankPath());
  const std::string dir = dir_.path().string();
  const std::vector<std::string> answers = {"--answer", "a", "--answer", "b", "--answer", "c"};
  auto add = [&](const char* category, const char* number, const char* question) {
    std::vector<std::string> args = {"add",  "--category", category, "--number",
                                     number, "--question", question};
    args.insert(args.end(), answers.begin(), answers.end());
    return Companion(dir, Prefix(), args);
  };
  ASSERT_EQ(Companion(dir, Prefix(), {"delete", "geo", "2"}), 0);
  ASSERT_EQ(add("x", "1", "x1"), 0);
  ASSERT_EQ(Companion(dir, Prefix(), {"delete", "geo", "6"}), 0);
  ASSERT_EQ(add("geo", "6", "q6"), 0);
  const std::string after = testsupport::ReadBytes(BankPath());
  ASSERT_EQ(after.size(), before.size());
  ASSERT_TRUE(after.substr(after.size() - 433) == before.substr(before.size() - 433));

  Set(ID_KATEG, "x");
  Set(ID_NOMBRO, "1");
  wnd_->Legu(msg_);
  EXPECT_EQ(Text(ID_DEMANDO), "x1");
  Fill("x", "1", "x1 corrected");
  wnd_->Registru(msg_);
  EXPECT_TRUE(backend_.messageBoxes().empty());
  EXPECT_EQ(ReadBank(BankPath()).size(), 6u) << "recorded over it, not appended";
  EXPECT_EQ(Companion(dir, Prefix(), {"check"}), 0);
}

// The bank replaced under the open window, as a teacher puts a backup back
// (`backup SAVED.DAT`, later `mv SAVED.DAT BANK.DAT`) or moves the bank away:
// the next command works on the file the name now names. Before, "&Registru"
// wrote into the old file, which had no name any more, and the question was
// gone when the window closed.
TEST_F(OtherProgram, ABankReplacedOrMovedAwayWhileOpenIsOpenedAgainByItsName) {
  for (const bool restored : {true, false}) {
    SCOPED_TRACE(restored ? "a backup put back with mv" : "the bank moved away");
    std::filesystem::remove(BankPath());
    WriteBank(BankPath(), Six());
    Open(Prefix());
    Set(ID_KATEG, "geo");
    Set(ID_NOMBRO, "6");
    wnd_->Legu(msg_);
    ASSERT_EQ(Text(ID_DEMANDO), "q6");
    const std::string dir = dir_.path().string();
    if (restored) {
      ASSERT_EQ(Companion(dir, Prefix(), {"backup", dir_ / "SAVED.DAT"}), 0);
      ASSERT_EQ(Companion(dir, Prefix(), {"delete", "geo", "6"}), 0);
      std::filesystem::rename(dir_ / "SAVED.DAT", BankPath());
    } else {
      std::filesystem::rename(BankPath(), dir_ / "OLD.DAT");
      // Reading a name that names no file is a failure shown, and creates
      // nothing.
      backend_.ClearMessageBoxes();
      wnd_->Legu(msg_);
      ASSERT_EQ(backend_.messageBoxes().size(), 1u);
      EXPECT_EQ(backend_.messageBoxes()[0].text,
                "Mi ne povas malfermi " + Prefix() + ".DAT\n" + std::strerror(ENOENT));
      EXPECT_FALSE(std::filesystem::exists(BankPath()));
    }
    backend_.ClearMessageBoxes();
    Fill("nova", "1", "after");
    wnd_->Registru(msg_);
    EXPECT_TRUE(backend_.messageBoxes().empty());
    std::vector<registrero> expected = restored ? Six() : std::vector<registrero>{};
    expected.push_back(MakeRecord("nova", 1, "after", 0, "a", "b", "c"));
    const std::vector<registrero> bank = ReadBank(BankPath());
    ASSERT_EQ(bank.size(), expected.size());
    for (std::size_t i = 0; i < bank.size(); ++i) EXPECT_RECORD_EQ(expected[i], bank[i]);
    Set(ID_KATEG, "geo");
    Set(ID_NOMBRO, "6");
    Set(ID_DEMANDO, "left over");
    wnd_->Legu(msg_);
    EXPECT_EQ(Text(ID_DEMANDO), restored ? "q6" : "") << "read from the bank the name names";
    if (!restored) {
      EXPECT_EQ(ReadBank(dir_ / "OLD.DAT").size(), 6u) << "the moved bank is left alone";
    }
    std::filesystem::remove(dir_ / "OLD.DAT");
  }
}

class OtherProgramList : public testsupport::AppFixture {};

TEST_F(OtherProgramList, ListoListsEachEntryAsTheBankNowHoldsIt) {
  WriteBank(BankPath(), Six());
  std::vector<std::string> lines;
  int changed = -1;
  Then([&] {
    changed = DeleteAndAdd(dir_.path().string(), "MIRLOKAV");
    // A ranking as a search made it before the other program's changes.
    std::memset(WND->simil, 0, sizeof WND->simil);
    const std::pair<const char*, int> entries[] = {{"geo", 6}, {"geo", 2}, {"geo", 7}, {"geo", 1}};
    for (std::size_t i = 0; i < std::size(entries); ++i) {
      WND->simil[i].sim = 9 - static_cast<std::int64_t>(i);
      std::strncpy(WND->simil[i].r.Kateg, entries[i].first, 15);
      WND->simil[i].r.Nombro = static_cast<std::int16_t>(entries[i].second);
    }
    backend_.Alt('o');
  });
  Then([&] {
    ASSERT_NE(WNDLISTO, nullptr);
    const platform::Window* w = platform::Model::Instance().Find(HCTLOBJLISTO[1]);
    ASSERT_NE(w, nullptr);
    lines = w->lines;
    backend_.Close(HWND);
  });
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(lines,
            (std::vector<std::string>{"geo 6 q6 *a)a  b)b  c)c", "geo 2  *a)  b)  c)",
                                      "geo 7 q7 *a)a  b)b  c)c", "geo 1 q1 *a)a  b)b  c)c"}));
}

}  // namespace
