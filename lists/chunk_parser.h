#pragma once
// The lines of an import's chunk parsed on all cores: each line as Analizu
// parses it into the form's record, so that the records are byte for byte
// those of the line-by-line import. The threads wait between chunks, so a
// chunk costs no thread start.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "store/registrero.h"

namespace lists {

// One line's fields into r, as TAppliWindow::Analizu does: the seven fields
// set, ext left as r holds it.
void ANALIZU(const char* lineo, registrero& r);

class ChunkParser {
 public:
  // Up to `threads` threads in all, the caller's included; 0: one a CPU the
  // process may use.
  explicit ChunkParser(unsigned threads = 0);
  ~ChunkParser();
  ChunkParser(const ChunkParser&) = delete;
  ChunkParser& operator=(const ChunkParser&) = delete;

  // records[i] becomes `base` with the fields of the NUL-terminated line at
  // text + starts[i], for every line; and, when hashes is given,
  // (*hashes)[i] its store::KeyHash, so that the recording need not make it.
  void Parse(const char* text, const std::vector<std::size_t>& starts, const registrero& base,
             std::vector<registrero>& records, std::vector<std::uint64_t>* hashes = nullptr);

 private:
  void Work(std::uint64_t seen);
  void Share();

  unsigned threads_;
  std::vector<std::thread> helpers_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::uint64_t generation_ = 0;  // one a chunk handed out
  unsigned busy_ = 0;             // helpers still on the current chunk
  bool stop_ = false;
  // The chunk being parsed.
  const char* text_ = nullptr;
  const std::size_t* starts_ = nullptr;
  registrero* out_ = nullptr;
  std::uint64_t* hashes_ = nullptr;
  const registrero* base_ = nullptr;
  std::size_t count_ = 0;
  std::size_t next_ = 0;  // the next line not yet taken, under mutex_
};

}  // namespace lists
