#pragma once
// The one fault injector: "the Nth call of operation X fails with errno E,
// once or from then on", on the file layer's table (store/file_layer.h), so
// that every write fault and read fault a test stages is one row of a table.
//
//   testsupport::FaultInjector faults;
//   faults.Add({Op::kPwrite, 1, 0, kOnce, 200});  // the next write keeps 200 bytes
//   faults.Add({Op::kPwrite, 2, EIO});            // and the one after fails
//
// Every fault that fires is counted per operation and error number; each test
// program prints the counts when it ends ("[ faults   ] ..."), for the README.

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "store/file_layer.h"

namespace testsupport {

enum class Op {
  kOpen,
  kClose,
  kRead,
  kPread,
  kWrite,
  kPwrite,
  kFsync,
  kFdatasync,
  kFtruncate,
  kFstat,
  kFchmod,
  kFchown,
  kFlock,
  kMkostemp,
  kRename,
  kUnlink,
  kReadlink,
  kFcntl,
  kStat,
  kFgetxattr,
  kFsetxattr,
  kTmpfile,
  kLinkat,
  kRenameat2,
  kFallocate,
  kSyncFileRange,
};
constexpr int kOps = static_cast<int>(Op::kSyncFileRange) + 1;
const char* OpName(Op op);

enum Repeat { kOnce, kFromThenOn };

constexpr std::size_t kWhole = std::numeric_limits<std::size_t>::max();

struct Fault {
  Fault(Op op, int nth, int error, Repeat repeat = kOnce, std::size_t keep = kWhole,
        off_t from = -1, std::function<void()> before = {})
      : op(op),
        nth(nth),
        error(error),
        repeat(repeat),
        keep(keep),
        from(from),
        before(std::move(before)) {}

  Op op;
  int nth;                    // which call, counted from 1 when the row is added
  int error;                  // its errno; 0 lets it succeed, cut short to `keep`
  Repeat repeat = kOnce;      // that call only, or it and every later one
  std::size_t keep = kWhole;  // error 0: the bytes a read or write transfers
  // When >= 0, only the calls of a pread or pwrite that reach past this byte
  // count, and one that starts before it transfers the bytes before it: a
  // disk full from that byte on, or a bad sector there.
  off_t from = -1;
  // Runs before the call is made, when the row fires: what a second program
  // does at that moment.
  std::function<void()> before;
};

class FaultInjector {
 public:
  // Takes over the file layer's table until it goes; faults wrap the calls
  // that were in the table.
  FaultInjector();
  ~FaultInjector();
  FaultInjector(const FaultInjector&) = delete;
  FaultInjector& operator=(const FaultInjector&) = delete;

  FaultInjector& Add(Fault fault);
  // Forgets the rows and the counts of calls.
  void Clear();
  // Calls of the operation since the injector began or was cleared.
  int Calls(Op op) const;
  // Faults that fired since then.
  int Fired() const;

 private:
  store::FileOpsGuard guard_;
};

}  // namespace testsupport
