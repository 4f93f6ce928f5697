// Any bytes as a spreadsheet's CSV file: no crash, every question fits its
// record with no control byte, and what was read comes back the same, key
// and all, through our own CSV writer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/csv_format.h"
#include "fuzz/quiz_reader_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view csv(reinterpret_cast<const char*>(data), size);
  const formats::ReadResult result = formats::ReadCsv(csv, {});
  fuzz::CheckResult(result, csv);

  const std::vector<registrero> records = fuzz::AsRecords(result, /*grouped=*/false);
  std::vector<formats::LeftOut> leftOut;
  const std::string text = formats::WriteCsv(records, leftOut);
  FUZZ_CHECK(leftOut.empty());
  const formats::ReadResult again = formats::ReadCsv(text, {});
  FUZZ_CHECK(again.reports.empty());
  const std::vector<registrero> back = fuzz::AsRecords(again, false);
  FUZZ_CHECK(back.size() == records.size());
  for (std::size_t i = 0; i < back.size(); ++i) FUZZ_CHECK(fuzz::SameQuestion(records[i], back[i]));
  return 0;
}
