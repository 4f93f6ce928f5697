#include "cli/command.h"

#include <cstdio>
#include <optional>

#include "formats/bank_text.h"
#include "store/storage_path.h"
#include "text/cp1252.h"
#include "text/utf8_check.h"

namespace cli {

namespace {

// The file argument used as given, and how the program's messages name it,
// in UTF-8; the two differ only for a name that Windows-1252 cannot spell.
std::string givenName, shownName;
// That argument as the program's messages hold it, in Windows-1252.
std::optional<std::string> argumentTyped;

// "Mi ne povas <verbo> <nomo>": the name in a message of the program.
constexpr std::string_view kProblemLead = "Mi ne povas ";

std::string AsGiven(std::string utf8) {
  if (shownName == givenName || utf8.compare(0, kProblemLead.size(), kProblemLead) != 0)
    return utf8;
  const std::size_t at = utf8.find(shownName, kProblemLead.size());
  if (at != std::string::npos) utf8.replace(at, shownName.size(), givenName);
  return utf8;
}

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

bool IsFileArgument(std::string_view typed) {
  return argumentTyped && *argumentTyped == typed;
}

std::string ShownPath(std::string_view typed) {
  return formats::Tsv(MapStoragePath(typed));
}

void Say(const std::string& utf8) {
  // Whatever a message quotes, no control character of it reaches the
  // terminal; its own line breaks stay.
  const std::string text = AsGiven(utf8);
  std::string shown;
  // So does a byte of the C1 range that is no UTF-8 (a raw 0x9B is CSI to a
  // Latin-1 terminal); another such byte of a name is left as given.
  auto escape = [&shown](unsigned code) {
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02x", code);
    shown += text;
  };
  for (std::size_t i = 0; i < text.size();) {
    const auto u = static_cast<unsigned char>(text[i]);
    const int length = cp1252::Utf8SequenceLength(std::string_view(text).substr(i));
    if (length <= 0) {
      if (u >= 0x80 && u <= 0x9F)
        escape(u);
      else
        shown.push_back(text[i]);
      ++i;
    } else if ((u < 0x20 && u != '\n') || u == 0x7F) {
      escape(u);
      ++i;
    } else if (const auto c1 = cp1252::C1ControlAt(text, i)) {
      escape(*c1);
      i += 2;
    } else {
      shown.append(text, i, static_cast<std::size_t>(length));
      i += static_cast<std::size_t>(length);
    }
  }
  std::fprintf(stderr, "demandaro-cli: %s\n", shown.c_str());
}

std::optional<std::string> BankText(Context& c, std::string_view utf8, std::string_view what,
                                    std::size_t most) {
  std::optional<std::string> bytes = formats::ToBank(utf8, what, c.error);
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

bool FileArgument(Context& c, const Args& a, std::optional<std::string>& file, std::string& path) {
  if (a.positional().empty()) return true;
  const std::string& given = a.positional()[0];
  // Neither the window's field nor a message can hold them.
  for (char ch : given) {
    const auto u = static_cast<unsigned char>(ch);
    if (u < 0x20 || u == 0x7F) {
      char code[8];
      std::snprintf(code, sizeof code, "U+%04X", u);
      c.error = std::string("the file name holds the control character ") + code;
      return false;
    }
  }
  if (given.size() > 4095) {
    c.error = "the file name is longer than 4095 bytes";
    return false;
  }
  file = cp1252::FoldUtf8(given);
  path = MapGivenPath(given);
  givenName = given;
  shownName = formats::FromBank(*file);
  argumentTyped = *file;
  return true;
}

bool FileArgument(Context& c, const Args& a, std::optional<std::string>& file) {
  if (a.positional().empty()) return true;
  file = BankText(c, a.positional()[0], "the file name", 4095);
  return file.has_value();
}

}  // namespace cli
