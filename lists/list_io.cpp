#include "lists/list_io.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include "store/file_layer.h"
#include "store/file_lock.h"
#include "store/new_file.h"
#include "store/storage_path.h"
#include "text/cp1252.h"
#include "text/utf8_check.h"

namespace lists {

namespace {

constexpr std::size_t kBufferSize = std::size_t{1} << 20;

// The way out that a box shows when the reading stopped at a UTF-8 line.
constexpr char kElirejo[] =
    ".\nListo en Windows-1252 legighas per demandaro-cli import --encoding cp1252";

// The file a name leads to: its symbolic links followed as an open follows
// them, so that the link stays and what it names is replaced.
std::string Celo(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    char link[4096];
    const ssize_t n = store::Readlink(path.c_str(), link, sizeof link);
    if (n <= 0) return path;  // not a link, or not there: this is the file
    std::string target(link, static_cast<std::size_t>(n));
    if (target[0] != '/') {
      const std::size_t slash = path.rfind('/');
      if (slash != std::string::npos) target = path.substr(0, slash + 1) + target;
    }
    path = std::move(target);
  }
  return path;  // a loop of links: the open tells
}

bool FileOf(int fd, struct stat& st) {
  return fd >= 0 && store::Fstat(fd, st) == 0;
}

}  // namespace

