#pragma once
// The question record, the unit of the question file. The file is these
// records back to back from byte 0, with no header, no trailer and no gaps.
//
// OFFSET  SIZE  FIELD      MEANING
//      0    16  Kateg      category, NUL-terminated, at most 15 characters
//     16     2  Nombro     number within the category, signed, little-endian
//     18   201  Demando    question, NUL-terminated, at most 200 characters
//    219     1  BonaResp   index 0, 1 or 2 of the correct answer, signed byte
//    220   183  Respondo   three answers of 61 bytes (220, 281, 342), each
//                          NUL-terminated, at most 60 characters
//    403    30  ext        reserved: never read, written back as it was read
//
// The key is (Kateg, Nombro): equal numbers and byte-equal categories up to
// their NUL. Texts are Windows-1252 bytes exactly as typed.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#pragma pack(push, 1)
struct registrero {
  char Kateg[16];
  std::int16_t Nombro;
  char Demando[201];
  std::int8_t BonaResp;
  char Respondo[3][61];
  std::uint8_t ext[30];
};
#pragma pack(pop)

static_assert(std::endian::native == std::endian::little, "the file layout is the memory layout");
static_assert(sizeof(registrero) == 433);
static_assert(offsetof(registrero, Kateg) == 0);
static_assert(offsetof(registrero, Nombro) == 16);
static_assert(offsetof(registrero, Demando) == 18);
static_assert(offsetof(registrero, BonaResp) == 219);
static_assert(offsetof(registrero, Respondo) == 220);
static_assert(offsetof(registrero, ext) == 403);

constexpr std::size_t REGISTRERO_GRANDO = sizeof(registrero);

// A text field up to its NUL, never past the field: a damaged file may hold
// a field without one.
template <std::size_t N>
constexpr std::string_view KampTeksto(const char (&field)[N]) {
  if (std::is_constant_evaluated()) {
    std::size_t n = 0;
    while (n < N && field[n] != '\0') ++n;
    return {field, n};
  }
  // The search measures four texts of every record.
  const void* nul = std::memchr(field, '\0', N);
  return {field,
          nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - field) : N};
}

// Its length alone.
template <std::size_t N>
constexpr std::size_t KampLongo(const char (&field)[N]) {
  return KampTeksto(field).size();
}

// Keys compare the category as a string bounded by its field.
inline bool SamaKategorio(const char (&a)[16], const char (&b)[16]) {
  return std::strncmp(a, b, sizeof a) == 0;
}

inline bool SamaShlosilo(const registrero& a, const registrero& b) {
  return a.Nombro == b.Nombro && SamaKategorio(a.Kateg, b.Kateg);
}

// A key as one string, for maps: equal exactly when SamaShlosilo says so.
inline std::string ShlosiloDe(const char (&Kateg)[16], std::int16_t Nombro) {
  std::string key(KampTeksto(Kateg));
  key.push_back('\0');
  key.append(reinterpret_cast<const char*>(&Nombro), sizeof Nombro);
  return key;
}
inline std::string ShlosiloDe(const registrero& r) {
  return ShlosiloDe(r.Kateg, r.Nombro);
}
