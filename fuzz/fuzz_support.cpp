/*
 * Gives the fuzz targets a scratch directory and file helpers, and an independent model of a
 * bank's bytes as records. Records lays raw bytes out as whole records, Bytes turns one back, and
 * the comparisons then work on those copies. A check that does not hold ends the process through
 * Fail.
 */
#include "fuzz/fuzz_support.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "lists/list_io.h"

namespace fuzz {

namespace fs = std::filesystem;

void Fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
  // abort runs no atexit handlers, so after a failed check the directory from MakeDir stays on
  // disk.
  std::abort();
}

namespace {

std::string& Created() {
  static std::string dir;
  return dir;
}

void RemoveCreated() {
  std::error_code ec;
  if (!Created().empty()) fs::remove_all(Created(), ec);
}

}  // namespace

// Only the latest directory is remembered for removal, so call this once per process.
std::string MakeDir() {
  std::error_code ec;
  fs::path base = fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0
                      ? fs::path("/dev/shm")
                      : fs::temp_directory_path();
  std::string pattern = (base / "demandaro-fuzz-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp", __FILE__, __LINE__);
  // Created() must run before atexit: its static string is then built first and destroyed last, so
  // RemoveCreated still finds it alive.
  Created() = pattern;
  std::atexit(RemoveCreated);
  return pattern;
}

// A file that cannot be opened reads as an empty string, with no failure raised.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  FUZZ_CHECK(out.good());
}

void SetContent(int fd, const std::string& bytes) {
  FUZZ_CHECK(::ftruncate(fd, 0) == 0);
  std::size_t done = 0;
  while (done < bytes.size()) {
    // pwrite may take fewer bytes than asked, hence the loop; it also leaves the descriptor's own
    // offset alone.
    ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    FUZZ_CHECK(n > 0);
    done += static_cast<std::size_t>(n);
  }
}

std::vector<std::string> TakeSideFiles(const std::string& bank) {
  const std::filesystem::path path(bank);
  const std::string start = path.filename().string() + ".fragment-";
  std::vector<std::string> contents;
  for (const auto& entry : std::filesystem::directory_iterator(path.parent_path())) {
    if (entry.path().filename().string().rfind(start, 0) != 0) continue;
    contents.push_back(ReadAll(entry.path().string()));
    std::filesystem::remove(entry.path());
  }
  return contents;
}

std::vector<registrero> Records(const std::string& bytes) {
  // Rounds up, so a fragment gets a record too: 886 bytes at 433 each give (886 + 432) / 433 = 3,
  // the last holding 20 bytes and zeros.
  std::vector<registrero> records((bytes.size() + sizeof(registrero) - 1) / sizeof(registrero));
  if (!records.empty()) {
    std::memset(records.data(), 0, records.size() * sizeof(registrero));
    std::memcpy(records.data(), bytes.data(), bytes.size());
  }
  return records;
}

std::string Bytes(const registrero& r) {
  return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

// Bytes after a text's NUL and the reserved ext bytes do not count.
bool SameQuestion(const registrero& a, const registrero& b) {
  if (!SameKey(a, b) || a.BonaResp != b.BonaResp || Text(a.Demando) != Text(b.Demando))
    return false;
  for (int i = 0; i < 3; ++i)
    if (Text(a.Respondo[i]) != Text(b.Respondo[i])) return false;
  return true;
}

bool Terminated(const registrero& r) {
  auto ends = [](const char* field, std::size_t n) { return std::memchr(field, 0, n) != nullptr; };
  return ends(r.Kateg, sizeof r.Kateg) && ends(r.Demando, sizeof r.Demando) &&
         ends(r.Respondo[0], 61) && ends(r.Respondo[1], 61) && ends(r.Respondo[2], 61);
}

bool ReadsAsUtf8(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  lists::LineReader legilo(fd, {}, lists::Kodo::kAuto);
  char line[1000];
  std::size_t n = 0;
  // The lines are dropped; kodo() is asked only once reading has stopped.
  while (legilo.Legu(line, n) == lists::LineReader::kLinio) {
  }
  ::close(fd);
  return legilo.kodo() == lists::Kodo::kUtf8;
}

}  // namespace fuzz
