// One list-file line through Analizu: every text stays inside its field and
// ends with a NUL there, the reserved bytes are left alone, and the line that
// the export writes for the parsed record parses back into the same record,
// directly and through the import.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/headless/headless_form.h"
#include "fuzz/fuzz_support.h"
#include "lists/list_file.h"
#include "store/file_layer.h"

namespace {

using fuzz::Bytes;
using fuzz::Text;

HeadlessForm* form;
std::string prefix;

constexpr unsigned char kSentinel = 0xA5;

registrero Sentinel() {
  registrero r;
  std::memset(&r, kSentinel, sizeof r);
  return r;
}

// Analizu on a heap copy of exactly the line, so that a read past its end
// is caught.
registrero Parse(TAppliWindow& w, const std::string& line) {
  std::vector<char> copy(line.begin(), line.end());
  copy.push_back('\0');
  w.r = Sentinel();
  w.Analizu(copy.data());
  return w.r;
}

void CheckFields(const registrero& r) {
  FUZZ_CHECK(fuzz::Terminated(r));
  // The rest of each field is cleared: a record holds nothing of the one
  // parsed before it.
  auto cleared = [](const char* field, std::size_t n) {
    std::size_t len = ::strnlen(field, n);
    for (std::size_t i = len; i < n; ++i)
      if (field[i] != '\0') return false;
    return true;
  };
  FUZZ_CHECK(cleared(r.Kateg, sizeof r.Kateg));
  FUZZ_CHECK(cleared(r.Demando, sizeof r.Demando));
  for (const auto& respondo : r.Respondo) FUZZ_CHECK(cleared(respondo, sizeof respondo));
  for (std::uint8_t b : r.ext) FUZZ_CHECK(b == kSentinel);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  prefix = fuzz::MakeDir() + "/BANK";
  form = new HeadlessForm(prefix);
  // What the export and the import make durable costs without use here.
  store::Ops().fsync = [](int) { return 0; };
  store::Ops().fdatasync = [](int) { return 0; };
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The import hands Analizu at most 998 characters.
  if (size > 998) return 0;
  TAppliWindow& w = form->wnd();
  form->backend().ClearMessageBoxes();
  const std::string line(reinterpret_cast<const char*>(data), size);
  const registrero parsed = Parse(w, line);
  CheckFields(parsed);

  // What the export writes for it.
  fuzz::SetContent(w.fd.get(), Bytes(parsed));
  TMessage msg;
  w.KreuListon(msg);
  const std::string list = fuzz::ReadAll(prefix + ".LIS");
  FUZZ_CHECK(list.size() >= 2 && list.compare(list.size() - 2, 2, "\r\n") == 0);
  const std::string exported = list.substr(0, list.size() - 2);
  FUZZ_CHECK(exported.size() <= 816);

  // Back, byte for byte, and written again the same.
  FUZZ_CHECK(Bytes(Parse(w, exported)) == Bytes(parsed));

  // Through the file as the import reads it, when no text holds a line end
  // or an end-of-file byte.
  bool plain = true;
  for (const std::string& text :
       {Text(parsed.Kateg), Text(parsed.Demando), Text(parsed.Respondo[0]),
        Text(parsed.Respondo[1]), Text(parsed.Respondo[2])})
    if (text.find_first_of("\r\n\x1A") != std::string::npos) plain = false;
  if (plain) {
    fuzz::SetContent(w.fd.get(), "");
    w.r = Sentinel();
    w.LeguListon(msg);
    const std::string bank = fuzz::ReadAll(prefix + ".DAT");
    // Windows-1252 bytes that happen to read as UTF-8 are folded as typed
    // text is: one whole record still, its fields inside their widths; or,
    // with a character that Windows-1252 lacks, none and the box that says
    // so, never a '?'.
    if (fuzz::ReadsAsUtf8(prefix + ".LIS")) {
      const auto& boxes = form->backend().messageBoxes();
      if (bank.empty()) {
        FUZZ_CHECK(boxes.size() == 1 && boxes[0].text.find("\nLa linio 1 ") != std::string::npos);
        return 0;
      }
      FUZZ_CHECK(bank.size() == 433);
      FUZZ_CHECK(fuzz::Terminated(fuzz::Records(bank)[0]));
    } else {
      FUZZ_CHECK(bank == Bytes(parsed));
    }
  }
  FUZZ_CHECK(form->backend().messageBoxes().empty());
  return 0;
}
