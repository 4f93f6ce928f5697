#include "lists/chunk_parser.h"

#include <algorithm>
#include <system_error>

#include "lists/list_file.h"
#include "store/kernoj.h"
#include "store/key_index.h"

namespace lists {

namespace {

// Lines a thread takes at once, and below which a chunk is parsed by the
// caller alone: waking the others would cost more.
constexpr std::size_t kTake = 128;

}  // namespace

void ANALIZU(const char* lineo, registrero& r) {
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

ChunkParser::ChunkParser(unsigned threads)
    : threads_(std::max(1u, threads != 0 ? threads : store::KERNOJ())) {}

ChunkParser::~ChunkParser() {
  {
    const std::lock_guard<std::mutex> hold(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : helpers_) t.join();
}

void ChunkParser::Share() {
  for (;;) {
    std::size_t from;
    {
      const std::lock_guard<std::mutex> hold(mutex_);
      if (next_ >= count_) return;
      from = next_;
      next_ = std::min(count_, next_ + kTake);
    }
    const std::size_t to = std::min(count_, from + kTake);
    for (std::size_t i = from; i < to; ++i) {
      out_[i] = *base_;
      ANALIZU(text_ + starts_[i], out_[i]);
    }
    if (hashes_ != nullptr)
      for (std::size_t i = from; i < to; ++i) hashes_[i] = store::KeyHash(out_[i]);
  }
}

void ChunkParser::Work(std::uint64_t seen) {
  for (;;) {
    {
      std::unique_lock<std::mutex> hold(mutex_);
      wake_.wait(hold, [&] { return stop_ || generation_ != seen; });
      if (stop_) return;
      seen = generation_;
    }
    Share();
    {
      const std::lock_guard<std::mutex> hold(mutex_);
      --busy_;
    }
    done_.notify_one();
  }
}

void ChunkParser::Parse(const char* text, const std::vector<std::size_t>& starts,
                        const registrero& base, std::vector<registrero>& records,
                        std::vector<std::uint64_t>* hashes) {
  records.resize(starts.size());
  if (hashes != nullptr) hashes->resize(starts.size());
  {
    const std::lock_guard<std::mutex> hold(mutex_);
    text_ = text;
    starts_ = starts.data();
    out_ = records.data();
    hashes_ = hashes != nullptr ? hashes->data() : nullptr;
    base_ = &base;
    count_ = starts.size();
    next_ = 0;
  }
  if (starts.size() >= 2 * kTake && threads_ > 1) {
    // The helpers start with the first chunk that needs them.
    while (helpers_.size() + 1 < threads_) {
      try {
        // A helper takes the chunks handed out from now on.
        helpers_.emplace_back(&ChunkParser::Work, this, generation_);
      } catch (const std::system_error&) {
        threads_ = static_cast<unsigned>(helpers_.size()) + 1;  // those that started share it
        break;
      }
    }
    {
      const std::lock_guard<std::mutex> hold(mutex_);
      ++generation_;
      busy_ = static_cast<unsigned>(helpers_.size());
    }
    wake_.notify_all();
    Share();
    std::unique_lock<std::mutex> hold(mutex_);
    done_.wait(hold, [&] { return busy_ == 0; });
    return;
  }
  Share();
}

}  // namespace lists
