/*
 * Parses typed decimals in one pass that keeps two results: a saturated value for the range check
 * and the low 16 bits for conversion.
 */
#include "store/numbers.h"

#include <cctype>

std::optional<DecimalNumber> PARSEDECIMAL(const char* s) {
  if (s == nullptr) return std::nullopt;
  const auto* p = reinterpret_cast<const unsigned char*>(s);
  while (std::isspace(*p) != 0) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (std::isdigit(*p) == 0) return std::nullopt;
  constexpr std::int64_t kLimit = 1'000'000'000'000'000;
  std::int64_t value = 0;
  std::uint16_t low = 0;
  for (; std::isdigit(*p) != 0; ++p) {
    int digit = *p - '0';
    // Digits stop counting once value reaches 10^15, so it stays below 10^16 and cannot overflow
    // however long the text is.
    if (value < kLimit) value = value * 10 + digit;
    low = static_cast<std::uint16_t>(low * 10u + static_cast<unsigned>(digit));
  }
  if (value > kLimit) value = kLimit;
  if (negative) {
    value = -value;
    // Negates modulo 65536: "-1" gives 65535, which ATOI16 turns into -1.
    low = static_cast<std::uint16_t>(0u - low);
  }
  return DecimalNumber{value, low};
}

std::int16_t ATOI16(const char* s) {
  auto n = PARSEDECIMAL(s);
  return n ? static_cast<std::int16_t>(n->low16) : std::int16_t{0};
}

bool ENINTERVALO(const char* s) {
  auto n = PARSEDECIMAL(s);
  // Text without digits passes, as ATOI16 reads it as 0.
  return !n || (n->value >= -32768 && n->value <= 32767);
}
