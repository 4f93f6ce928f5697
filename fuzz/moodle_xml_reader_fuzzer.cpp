// Any bytes as a Moodle XML file: no crash, every question fits its record
// with no control byte, and what was read comes back the same through our
// own Moodle XML writer.

#include <cstdint>
#include <string_view>

#include "formats/moodle_xml_reader.h"
#include "fuzz/quiz_reader_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view xml(reinterpret_cast<const char*>(data), size);
  const formats::ReadResult result = formats::ReadMoodleXml(xml);
  fuzz::CheckResult(result, xml);
  fuzz::CheckRewritten(
      result, formats::WriteMoodleXml,
      [](std::string_view text) { return formats::ReadMoodleXml(text); },
      /*keys=*/true);
  return 0;
}
