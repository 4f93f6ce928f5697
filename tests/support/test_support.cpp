/*
 * Builds the data and the surroundings that tests run in, and compares what comes back. Bank files
 * are plain concatenations of in-memory records, so the bank helpers sit on the byte helpers:
 * records become raw bytes on the way out and are copied back over zeroed records on the way in.
 * The two fixtures each own a temporary directory; one drives the form's controls directly, the
 * other runs WINMAIN and reads the window it leaves. A failed comparison reports each differing
 * field at once.
 */
#include "tests/support/test_support.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace testsupport {

namespace fs = std::filesystem;

TempDir::TempDir(bool enter) {
  std::string pattern = (fs::temp_directory_path() / "demandaro-XXXXXX").string();
  // mkdtemp replaces the X's inside the buffer it is given, so the path is taken from pattern only
  // after the call.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  if (enter) {
    previous_ = fs::current_path();
    fs::current_path(path_);
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  // Leaves the directory before deleting it, so the process isn't left in a removed one. previous_
  // is empty when the directory was never entered. Errors go to ec because a destructor must not
  // throw.
  if (!previous_.empty()) fs::current_path(previous_, ec);
  // A test may have taken away write permission; without it the entries could not be unlinked.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

registrero MakeRecord(const std::string& kateg, int nombro, const std::string& demando, int bona,
                      const std::string& r1, const std::string& r2, const std::string& r3) {
  registrero r{};
  // The record starts zeroed and at most size - 1 bytes are copied, so a text that is too long is
  // cut and still ends in NUL. The answers follow the same rule with 60 of their 61 bytes.
  std::strncpy(r.Kateg, kateg.c_str(), sizeof r.Kateg - 1);
  r.Nombro = static_cast<std::int16_t>(nombro);
  std::strncpy(r.Demando, demando.c_str(), sizeof r.Demando - 1);
  r.BonaResp = static_cast<std::int8_t>(bona);
  std::strncpy(r.Respondo[0], r1.c_str(), 60);
  std::strncpy(r.Respondo[1], r2.c_str(), 60);
  std::strncpy(r.Respondo[2], r3.c_str(), 60);
  return r;
}

// A file that can't be opened gives an empty string, the same as an empty file.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string RandomText(std::mt19937& rng, const std::string& alphabet, std::size_t length) {
  std::string s;
  // Drawn once per text: either the whole text is built from runs of 1 to 8 equal letters, or each
  // letter is drawn singly. The alphabet must not be empty, as its size is a divisor.
  const bool runs = rng() % 2 == 0;
  while (s.size() < length) {
    const char c = alphabet[rng() % alphabet.size()];
    s.append(runs ? 1 + rng() % 8 : 1, c);
  }
  // The last run may overshoot: at length 10, a run of 5 added to 8 letters gives 13, cut back to
  // 10.
  s.resize(length);
  return s;
}

std::string RecordBytes(const registrero& r) {
  return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

std::vector<registrero> ReadBank(const std::string& path) {
  std::string bytes = ReadBytes(path);
  // Rounds up, so a file of two and a half records gives three, the last one's missing half
  // staying zero.
  std::vector<registrero> records((bytes.size() + sizeof(registrero) - 1) / sizeof(registrero));
  if (records.empty()) return records;
  std::memset(records.data(), 0, records.size() * sizeof(registrero));
  std::memcpy(records.data(), bytes.data(), bytes.size());
  return records;
}

void WriteBank(const std::string& path, const std::vector<registrero>& records) {
  std::string bytes;
  for (const auto& r : records) bytes += RecordBytes(r);
  WriteBytes(path, bytes);
}

bool SoundsEnglish(std::string_view text) {
  static constexpr std::string_view kWords[] = {
      "the", "it",   "its",   "is",   "has",  "not",    "which", "no",   "of",    "and",
      "or",  "than", "holds", "give", "with", "before", "after", "note", "keeps", "line"};
  std::string word;
  // Goes one step past the end, where a space stands in, so that a word ending the text is checked
  // too.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const char c = i < text.size() ? text[i] : ' ';
    // A hyphen belongs to the word, so "--line" doesn't match "line". Matching is case-sensitive:
    // "The" passes.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-') {
      word.push_back(c);
      continue;
    }
    for (std::string_view english : kWords)
      if (word == english) return true;
    word.clear();
  }
  return false;
}

