#include "cli/command.h"

#include <cstdio>

#include "cli/text.h"

namespace cli {

namespace {

void PrintUsage(const Command* command) {
  std::fprintf(stderr, "%s%s\n", kUsageLead,
               command != nullptr ? command->synopsis : "COMMAND [ARGS]");
  std::fprintf(stderr, "Try 'demandaro-cli %s--help'.\n",
               command != nullptr ? (std::string(command->name) + " ").c_str() : "");
}

}  // namespace

int Context::Usage(std::string message) {
  if (message.empty()) message = error;
  if (!message.empty()) Say(message);
  PrintUsage(command);
  return kUsage;
}

void Say(const std::string& utf8) {
  std::fprintf(stderr, "demandaro-cli: %s\n", utf8.c_str());
}

std::optional<std::string> BankText(Context& c, std::string_view utf8, std::string_view what,
                                    std::size_t most) {
  std::optional<std::string> bytes = ToBank(utf8, what, c.error);
  if (!bytes) return bytes;
  // The list file has no way to carry them: a line feed splits its line,
  // 0x1A ends the file. The window's fields take none of them either.
  for (char ch : *bytes) {
    const auto u = static_cast<unsigned char>(ch);
    if (u < 0x20 || u == 0x7F) {
      char code[8];
      std::snprintf(code, sizeof code, "U+%04X", u);
      c.error = std::string(what) + " holds the control character " + code;
      return std::nullopt;
    }
  }
  if (bytes->size() > most) {
    c.error = std::string(what) + " is longer than " + std::to_string(most) + " characters";
    return std::nullopt;
  }
  return bytes;
}

bool FileArgument(Context& c, const Args& a, std::optional<std::string>& file) {
  if (a.positional().empty()) return true;
  file = BankText(c, a.positional()[0], "the file name", 4095);
  return file.has_value();
}

}  // namespace cli
