// Any bytes as a question file, of any length and with any trailing fragment,
// through every scan of it: lookups by key (by scan and through the import's
// index), reading into the form, numbering, the ranked search and the export.
// Then a recording, which must leave every byte it does not own as it was,
// a torn trailing record saved to a side file and cut, never padded.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/headless/headless_form.h"
#include "form/resources.h"
#include "fuzz/fuzz_support.h"
#include "search/ranking_reference.h"
#include "store/file_layer.h"

namespace {

using fuzz::Bytes;
using fuzz::Text;

HeadlessForm* form;
std::string prefix;

// The first input byte puts this many plain records before the rest, so that
// short inputs reach the 64 KiB block boundaries of the scans (151 records).
constexpr int kFillers[] = {0, 0, 0, 0, 0, 150, 151, 302};
// Searches are run on files of at most this many fuzzed records.
constexpr std::size_t kSearchedRecords = 40;

registrero Filler(int i) {
  registrero r{};
  std::strcpy(r.Kateg, "f");
  r.Nombro = static_cast<std::int16_t>(i);
  std::strcpy(r.Demando, "plenigo");
  return r;
}

int FirstWithKey(const std::vector<registrero>& records, const registrero& key) {
  for (std::size_t i = 0; i < records.size(); ++i)
    if (fuzz::SameKey(records[i], key)) return static_cast<int>(i);
  return -1;
}

// One more than the highest number of the category; when that is 32767, the
// smallest free positive number, and 0 when none is free.
std::int16_t NextNumber(const std::vector<registrero>& records, const registrero& of) {
  std::vector<bool> taken(32768);
  int highest = 0;
  for (const registrero& r : records) {
    if (Text(r.Kateg) != Text(of.Kateg) || r.Nombro < 1) continue;
    taken[static_cast<std::size_t>(r.Nombro)] = true;
    highest = std::max<int>(highest, r.Nombro);
  }
  if (highest < 32767) return static_cast<std::int16_t>(highest + 1);
  for (int n = 1; n <= 32767; ++n)
    if (!taken[static_cast<std::size_t>(n)]) return static_cast<std::int16_t>(n);
  return 0;
}

// A list-file line exports and imports back exactly when its texts are whole
// and hold no line end and no end-of-file byte.
bool TravelsThroughAList(const registrero& r) {
  if (!fuzz::Terminated(r)) return false;
  auto clean = [](const std::string& s) {
    return s.find_first_of("\r\n\x1A") == std::string::npos;
  };
  return clean(Text(r.Kateg)) && clean(Text(r.Demando)) && clean(Text(r.Respondo[0])) &&
         clean(Text(r.Respondo[1])) && clean(Text(r.Respondo[2]));
}

void CheckLookups(TAppliWindow& w, const std::vector<registrero>& records,
                  const std::vector<std::size_t>& probes) {
  for (std::size_t i : probes) {
    const int first = FirstWithKey(records, records[i]);
    FUZZ_CHECK(first >= 0);
    registrero got;
    std::memset(&got, 0x5A, sizeof got);
    std::memcpy(got.Kateg, records[i].Kateg, sizeof got.Kateg);
    got.Nombro = records[i].Nombro;
    FUZZ_CHECK(w.LeguRegistreron(&got) == 1);
    FUZZ_CHECK(Bytes(got) == Bytes(records[static_cast<std::size_t>(first)]));

    // A key the file lacks leaves the caller's record as it was.
    registrero missing = got;
    for (int step = 1; step < 8 && FirstWithKey(records, missing) >= 0; ++step)
      missing.Nombro = static_cast<std::int16_t>(missing.Nombro + 4099 * step);
    if (FirstWithKey(records, missing) < 0) {
      const registrero copy = missing;
      FUZZ_CHECK(w.LeguRegistreron(&missing) == 0);
      FUZZ_CHECK(Bytes(missing) == Bytes(copy));
    }

    // Read into the current record and the form.
    w.r = records[i];
    FUZZ_CHECK(w.SerchuRegistreron(1) == 1);
    FUZZ_CHECK(Bytes(w.r) == Bytes(records[static_cast<std::size_t>(first)]));
    FUZZ_CHECK(form->Text(ID_DEMANDO) == Text(w.r.Demando));
    FUZZ_CHECK(form->Text(ID_RESPONDO3) == Text(w.r.Respondo[2]));
  }
}

// The ranking as inserting each record in turn at the first entry whose total
// is not higher gives it: totals of 0 or more, highest first, a later record
// before an earlier one with the same total, then empty entries.
void CheckSearch(TAppliWindow& w, const std::vector<registrero>& records,
                 const registrero& question) {
  form->Set(ID_KATEG, Text(question.Kateg));
  form->Set(ID_NOMBRO, std::to_string(question.Nombro));
  form->Set(ID_DEMANDO, Text(question.Demando));
  for (int i = 0; i < 3; ++i) form->Set(ID_RESPONDO1 + i, Text(question.Respondo[i]));
  TMessage msg;
  w.Serchu(msg);

  struct Entry {
    std::int64_t sim;
    std::size_t index;
  };
  std::vector<Entry> expected;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::int64_t total = search::TOTALO(w.r, records[i], search::Pezoj{});
    if (total >= 0) expected.push_back({total, i});
  }
  // The plain score is slow on long texts: it checks the fast one on the
  // last record only.
  if (!records.empty())
    FUZZ_CHECK(search::TOTALO_REFERENCE(w.r, records.back(), search::Pezoj{}) ==
               search::TOTALO(w.r, records.back(), search::Pezoj{}));
  std::sort(expected.begin(), expected.end(), [](const Entry& a, const Entry& b) {
    return a.sim != b.sim ? a.sim > b.sim : a.index > b.index;
  });
  for (std::size_t i = 0; i < NBRSIMIL; ++i) {
    const ::simil& got = w.simil[i];
    if (i < expected.size()) {
      const registrero& r = records[expected[i].index];
      FUZZ_CHECK(got.sim == expected[i].sim);
      FUZZ_CHECK(got.r.Nombro == r.Nombro && Text(got.r.Kateg) == Text(r.Kateg));
    } else {
      FUZZ_CHECK(got.sim == 0 && got.r.Nombro == 0 && Text(got.r.Kateg).empty());
    }
  }
  for (int i = 0; i < 3; ++i) w.Sekvanta(msg);
  w.Antaua(msg);
  FUZZ_CHECK(w.vs >= 0 && w.vs < NBRSIMIL);
}

