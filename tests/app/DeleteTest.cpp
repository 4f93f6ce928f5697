// The window's delete ("&Forigu la demandon" in the upkeep menu) when things
// go wrong: a write that fails at each step, another program that changes or
// deletes the question while the box asks, a bank that ends in a fragment.
// Each failure is shown, the form keeps the question, and the file is the old
// bank or one of the states a crash at that step may leave.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/fault_injector.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::FaultInjector;
using testsupport::MakeRecord;
using testsupport::Op;
using testsupport::RecordBytes;

class WindowDelete : public testsupport::FormFixture {};

// Another program at the moment the box asks: it must get the lock at once.
void AnotherProgram(const std::string& path, const std::function<void(int fd)>& act) {
  const int fd = ::open(path.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << "the window holds its lock while it asks";
  act(fd);
  ::close(fd);
}

TEST_F(WindowDelete, EachFailureIsShownAndLeavesTheBankWholeAndTheFormAsItWas) {
  const registrero a = MakeRecord("geo", 1, "unu", 0, "a", "b", "c");
  const registrero b = MakeRecord("geo", 2, "du", 1, "d", "e", "f");
  const registrero c = MakeRecord("geo", 3, "tri", 2, "g", "h", "i");
  const std::string abc = RecordBytes(a) + RecordBytes(b) + RecordBytes(c);
  const std::string name = Prefix() + ".DAT";
  struct Case {
    const char* what;
    std::string bank;
    std::function<void(FaultInjector&)> faults;  // added as the box asks
    std::function<void()> meanwhile;             // another program, as the box asks
    std::string problem;                         // "" : none, the question removed
    std::string after;
  };
  const std::vector<Case> cases = {
      {"a disk full as the last record moves", abc,
       [](FaultInjector& f) {
         f.Add({Op::kPwrite, 1, ENOSPC});
       },
       nullptr, "Mi ne povas skribi " + name + "\n" + std::strerror(ENOSPC), abc},
      {"the moved record's flush fails", abc,
       [](FaultInjector& f) {
         f.Add({Op::kFdatasync, 1, EIO});
       },
       nullptr, "Mi ne povas skribi " + name + "\n" + std::strerror(EIO),
       RecordBytes(a) + RecordBytes(c) + RecordBytes(c)},
      {"the cut fails", abc,
       [](FaultInjector& f) {
         f.Add({Op::kFtruncate, 1, EIO});
       },
       nullptr, "Mi ne povas skribi " + name + "\n" + std::strerror(EIO),
       RecordBytes(a) + RecordBytes(c) + RecordBytes(c)},
      {"the bank cannot be read", abc,
       [](FaultInjector& f) {
         f.Add({Op::kPread, 1, EIO});
       },
       nullptr, "Mi ne povas legi " + name + "\n" + std::strerror(EIO), abc},
      {"another program rewrote the question", abc, nullptr,
       [&] {
         AnotherProgram(BankPath(), [](int fd) {
           const registrero other = MakeRecord("geo", 2, "du, alia", 1, "d", "e", "f");
           EXPECT_EQ(::pwrite(fd, &other, sizeof other, sizeof other), ssize_t{sizeof other});
         });
       },
       "Mi ne povas forigi la demandon \"geo\" 2\n"
       "Alia programo intertempe shanghis ghin; nenio estas forigita",
       RecordBytes(a) + RecordBytes(MakeRecord("geo", 2, "du, alia", 1, "d", "e", "f")) +
           RecordBytes(c)},
      {"another program deleted it", abc, nullptr,
       [&] {
         AnotherProgram(BankPath(), [&](int fd) {
           EXPECT_EQ(::pwrite(fd, &c, sizeof c, sizeof c), ssize_t{sizeof c});
           EXPECT_EQ(::ftruncate(fd, 2 * sizeof c), 0);
         });
       },
       "Mi ne povas forigi la demandon \"geo\" 2\nGhi ne plu estas registrita en " + name,
       RecordBytes(a) + RecordBytes(c)},
      {"a fragment at the end", abc + "torn", nullptr, nullptr,
       "Mi ne povas forigi la demandon \"geo\" 2\n" + name +
           " finighas per peco de 4 bajtoj; \"demandaro-cli check --repair\" konservas ghin "
           "aparte kaj fortranchas ghin",
       abc + "torn"},
      {"an interrupted delete is finished first", abc + RecordBytes(a), nullptr, nullptr, "",
       RecordBytes(a) + RecordBytes(c)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::WriteBytes(BankPath(), c.bank);
    Open(Prefix());
    Fill("geo", "2", "du", 1, "d", "e", "f");
    backend_.ClearMessageBoxes();
    FaultInjector faults;
    backend_.OnMessageBox([&](const platform::MessageBoxCall& call) {
      if (call.caption != "Forigo") return;
      if (c.faults) c.faults(faults);
      if (c.meanwhile) c.meanwhile();
    });
    backend_.AnswerBoxes([](const platform::MessageBoxCall& call) {
      return call.caption == "Forigo" ? IDYES : IDOK;
    });
    wnd_->Forigu(msg_);
    faults.Clear();
    std::vector<std::string> boxes;
    for (const auto& box : backend_.messageBoxes()) boxes.push_back(box.caption);
    if (c.problem.empty()) {
      EXPECT_EQ(boxes, std::vector<std::string>{"Forigo"});
      EXPECT_EQ(Text(ID_DEMANDO), "");
    } else {
      EXPECT_EQ(boxes, (std::vector<std::string>{"Forigo", "Problemo"}));
      if (boxes.size() == 2) {
        EXPECT_EQ(backend_.messageBoxes()[1].text, c.problem);
      }
      EXPECT_EQ(Text(ID_KATEG) + "/" + Text(ID_NOMBRO) + "/" + Text(ID_DEMANDO), "geo/2/du");
    }
    EXPECT_EQ(testsupport::ReadBytes(BankPath()), c.after);
  }
}

}  // namespace
