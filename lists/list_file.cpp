#include "lists/list_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

#include "form/problem.h"
#include "lists/list_io.h"
#include "store/appliwindow.h"
#include "store/file_io.h"
#include "store/file_lock.h"
#include "store/numbers.h"
#include "store/storage_path.h"

std::size_t TRADUKU(std::string_view src, char* dst) {
  char* out = dst;
  for (char c : src) {
    if (c == '"') *out++ = '"';
    *out++ = c;
  }
  *out = '\0';
  return static_cast<std::size_t>(out - dst);
}

const char* ANALIZUSTR(const char* ptr, char* str, std::size_t capacity) {
  std::size_t n = 0;
  auto add = [&](char c) {
    // Past the capacity the field is still parsed, so that it ends where it
    // would have ended, but nothing more is kept.
    if (n < capacity) str[n++] = c;
  };
  const bool quoted = *ptr == '"';
  if (quoted) ++ptr;
  for (;;) {
    const char c = *ptr;
    if (c == '\0' || (c == ';' && !quoted)) break;
    if (c == '"') {
      if (ptr[1] == '"') {
        add('"');
        ptr += 2;
        continue;
      }
      // A lone quote ends the text, quoted or not; the rest of the field goes.
      ++ptr;
      while (*ptr != '\0' && *ptr != ';') ++ptr;
      break;
    }
    add(c);
    ++ptr;
  }
  std::memset(str + n, 0, capacity + 1 - n);
  if (*ptr == ';') ++ptr;
  return ptr;
}

const char* ANALIZUNBR(const char* ptr, std::int16_t& n) {
  char digits[30];
  std::size_t k = 0;
  for (; *ptr != '\0' && *ptr != ';'; ++ptr)
    if (k < sizeof digits - 1) digits[k++] = *ptr;
  digits[k] = '\0';
  n = ATOI16(digits);
  if (*ptr == ';') ++ptr;
  return ptr;
}

void TAppliWindow::Analizu(char* lineo) {
  // The fields of a packed record are parsed through locals: a reference to
  // a packed 16-bit member would be misaligned.
  const char* p = lineo;
  std::int16_t number = 0;
  p = ANALIZUSTR(p, r.Kateg);
  p = ANALIZUNBR(p, number);
  r.Nombro = number;
  p = ANALIZUSTR(p, r.Demando);
  p = ANALIZUNBR(p, number);
  r.BonaResp = static_cast<std::int8_t>(static_cast<std::uint8_t>(number & 0xFF));
  for (auto& respondo : r.Respondo) p = ANALIZUSTR(p, respondo);
  // Whatever follows the seventh field is ignored; ext stays as r holds it.
}

namespace {

constexpr std::size_t kBufferSize = std::size_t{1} << 20;
// The longest line: every text of a damaged record running to the end of its
// field without a NUL (16, 201 and 3 x 61 characters), all double quotes, and
// both numbers at their longest, with quotes, separators and CR LF.
constexpr std::size_t kLongestLine = 2 * (16 + 201 + 3 * 61) + 5 * 2 + 6 + 6 + 4 + 2;
static_assert(kLongestLine == 828);

// Appends one record's line at out; returns the end.
char* SkribuLinion(const registrero& r, char* out) {
  auto text = [&](std::string_view s) {
    *out++ = '"';
    out += TRADUKU(s, out);
    *out++ = '"';
  };
  auto number = [&](int n) { out = std::to_chars(out, out + 8, n).ptr; };
  text(KampTeksto(r.Kateg));  // "\"%s\";%d;"
  *out++ = ';';
  number(r.Nombro);
  *out++ = ';';
  text(KampTeksto(r.Demando));  // "\"%s\";%d"
  *out++ = ';';
  number(r.BonaResp);
  for (const auto& respondo : r.Respondo) {  // ";\"%s\""
    *out++ = ';';
    text(KampTeksto(respondo));
  }
  *out++ = '\r';  // "\n" as a text file writes it
  *out++ = '\n';
  return out;
}

// Buffered output to the temporary list file; the first error sticks.
class Skribilo {
 public:
  explicit Skribilo(int fd) : fd_(fd), buffer_(kBufferSize) {}

  // Room for one more line; false once a write has failed.
  char* Loko() {
    if (buffer_.size() - used_ < kLongestLine + 1 && !Malplenigu()) return nullptr;
    return buffer_.data() + used_;
  }
  void Aldonu(char* end) { used_ = static_cast<std::size_t>(end - buffer_.data()); }

  bool Malplenigu() {
    std::size_t done = 0;
    while (error_ == 0 && done < used_) {
      ssize_t n = lists::ListOps().write(fd_, buffer_.data() + done, used_ - done);
      if (n < 0)
        error_ = errno;
      else if (n == 0)
        error_ = ENOSPC;
      else
        done += static_cast<std::size_t>(n);
    }
    used_ = 0;
    return error_ == 0;
  }
  int eraro() const { return error_; }

