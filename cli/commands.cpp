/*
 * Runs one command line from its words to the exit status. Main takes the global options, finds
 * the command in the table, parses and counts its arguments, converts the prefix and calls the
 * command's function. Such a function collects its output in the shared Context and returns a
 * status; Finish then writes the output in one go and may still turn success into a problem when
 * the writing fails. Bad usage found by Main itself returns straight from Context::Usage, before
 * there is any output to write. Check, List, Score and Help, defined here, follow the same
 * pattern.
 */
#include "cli/commands.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "cli/args.h"
#include "cli/backup.h"
#include "cli/bank.h"
#include "cli/check.h"
#include "cli/command.h"
#include "cli/command_table.h"
#include "cli/delete.h"
#include "cli/duplicates_command.h"
#include "cli/export.h"
#include "cli/form_commands.h"
#include "cli/import.h"
#include "cli/output.h"
#include "form/problem.h"
#include "formats/bank_text.h"
#include "search/cmpstr.h"
#include "store/file_io.h"

#ifndef DEMANDARO_VERSION
// A definition supplied by the build has to be a quoted string as this one is, since Main appends
// it to the version line as text.
#define DEMANDARO_VERSION "unknown"
#endif

namespace cli {

// ---- The commands too small for a file of their own.

int Check(Context& c, const Args& a) {
  const bool repair = a.Has("repair");
  // Refused before the bank is opened, so a mistyped command line touches no file.
  if (a.Has("remove-damaged") && !repair) return c.Usage("--remove-damaged goes with --repair");
  // A plain check opens the bank by the reading path and can run where writing is not permitted;
  // only --repair asks for the writing one. The descriptor lives until the function returns, so
  // the repair and the report after it work on the same open file.
  Descriptor fd(repair ? OpenBankForWriting(c.prefix) : OpenBank(c.prefix));
  if (fd.get() < 0) return kProblem;
  if (repair) {
    std::vector<std::string> changes;
    const bool mended = RepairBank(fd.get(), BankName(c.prefix), a.Has("remove-damaged"), changes);
    // The changes are copied out before the result is looked at: a repair that failed half-way has
    // still altered the bank, and the user must learn what was done.
    for (const std::string& change : changes) c.out += change + "\n";
    if (!mended) return kProblem;
  }
  // What is left, under the same lock: what the repair does not choose.
  const std::vector<std::string> findings = CheckBank(fd.get());
  for (const std::string& f : findings) c.out += f + "\n";
  // The status tells what is left, not what was found at first: a repair that mended everything
  // ends with 0.
  return findings.empty() ? kDone : kProblem;
}

namespace {

// The fields are added in the order of the column names that List passes to Emit: key, question,
// correct, then the answers. A change to one needs the same change to the other. BonaResp is given
// as stored, so a value outside 0 to 2 shows up as it is.
Row RecordRow(const registrero& r) {
  Row row;
  row.Key(r).Text("question", KampTeksto(r.Demando)).Number("correct", r.BonaResp);
  std::vector<Row> answers(3);
  for (int i = 0; i < 3; ++i)
    answers[static_cast<std::size_t>(i)].Text("", KampTeksto(r.Respondo[i]));
  return row.Array("answers", answers);
}

}  // namespace

// Collects every row before anything goes to the output, so a read error in the middle yields a
// message and no partial table. The format is settled first, which means a bad --format is
// reported without opening the bank.
int List(Context& c, const Args& a) {
  const std::optional<Format> format = ParseFormat(a, c.error);
  if (!format) return c.Usage();
  Descriptor fd(OpenBank(c.prefix));
  if (fd.get() < 0) return kProblem;
  const off_t size = store::Ops().size(fd.get());
  if (size < 0) {
    SayBox(PROBLEMTEKSTO("legi", BankName(c.prefix), errno));
    return kProblem;
  }
  // A trailing fragment is no record: check tells what it holds.
  const std::int64_t whole = size / static_cast<off_t>(REGISTRERO_GRANDO);
  std::vector<Row> rows;
  // The callback returns false to go on to the next record and true to end the scan, which it does
  // at the first index that is not a whole record.
  const bool read = store::ScanRecords(fd.get(), [&](const registrero& r, std::int64_t index) {
    if (index >= whole) return true;
    rows.push_back(RecordRow(r));
    return false;
  });
  // Part of a bank is no listing of it.
  if (!read) {
    // Kept at once, because building the file name for the message can allocate memory and so
    // change errno.
    const int error = errno;
    SayBox(PROBLEMTEKSTO("legi", BankName(c.prefix), error));
    return kProblem;
  }
  c.out += Emit(*format, a.Has("header"),
                "category\tnumber\tquestion\tcorrect\tanswer1\tanswer2\tanswer3", rows);
  // The note goes to standard error and leaves the status at 0, so a script reading the table gets
  // only records. Since records are counted from 1 here, the count of whole ones is also the
  // number of the last one.
  if (const off_t rest = size % static_cast<off_t>(REGISTRERO_GRANDO); rest != 0)
    Say("a trailing fragment of " + std::to_string(rest) + " bytes follows record " +
        std::to_string(whole) + ", not listed; 'check --repair' saves it and cuts it off");
  return kDone;
}

// Reading positions 0 and 1 unchecked relies on the table's bounds of exactly two arguments, which
// Main enforces. The texts are not fields of a record, so npos lifts the length limit, but
// BankText still refuses control characters. By the definition in the command's help, "ab" against
// "ab" gives 4: 1 for a, 1 for b and 2 for ab.
int Score(Context& c, const Args& a) {
  const auto one = BankText(c, a.positional()[0], "TEXT1", std::string::npos);
  if (!one) return c.Usage();
  const auto two = BankText(c, a.positional()[1], "TEXT2", std::string::npos);
  if (!two) return c.Usage();
  c.out = std::to_string(CMPSTRN(one->data(), one->size(), two->data(), two->size())) + "\n";
  return kDone;
}

namespace {

// The command nearest to a mistyped one, within two edits, or nothing.
const Command* Nearest(const std::string& typed) {
  const Command* best = nullptr;
  // One more than the greatest distance accepted, as the comparison below is strict. Among equally
  // near names the first in the table wins. An empty word gets no suggestion, because its distance
  // to a name is the name's length and the shortest, "add", is already 3 away.
  std::size_t bestDistance = 3;
  for (const Command& command : Commands()) {
    const std::string_view name = command.name;
    // One row of the edit-distance table is enough: after step i, row[j] is the number of edits
    // between the first i characters typed and the first j of the name. It starts as the row for
    // nothing typed, where reaching j characters takes j insertions.
    std::vector<std::size_t> row(name.size() + 1);
    for (std::size_t j = 0; j <= name.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= typed.size(); ++i) {
      std::size_t diagonal = row[0];
      row[0] = i;
      for (std::size_t j = 1; j <= name.size(); ++j) {
        // The old value is saved before it is overwritten, since the next column needs it as its
        // diagonal.
        const std::size_t above = row[j];
        // The cheapest of dropping a typed character, inserting one of the name's, and matching or
        // replacing. Swapped letters count as two replacements, so "shwo" is 2 from "show" and
        // still gets the suggestion.
        row[j] = std::min(
            {row[j] + 1, row[j - 1] + 1, diagonal + (typed[i - 1] == name[j - 1] ? 0 : 1)});
        diagonal = above;
      }
    }
    if (row[name.size()] < bestDistance) {
      bestDistance = row[name.size()];
      best = &command;
    }
  }
  return best;
}

// The typed word is escaped as a TSV field is, so control characters in it do not reach the
// terminal through the message.
std::string UnknownCommand(const std::string& typed) {
  std::string message = "unknown command " + formats::Tsv(typed);
  if (const Command* near = Nearest(typed))
    message += std::string("; did you mean ") + near->name + "?";
  return message;
}

std::string CommandHelp(const Command& command) {
  return std::string(kUsageLead) + command.synopsis + "\n\n" + command.help;
}

// A failed write turns success into kProblem, but a status that already reports a problem or bad
// usage is kept.
int Finish(Context& c, int status) {
  if (!c.out.empty() && std::fwrite(c.out.data(), 1, c.out.size(), stdout) != c.out.size())
    status = status == kDone ? kProblem : status;
  // Small outputs sit in the stdio buffer, so a full disk may show only at this flush; ferror also
  // catches a short write above whose flush then succeeds. Without this check a script would see
  // status 0 for output that was lost.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    Say(std::string("cannot write the output: ") + std::strerror(errno));
    if (status == kDone) status = kProblem;
  }
  return status;
}

}  // namespace

