#include "store/change_mark.h"

#include <sys/types.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "store/file_layer.h"

namespace store {

namespace {

constexpr char kName[] = "user.demandaro.mark";

std::uint64_t NewValue() {
  static std::mt19937_64 random = [] {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device()};
    return std::mt19937_64(seed);
  }();
  std::uint64_t value = 0;
  while (value == 0) value = random();
  return value;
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
  if (Fgetxattr(fd, kName, bytes, sizeof bytes) >= 0 || errno != ENODATA) return;
  static_cast<void>(LeaveChangeMark(fd));
}

}  // namespace store
