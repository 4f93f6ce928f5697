#pragma once
// What the driver records, so that a test can tell each of its questions from
// any other and check it byte for byte.

#include <cstring>
#include <string>

#include "store/registrero.h"

namespace reliability {

inline std::string DriverQuestion(const std::string& tag, int n) {
  return tag + " demando " + std::to_string(n);
}
inline std::string DriverAnswer(const std::string& tag, int n, int i) {
  return tag + " " + std::to_string(n) + char('a' + i);
}
inline int DriverMark(int n) {
  return n % 3;
}

// The record, byte for byte, that recording question n of the driver leaves.
inline registrero DriverRecord(const std::string& kateg, int n, const std::string& tag) {
  registrero r{};
  std::strncpy(r.Kateg, kateg.c_str(), sizeof r.Kateg - 1);
  r.Nombro = static_cast<std::int16_t>(n);
  std::strncpy(r.Demando, DriverQuestion(tag, n).c_str(), sizeof r.Demando - 1);
  r.BonaResp = static_cast<std::int8_t>(DriverMark(n));
  for (int i = 0; i < 3; ++i)
    std::strncpy(r.Respondo[i], DriverAnswer(tag, n, i).c_str(), sizeof r.Respondo[i] - 1);
  return r;
}

// The list-file line that imports into DriverRecord(kateg, n, tag), with the
// line end the export writes.
inline std::string DriverListLine(const std::string& kateg, int n, const std::string& tag) {
  std::string line = "\"" + kateg + "\";" + std::to_string(n) + ";\"" + DriverQuestion(tag, n) +
                     "\";" + std::to_string(DriverMark(n));
  for (int i = 0; i < 3; ++i) line += ";\"" + DriverAnswer(tag, n, i) + "\"";
  return line + "\r\n";
}

}  // namespace reliability
