/*
 * Puts its own pwrite into the store's table of file operations and tells an observer of each
 * whole record written to one file. The constructor copies the table into inner_ before changing
 * it, so that Write can still reach the earlier calls. A plain function pointer carries no object,
 * so Write finds its watcher through active.
 */
#include "cli/record_watch.h"

#include <cstring>

namespace cli {

namespace {

RecordWrites* active = nullptr;

}  // namespace

RecordWrites::RecordWrites(int fd, Observer observer)
    : inner_(store::Ops()), fd_(fd), observer_(std::move(observer)), outer_(active) {
  active = this;
  store::Ops().pwrite = &RecordWrites::Write;
}

RecordWrites::~RecordWrites() {
  active = outer_;
}

ssize_t RecordWrites::Write(int fd, const void* buf, std::size_t n, off_t offset) {
  RecordWrites* w = active;
  const auto size = static_cast<off_t>(REGISTRERO_GRANDO);
  if (fd != w->fd_ || n != REGISTRERO_GRANDO || offset % size != 0)
    return w->inner_.pwrite(fd, buf, n, offset);
  std::optional<registrero> before;
  registrero old;
  const ssize_t got = w->inner_.pread(fd, &old, sizeof old, offset);
  if (got > 0) {
    std::memset(reinterpret_cast<char*>(&old) + got, 0, sizeof old - static_cast<std::size_t>(got));
    before = old;
  }
  // The whole record in this one call, so that each record written is one
  // observation.
  std::size_t put = 0;
  while (put < n) {
    const ssize_t k = w->inner_.pwrite(fd, static_cast<const char*>(buf) + put, n - put,
                                       offset + static_cast<off_t>(put));
    // A failure part way returns the bytes already put, and the observer hears nothing of the
    // incomplete record.
    if (k <= 0) return put > 0 ? static_cast<ssize_t>(put) : k;
    put += static_cast<std::size_t>(k);
  }
  registrero after;
  std::memcpy(&after, buf, sizeof after);
  w->observer_(offset, before, after);
  return static_cast<ssize_t>(n);
}

}  // namespace cli
