// Any bytes as a GIFT file, with and without the category of every question
// and the trimming of longer questions:
// no crash, every question fits its record with no control byte, and what
// was read comes back the same through our own GIFT writer.

#include <cstdint>
#include <string_view>

#include "formats/gift_reader.h"
#include "fuzz/quiz_reader_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view gift(reinterpret_cast<const char*>(data), size);
  const formats::ReadOptions options[] = {
      {}, {.category = "kat"}, {.category = "kat", .trimAnswers = true}};
  for (const formats::ReadOptions& o : options) {
    const formats::ReadResult result = formats::ReadGift(gift, o);
    if (o.category)
      for (const formats::IncomingQuestion& q : result.questions)
        FUZZ_CHECK(q.category == *o.category);
    fuzz::CheckResult(result, gift);
    fuzz::CheckRewritten(
        result, formats::WriteGift, [](std::string_view text) { return formats::ReadGift(text); },
        /*keys=*/true);
  }
  return 0;
}