bool SamaDosiero(int a, int b) {
  struct stat x {
  }, y{};
  return FileOf(a, x) && FileOf(b, y) && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

OpenedList MalfermuListon(const std::string& path) {
  OpenedList m;
  // Not blocking, so that a named pipe nobody writes into cannot hang the
  // program in its open.
  const int fd = store::Open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    m.eraro = errno;
    m.kialo = std::strerror(errno);
    return m;
  }
  struct stat st {};
  if (store::Fstat(fd, st) == 0 && S_ISFIFO(st.st_mode)) {
    // It reads as its end until a program opens it for writing; with a
    // writer that is there but silent, a read says "try again".
    const auto deadline = std::chrono::steady_clock::now() + store::LockPatience();
    for (;;) {
      char byte;
      const ssize_t got = store::Read(fd, &byte, 1);
      if (got > 0) {
        m.komenco.assign(1, byte);
        break;
      }
      if (got < 0 && errno == EAGAIN) break;  // a writer, silent so far
      if (got < 0 || std::chrono::steady_clock::now() >= deadline) {
        m.eraro = got < 0 ? errno : 0;
        m.kialo = got < 0 ? std::strerror(errno) : kNeniuSkribas;
        store::Close(fd);
        return m;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // From here on reads wait for their input, as a file's do.
  const int flags = store::FileFlags(fd);
  if (flags >= 0 && (flags & O_NONBLOCK) != 0) store::SetFileFlags(fd, flags & ~O_NONBLOCK);
  m.fd.Reset(fd);
  return m;
}

LineReader::LineReader(int fd, std::string_view komenco, Kodo kodo)
    : fd_(fd), kodo_(kodo), buffer_(std::max<std::size_t>(65536, komenco.size())) {
  komenco.copy(buffer_.data(), komenco.size());
  len_ = komenco.size();
}

LineReader::Rezulto LineReader::Legu(char* line, std::size_t& n) {
  n = 0;
  if (!kialo_.empty()) return kEraro;
  linio_ = sekvaLinio_;
  bool ended = false;  // by its line end, or by the end of the file
  while (n < 999) {
    if (carry_.empty() && !start_) {
      // The bytes Sekva would hand as they are go over in one run.
      const char* from = buffer_.data() + pos_;
      std::size_t k = std::min(len_ - pos_, 999 - n);
      for (const char stop : {'\n', '\r', '\x1A'})
        if (const void* at = std::memchr(from, stop, k))
          k = static_cast<std::size_t>(static_cast<const char*>(at) - from);
      if (k > 0) postCr_ = false;
      if (kodo_ == Kodo::kAuto) {
        // The first byte past ASCII decides the encoding: Sekva takes it.
        std::size_t ascii = 0;
        for (std::uint64_t w; ascii + 8 <= k; ascii += 8) {
          std::memcpy(&w, from + ascii, 8);
          if ((w & 0x8080808080808080ULL) != 0) break;
        }
        while (ascii < k && static_cast<unsigned char>(from[ascii]) < 0x80) ++ascii;
        k = ascii;
      }
      std::memcpy(line + n, from, k);
      n += k;
      pos_ += k;
      if (n == 999) break;
    }
    const int c = Sekva();
    if (c < 0) {
      if (error_ != 0) {
        n = 0;
        return kEraro;
      }
      if (n == 0) return kFino;
      Rimarku(Rimarko::kSenFino, linio_);
      ended = true;
      break;
    }
    if (c == '\n') {
      ended = true;
      break;
    }
    line[n++] = static_cast<char>(c);
  }
  if (!ended && kodo_ == Kodo::kUtf8) {
    // A character the limit cuts starts the next line whole.
    for (std::size_t back = 1; back <= 3 && back < n; ++back) {
      const std::string_view tail(line + n - back, back);
      if (cp1252::Utf8SequenceLength(tail) == cp1252::kCutOff) {
        carry_.insert(0, tail);
        n -= back;
        break;
      }
    }
  }
  if (!ended && carry_.empty()) {
    // A line of exactly 999 characters ends with the line end that follows.
    const int c = Sekva();
    if (c == '\n' || (c < 0 && error_ != 0)) {
      ended = true;
    } else if (c < 0) {
      Rimarku(Rimarko::kSenFino, linio_);
      ended = true;
    } else {
      carry_.insert(0, 1, static_cast<char>(c));
    }
  }
  if (!ended && cutLinio_ != linio_) {
    Rimarku(Rimarko::kTranchita, linio_);
    cutLinio_ = linio_;
  }
  if (kodo_ == Kodo::kUtf8) {
    const std::string_view bytes(line, n);
    for (std::size_t i = 0; i < bytes.size();) {
      const int length = cp1252::Utf8SequenceLength(bytes.substr(i));
      if (length <= 0) {
        char byte[8];
        std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(bytes[i]));
        n = 0;
        return Haltu("La linio " + std::to_string(linio_) + " ne estas UTF-8 (la bajto " + byte +
                     ")" + kElirejo);
      }
      i += static_cast<std::size_t>(length);
    }
    const cp1252::StrictResult folded = cp1252::FoldUtf8Checked(bytes);
    if (folded.bad) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(*folded.bad));
      n = 0;
      return Haltu("La linio " + std::to_string(linio_) + " havas " + code +
                   ", kiun la demandaro ne povas teni" + kElirejo);
    }
    // Folding never lengthens a text: no character takes more bytes in the
    // program's spelling than in UTF-8.
    n = std::min(folded.bytes.size(), n);
    folded.bytes.copy(line, n);
  }
  if (std::memchr(line, '\0', n) != nullptr) Rimarku(Rimarko::kNul, linio_);
  line[n++] = '\n';
  return kLinio;
}

std::string LineReader::kialo() const {
  return error_ != 0 ? std::string(std::strerror(error_)) : kialo_;
}

LineReader::Rezulto LineReader::Haltu(std::string kialo) {
  kialo_ = std::move(kialo);
  return kEraro;
}

void LineReader::Rimarku(Rimarko::Speco speco, std::size_t linio) {
  if (rimarkoj_.listo.size() < Rimarkoj::kMaksimumo)
    rimarkoj_.listo.push_back({speco, linio});
  else
    ++rimarkoj_.pliaj;
}

