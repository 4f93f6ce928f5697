#include "lists/list_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "form/problem.h"
#include "lists/chunk_parser.h"
#include "lists/list_io.h"
#include "store/appliwindow.h"
#include "store/file_io.h"
#include "store/file_layer.h"
#include "store/file_lock.h"
#include "store/numbers.h"
#include "store/storage_path.h"
#include "text/cp1252.h"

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
    // The text up to the next byte that matters goes over in one copy.
    const std::size_t run = std::strcspn(ptr, quoted ? "\"" : ";\"");
    const std::size_t kept = n < capacity ? std::min(run, capacity - n) : 0;
    std::memcpy(str + n, ptr, kept);
    n += kept;
    ptr += run;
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
  lists::ANALIZU(lineo, r);
}

namespace {

// The longest line: every text of a damaged record running to the end of its
// field without a NUL (16, 201 and 3 x 61 characters), all double quotes, and
// both numbers at their longest, with quotes, separators and CR LF.
constexpr std::size_t kLongestLine = 2 * (16 + 201 + 3 * 61) + 5 * 2 + 6 + 6 + 4 + 2;
static_assert(kLongestLine == 828);

// Lines an import reads before it records them under one lock, at most.
constexpr std::size_t kChunkLines = 4096;
// Records an import writes between two flushes to the disk.
constexpr std::int64_t kSyncEvery = 8192;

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

}  // namespace

