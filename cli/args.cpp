/*
 * Sorts a command line in one pass, left to right, into option values and positional arguments,
 * checked against the caller's rules. Parse stops at the first misuse with the error set, keeping
 * what it had stored by then. The lookups read that stored state, so Parse has to run first;
 * Encoding builds on Value.
 */
#include "cli/args.h"

namespace cli {

bool Args::Parse(const std::vector<std::string>& argv, const std::vector<OptionRule>& rules,
                 std::string& error) {
  bool optionsEnd = false;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    const std::string& arg = argv[i];
    if (!optionsEnd && arg == "-h") {
      help_ = true;
      continue;
    }
    if (optionsEnd || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
      // A negative number is an argument, not an option.
      const bool number = arg.size() > 1 && arg[0] == '-' &&
                          arg.find_first_not_of("0123456789", 1) == std::string::npos;
      // Digits alone make a number: -5 is positional, while -1.5 is refused as an option. A lone
      // "-" is positional too.
      if (!optionsEnd && arg.size() > 1 && arg[0] == '-' && !number) {
        error = "unknown option " + arg;
        return false;
      }
      positional_.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnd = true;
      continue;
    }
    const std::size_t eq = arg.find('=');
    // For "--limit=5", eq is 7, so five characters from position 2 give "limit".
    const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
    if (name == "help" && eq == std::string::npos) {
      help_ = true;
      continue;
    }
    const OptionRule* rule = nullptr;
    for (const OptionRule& s : rules)
      if (s.name == name) rule = &s;
    if (rule == nullptr) {
      error = "unknown option --" + name;
      return false;
    }
    std::vector<std::string>& values = values_[name];
    // Tested before storing: with most at 1, the first use finds 0 values and passes, the second
    // finds 1 and fails.
    if (static_cast<int>(values.size()) >= rule->most) {
      error = rule->most == 1
                  ? "--" + name + " given twice"
                  : "--" + name + " given more than " + std::to_string(rule->most) + " times";
      return false;
    }
    if (!rule->takesValue) {
      if (eq != std::string::npos) {
        error = "--" + name + " takes no value";
        return false;
      }
      // An empty string stands for each use of a flag, so Has and the count above work for flags
      // too.
      values.emplace_back();
      continue;
    }
    if (eq != std::string::npos) {
      values.push_back(arg.substr(eq + 1));
    } else if (i + 1 < argv.size()) {
      // Taken whatever it looks like, even "--" or another option; the increment keeps it from
      // being parsed again.
      values.push_back(argv[++i]);
    } else {
      error = "--" + name + " needs a value";
      return false;
    }
  }
  return true;
}

std::optional<std::string> Args::Value(std::string_view name) const {
  auto it = values_.find(std::string(name));
  if (it == values_.end() || it->second.empty()) return std::nullopt;
  // The last one given wins.
  return it->second.back();
}

std::vector<std::string> Args::Values(std::string_view name) const {
  auto it = values_.find(std::string(name));
  return it == values_.end() ? std::vector<std::string>{} : it->second;
}

std::string Encoding(const Args& a, std::string_view fallback) {
  std::string e = a.Value("encoding").value_or(std::string(fallback));
  for (char& ch : e)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return e == "utf8" ? "utf-8" : e;
}

}  // namespace cli