int Help(Context& c, const Args& a) {
  if (a.positional().empty()) {
    c.out = kGeneralHelp;
    return kDone;
  }
  for (const Command& command : Commands()) {
    if (a.positional()[0] == command.name) {
      c.out = CommandHelp(command);
      return kDone;
    }
  }
  // At this point the context's command is help itself, so its usage follows the message.
  return c.Usage(UnknownCommand(a.positional()[0]));
}

int Main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  Context c;
  std::optional<std::string> prefix;
  std::size_t i = 0;
  // Only options before the command are read here. The first word without a dash ends the loop,
  // and so does an empty word or a lone "-", which is then looked up as a command and refused.
  for (; i < args.size() && args[i].size() > 1 && args[i][0] == '-'; ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      c.out = kGeneralHelp;
      return Finish(c, kDone);
    }
    if (arg == "--version" || arg == "-V") {
      c.out = std::string("demandaro-cli ") + DEMANDARO_VERSION + "\n";
      return Finish(c, kDone);
    }
    if (arg == "--prefix" || arg.rfind("--prefix=", 0) == 0) {
      if (prefix) return c.Usage("--prefix given twice");
      if (arg == "--prefix") {
        if (i + 1 == args.size()) return c.Usage("--prefix needs a value");
        // The next word is taken as the value whatever it starts with, and the increment keeps the
        // loop from reading it as an option.
        prefix = args[++i];
      } else {
        // 9 is the length of "--prefix=". With nothing after the sign the prefix is set but empty,
        // so the default further down does not replace it.
        prefix = arg.substr(9);
      }
      continue;
    }
    return c.Usage("unknown option " + arg);
  }
  if (i == args.size()) return c.Usage("no command given");
  for (const Command& command : Commands())
    if (args[i] == command.name) c.command = &command;
  if (c.command == nullptr) return c.Usage(UnknownCommand(args[i]));

  // The global options are taken after the command too, where a shell user
  // adds them to a command line.
  std::vector<OptionRule> rules = c.command->options;
  rules.push_back({"prefix"});
  Args parsed;
  std::string error;
  if (!parsed.Parse({args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end()}, rules, error))
    return c.Usage(error);
  // Comes before the argument counts and the prefix are checked, so that "score --help" works
  // without its two texts.
  if (parsed.help()) {
    c.out = CommandHelp(*c.command);
    return Finish(c, kDone);
  }
  if (parsed.Has("prefix")) {
    // One prefix before the command and one after it are refused rather than letting either win,
    // as it decides which bank is written.
    if (prefix) return c.Usage("--prefix given twice");
    prefix = parsed.Value("prefix");
  }
  const std::size_t n = parsed.positional().size();
  // Has to come before the general count check, which would answer a search typed with a bare text
  // with no more than "too many arguments".
  if (n > 0 && c.command->mostArgs == 0 && c.command->run == Search)
    return c.Usage("search takes its texts as options: --question \"" +
                   formats::Tsv(parsed.positional()[0]) +
                   "\" for the question, --answer for an answer");
  if (n < c.command->leastArgs || n > c.command->mostArgs)
    return c.Usage(n < c.command->leastArgs ? "too few arguments" : "too many arguments");
  // The default goes through the same conversion and limit of 119 characters as a typed prefix.
  // When it fails, BankText has left the reason in the context, and the Usage call without a
  // message shows it.
  const auto bytes = BankText(c, prefix.value_or("C:\\MIRLOKAV"), "the prefix", 119);
  if (!bytes) return c.Usage();
  c.prefix = *bytes;
  // The command runs to its end before Finish is entered, so the output it collected is complete,
  // and it is written even when the status is a problem: the findings of check depend on that.
  return Finish(c, c.command->run(c, parsed));
}

}  // namespace cli
