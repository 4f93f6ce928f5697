#pragma once
// Decimal conversion of typed numbers: leading white space, an optional sign,
// digits up to the first other character.

#include <cstdint>
#include <optional>

struct DecimalNumber {
  std::int64_t value;   // saturated at +-10^15, far beyond any field
  std::uint16_t low16;  // the exact value modulo 65536
};

// Nullopt when the text holds no digits where a number should start.
std::optional<DecimalNumber> PARSEDECIMAL(const char* s);

// The value as a signed 16-bit number, modulo 65536; no digits gives 0.
std::int16_t ATOI16(const char* s);

// Whether the text's number, if it has one, is one a question can have:
// -32768 to 32767. A number outside is refused rather than wrapped, which
// would record it under another key than the form shows.
bool ENINTERVALO(const char* s);

// Why such a number is refused.
inline constexpr char kIntervalo[] = "La nombro estu de -32768 ghis 32767";
