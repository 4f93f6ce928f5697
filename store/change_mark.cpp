/*
 * Stores a 64-bit number in an extended attribute of an open file and reads it back. The eight
 * bytes are written least significant first, whatever the machine's own order, and ReadChangeMark
 * joins them the same way. EnsureChangeMark only adds a first mark, while LeaveChangeMark replaces
 * what is there.
 */
#include "store/change_mark.h"

#include <sys/random.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "store/file_layer.h"

namespace store {

namespace {

constexpr char kName[] = "user.demandaro.mark";

// A value no program has seen: from the kernel's random source, or where that
// fails, the clock, the process and a count mixed.
std::uint64_t NewValue() {
  static std::uint64_t count = 0;
  std::uint64_t value = 0;
  if (::getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value)) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    value = static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'007ULL ^
            static_cast<std::uint64_t>(now.tv_nsec) << 20 ^
            static_cast<std::uint64_t>(::getpid()) << 44 ^ ++count * 0x9E3779B97F4A7C15ULL;
  }
  return value != 0 ? value : 1;
}

bool Unkept(int error) {
  return error == ENOTSUP || error == EOPNOTSUPP;
}

}  // namespace

std::optional<std::uint64_t> ReadChangeMark(int fd) {
  unsigned char bytes[8];
  if (Fgetxattr(fd, kName, bytes, sizeof bytes) != static_cast<ssize_t>(sizeof bytes))
    return std::nullopt;
  std::uint64_t value = 0;
  // Starts at the last byte, the most significant: the bytes 1, 2 and six zeros give 2 * 256 + 1 =
  // 513.
  for (int i = 7; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

int LeaveChangeMark(int fd) {
  std::uint64_t value = NewValue();
  unsigned char bytes[8];
  for (unsigned char& b : bytes) {
    b = static_cast<unsigned char>(value);
    value >>= 8;
  }
  if (Fsetxattr(fd, kName, bytes, sizeof bytes, 0) == 0) return 0;
  const int error = errno;
  return Unkept(error) ? 0 : error;
}

void EnsureChangeMark(int fd) {
  unsigned char bytes[8];
  // Only ENODATA, an attribute that is absent, leads to a new mark; replacing an existing one
  // would make readers drop what they learnt.
  if (Fgetxattr(fd, kName, bytes, sizeof bytes) >= 0 || errno != ENODATA) return;
  static_cast<void>(LeaveChangeMark(fd));
}

}  // namespace store
