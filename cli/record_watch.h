#pragma once
// Watches whole-record writes to one question file through the store's I/O
// seam. The list import writes each line it records as one record, so the
// companion learns line by line what the window program's own import did
// (or, on a scratch copy of the bank, would do) without a second import.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>

#include "store/file_io.h"
#include "store/registrero.h"

namespace cli {

class RecordWrites {
 public:
  // `before` is what the file held at `offset` (a trailing fragment padded
  // with zeros), or nothing when the write lies beyond the end of the file.
  using Observer = std::function<void(std::int64_t offset, const std::optional<registrero>& before,
                                      const registrero& after)>;

  RecordWrites(int fd, Observer observer);
  ~RecordWrites();
  RecordWrites(const RecordWrites&) = delete;
  RecordWrites& operator=(const RecordWrites&) = delete;

 private:
  static ssize_t Write(int fd, const void* buf, std::size_t n, off_t offset);

  store::FileOpsGuard guard_;
  store::FileOps inner_;
  int fd_;
  Observer observer_;
  RecordWrites* outer_;
};

}  // namespace cli