namespace lists {

namespace {

// One job at a time on a thread of its own, started with the first job and
// kept: an import reads each next chunk on it, where a thread started for
// every chunk cost the recording 7 ms of a million lines.
class SideThread {
 public:
  SideThread() = default;
  SideThread(const SideThread&) = delete;
  SideThread& operator=(const SideThread&) = delete;
  // Waits for the job under way, also when the caller leaves by an exception.
  ~SideThread() {
    {
      std::unique_lock<std::mutex> hold(mutex_);
      done_.wait(hold, [&] { return !job_; });
      stop_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
  }

  // Starts job; false, with nothing started, when no thread can be had.
  bool Start(std::function<void()> job) {
    if (!thread_.joinable()) {
      try {
        thread_ = std::thread([this] { Run(); });
      } catch (const std::system_error&) {
        return false;
      }
    }
    {
      std::unique_lock<std::mutex> hold(mutex_);
      done_.wait(hold, [&] { return !job_; });  // one job at a time
      job_ = std::move(job);
    }
    wake_.notify_one();
    return true;
  }

  void Wait() {
    std::unique_lock<std::mutex> hold(mutex_);
    done_.wait(hold, [&] { return !job_; });
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> hold(mutex_);
    for (;;) {
      wake_.wait(hold, [&] { return stop_ || job_; });
      if (!job_) return;
      hold.unlock();
      job_();
      hold.lock();
      job_ = nullptr;
      done_.notify_one();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::function<void()> job_;
  bool stop_ = false;
  std::thread thread_;
};

// Whether records [first, first + count) reach past what a copy may read.
bool Senfina(std::int64_t first, std::size_t count, std::int64_t limit) {
  const auto records = limit / static_cast<std::int64_t>(REGISTRERO_GRANDO);
  return first + static_cast<std::int64_t>(count) > records;
}

}  // namespace

bool Eksportu(TAppliWindow& w, const std::string& name) {
  return Eksportu(w, name, MapStoragePath(name), Kodo::kCp1252);
}

bool Eksportu(TAppliWindow& w, const std::string& name, const std::string& path, Kodo kodo) {
  ListWriter out;
  if (!out.KomencuVoje(path, w.fd.get())) {
    MONTRUPROBLEMON(w.HWindow, out.verbo(), name, out.kialo());
    return false;
  }
  int readError = 0;
  bool endless = false;
  {
    // No record is read half-way through another program's rewrite of it.
    const store::FileLock lock = w.Shlosu(store::Lock::kShared);
    if (!lock.held()) return false;
    const std::int64_t limit = store::CopyLimit(w.fd.get());
    const bool read = store::ScanBlocks(
        w.fd.get(), [&](const registrero* records, std::size_t count, std::int64_t first) {
          if (Senfina(first, count, limit)) return endless = true;
          for (std::size_t i = 0; i < count; ++i) {
            if (kodo == Kodo::kUtf8) {
              char line[kLongestLine];
              const std::string_view bytes(
                  line, static_cast<std::size_t>(SkribuLinion(records[i], line) - line));
              if (!out.Skribu(cp1252::ToUtf8(bytes))) return true;
              continue;
            }
            char* at = out.Loko(kLongestLine);
            if (at == nullptr) return true;  // Finu tells why
            out.Aldonu(SkribuLinion(records[i], at));
          }
          return false;
        });
    if (!read) readError = errno;
  }
  // A list cut short by a read error is no list: the old one stays.
  if (readError != 0 || endless) {
    MONTRUPROBLEMON(w.HWindow, "legi", w.DosierNomo,
                    endless ? store::kSenFino : std::strerror(readError));
    return false;
  }
  if (!out.Finu()) {
    MONTRUPROBLEMON(w.HWindow, out.verbo(), name, out.kialo());
    return false;
  }
  return true;
}

bool ListoTeksto(TAppliWindow& w, std::string& text, Kodo kodo) {
  text.clear();
  int readError = 0;
  bool endless = false;
  {
    const store::FileLock lock = w.Shlosu(store::Lock::kShared);
    if (!lock.held()) return false;
    char line[kLongestLine];
    const std::int64_t limit = store::CopyLimit(w.fd.get());
    const bool read = store::ScanRecords(w.fd.get(), [&](const registrero& r, std::int64_t index) {
      if (Senfina(index, 1, limit)) return endless = true;
      const std::string_view bytes(line, static_cast<std::size_t>(SkribuLinion(r, line) - line));
      if (kodo == Kodo::kUtf8)
        text += cp1252::ToUtf8(bytes);
      else
        text += bytes;
      return false;
    });
    if (!read) readError = errno;
  }
  if (readError == 0 && !endless) return true;
  MONTRUPROBLEMON(w.HWindow, "legi", w.DosierNomo,
                  endless ? store::kSenFino : std::strerror(readError));
  return false;
}

bool Importu(TAppliWindow& w, const std::string& name, std::int64_t* recorded) {
  if (recorded != nullptr) *recorded = 0;
  OpenedList list = MalfermuListon(MapStoragePath(name));
  if (list.fd.get() < 0) {
    MONTRUPROBLEMON(w.HWindow, "malfermi", name, list.kialo);
    return false;
  }
  return ImportuEl(w, name, std::move(list), recorded);
}

bool ImportuEl(TAppliWindow& w, const std::string& name, OpenedList list, std::int64_t* recorded,
               Kodo kodo, Rimarkoj* rimarkoj) {
  if (recorded != nullptr) *recorded = 0;
  if (SamaDosiero(list.fd.get(), w.fd.get())) {
    MONTRUPROBLEMON(w.HWindow, "legi", name, kEstasLaDemandaro);
    return false;
  }
  LineReader legilo(list.fd.get(), list.komenco, kodo);
  bool ok = true;
  std::int64_t count = 0;
  std::int64_t unsynced = 0;
  ChunkParser parser;
  // Every line is parsed into the form's record as it stands now: the fields
  // each line sets, and ext, which no line sets.
  const registrero base = w.r;
  // A chunk: its lines side by side, each read where the one before ended,
  // their records, and how the reading ended.
  struct Chunk {
    std::unique_ptr<char[]> lines = std::make_unique_for_overwrite<char[]>(kChunkLines * 1000);
    std::vector<std::size_t> starts;
    std::vector<registrero> records;
    std::vector<std::uint64_t> hashes;  // each record's key hash
    LineReader::Rezulto got = LineReader::kLinio;
    std::size_t bajtoj = 0;  // of the lines
  };
  // The lines are read outside the lock, so that input that is slow to come
  // (a pipe) keeps no other program waiting; a chunk ends where the input
  // read so far ends. They are parsed on all cores, each line as Analizu
  // parses it, and the next chunk is read and parsed while this one is
  // recorded.
  auto read = [&](Chunk& c) {
    c.starts.clear();
    std::size_t used = 0;
    std::size_t n = 0;
    while (c.starts.size() < kChunkLines) {
      c.got = legilo.Legu(c.lines.get() + used, n);
      if (c.got != LineReader::kLinio) break;
      c.lines[used + n - 1] = '\0';  // the line feed
      c.starts.push_back(used);
      used += n;
      if (!legilo.Atendas()) break;
    }
    c.bajtoj = used;
    parser.Parse(c.lines.get(), c.starts, base, c.records, &c.hashes);
  };
  Chunk now;
  Chunk next;
  read(now);
  // A list file on the disk tells by its size about how many lines follow;
  // a pipe's size tells nothing. Room for more than 16 million is not taken
  // ahead: the lines may be rewrites, and the index still grows as it must.
  if (now.got == LineReader::kLinio && now.bajtoj > 0) {
    const off_t grando = store::Ops().size(list.fd.get());
    if (grando > static_cast<off_t>(now.bajtoj)) {
      const double linioj = static_cast<double>(grando) / static_cast<double>(now.bajtoj) *
                            static_cast<double>(now.starts.size());
      w.AtenduRegistrojn(static_cast<std::size_t>(std::min(linioj, double{1 << 24})));
    }
  }
  SideThread ahead;  // after the chunks: it ends before them
  while (ok) {
    bool legata = false;
    if (now.got == LineReader::kLinio) {
      legata = ahead.Start([&] { read(next); });
      if (!legata) read(next);  // no thread to spare: read before recording
    }
    if (!now.records.empty()) {
      w.r = now.records.back();
      // Each line finds its record through the key index, which also sees
      // what another program wrote since the last chunk. A record that
      // cannot be written is shown by the store; the lines before it stay.
      std::int64_t done = 0;
      ok = w.RegistruGrupon(now.records, now.hashes, done);
      count += done;
      unsynced += done;
      if (ok && unsynced >= kSyncEvery) {
        ok = w.Sinkronigu();
        unsynced = 0;
      }
    }
    if (legata) ahead.Wait();
    if (!ok) break;
    if (now.got == LineReader::kEraro) {
      MONTRUPROBLEMON(w.HWindow, "legi", name, legilo.kialo());
      ok = false;
    }
    if (now.got != LineReader::kLinio) break;
    std::swap(now, next);
  }
  // What was recorded is on the disk before the import says it is done;
  // after a failure already shown, quietly.
  if (unsynced > 0) {
    if (ok)
      ok = w.Sinkronigu();
    else
      store::Fdatasync(w.fd.get());
  }
  if (recorded != nullptr) *recorded = count;
  if (rimarkoj != nullptr) *rimarkoj = legilo.rimarkoj();
  return ok;
}

}  // namespace lists
void TAppliWindow::KreuListon(TMessage&) {
  lists::Eksportu(*this, TypedStorageFileName(HWindow, ".LIS"));
}

void TAppliWindow::LeguListon(TMessage&) {
  lists::Importu(*this, TypedStorageFileName(HWindow, ".LIS"));
}
