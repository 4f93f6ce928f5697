// Any bytes as an Aiken file: no crash, every question fits its record with
// no control byte, and what was read comes back the same through our own
// Aiken writer.

#include <cstdint>
#include <string_view>

#include "formats/aiken_reader.h"
#include "fuzz/quiz_reader_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view aiken(reinterpret_cast<const char*>(data), size);
  const formats::ReadResult result = formats::ReadAiken(aiken, {.category = "kat"});
  fuzz::CheckResult(result, aiken);
  for (const formats::IncomingQuestion& q : result.questions)
    FUZZ_CHECK(q.category == "kat" && !q.number);
  fuzz::CheckRewritten(
      result, formats::WriteAiken,
      [](std::string_view text) { return formats::ReadAiken(text, {.category = "kat"}); },
      /*keys=*/false);
  return 0;
}
