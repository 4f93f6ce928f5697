/*
 * Holds the command-line interface as data: a table with one entry per command, and the help text
 * printed when no command is named. Main looks the typed word up in the table, hands the entry's
 * options to the parser, holds the number of positional arguments against the entry's bounds and
 * then calls its run function. Help and the search for a near spelling walk the same table, so a
 * command entered here is found by all of them. Synopsis and help are only printed; what a command
 * line may contain is decided by the options and the two counts beside them, so a change to one
 * side needs the matching change to the other.
 */
#include "cli/command_table.h"

#include "cli/backup.h"
#include "cli/check.h"
#include "cli/delete.h"
#include "cli/duplicates_command.h"
#include "cli/export.h"
#include "cli/form_commands.h"
#include "cli/import.h"

namespace cli {

namespace {

// In an option rule, a second field of false marks a flag that stands alone, as --header does,
// while --format is followed by a value; a third field, where there is one, is how often the
// option may be given, as with the three answers of add. The table below copies this vector into
// its entry on the first call of Commands(). That first call must therefore come after the objects
// at namespace scope are initialized, which holds once main is running, but not for a call made
// from another source file's static initializer.
const std::vector<OptionRule> kTableOptions = {{"format"}, {"header", false}};

}  // namespace

// The table is built on the first call and the same object is returned from then on, so a caller
// may keep a pointer to an entry: Main stores one in the context and Nearest hands one back. The
// entries are const and hold nothing about a particular run; Main copies the options before it
// adds its own to them. Names have to be unique, because the lookup in Main goes through the whole
// table and would end with the last match, while Help stops at the first one.
const std::vector<Command>& Commands() {
  // Each entry gives name, synopsis, help, options, least and most positional arguments, and the
  // function to run. The counts are checked before the function is called: score has 2 and 2, so
  // Score can read both texts without looking at the count. For show and delete, 0 to 2 covers
  // both CATEGORY NUMBER and --record N, so a single argument also passes that check and the
  // choice between the forms is left to the function. --prefix is missing on purpose from the
  // options, since Main adds it for each command. A help text ends with its own line feed, and a
  // synopsis does not, because CommandHelp adds the blank line between them.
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
       "show CATEGORY NUMBER | show --record N",
       "Prints the question card of the question with this key, as the box \"Slipo\" shows it.\n"
       "A key that is not recorded is an error. Every text is written as a TSV field is\n"
       "(control characters as \\xNN, a backslash as \\\\), so that none acts on a terminal.\n\n"
       "  --record N  the Nth record of the file instead, counted from 1 as check counts\n"
       "              them, whatever its key holds (a key check reports as damaged)\n",
       {{"record"}},
       0,
       2,
       Show},
      {"add",
       "add --category C [--number N] --question Q --answer A --answer B --answer C "
       "[--correct a|b|c] [--no-replace]",
       "Records the question as \"&Registru\" does: it replaces the recorded question with the\n"
       "same category and number, or is appended. Without a number, or with 0, it takes the\n"
       "next free number of its category (past 32767, the smallest free one). Prints the\n"
       "number recorded, once the record is on the disk. Creates the question file when there\n"
       "is none. Texts may not hold control characters, which no list file can carry. What a\n"
       "crash left is put right first and told on standard error: a trailing fragment is saved\n"
       "as check --repair saves it, and an interrupted delete is finished.\n\n"
       "  --category C  at most 15 characters\n"
       "  --number N    -32768 to 32767\n"
       "  --question Q  at most 200 characters\n"
       "  --answer A    three times, at most 60 characters each\n"
       "  --correct L   the correct answer: a (default), b or c\n"
       "  --no-replace  refuse, with exit status 1, to replace a recorded question of\n"
       "                another text; without it the replacement is said on standard\n"
       "                error (\"replaced geo 3\")\n",
       {{"category"},
        {"number"},
        {"question"},
        {"answer", true, 3},
        {"correct"},
        {"no-replace", false}},
       0,
       0,
       Add},
      {"export",
       "export [FILE] [--format lis|gift|aiken|moodlexml|html|csv] [--category C]...\n"
       "       [--number-range A-B] [--shuffle SEED] [--key] [--title T]\n"
       "       [--encoding cp1252|utf-8]",
       "lis (default): writes the list file as \"&Kreu liston\" does, to PREFIX.LIS or FILE,\n"
       "in Windows-1252, the list file's own encoding, or in UTF-8 with --encoding utf-8.\n"
       "gift, aiken, moodlexml: writes the bank in UTF-8 in the format of that name, to FILE\n"
       "or to standard output, the answers in the bank's order. GIFT and Moodle XML keep each\n"
       "question's key in its name, so that import gives the same bank back; Aiken has no\n"
       "place for a key, and import gives its questions the next free numbers of --category.\n"
       "GIFT escapes ~ = # { } : and the backslash with a backslash; Aiken has no escapes,\n"
       "so a question a platform would misread (\"U.S. capital?\" starts like an answer) is\n"
       "left out. A question with a control character other than a line break or TAB, which\n"
       "would act on a terminal and which no platform gives back, an empty answer, which a\n"
       "platform drops, or a correct answer not 0 to 2 is left out of all three. Each question\n"
       "left out is named on standard error.\n"
       "html: a printable test as one HTML page in UTF-8, to FILE or to standard output: the\n"
       "questions numbered, answers a) b) c), no question split across pages. A question whose\n"
       "correct answer is not 0 to 2 is printed with \"?\" in the key.\n"
       "csv: a spreadsheet in UTF-8 with a byte-order mark, commas and CR LF, under the header\n"
       "category,number,question,answer_a,answer_b,answer_c,correct (correct is a, b or c).\n"
       "  --category C        only this category; may be given more than once\n"
       "  --number-range A-B  only numbers A to B, inclusive (e.g. 1-20, -5--1)\n"
       "  --shuffle SEED      shuffle questions and answers; the same SEED gives the same test\n"
       "  --key               add the answer key on a page of its own\n"
       "  --title T           the page's title (default \"Testo\")\n"
       "  --encoding E        the list file's texts: cp1252 (default) or utf-8 (utf8)\n\n"
       "FILE is used as given, any name; backslashes are path separators and a leading drive\n"
       "letter stands for the working directory, as in the window program. Messages name it\n"
       "as given. FILE - is standard output. A file is replaced only once the new one is\n"
       "complete and on the disk; a symbolic link is kept and its target replaced. The\n"
       "question file itself is refused, under any name.\n",
       {{"format"},
        {"category", true, 1000},
        {"number-range"},
        {"shuffle"},
        {"key", false},
        {"title"},
        {"encoding"}},
       0,
       1,
       Export},
      {"import",
       "import [FILE] [--format lis|gift|aiken|moodlexml|csv] [--category C] [--trim-answers]\n"
       "       [--keep-copies] [--encoding auto|cp1252|utf-8]\n"
       "       [--dry-run [--output tsv|json] [--header]]",
       "lis: records every line of the list file PREFIX.LIS, or FILE, as \"Legu l&iston\"\n"
       "does, and prints how many lines it recorded.\n"
       "gift, aiken, moodlexml: records every multiple-choice question of FILE, a quiz in\n"
       "UTF-8 in the format of that name, as \"&Registru\" does, and prints how many of its\n"
       "questions the bank holds as FILE has them, unchanged ones included. A question\n"
       "without a key (a title \"<category> <number>\") takes the next free number of its\n"
       "category, counting the questions before it in FILE, unless its category, text,\n"
       "answers and correct answer are those of a recorded question (or of one before it in\n"
       "FILE): then it is that one, unchanged, and not recorded again, so that importing a\n"
       "file again records no copies. What does not fit a record (other than three answers\n"
       "or one correct answer, a text too long for its field, a character that Windows-1252\n"
       "lacks, a picture, another question type, a malformed block) is not recorded: it is\n"
       "named on standard error as FILE:LINE: REASON, the import goes on, and the exit status\n"
       "is 1. Line breaks and tabs in a text become one blank; letters fold as typed text\n"
       "does (ĉ is ch, ő is o). A GIFT text without a format is [moodle], the platforms'\n"
       "default: HTML tags off, entities decoded; a [markdown] one shows without its marks.\n"
       "A wrong answer's penalty (~%-50%) is not kept, which a note on standard error tells.\n"
       "A quiz larger than 64 MiB is not read.\n"
       "csv: the same for the rows of a spreadsheet in UTF-8 under the header of export's\n"
       "csv, its columns in any order, with commas or semicolons; an empty number takes the\n"
       "next free one. A file that is not UTF-8 throughout is refused whole.\n\n"
       "Without --format, FILE's name tells: .gift, .xml (Moodle XML), .aiken, .csv, .lis, in\n"
       "any case; any other name, and standard input, is a list file, with a warning when\n"
       "its first lines look like another format.\n\n"
       "  --category C  every question goes into category C, whatever the file names; a file\n"
       "                that names none, and Aiken, which cannot, need it\n"
       "  --trim-answers  a question of four or more answers keeps its correct one and the\n"
       "                first wrong ones in file order, three in all; each such question is\n"
       "                named on standard error as FILE:LINE: note: ..., which is no failure\n"
       "  --keep-copies records a question without a key even when the same question is\n"
       "                recorded: it takes the next free number\n"
       "  --dry-run     writes nothing; prints for each line or question what the import would\n"
       "                do: new, unchanged (the same question is recorded) or replaces (another\n"
       "                question has its key: that one follows, with the similarity of the two).\n"
       "                For a new line of a list file, the most alike recorded question follows\n"
       "                when their similarity is at least 0.8; a new question of a quiz is\n"
       "                near-duplicate when a recorded question of another key, or one before\n"
       "                it in FILE, is that alike, and that one follows. Each other question\n"
       "                comes with the similarity of the answers as duplicates measures it,\n"
       "                and their pairing when it is not the given order. TSV columns: line,\n"
       "                action, category, number, question, similarity, other category, other\n"
       "                number, other question, answers similarity, answers order. The import\n"
       "                records what it announced, as long as the bank does not change in\n"
       "                between.\n"
       "  --output F    the dry run's table: tsv (default) or json (--format tsv|json too)\n"
       "  --encoding E  how the list file's texts are written: auto (default), cp1252 or\n"
       "                utf-8 (utf8). A UTF-8 list has its texts converted as typed text is (ĉ is\n"
       "                ch, ŭ is ù, other marks dropped, otherwise ?) and its byte-order mark\n"
       "                skipped; a cp1252 one is read byte for byte. auto decides once, at the\n"
       "                first byte past ASCII (lines before it read the same either way): a\n"
       "                byte-order mark at the start of the file, or at least one multi-byte\n"
       "                UTF-8 sequence and no invalid one in that byte, the rest of its line\n"
       "                and whatever was read with them, make the whole file UTF-8; otherwise\n"
       "                it is cp1252.\n\n"
       "FILE is used as given, any name, and messages name it so. FILE - is standard input. The "
       "question file\n"
       "itself is refused, under any name. What is recorded from a list file is flushed to\n"
       "the disk every 8,192 records and at the end; a line that cannot be read or written\n"
       "stops the import, the lines before it stay recorded, and standard error tells how\n"
       "many. A quiz is planned under the lock that readers take, then recorded 4,096\n"
       "questions at a time under the lock that writers take, each key looked up again\n"
       "first: a question that the import numbered takes a new number when another program\n"
       "took its number meanwhile. A failure stops it the same way.\n",
       {{"dry-run", false},
        {"format"},
        {"output"},
        {"header", false},
        {"category"},
        {"trim-answers", false},
        {"encoding"},
        {"keep-copies", false}},
       0,
       1,
       Import},
      {"check",
       "check [--repair [--remove-damaged]]",
       "Reads the question file and reports what the window program silently lives with:\n"
       "a trailing fragment, keys that occur more than once, a correct answer (BonaResp)\n"
       "outside 0 to 2, text fields without a NUL within their width. Exit status 0 when\n"
       "there is nothing to report, 1 otherwise. Never writes, unless --repair is given.\n\n"
       "  --repair  first mends, under the lock that writers take, what needs no choice\n"
       "            between questions, and prints each change it made:\n"
       "            - a trailing fragment is saved to a side file beside the bank,\n"
       "              PREFIX.DAT.fragment-YYYYMMDD-HHMMSS (local time; -1, -2 ... is added\n"
       "              when that name is taken, so none is ever overwritten; with the bank's\n"
       "              mode), and cut off;\n"
       "            - a record that is a byte-identical copy of an earlier one with the same\n"
       "              key (what an interrupted delete leaves) is removed as delete removes\n"
       "              a record.\n"
       "            Then it reports what is left as check does: repeated keys with\n"
       "            different contents are listed, not touched (delete takes out the first).\n"
       "  --remove-damaged\n"
       "            with --repair, also saves every record reported by itself (a correct\n"
       "            answer outside 0 to 2, a text without its NUL) to one side file,\n"
       "            PREFIX.DAT.damaged-YYYYMMDD-HHMMSS, the records back to back as in\n"
       "            the bank, and then removes them as delete does. Without it they stay;\n"
       "            show --record N and delete --record N take one by its number.\n",
       {{"repair", false}, {"remove-damaged", false}},
       0,
       0,
       Check},
      {"delete",
       "delete CATEGORY NUMBER [--dry-run] | delete --record N [--dry-run]",
       "Takes out the question with this key that every lookup finds, the first record with\n"
       "it, and prints its card as show does, so that a mistaken delete can be put back with\n"
       "add. The last record is moved into the freed place and the file is cut by one record,\n"
       "so the last question takes the deleted one's place in the file order; when its key\n"
       "also occurs in between, those records each move up a place instead, so that no other\n"
       "key shows another question. Every step is on the disk before the next. A delete that\n"
       "was interrupted leaves the moved record also at the end, as a byte-identical copy\n"
       "that lookups never reach: every writer (and check --repair) first cuts it. A key\n"
       "that is not recorded is an error, and a file ending in a fragment is refused until\n"
       "check --repair has saved it.\n\n"
       "  --dry-run   prints the card of the question that would go, and writes nothing\n"
       "  --record N  takes out the Nth record instead, counted from 1 as check counts\n"
       "              them, whatever its key holds: a record whose key check reports as\n"
       "              damaged (a category without its NUL) cannot be named by its key\n",
       {{"dry-run", false}, {"record"}},
       0,
       2,
       Delete},
      {"backup",
       "backup [FILE|FOLDER] [--force]",
       "Copies the question file, as it is at one moment, to FILE, or beside the bank to\n"
       "PREFIX-YYYYMMDD-HHMMSS.DAT (local time; -1, -2 ... is added when that name is taken),\n"
       "or under that name into FOLDER, a folder that is there.\n"
       "The copy is made under the lock that readers take, so that no record is caught\n"
       "half-way through another program's rewrite, written to an unnamed file, put on the\n"
       "disk and only then given a name that is free, so that backups at once never overwrite\n"
       "one another. It has the bank's permission bits, less the umask's. Prints how many\n"
       "records it copied, and where.\n\n"
       "  --force  replace FILE when it is already there (without it, that is an error)\n\n"
       "FILE is a name as the window program would take it. The question file itself is\n"
       "refused, under any name, --force or not.\n",
       {{"force", false}},
       0,
       1,
       Backup},
      {"list", "list [--format tsv|json] [--header]",
       "Prints every record in file order: category, number, question, correct (the index 0\n"
       "to 2 of the correct answer, as the list file holds it), the three answers. A trailing\n"
       "fragment is not a record: it is not listed, and standard error says it follows.\n",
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
  // A reference is enough here, as the vector has static storage and is const: it cannot grow, so
  // the addresses of its entries stay the same for the rest of the run. Returning it by value
  // would copy each option list on every call and leave the pointers that Main and Nearest take
  // pointing into a temporary that is gone after their loops.
  return commands;
}

const char kGeneralHelp[] =
    "usage: demandaro-cli [--prefix PREFIX] COMMAND [ARGS]\n"
    "       demandaro-cli -h | --help | -V | --version\n"
    "\n"
    "The scripting companion of demandaro: the window program's commands on its question\n"
    "file PREFIX.DAT. PREFIX is a storage prefix exactly as typed into \"Diskstokejo\"\n"
    "(default C:\\MIRLOKAV, which means ./MIRLOKAV.DAT); --prefix may also follow the\n"
    "command. Messages name files by their paths, as ls shows them.\n"
    "\n"
    "Commands:\n"
    "  search      rank the bank by likeness to a question, as \"&Serchu\" does\n"
    "  show        print a question card, as \"Slipo\" shows it\n"
    "  add         record a question, as \"&Registru\" does\n"
    "  export      write the list file, the bank as GIFT, Aiken or Moodle XML, or a test\n"
    "  import      record a list file or a GIFT, Aiken or Moodle XML quiz, or preview it\n"
    "  check       report what is wrong in the question file, or mend it\n"
    "  delete      take a question out of the bank\n"
    "  backup      copy the bank consistently to a file\n"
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
    "undefined (0x81 0x8d 0x8f 0x90 0x9d) read as. JSON, and the keys that messages and\n"
    "check quote, write them as \\u00NN; the cards of show and delete escape their texts\n"
    "as TSV fields are, so that no text of a bank acts on a terminal.\n"
    "\n"
    "Exit status: 0 done, 1 when the program reported a problem (on standard error), 2 on\n"
    "bad usage. 'demandaro-cli COMMAND --help' tells more about a command.\n";

}  // namespace cli
