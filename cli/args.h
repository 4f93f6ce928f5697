#pragma once
// The companion's command lines: long options with a value ("--limit 5" or
// "--limit=5"), flags, and positional arguments; "--" ends the options, so
// that a text may start with a dash.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

struct OptionRule {
  std::string_view name;  // without the dashes
  bool takesValue = true;
  int most = 1;  // how often it may be given
};

class Args {
 public:
  // Fills the arguments from argv; false with `error` set on bad usage.
  // "--help" and "-h" are always known.
  bool Parse(const std::vector<std::string>& argv, const std::vector<OptionRule>& rules,
             std::string& error);

  bool Has(std::string_view name) const { return values_.count(std::string(name)) != 0; }
  std::optional<std::string> Value(std::string_view name) const;
  std::vector<std::string> Values(std::string_view name) const;
  const std::vector<std::string>& positional() const { return positional_; }
  bool help() const { return help_; }

 private:
  std::map<std::string, std::vector<std::string>> values_;
  std::vector<std::string> positional_;
  bool help_ = false;
};

// The value of --encoding, or `fallback`, in the spelling the commands
// compare: utf8, UTF-8 and the like are utf-8, CP1252 is cp1252.
std::string Encoding(const Args& a, std::string_view fallback);

}  // namespace cli
