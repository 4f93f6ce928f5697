#include "cli/commands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "cli/args.h"
#include "cli/bank.h"
#include "cli/check.h"
#include "cli/command.h"
#include "cli/duplicates_command.h"
#include "cli/export.h"
#include "cli/form_commands.h"
#include "cli/import.h"
#include "cli/output.h"
#include "cli/text.h"
#include "search/cmpstr.h"
#include "store/file_io.h"

#ifndef DEMANDARO_VERSION
#define DEMANDARO_VERSION "unknown"
#endif

namespace cli {

namespace {

// ---- The commands too small for a file of their own.

int Check(Context& c, const Args&) {
  Descriptor fd(OpenBank(c.prefix));
  if (fd.get() < 0) return kProblem;
  const std::vector<std::string> findings = CheckBank(fd.get());
  for (const std::string& f : findings) c.out += f + "\n";
  return findings.empty() ? kDone : kProblem;
}

Row RecordRow(const registrero& r) {
  Row row;
  row.Key(r).Text("question", KampTeksto(r.Demando)).Number("correct", r.BonaResp);
  std::vector<Row> answers(3);
  for (int i = 0; i < 3; ++i)
    answers[static_cast<std::size_t>(i)].Text("", KampTeksto(r.Respondo[i]));
  return row.Array("answers", answers);
}

int List(Context& c, const Args& a) {
  const std::optional<Format> format = ParseFormat(a, c.error);
  if (!format) return c.Usage();
  Descriptor fd(OpenBank(c.prefix));
  if (fd.get() < 0) return kProblem;
  std::vector<Row> rows;
  store::ScanRecords(fd.get(), [&](const registrero& r, std::int64_t) {
    rows.push_back(RecordRow(r));
    return false;
  });
  c.out += Emit(*format, a.Has("header"),
                "category\tnumber\tquestion\tcorrect\tanswer1\tanswer2\tanswer3", rows);
  return kDone;
}

int Score(Context& c, const Args& a) {
  const auto one = BankText(c, a.positional()[0], "TEXT1", std::string::npos);
  if (!one) return c.Usage();
  const auto two = BankText(c, a.positional()[1], "TEXT2", std::string::npos);
  if (!two) return c.Usage();
  c.out = std::to_string(CMPSTRN(one->data(), one->size(), two->data(), two->size())) + "\n";
  return kDone;
}

int Help(Context& c, const Args& a);

// ---- The table of commands.

const std::vector<OptionRule> kTableOptions = {{"format"}, {"header", false}};

const std::vector<Command>& Commands() {
  static const std::vector<Command> commands = {
      {"search",
       "search [--question TEXT] [--answer TEXT]... [--weights ND_TD,NR_TD,ND_TR,NR_TR] "
       "[--limit N] [--format tsv|json] [--header]",
       "Ranks the bank as \"&Serchu\" does with the form holding these texts and weights, and\n"
       "prints each ranking entry with a score of 1 or more, best first: score, category,\n"
       "number, question.\n\n"
       "  --question TEXT   the new question (at most 200 characters)\n"
       "  --answer TEXT     a new answer (at most 60 characters); up to three\n"
       "  --weights W,W,W,W the grid's weights, each as its field reads it (default 1,1,1,1):\n"
       "                    new question or new answers (ND, NR) against the found question\n"
       "                    or its answers (TD, TR)\n"
       "  --limit N         at most N entries (default 500, the whole ranking)\n"
       "  --format F        tsv (default) or json\n"
       "  --header          a first line naming the TSV columns\n",
       {{"question"}, {"answer", true, 3}, {"weights"}, {"limit"}, {"format"}, {"header", false}},
       0,
       0,
       Search},
      {"show",
       "show CATEGORY NUMBER",
       "Prints the question card of the question with this key, as the box \"Slipo\" shows it.\n"
       "A key that is not recorded is an error.\n",
       {},
       2,
       2,
       Show},
      {"add",
       "add --category C [--number N] --question Q --answer A --answer B --answer C "
       "[--correct a|b|c]",
       "Records the question as \"&Registru\" does: it replaces the recorded question with the\n"
       "same category and number, or is appended. Without a number, or with 0, it takes the\n"
       "next free number of its category. Prints the number recorded. Creates the question\n"
       "file when there is none.\n\n"
       "  --category C  at most 15 characters\n"
       "  --number N    -32768 to 32767\n"
       "  --question Q  at most 200 characters\n"
       "  --answer A    three times, at most 60 characters each\n"
       "  --correct L   the correct answer: a (default), b or c\n",
       {{"category"}, {"number"}, {"question"}, {"answer", true, 3}, {"correct"}},
       0,
       0,
       Add},
      {"export",
       "export [FILE] [--format lis|gift|aiken|html] [--category C]... [--number-range A-B]\n"
       "       [--shuffle SEED] [--key] [--title T]",
       "lis (default): writes the list file as \"&Kreu liston\" does, to PREFIX.LIS or FILE.\n"
       "gift, aiken: writes the bank in UTF-8 in the plain-text format of that name, to FILE\n"
       "or to standard output. GIFT escapes ~ = # { } : and the backslash with a backslash;\n"
       "Aiken has no escapes, so a question it would misread is left out. A question whose\n"
       "correct answer is not 0 to 2 is left out of both. Each question left out is named on\n"
       "standard error.\n"
       "html: a printable test as one HTML page in UTF-8, to FILE or to standard output: the\n"
       "questions numbered, answers a) b) c), no question split across pages. A question whose\n"
       "correct answer is not 0 to 2 is printed with \"?\" in the key.\n"
       "  --category C        only this category; may be given more than once\n"
       "  --number-range A-B  only numbers A to B, inclusive (e.g. 1-20, -5--1)\n"
       "  --shuffle SEED      shuffle questions and answers; the same SEED gives the same test\n"
       "  --key               add the answer key on a page of its own\n"
       "  --title T           the page's title (default \"Testo\")\n\n"
       "FILE is a name as the window program would take it: Windows-1252, backslashes are\n"
       "path separators and a leading drive letter stands for the working directory. FILE -\n"
       "is standard output.\n",
       {{"format"},
        {"category", true, 1000},
        {"number-range"},
        {"shuffle"},
        {"key", false},
        {"title"}},
       0,
       1,
       Export},
      {"import",
       "import [FILE] [--dry-run [--format tsv|json] [--header]]",
       "Records every line of the list file PREFIX.LIS, or FILE, as \"Legu l&iston\" does, and\n"
       "prints how many lines it recorded.\n\n"
       "  --dry-run  writes nothing; prints for each line what the import would do: new,\n"
       "             unchanged (the same question is recorded) or replaces (another question\n"
       "             has its key: that one follows, with the similarity of the two), and for a\n"
       "             new line the most alike recorded question when the similarity of their\n"
       "             questions is at least 0.8. Each other question comes with the\n"
       "             similarity of the answers as duplicates measures it, and their pairing\n"
       "             when it is not the given order. TSV columns: line, action, category,\n"
       "             number, question, similarity, other category, other number, other\n"
       "             question, answers similarity, answers order.\n\n"
       "FILE - is standard input.\n",
       {{"dry-run", false}, {"format"}, {"header", false}},
       0,
       1,
       Import},
      {"check",
       "check",
       "Reads the question file and reports what the window program silently lives with:\n"
       "a trailing fragment, keys that occur more than once, a correct answer (BonaResp)\n"
       "outside 0 to 2, text fields without a NUL within their width. Exit status 0 when\n"
       "there is nothing to report, 1 otherwise. Never writes.\n",
       {},
       0,
       0,
       Check},
      {"list", "list [--format tsv|json] [--header]",
       "Prints every record in file order: category, number, question, correct (the index 0\n"
       "to 2 of the correct answer, as the list file holds it), the three answers.\n",
       kTableOptions, 0, 0, List},
      {"score",
       "score TEXT1 TEXT2",
       "Prints CMPSTR of the two texts: the sum, over every pair of equal substrings, of their\n"
       "length. Use -- before texts that start with a dash.\n",
       {},
       2,
       2,
       Score},
      {"duplicates",
       "duplicates [--min-similarity P] [--by question|answers|both] [--format tsv|json] "
       "[--header]",
       "Lists every pair of recorded questions that are alike, from the most alike down.\n"
       "Similarity = CMPSTR(a, b) / sqrt(CMPSTR(a, a) * CMPSTR(b, b)), from 0 to 1, 1 for\n"
       "identical texts. The answers of two questions are as alike as their best pairing:\n"
       "the greatest mean, over the six ways to pair the three answers, of the pairs'\n"
       "similarity, two empty answers counting 1; the same answers in another order score 1.\n"
       "Empty questions are left out. Columns: similarity of the questions, then record\n"
       "(counted from 1), category, number and question of each question of the pair, then\n"
       "the similarity of the answers and, when their best pairing is not the given order,\n"
       "the second question's answers paired with the first's a, b and c (e.g. cab). JSON\n"
       "always gives that pairing.\n\n"
       "  --min-similarity P  the least similarity listed, 0 to 1 (default 0.8)\n"
       "  --by W              what must reach it: question (default), answers, or both;\n"
       "                      pairs are sorted by it, by the lower figure for both\n",
       {{"min-similarity"}, {"by"}, {"format"}, {"header", false}},
       0,
       0,
       Duplicates},
      {"help",
       "help [COMMAND]",
       "Prints the general help, or the help of COMMAND (the same as COMMAND --help).\n",
       {},
       0,
       1,
       Help},
  };
  return commands;
}

constexpr const char kGeneralHelp[] =
    "usage: demandaro-cli [--prefix PREFIX] COMMAND [ARGS]\n"
    "       demandaro-cli -h | --help | -V | --version\n"
    "\n"
    "The scripting companion of demandaro: the window program's commands on its question\n"
    "file PREFIX.DAT. PREFIX is a storage prefix exactly as typed into \"Diskstokejo\"\n"
    "(default C:\\MIRLOKAV, which means ./MIRLOKAV.DAT).\n"
    "\n"
    "Commands:\n"
    "  search      rank the bank by likeness to a question, as \"&Serchu\" does\n"
    "  show        print a question card, as \"Slipo\" shows it\n"
    "  add         record a question, as \"&Registru\" does\n"
    "  export      write the list file, the bank as GIFT or Aiken, or a printable test\n"
    "  import      record every line of a list file, or show what that would do\n"
    "  check       report what is wrong in the question file\n"
    "  list        print every record in file order\n"
    "  score       print the CMPSTR score of two texts\n"
    "  duplicates  list the pairs of alike questions\n"
    "  help        print this help, or the help of a command\n"
    "\n"
    "Texts are UTF-8; the bank holds Windows-1252, and the Esperanto letters take their\n"
    "h-spelling (ĉ ĝ ĥ ĵ ŝ ŭ become ch gh hh jh sh ù). Another character that Windows-1252\n"
    "lacks is an error. TSV fields write backslash, tab, line feed and carriage return as\n"
    "\\\\ \\t \\n \\r, and every other control character as \\xNN, its code point in hex:\n"
    "00-1f, 7f, and the C1 controls 80-9f, which is what the five bytes Windows-1252 leaves\n"
    "undefined (0x81 0x8d 0x8f 0x90 0x9d) read as.\n"
    "\n"
    "Exit status: 0 done, 1 when the program reported a problem (on standard error), 2 on\n"
    "bad usage. 'demandaro-cli COMMAND --help' tells more about a command.\n";

std::string CommandHelp(const Command& command) {
  return std::string(kUsageLead) + command.synopsis + "\n\n" + command.help;
}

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
  return c.Usage("unknown command " + a.positional()[0]);
}

int Finish(Context& c, int status) {
  if (!c.out.empty() && std::fwrite(c.out.data(), 1, c.out.size(), stdout) != c.out.size())
    status = status == kDone ? kProblem : status;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    Say(std::string("cannot write the output: ") + std::strerror(errno));
    if (status == kDone) status = kProblem;
  }
  return status;
}

}  // namespace

int Main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  Context c;
  std::optional<std::string> prefix;
  std::size_t i = 0;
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
        prefix = args[++i];
      } else {
        prefix = arg.substr(9);
      }
      continue;
    }
    return c.Usage("unknown option " + arg);
  }
  if (i == args.size()) return c.Usage("no command given");
  for (const Command& command : Commands())
    if (args[i] == command.name) c.command = &command;
  if (c.command == nullptr) return c.Usage("unknown command " + args[i]);

  Args parsed;
  std::string error;
  if (!parsed.Parse({args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end()},
                    c.command->options, error))
    return c.Usage(error);
  if (parsed.help()) {
    c.out = CommandHelp(*c.command);
    return Finish(c, kDone);
  }
  const std::size_t n = parsed.positional().size();
  if (n < c.command->leastArgs || n > c.command->mostArgs)
    return c.Usage(n < c.command->leastArgs ? "too few arguments" : "too many arguments");
  const auto bytes = BankText(c, prefix.value_or("C:\\MIRLOKAV"), "the prefix", 119);
  if (!bytes) return c.Usage();
  c.prefix = *bytes;
  return Finish(c, c.command->run(c, parsed));
}

}  // namespace cli
