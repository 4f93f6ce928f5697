// A question file damaged so that its texts run to the ends of their fields
// without a NUL, and hold only double quotes: the longest lines any record
// can export. Found by the question-file fuzzer.

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using testsupport::MakeRecord;
using testsupport::ReadBytes;
using testsupport::RecordBytes;
using testsupport::WriteBank;

registrero Damaged() {
  registrero r;
  std::memset(&r, '"', sizeof r);
  r.Nombro = -32768;
  r.BonaResp = -128;
  return r;
}

class DamagedFile : public testsupport::FormFixture {};

TEST_F(DamagedFile, ExportsItsLongestLinesWithoutOverrunningTheOutputBuffer) {
  // A first line of 331 bytes and 1265 lines of 828 leave 825 bytes of the
  // export's 1 MiB buffer: room for the 818 it counted on, not for a whole
  // line of a damaged record.
  std::vector<registrero> bank{
      MakeRecord("a", 1, std::string(190, 'a'), 0, std::string(60, 'b'), std::string(60, 'c'), "")};
  bank.insert(bank.end(), 1300, Damaged());
  WriteBank(BankPath(), bank);
  Open(Prefix());
  wnd_->KreuListon(msg_);
  EXPECT_TRUE(backend_.messageBoxes().empty());

  const std::string list = ReadBytes(Prefix() + ".LIS");
  const std::string q = "\"";
  std::string damagedLine =
      q + std::string(2 * 16, '"') + q + ";-32768;" + q + std::string(2 * 201, '"') + q + ";-128";
  for (int i = 0; i < 3; ++i) damagedLine += ";" + q + std::string(2 * 61, '"') + q;
  damagedLine += "\r\n";
  ASSERT_EQ(damagedLine.size(), 828u);
  ASSERT_EQ(list.size(), 331u + 1300u * 828u);
  for (std::size_t at = 331; at < list.size(); at += 828)
    ASSERT_EQ(list.compare(at, 828, damagedLine), 0) << "line at byte " << at;

  // Each such line still imports into whole, terminated texts.
  std::string line = damagedLine.substr(0, 826);
  wnd_->Analizu(line.data());
  EXPECT_EQ(std::string(wnd_->r.Kateg), std::string(15, '"'));
  EXPECT_EQ(std::string(wnd_->r.Demando), std::string(200, '"'));
  EXPECT_EQ(std::string(wnd_->r.Respondo[2]), std::string(60, '"'));
}

}  // namespace