 private:
  int fd_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
  int error_ = 0;
};

std::string DosierujoDe(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The permission bits the classic "w" open would have given: those of the
// file it replaces, or the default ones for a new file.
mode_t ReguloDe(bool exists, const struct stat& old) {
  if (exists) return old.st_mode & 07777;
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Reads a list file as a text file is read: every CR dropped, 0x1A ends the
// file, a line is at most 999 characters through its line feed.
class LinioLegilo {
 public:
  explicit LinioLegilo(int fd) : fd_(fd), buffer_(65536) {}

  // Reads one line into `line` (at least 1000 bytes), n characters without a
  // terminator. False when the read met the end of the file or an error: what
  // it read then is discarded, so a last line without a line feed is lost.
  bool Legu(char* line, std::size_t& n) {
    n = 0;
    while (n < 999) {
      int c = Sekva();
      if (c < 0) return false;
      line[n++] = static_cast<char>(c);
      if (c == '\n') break;
    }
    return true;
  }

 private:
  int Sekva() {
    for (;;) {
      if (pos_ == len_) {
        if (end_) return -1;
        ssize_t got = lists::ListOps().read(fd_, buffer_.data(), buffer_.size());
        if (got <= 0) {
          end_ = true;
          return -1;
        }
        pos_ = 0;
        len_ = static_cast<std::size_t>(got);
      }
      auto c = static_cast<unsigned char>(buffer_[pos_++]);
      if (c == '\r') continue;
      if (c == 0x1A) {
        end_ = true;
        pos_ = len_;
        return -1;
      }
      return c;
    }
  }

  int fd_;
  std::vector<char> buffer_;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  bool end_ = false;
};

}  // namespace

namespace lists {

bool Eksportu(TAppliWindow& w, const std::string& name) {
  const std::string path = MapStoragePath(name);
  // The list file must be one that may be opened for writing, as the classic
  // open would require; it is only replaced once the new one is complete.
  struct stat old {};
  bool exists = false;
  int probe = ListOps().open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
  if (probe >= 0) {
    exists = ::fstat(probe, &old) == 0;
    ListOps().close(probe);
  } else if (errno != ENOENT) {
    MONTRUPROBLEMON(w.HWindow, "malfermi", name, errno);
    return false;
  }
  std::string temp = path + ".tmp-XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    MONTRUPROBLEMON(w.HWindow, "malfermi", name, errno);
    return false;
  }
  ::fchmod(fd, ReguloDe(exists, old));

  Skribilo out(fd);
  store::ScanBlocks(w.fd, [&](const registrero* records, std::size_t count, std::int64_t) {
    for (std::size_t i = 0; i < count; ++i) {
      char* at = out.Loko();
      if (at == nullptr) return true;
      out.Aldonu(SkribuLinion(records[i], at));
    }
    return false;
  });
  int error = 0;
  if (!out.Malplenigu()) error = out.eraro();
  if (error == 0 && ListOps().fsync(fd) != 0) error = errno;
  if (ListOps().close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && std::rename(temp.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temp.c_str());
    MONTRUPROBLEMON(w.HWindow, "skribi", name, error);
    return false;
  }
  // The new name is durable once its directory is; a failure here leaves a
  // complete file under one name or the other, so it is not reported.
  int dir = ::open(DosierujoDe(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

bool Importu(TAppliWindow& w, const std::string& name) {
  const std::string path = MapStoragePath(name);
  int in = ListOps().open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC, 0);
  if (in < 0) {
    MONTRUPROBLEMON(w.HWindow, "malfermi", name, errno);
    return false;
  }
  LinioLegilo legilo(in);
  bool ok = true;
  {
    // One lock for the whole import; the index makes each line one lookup
    // instead of a scan of the file, with the same record found.
    store::FileLock lock(w.fd);
    IndeksoGardilo indekso(w);
    char lineo[1000];
    std::size_t n = 0;
    while (legilo.Legu(lineo, n)) {
      lineo[n - 1] = '\0';  // the line feed, or the 999th character
      w.Analizu(lineo);
      // A record that cannot be written is shown by the store; the lines
      // recorded before it stay.
      if (!w.RegistruRegistreron()) {
        ok = false;
        break;
      }
    }
  }
  ListOps().close(in);
  return ok;
}

}  // namespace lists

void TAppliWindow::KreuListon(TMessage&) {
  lists::Eksportu(*this, TypedStorageFileName(HWindow, ".LIS"));
}

void TAppliWindow::LeguListon(TMessage&) {
  lists::Importu(*this, TypedStorageFileName(HWindow, ".LIS"));
}