// Only the list's file name depends on the prefix: "BANK" gives "BANK.LIS".
std::string HelpText(const std::string& prefix) {
  return "Tajpu la kategorion de la registrota demando en la supra fako \"Kategorio\" kaj ghian "
         "tekston en la fako \"Nova demando\". Tajpu la respondojn kaj selektu la bonan klikante "
         "la maldekstran rondeton. Por registri la demandon kliku la butonon \"Registru\".\n"
         "Se vi volas vidi se similaj demandoj jam estas registritaj, kliku la butonon "
         "\"Serchu\". Jen aperas malsupre la pli similan demandon. Por vidi la aliajn en "
         "malpliighanta simileco ordo, kliku \"Sekvanta\".\n"
         "Por serchi demandojn enhavantaj vorton, tajpu la vorton en la fako\"Nova demando\" kaj "
         "kliku \"Serchu\".\n"
         "Se vi volas modifi demandon, tajpu en la supraj fakoj ghian kategorion kaj nombron kaj "
         "kliku \"Legu\". Modifu la tekston kaj kliku \"Registru\".\n"
         "Por krei liston de la registritaj demandoj kliku \"Kreu liston\". Ghi estas kreata en " +
         prefix + ".LIS kaj ghin povas legi aliaj programoj.";
}

::testing::AssertionResult SameQuestion(const registrero& e, const registrero& a) {
  // strnlen stops at the field's size, so a field without a NUL is not read past its end.
  auto text = [](const char* s, std::size_t n) { return std::string(s, strnlen(s, n)); };
  std::ostringstream diff;
  if (text(e.Kateg, 16) != text(a.Kateg, 16))
    diff << " Kateg \"" << text(e.Kateg, 16) << "\" != \"" << text(a.Kateg, 16) << "\"";
  if (e.Nombro != a.Nombro) diff << " Nombro " << e.Nombro << " != " << a.Nombro;
  if (text(e.Demando, 201) != text(a.Demando, 201))
    diff << " Demando \"" << text(e.Demando, 201) << "\" != \"" << text(a.Demando, 201) << "\"";
  // Widened to int because a stream would print an int8_t as a character.
  if (e.BonaResp != a.BonaResp)
    diff << " BonaResp " << int{e.BonaResp} << " != " << int{a.BonaResp};
  for (int i = 0; i < 3; ++i)
    if (text(e.Respondo[i], 61) != text(a.Respondo[i], 61))
      diff << " Respondo[" << i << "] \"" << text(e.Respondo[i], 61) << "\" != \""
           << text(a.Respondo[i], 61) << "\"";
  if (diff.str().empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "records differ:" << diff.str();
}

FormFixture::FormFixture() : form_(dir_ / "BANK") {
  // Starts each test with no message boxes left from building the form.
  backend_.ClearMessageBoxes();
}

FormFixture::~FormFixture() = default;

void FormFixture::Set(int id, const std::string& text) {
  form_.Set(id, text);
}

std::string FormFixture::Text(int id) const {
  return form_.Text(id);
}

int FormFixture::Checked(int id) const {
  return form_.Checked(id);
}

void FormFixture::Open(const std::string& prefix) {
  Set(ID_DISKSTOKEJO, prefix);
  wnd_->Malfermu();
}

void FormFixture::Fill(const std::string& kateg, const std::string& nombro,
                       const std::string& demando, int bona, const std::string& r1,
                       const std::string& r2, const std::string& r3) {
  Set(ID_KATEG, kateg);
  Set(ID_NOMBRO, nombro);
  Set(ID_DEMANDO, demando);
  Set(ID_RESPONDO1, r1);
  Set(ID_RESPONDO2, r2);
  Set(ID_RESPONDO3, r3);
  // Sets all three marks, so an earlier tick is cleared. The mark ids must be consecutive; a bona
  // outside 0 to 2 leaves none ticked.
  for (int i = 0; i < 3; ++i) REDEFCHECKDLGBUTTON(main_, ID_RESP1BONA + i, i == bona);
}

int AppFixture::Run(int nCmdShow) {
  int code = WINMAIN(1, 0, "", nCmdShow);
  return code;
}

std::string AppFixture::Text(int id) const {
  char buffer[1024];
  REDEFGETDLGITEMTEXT(HWND, id, buffer, sizeof buffer);
  return buffer;
}

}  // namespace testsupport
