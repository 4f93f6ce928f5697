#pragma once
// Reading a list file and writing any exported file, through the file layer.

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/file_descriptor.h"
#include "store/new_file.h"

namespace lists {

using store::kEstasLaDemandaro;
// Why a list file that is a named pipe could not be read: no program opened
// it for writing within the lock's patience.
inline constexpr char kNeniuSkribas[] = "Neniu programo skribas en ghin";

// Whether two descriptors are one file (the same device and inode).
bool SamaDosiero(int a, int b);

// A list file opened for reading, or why not.
struct OpenedList {
  store::FileDescriptor fd;
  int eraro = 0;        // the failed open's error number, or 0
  std::string kialo;    // the reason as shown, when fd < 0
  std::string komenco;  // bytes already read from a pipe, to be read first
};

// Opens a list file (a path, already mapped) for reading. A named pipe is
// waited for until a program opens it for writing, at most as long as a lock
// is waited for; a pipe or terminal is then read as a file is.
OpenedList MalfermuListon(const std::string& path);

// How a list file's texts are written: in Windows-1252, as the program
// writes them, or in UTF-8, as Linux editors and spreadsheets write them;
// kAuto tells which from the file's bytes as LineReader reads them.
enum class Kodo { kAuto, kCp1252, kUtf8 };

// What reading a list changed of its lines, noted with the line (from 1)
// where it happened, so that the companion can say so.
struct Rimarko {
  enum Speco {
    kTranchita,  // a line of more than 999 characters, read as lines of 999
    kNul,        // a NUL ends the line's text: Analizu reads nothing after it
    kNurCr,      // the lines end in CR alone, each taken as a line end
    kSenFino,    // the last line has no line end, and is read all the same
  };
  Speco speco;
  std::size_t linio;
};
struct Rimarkoj {
  std::vector<Rimarko> listo;  // the first ones, in the order of their lines
  std::size_t pliaj = 0;       // those past the first kMaksimumo, only counted
  static constexpr std::size_t kMaksimumo = 100;
};

// Reads a list file as a text file is read: CR LF and LF end a line, a CR
// elsewhere is dropped, 0x1A ends the file. Where the file's first line end
// is a CR alone (as old Macintosh programs write them), every CR ends a line
// instead. A line is at most 999 characters; a longer one goes on as the
// next line, none of its characters lost. A last line without a line end is
// read too.
//
// A UTF-8 list has each line converted as typed text is (cp1252::FoldUtf8:
// ĉ is ch, ŭ is ù, other marks dropped), its byte-order mark skipped, and a
// line too long cut between two characters. A character that Windows-1252
// cannot hold, or a byte that is not UTF-8, stops the reading there (kEraro,
// kialo() naming the line): nothing is ever read as '?'. A Windows-1252 list
// is read byte for byte. kAuto decides at the first byte past ASCII (lines
// before it read the same either way): with a byte-order mark at the start
// of the file, UTF-8. Otherwise a regular file is UTF-8 when the whole of it
// holds no invalid sequence; input that comes as it is written (a pipe, a
// terminal) is judged on that byte, the rest of its line and whatever was
// read with them, so that slow input is never read to its end first.
class LineReader {
 public:
  enum Rezulto { kLinio, kFino, kEraro };

  explicit LineReader(int fd, std::string_view komenco = {}, Kodo kodo = Kodo::kCp1252);

  // Reads one line into `line` (at least 1000 bytes): n characters, the
  // last of them a line feed, without a terminator. At the end of the file
  // (kFino) or when reading stops (kEraro) n is 0.
  Rezulto Legu(char* line, std::size_t& n);
  // The failed read's error number, or 0 when the reading stopped at a line.
  int eraro() const { return error_; }
  // Why the reading stopped, as a "Problemo" box says it.
  std::string kialo() const;
  // The line of the file that the last line read starts on, from 1.
  std::size_t linio() const { return linio_; }
  const Rimarkoj& rimarkoj() const { return rimarkoj_; }
  // Whether bytes already read wait in the buffer: when not, the next line
  // may have to wait for its input.
  bool Atendas() const { return !carry_.empty() || pos_ < len_; }
  // The encoding as decided so far: kAuto while every byte was ASCII.
  Kodo kodo() const { return kodo_; }

 private:
  enum class Finoj { kNedecidita, kLf, kCr };

  int Sekva();
  bool Plenigu(bool append);
  bool Decidu(std::size_t start);
  void DeciduFinojn();
  std::optional<bool> TutaDosieroEstasUtf8();
  void Rimarku(Rimarko::Speco speco, std::size_t linio);
  Rezulto Haltu(std::string kialo);

  int fd_;
  Kodo kodo_;
  bool start_ = true;  // nothing read yet: a byte-order mark may come
  std::vector<char> buffer_;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  std::string carry_;  // the start of a character a line was cut before
  bool end_ = false;
  int error_ = 0;
  std::string kialo_;  // why the reading stopped at a line
  Finoj finoj_ = Finoj::kNedecidita;
  bool postCr_ = false;  // a CR ended a line: an LF right after it is part of that end
  std::size_t linio_ = 0;
  std::size_t sekvaLinio_ = 1;  // the line the next byte lies on
  std::size_t cutLinio_ = 0;    // the last line noted as cut
  Rimarkoj rimarkoj_;
};

// Writes a whole file named as typed, replacing the old one only once the
// new one is complete and on the disk: an unnamed file made beside it
// (store::NewFile) is flushed and linked into its place, its directory
// flushed; nothing is left of an output not finished, whatever ends it.
// A symbolic link is followed once and kept, its target replaced; the new
// file keeps the old one's mode, and its owner and group where the program
// may set them; a new file takes the question file's permission bits, less
// the umask's. Where a rename would change what the name is (a hard link, a
// device or pipe) or cannot be done (a directory the program may not write
// into), the whole new content is made in an unnamed file first (beside it,
// or else in TMPDIR), the room for it is reserved in the old file
// (fallocate), and only then copied over the old bytes: a failure before
// that copy leaves the old file whole, one during it (an I/O error, a crash)
// may leave it part new.
class ListWriter {
 public:
  ListWriter();
  ~ListWriter();
  ListWriter(const ListWriter&) = delete;
  ListWriter& operator=(const ListWriter&) = delete;

  // Prepares the file named as typed; refuses the question file `bankFd`
  // itself. False, with verbo() and kialo() telling why, when it cannot.
  bool Komencu(const std::string& name, int bankFd);
  // The same with the path already made.
  bool KomencuVoje(const std::string& path, int bankFd);
  // Room for n (at most 1 MiB) more bytes; nullptr once a write has failed,
  // verbo() and kialo() telling why.
  char* Loko(std::size_t n);
  void Aldonu(const char* end);
  bool Skribu(std::string_view bytes);
  // Writes the rest and puts the file in place; false with verbo() and
  // kialo() when that failed, and the old file is then as it was.
  bool Finu();

  const char* verbo() const { return verbo_; }
  const std::string& kialo() const { return kialo_; }

 private:
  static bool Closed(int error);
  bool Malplenigu();
  bool KopiuEnLoko();
  bool Malsukcesis(const char* verbo, int error);
  bool Malsukcesis(const char* verbo, std::string kialo);

  store::NewFile file_;  // the new file, or in place the new content
  int dest_ = -1;        // in place: the old file
  bool inPlace_ = false;
  bool regular_ = true;
  std::string target_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
  off_t written_ = 0;  // bytes in file_
  int error_ = 0;
  const char* verbo_ = "skribi";
  std::string kialo_;
};

}  // namespace lists
