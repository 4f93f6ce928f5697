// Any bytes as a GIFT file, with and without the category of every question:
// no crash, every question fits its record with no control byte, and what
// was read comes back the same through our own GIFT writer.

#include <cstdint>
#include <optional>
#include <string_view>

#include "cli/gift_reader.h"
#include "fuzz/quiz_reader_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view gift(reinterpret_cast<const char*>(data), size);
  for (const auto category : {std::optional<std::string>(), std::optional<std::string>("kat")}) {
    const cli::ReadResult result = cli::ReadGift(gift, {.category = category});
    if (category)
      for (const cli::IncomingQuestion& q : result.questions) FUZZ_CHECK(q.category == *category);
    fuzz::CheckResult(result, gift);
    fuzz::CheckRewritten(
        result, cli::WriteGift, [](std::string_view text) { return cli::ReadGift(text); },
        /*keys=*/true);
  }
  return 0;
}