// Whether the whole of a regular file, up to a 0x1A, holds no invalid UTF-8
// sequence; nothing for other input, or when the file cannot be read here
// (the reading of its lines then tells).
std::optional<bool> LineReader::TutaDosieroEstasUtf8() {
  struct stat st {};
  if (store::Fstat(fd_, st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::vector<char> block(kBufferSize);
  std::size_t kept = 0;  // a sequence the last block cut, moved to the front
  for (off_t at = 0;;) {
    const ssize_t got = store::PreadFully(fd_, block.data() + kept, block.size() - kept, at);
    if (got < 0) return std::nullopt;
    at += got;
    bool last = static_cast<std::size_t>(got) < block.size() - kept;
    std::string_view bytes(block.data(), kept + static_cast<std::size_t>(got));
    if (const std::size_t end = bytes.find('\x1A'); end != std::string_view::npos) {
      bytes = bytes.substr(0, end);
      last = true;
    }
    std::size_t i = 0;
    while (i < bytes.size()) {
      for (std::uint64_t w; i + 8 <= bytes.size(); i += 8) {
        std::memcpy(&w, bytes.data() + i, 8);
        if ((w & 0x8080808080808080ULL) != 0) break;
      }
      if (i == bytes.size()) break;
      if (static_cast<unsigned char>(bytes[i]) < 0x80) {
        ++i;
        continue;
      }
      const int length = cp1252::Utf8SequenceLength(bytes.substr(i));
      if (length == cp1252::kCutOff && !last) break;
      if (length <= 0) return false;
      i += static_cast<std::size_t>(length);
    }
    if (last) return true;
    kept = bytes.size() - i;
    std::memmove(block.data(), block.data() + i, kept);
  }
}

// Reads more input into the buffer: in place of what was read, or after it.
bool LineReader::Plenigu(bool append) {
  if (!append) pos_ = len_ = 0;
  if (len_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
  const ssize_t got = store::Read(fd_, buffer_.data() + len_, buffer_.size() - len_);
  if (got <= 0) {
    // A failed read is not the end of the file: it is reported.
    if (got < 0) error_ = errno;
    end_ = true;
    return false;
  }
  len_ += static_cast<std::size_t>(got);
  return true;
}

// At the first byte past ASCII, at buffer_[start]: whether it and the rest of
// its line are UTF-8. True when it began a byte-order mark that opens the
// file, which is then skipped.
bool LineReader::Decidu(std::size_t start) {
  const bool atStart = start_;
  start_ = false;
  // What came before in the line is in the caller's copy already.
  if (start > 0) {
    std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(start),
              buffer_.begin() + static_cast<std::ptrdiff_t>(len_), buffer_.begin());
    len_ -= start;
    pos_ -= start;
    start = 0;
  }
  constexpr std::size_t kEnough = 999 + 3;
  auto window = [&] {
    std::string_view w(buffer_.data(), len_);
    return w.substr(0, w.find('\x1A'));
  };
  while (!end_ && window().size() == len_ && window().find('\n') == std::string_view::npos &&
         len_ < kEnough && Plenigu(true)) {
  }
  const std::string_view bytes = window();
  if (atStart && kodo_ != Kodo::kCp1252 && bytes.substr(0, 3) == cp1252::kUtf8Bom) {
    kodo_ = Kodo::kUtf8;
    pos_ = 3;
    return true;
  }
  if (kodo_ != Kodo::kAuto) return false;
  if (const std::optional<bool> utf8 = TutaDosieroEstasUtf8()) {
    kodo_ = *utf8 ? Kodo::kUtf8 : Kodo::kCp1252;
    return false;
  }
  const bool atEnd = end_ || bytes.size() < len_;
  kodo_ =
      cp1252::JudgeUtf8(bytes, atEnd) == cp1252::Utf8Verdict::kUtf8 ? Kodo::kUtf8 : Kodo::kCp1252;
  return false;
}

// At the file's first CR, before any LF: its lines end in CR alone when no
// LF follows that CR (after more CRs, as a CR LF written twice gives them)
// nor comes in what is read with it; otherwise the CR is a stray one.
void LineReader::DeciduFinojn() {
  std::size_t at = pos_;
  for (int crs = 0;;) {
    if (at == len_) {
      if (end_ || !Plenigu(true)) {
        finoj_ = Finoj::kLf;  // a CR at the end: the same either way
        return;
      }
      continue;
    }
    const char next = buffer_[at];
    if (next == '\r' && ++crs < 16) {
      ++at;
      continue;
    }
    if (std::memchr(buffer_.data() + at, '\n', len_ - at) != nullptr) {
      finoj_ = Finoj::kLf;
      return;
    }
    finoj_ = Finoj::kCr;
    Rimarku(Rimarko::kNurCr, sekvaLinio_);
    return;
  }
}

int LineReader::Sekva() {
  if (!carry_.empty()) {
    const auto c = static_cast<unsigned char>(carry_[0]);
    carry_.erase(0, 1);
    postCr_ = false;
    return c;
  }
  for (;;) {
    if (pos_ == len_) {
      if (end_ || !Plenigu(false)) return -1;
    }
    auto c = static_cast<unsigned char>(buffer_[pos_++]);
    if (c >= 0x80 && (kodo_ == Kodo::kAuto || (start_ && kodo_ == Kodo::kUtf8)) && Decidu(pos_ - 1))
      continue;  // the byte-order mark, skipped
    start_ = false;
    const bool afterCr = std::exchange(postCr_, false);
    if (c == '\n') {
      if (afterCr) continue;  // the LF of a CR LF that ended a line already
      if (finoj_ == Finoj::kNedecidita) finoj_ = Finoj::kLf;
      ++sekvaLinio_;
      return c;
    }
    if (c == '\r') {
      if (finoj_ == Finoj::kNedecidita) DeciduFinojn();
      if (finoj_ == Finoj::kLf) continue;  // dropped, as a text file reads it
      postCr_ = true;
      ++sekvaLinio_;
      return '\n';
    }
    if (c == 0x1A) {
      end_ = true;
      pos_ = len_;
      return -1;
    }
    return c;
  }
}

ListWriter::ListWriter() : buffer_(kBufferSize) {}

ListWriter::~ListWriter() {
  if (dest_ >= 0) store::Close(dest_);
}

bool ListWriter::Malsukcesis(const char* verbo, int error) {
  return Malsukcesis(verbo, std::strerror(error));
}

bool ListWriter::Malsukcesis(const char* verbo, std::string kialo) {
  verbo_ = verbo;
  kialo_ = std::move(kialo);
  return false;
}

bool ListWriter::Komencu(const std::string& name, int bankFd) {
  return KomencuVoje(MapStoragePath(name), bankFd);
}

bool ListWriter::KomencuVoje(const std::string& path, int bankFd) {
  target_ = Celo(path);
  // The file must be one that may be opened for writing, as the classic open
  // would require; only then is a new one made.
  struct stat old {};
  bool exists = false;
  int probe = store::Open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (probe >= 0) {
    exists = store::Fstat(probe, old) == 0;
  } else if (errno != ENOENT) {
    return Malsukcesis("malfermi", errno);
  }
  if (exists && SamaDosiero(probe, bankFd)) {
    store::Close(probe);
    return Malsukcesis("skribi", kEstasLaDemandaro);
  }
  // A rename would turn a link's second name, a device or a pipe into a
  // file of its own: those are written where they are.
  inPlace_ = exists && (!S_ISREG(old.st_mode) || old.st_nlink > 1);
  if (!inPlace_) {
    if (file_.Create(target_, 0600)) {
      if (probe >= 0) store::Close(probe);
      if (exists) {
        // As root, or within the user's own groups; elsewhere it stays the
        // user's, as a file the user makes does.
        if (store::Fchown(file_.fd(), old.st_uid, old.st_gid) != 0 && errno != EPERM) {
          return Malsukcesis("skribi", errno);
        }
      }
      // A new file is as private as the bank it copies.
      const mode_t mode = exists ? old.st_mode & 07777 : store::CopyMode(bankFd);
      if (store::Fchmod(file_.fd(), mode) != 0) return Malsukcesis("skribi", errno);
      return true;
    }
    const int error = errno;
    if (!exists || !Closed(error)) {
      if (probe >= 0) store::Close(probe);
      return Malsukcesis("malfermi", error);
    }
    inPlace_ = true;  // the directory is closed to new names, the file is not
  }
  regular_ = S_ISREG(old.st_mode);
  dest_ = probe;
  const int flags = store::FileFlags(dest_);
  if (flags >= 0 && (flags & O_NONBLOCK) != 0) store::SetFileFlags(dest_, flags & ~O_NONBLOCK);
  // The whole new content is made in an unnamed file first, beside the
  // target or else in the temporary directory, so that a failure before the
  // copy leaves the old file whole.
  if (file_.Create(target_, 0600)) return true;
  if (Closed(errno)) {
    const char* tmp = std::getenv("TMPDIR");
    const std::string dir = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    if (file_.Create(dir + "/demandaro", 0600)) return true;
  }
  return Malsukcesis("skribi", errno);
}

bool ListWriter::Closed(int error) {
  return error == EACCES || error == EPERM || error == EROFS;
}

char* ListWriter::Loko(std::size_t n) {
  if (error_ != 0) return nullptr;
  if (buffer_.size() - used_ < n && !Malplenigu()) return nullptr;
  return buffer_.data() + used_;
}

void ListWriter::Aldonu(const char* end) {
  used_ = static_cast<std::size_t>(end - buffer_.data());
}

bool ListWriter::Skribu(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t n = std::min(bytes.size(), buffer_.size());
    char* at = Loko(n);
    if (at == nullptr) return false;
    bytes.copy(at, n);
    Aldonu(at + n);
    bytes.remove_prefix(n);
  }
  return true;
}

bool ListWriter::Malplenigu() {
  if (error_ == 0 && used_ > 0) {
    if (store::WriteFully(file_.fd(), buffer_.data(), used_)) {
      written_ += static_cast<off_t>(used_);
    } else {
      error_ = errno;
      Malsukcesis("skribi", error_);
    }
  }
  used_ = 0;
  return error_ == 0;
}

bool ListWriter::Finu() {
  if (error_ != 0) return Malsukcesis("skribi", error_);
  if (!Malplenigu()) return false;
  if (inPlace_) return KopiuEnLoko();
  if (!file_.Publish(target_, store::NewFile::Name::kReplace)) return Malsukcesis("skribi", errno);
  // A failure here leaves a complete file under the one name or under the
  // other, so it is not reported.
  store::FsyncDirectoryOf(target_.c_str());
  return true;
}

bool ListWriter::KopiuEnLoko() {
  int error = 0;
  // The space for every byte is taken before the first old one changes: a
  // full disk fails here, leaving the old file whole. A file system that
  // cannot reserve space is written as it is.
  if (regular_ && written_ > 0 && store::Fallocate(dest_, FALLOC_FL_KEEP_SIZE, 0, written_) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS)
    error = errno;
  for (off_t at = 0; error == 0 && at < written_;) {
    const auto n = static_cast<std::size_t>(
        std::min<off_t>(static_cast<off_t>(buffer_.size()), written_ - at));
    const ssize_t got = store::PreadFully(file_.fd(), buffer_.data(), n, at);
    if (got != static_cast<ssize_t>(n)) {
      error = got < 0 ? errno : EIO;
      break;
    }
    const bool put = regular_ ? store::PwriteFully(dest_, buffer_.data(), n, at)
                              : store::WriteFully(dest_, buffer_.data(), n);
    if (!put) error = errno;
    at += static_cast<off_t>(n);
  }
  if (error == 0 && regular_ &&
      (store::Ftruncate(dest_, written_) != 0 || store::Fsync(dest_) != 0))
    error = errno;
  if (store::Close(dest_) != 0 && error == 0) error = errno;
  dest_ = -1;
  return error == 0 || Malsukcesis("skribi", error);
}

}  // namespace lists
