// Writes an exported list file, BANK.LIS, into the directory it is given,
// and beside it fields.txt: for every line the seven fields it must read as,
// in hex, separated by blanks. check_csv.py reads the one with Python's csv
// module and compares it with the other.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "lists/list_file.h"
#include "store/appliwindow.h"

namespace {

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

template <std::size_t N>
std::string Text(const char (&field)[N]) {
  return std::string(KampTeksto(field));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  std::mt19937 random(7);
  auto byte = [&] {
    for (;;) {
      auto c = static_cast<unsigned char>(random() % 256);
      if (c != 0 && c != '\r' && c != '\n' && c != 0x1A) return static_cast<char>(c);
    }
  };
  auto fill = [&](char* field, std::size_t width, char only) {
    std::size_t length = random() % width;
    for (std::size_t i = 0; i < length; ++i) field[i] = only != 0 ? only : byte();
    field[length] = '\0';
  };
  std::vector<registrero> bank;
  for (int i = 0; i < 300; ++i) {
    registrero r{};
    // Some lines of quotes and semicolons only, the rest of any byte.
    char only = i % 10 == 1 ? '"' : i % 10 == 2 ? ';' : 0;
    fill(r.Kateg, sizeof r.Kateg, only);
    r.Nombro = static_cast<std::int16_t>(random());
    fill(r.Demando, sizeof r.Demando, only);
    r.BonaResp = static_cast<std::int8_t>(random());
    for (auto& respondo : r.Respondo) fill(respondo, sizeof respondo, only);
    bank.push_back(r);
  }

  const std::string bankPath = dir + "/BANK.DAT";
  {
    std::ofstream out(bankPath, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bank.data()),
              static_cast<std::streamsize>(bank.size() * sizeof(registrero)));
  }
  TAppliWindow w(nullptr, "csv");
  w.fd.Reset(::open(bankPath.c_str(), O_RDWR | O_CLOEXEC));
  if (w.fd.get() < 0 || !lists::Eksportu(w, dir + "/BANK.LIS")) {
    std::perror("export");
    return 1;
  }

  std::ofstream fields(dir + "/fields.txt");
  for (const registrero& r : bank) {
    fields << Hex(Text(r.Kateg)) << ' ' << Hex(std::to_string(r.Nombro)) << ' '
           << Hex(Text(r.Demando)) << ' ' << Hex(std::to_string(r.BonaResp));
    for (const auto& respondo : r.Respondo) fields << ' ' << Hex(Text(respondo));
    fields << '\n';
  }
  return fields ? 0 : 1;
}