void CheckExport(TAppliWindow& w, const std::vector<registrero>& records) {
  TMessage msg;
  w.KreuListon(msg);
  const std::string list = fuzz::ReadAll(prefix + ".LIS");
  for (const registrero& r : records)
    for (const std::string& text : {Text(r.Kateg), Text(r.Demando), Text(r.Respondo[0]),
                                    Text(r.Respondo[1]), Text(r.Respondo[2])})
      if (text.find('\n') != std::string::npos) return;  // its lines cannot be told apart
  std::size_t start = 0;
  for (const registrero& r : records) {
    const std::size_t end = list.find('\n', start);
    FUZZ_CHECK(end != std::string::npos);
    FUZZ_CHECK(end > start && list[end - 1] == '\r');
    std::string line = list.substr(start, end - 1 - start);
    FUZZ_CHECK(line.size() <= 826);  // a damaged record: texts without NULs
    start = end + 1;
    w.Analizu(line.data());
    FUZZ_CHECK(fuzz::Terminated(w.r));
    if (TravelsThroughAList(r)) FUZZ_CHECK(fuzz::SameQuestion(w.r, r));
  }
  FUZZ_CHECK(start == list.size());
}

void CheckRecording(TAppliWindow& w, const std::string& file,
                    const std::vector<registrero>& records) {
  registrero fresh{};
  std::strcpy(fresh.Kateg, "\x01nova");
  std::strcpy(fresh.Demando, "nova demando");
  fresh.Nombro = static_cast<std::int16_t>(records.size());
  while (FirstWithKey(records, fresh) >= 0) ++fresh.Nombro;
  w.r = fresh;
  form->backend().ClearMessageBoxes();
  FUZZ_CHECK(w.RegistruRegistreron());
  // The writer first saves a trailing fragment to a side file and cuts it,
  // then finishes an interrupted delete (the last record a byte-identical
  // copy of an earlier one of its key); each is told in an "Averto" box.
  const std::size_t whole = file.size() / 433 * 433;
  std::vector<registrero> kept(records.begin(),
                               records.begin() + static_cast<std::ptrdiff_t>(whole / 433));
  std::size_t told = whole < file.size() ? 1 : 0;
  for (std::size_t i = 0; kept.size() >= 2 && i + 1 < kept.size(); ++i) {
    if (fuzz::SameKey(kept[i], kept.back()) && Bytes(kept[i]) == Bytes(kept.back())) {
      kept.pop_back();
      ++told;
      break;
    }
  }
  std::string after = fuzz::ReadAll(prefix + ".DAT");
  FUZZ_CHECK(after == file.substr(0, kept.size() * 433) + Bytes(fresh));
  const std::vector<std::string> sides = fuzz::TakeSideFiles(prefix + ".DAT");
  FUZZ_CHECK(sides.size() == (whole < file.size() ? 1u : 0u));
  if (!sides.empty()) FUZZ_CHECK(sides[0] == file.substr(whole));
  FUZZ_CHECK(form->backend().messageBoxes().size() == told);
  for (const auto& box : form->backend().messageBoxes()) FUZZ_CHECK(box.caption == "Averto");
  form->backend().ClearMessageBoxes();

  // A recorded key is rewritten in place, exactly its own 433 bytes.
  if (kept.empty()) return;
  const registrero& last = kept.back();
  const auto at = static_cast<std::size_t>(FirstWithKey(kept, last)) * 433;
  w.r = last;
  std::strcpy(w.r.Demando, "anstatauita");
  FUZZ_CHECK(w.RegistruRegistreron());
  after.replace(at, 433, Bytes(w.r));
  FUZZ_CHECK(fuzz::ReadAll(prefix + ".DAT") == after);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  prefix = fuzz::MakeDir() + "/BANK";
  form = new HeadlessForm(prefix);
  // The export and the import make what they write durable; in a fuzz run
  // that costs without use.
  store::Ops().fsync = [](int) { return 0; };
  store::Ops().fdatasync = [](int) { return 0; };
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string file;
  std::size_t fillers = 0;
  if (size > 0) {
    fillers = kFillers[data[0] % (sizeof kFillers / sizeof kFillers[0])];
    for (std::size_t i = 0; i < fillers; ++i) file += Bytes(Filler(static_cast<int>(i)));
    ++data;
    --size;
  }
  file.append(reinterpret_cast<const char*>(data), size);

  TAppliWindow& w = form->wnd();
  form->backend().ClearMessageBoxes();
  fuzz::SetContent(w.fd.get(), file);
  const std::vector<registrero> records = fuzz::Records(file);

  // The fuzzed records, at most 32 of them: the first and the last ones.
  std::vector<std::size_t> probes;
  for (std::size_t i = fillers; i < records.size(); ++i)
    if (i < fillers + 16 || i + 16 >= records.size()) probes.push_back(i);
  if (fillers > 0) probes.push_back(fillers - 1);

  // The file was rewritten in place behind the program's back.
  w.ForgesuIndekson();
  w.uzuIndekson = false;
  CheckLookups(w, records, probes);
  w.uzuIndekson = true;
  CheckLookups(w, records, probes);

  for (std::size_t i : probes) {
    std::memcpy(w.r.Kateg, records[i].Kateg, sizeof w.r.Kateg);
    w.NombruDemandojn();
    FUZZ_CHECK(w.nd == NextNumber(records, records[i]));
  }

  if (!probes.empty() && records.size() - fillers <= kSearchedRecords)
    CheckSearch(w, records, records[probes.front()]);
  CheckExport(w, records);
  CheckRecording(w, file, records);
  FUZZ_CHECK(form->backend().messageBoxes().empty());
  return 0;
}
