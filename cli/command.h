#pragma once
// What every command of the companion works with: the run's context, the
// exit statuses and the companion's own messages on standard error.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/args.h"

namespace cli {

inline constexpr int kDone = 0;
inline constexpr int kProblem = 1;
inline constexpr int kUsage = 2;

// How every usage line and every command's help begins.
inline constexpr char kUsageLead[] = "usage: demandaro-cli [--prefix PREFIX] ";

struct Command;

struct Context {
  const Command* command = nullptr;
  std::string prefix;  // Windows-1252, as typed into "Diskstokejo"
  std::string out;     // standard output, written when the command is done
  std::string error;   // the bad-usage message, when there is one

  // Says `message`, or else `error`, and the command's usage; gives kUsage.
  int Usage(std::string message = "");
};

struct Command {
  const char* name;
  const char* synopsis;
  const char* help;
  std::vector<OptionRule> options;
  std::size_t leastArgs;
  std::size_t mostArgs;
  int (*run)(Context&, const Args&);
};

// A message of the companion itself, not of the program.
void Say(const std::string& utf8);

// A file of a storage prefix, typed as "Diskstokejo" takes it, by the path
// it has on the disk ("C:\MIRLOKAV.DAT" is ./MIRLOKAV.DAT), in UTF-8 and with
// control characters escaped: the name a shell user can ls.
std::string ShownPath(std::string_view typed);

// Whether `typed` (Windows-1252) is the file argument used as given, which
// messages name as given.
bool IsFileArgument(std::string_view typed);

// A text for a field of `most` characters, as the bank holds it; nothing,
// with the context's error set, when it does not fit or holds a control
// character (0x00 to 0x1F, 0x7F), which no list file can carry.
std::optional<std::string> BankText(Context& c, std::string_view utf8, std::string_view what,
                                    std::size_t most);

// The optional FILE argument, a name as the window program would take it;
// false, with the context's error set, when it cannot be one.
bool FileArgument(Context& c, const Args& a, std::optional<std::string>& file);
// The same for a file used as given: `path` is what is opened, the
// argument's own bytes with only a drive letter and backslashes mapped, so
// that any name the shell can give is found; `file` is its text for the
// program's messages, folded as typed text is. Say shows such a message with
// the name as given.
bool FileArgument(Context& c, const Args& a, std::optional<std::string>& file, std::string& path);

}  // namespace cli
