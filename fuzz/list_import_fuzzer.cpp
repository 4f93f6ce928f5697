// A whole list file through "Legu l&iston" into a small bank: the bank ends
// exactly as recording each line's record in turn would leave it, each key
// once, earlier records rewritten only by a line of their key, new ones
// appended whole where a trailing fragment was, once the fragment is saved
// to a side file.

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/headless/headless_form.h"
#include "fuzz/fuzz_support.h"
#include "store/file_layer.h"

namespace {

using fuzz::Bytes;

HeadlessForm* form;
TAppliWindow* parser;  // parses the lines for the expected bank
std::string prefix;

registrero Record(const char* kateg, int nombro, const char* demando) {
  registrero r{};
  std::strcpy(r.Kateg, kateg);
  r.Nombro = static_cast<std::int16_t>(nombro);
  std::strcpy(r.Demando, demando);
  std::memset(r.ext, 0x3C, sizeof r.ext);
  return r;
}

// The bank before the import: the keys of the example lines, an empty key,
// and on odd-sized inputs a 20-byte fragment of one more record.
std::string BankBefore(bool fragment) {
  std::string bank = Bytes(Record("geo", 7, "Kiu rivero?")) + Bytes(Record("", 0, "malplena")) +
                     Bytes(Record("abc", 12, "malnova")) + Bytes(Record("k", 4464, "kvar"));
  if (fragment) bank += Bytes(Record("ab", 5, "fragmento")).substr(0, 20);
  return bank;
}

// The characters a list file gives, each line end as one LF: 0x1A ends the
// file; CR LF and LF end a line and other CRs are dropped, unless the first
// line end is a CR alone (no LF after it, past more CRs, nor later in the
// file): then every CR ends a line, with the LF of a CR LF.
std::string Characters(const std::string& file) {
  enum { kUndecided, kLf, kCr } ends = kUndecided;
  bool afterCr = false;
  std::string out;
  for (std::size_t j = 0; j < file.size(); ++j) {
    const char c = file[j];
    if (c == '\x1A') break;
    const bool after = std::exchange(afterCr, false);
    if (c == '\n') {
      if (after) continue;
      if (ends == kUndecided) ends = kLf;
      out += '\n';
      continue;
    }
    if (c == '\r') {
      if (ends == kUndecided) {
        std::size_t at = j + 1;
        int crs = 0;
        while (at < file.size() && file[at] == '\r' && ++crs < 16) ++at;
        ends = at == file.size() || file.find('\n', at) != std::string::npos ? kLf : kCr;
      }
      if (ends == kLf) continue;
      afterCr = true;
      out += '\n';
      continue;
    }
    out += c;
  }
  return out;
}

// The lines as the import reads them, without their line ends: at most 999
// characters, a longer line going on as the next one, the last line read
// whether a line end follows it or not.
std::vector<std::string> Lines(const std::string& file) {
  const std::string chars = Characters(file);
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (chars[i] == '\n') {
      lines.push_back(line);
      line.clear();
      continue;
    }
    line += chars[i];
    if (line.size() == 999) {
      if (i + 1 < chars.size() && chars[i + 1] == '\n') ++i;
      lines.push_back(line);
      line.clear();
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::string Expected(std::string bank, const std::vector<std::string>& lines) {
  parser->r = registrero{};
  for (const std::string& line : lines) {
    std::vector<char> copy(line.begin(), line.end());
    copy.push_back('\0');
    parser->Analizu(copy.data());
    FUZZ_CHECK(fuzz::Terminated(parser->r));
    const auto records = fuzz::Records(bank);
    std::size_t at = bank.size();
    for (std::size_t i = 0; i < records.size(); ++i)
      if (fuzz::SameKey(records[i], parser->r)) {
        at = i * 433;
        break;
      }
    if (at == bank.size()) at = bank.size() / 433 * 433;
    const std::string bytes = Bytes(parser->r);
    bank.replace(at, std::min<std::size_t>(433, bank.size() - at), bytes);
  }
  return bank;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  prefix = fuzz::MakeDir() + "/BANK";
  form = new HeadlessForm(prefix);
  parser = new TAppliWindow(nullptr, "parser");
  // The import flushes what it recorded to the disk; here that costs
  // without use.
  store::Ops().fdatasync = [](int) { return 0; };
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TAppliWindow& w = form->wnd();
  form->backend().ClearMessageBoxes();
  const std::string list(reinterpret_cast<const char*>(data), size);
  const std::string before = BankBefore(size % 2 == 1);
  fuzz::SetContent(w.fd.get(), before);
  fuzz::WriteAll(prefix + ".LIS", list);

  w.r = registrero{};
  TMessage msg;
  w.LeguListon(msg);
  // A fragment is saved to a side file and cut once a line is to be
  // recorded, and that is told; nothing else is, but for a list read as
  // UTF-8 the line the bank cannot hold, which stops the import, perhaps
  // before any line is recorded.
  const std::size_t whole = before.size() / 433 * 433;
  const std::vector<std::string> sides = fuzz::TakeSideFiles(prefix + ".DAT");
  const auto& boxes = form->backend().messageBoxes();
  const std::string after = fuzz::ReadAll(prefix + ".DAT");
  const bool utf8 = fuzz::ReadsAsUtf8(prefix + ".LIS");
  const bool stopped =
      utf8 && !boxes.empty() && boxes.back().text.find("\nLa linio ") != std::string::npos;
  const bool cut = whole < before.size() && !Lines(list).empty() && (!stopped || !sides.empty());
  FUZZ_CHECK(sides.size() == (cut ? 1u : 0u));
  if (cut) FUZZ_CHECK(sides[0] == before.substr(whole));
  FUZZ_CHECK(boxes.size() == (cut ? 1u : 0u) + (stopped ? 1u : 0u));
  if (cut) FUZZ_CHECK(boxes[0].caption == "Averto");
  const std::string mended = cut ? before.substr(0, whole) : before;
  if (utf8) {
    // Folded lines: whole records, each inside its fields, none beyond one
    // per line (a line cut between two characters may give one more).
    FUZZ_CHECK(after.size() % 433 == 0 || after == before);
    FUZZ_CHECK(after == before ||
               after.size() <= whole + 433 * (Lines(list).size() + list.size() / 996 + 1));
    for (const registrero& r : fuzz::Records(after.substr(0, after.size() / 433 * 433)))
      FUZZ_CHECK(fuzz::Terminated(r));
  } else {
    FUZZ_CHECK(after == Expected(mended, Lines(list)));
  }
  return 0;
}
