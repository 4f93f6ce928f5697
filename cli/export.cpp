/*
 * Turns the bank into a list file, quiz text, CSV or a printable HTML test, and sends it to
 * standard output or a file. Export settles the arguments first, so a usage error comes before the
 * bank is opened. After that there are two paths: the list format works through a HeadlessForm,
 * while the other formats load all records into memory and build the whole text before any of it
 * goes out. On both paths, standard output is compared with the open bank before c.out is filled.
 */
#include "cli/export.h"

#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/headless/headless_form.h"
#include "cli/bank.h"
#include "cli/output.h"
#include "form/problem.h"
#include "formats/bank_text.h"
#include "formats/csv_format.h"
#include "formats/html_quiz.h"
#include "formats/plain_formats.h"
#include "lists/list_file.h"
#include "lists/list_io.h"
#include "store/appliwindow.h"
#include "store/storage_path.h"

namespace cli {

namespace {

// As the list file is written: whole or not at all, never over the bank.
bool WriteTextFile(const std::string& name, const std::string& path, const std::string& text,
                   int bankFd) {
  // The steps run in this order and stop at the first that fails, so verbo() and kialo() are read
  // from the writer right after that step. bankFd goes in at the start, when the path is opened.
  lists::ListWriter out;
  if (!out.KomencuVoje(path, bankFd) || !out.Skribu(text) || !out.Finu()) {
    SayBox(PROBLEMTEKSTO(out.verbo(), name, out.kialo()));
    return false;
  }
  return true;
}

// Standard output that is the question file (`export - >> B.DAT`) would
// write text over its records: refused, as an import refuses such input.
bool OutputIsBank(int bankFd) {
  // Descriptors are compared, not names, because a shell redirection leaves no path to look at.
  if (!lists::SamaDosiero(STDOUT_FILENO, bankFd)) return false;
  SayBox(PROBLEMTEKSTO("skribi", "/dev/stdout", lists::kEstasLaDemandaro));
  return true;
}

// Options that were not given leave the quiz's defaults alone. On false the reason is expected in
// c.error, as Export then calls Usage with no text of its own.
bool ParseQuizOptions(Context& c, const Args& a, formats::HtmlQuizOptions& quiz) {
  for (const std::string& v : a.Values("category")) {
    const auto category = BankText(c, v, "the category", 15);
    if (!category) return false;
    quiz.categories.push_back(*category);
  }
  if (const auto v = a.Value("number-range")) {
    quiz.numbers = formats::ParseNumberRange(*v);
    if (!quiz.numbers) {
      c.error = "--number-range is A-B with A <= B, each from -32768 to 32767";
      return false;
    }
  }
  if (const auto v = a.Value("shuffle")) {
    quiz.shuffleSeed = formats::ParseSeed(*v);
    if (!quiz.shuffleSeed) {
      c.error = "--shuffle takes a number from 0 to 18446744073709551615";
      return false;
    }
  }
  quiz.key = a.Has("key");
  if (const auto v = a.Value("title")) quiz.title = *v;
  return true;
}

}  // namespace

int Export(Context& c, const Args& a) {
  const std::string format = a.Value("format").value_or("lis");
  if (format != "lis" && format != "gift" && format != "aiken" && format != "moodlexml" &&
      format != "html" && format != "csv")
    return c.Usage("--format is lis, gift, aiken, moodlexml, html or csv, not " + format);
  // An empty file is not the same as "-". Without FILE, lis in UTF-8 goes to the bank's .LIS name,
  // while the other formats go to standard output.
  std::optional<std::string> file;
  std::string path;
  if (!FileArgument(c, a, file, path)) return c.Usage();
  const std::string encoding = Encoding(a, "cp1252");
  // The test is whether the option was given, not its value: even --encoding utf-8 with csv is a
  // usage error.
  if (a.Has("encoding") && format != "lis")
    return c.Usage("--encoding goes with --format lis: the other formats are UTF-8");
  if (encoding != "cp1252" && encoding != "utf-8")
    return c.Usage("--encoding is cp1252 or utf-8, not " + encoding);
  const lists::Kodo kodo = encoding == "utf-8" ? lists::Kodo::kUtf8 : lists::Kodo::kCp1252;
  const bool quizOptions = a.Has("category") || a.Has("number-range") || a.Has("shuffle") ||
                           a.Has("key") || a.Has("title");
  if (format != "html" && quizOptions)
    return c.Usage(
        "--category, --number-range, --shuffle, --key and --title go with --format html");
  formats::HtmlQuizOptions quiz;
  if (format == "html" && !ParseQuizOptions(c, a, quiz)) return c.Usage();

  if (format == "lis") {
    // Asked before the form is built, so a prefix with no bank ends the command here.
    if (!BankThere(c.prefix)) return kProblem;
    NURLEGE = true;  // an export only reads the bank
    HeadlessForm form(c.prefix);
    if (Problems(form)) return kProblem;
    TMessage msg;
    if (file == "-") {
      if (OutputIsBank(form.wnd().fd.get())) return kProblem;
      // Problems comes first in the condition below, so it is called even when made is false.
      const bool made = lists::ListoTeksto(form.wnd(), c.out, kodo);
      return Problems(form) || !made ? kProblem : kDone;
    }
    // "-" has been dealt with, so file is a real name here. KreuListon takes no encoding, so UTF-8
    // without FILE must go through Eksportu, which wants both the name for messages and the mapped
    // path.
    if (file)
      lists::Eksportu(form.wnd(), *file, path, kodo);
    else if (kodo == lists::Kodo::kUtf8)
      lists::Eksportu(form.wnd(), StorageFileName(c.prefix, ".LIS"),
                      MapStoragePath(StorageFileName(c.prefix, ".LIS")), kodo);
    else
      form.wnd().KreuListon(msg);
    // The calls above hand back nothing that is looked at: a failure is known only from Problems.
    return Problems(form) ? kProblem : kDone;
  }

  // The descriptor stays open after the records are read, because both ways out below compare
  // their target with it.
  Descriptor fd(OpenBank(c.prefix));
  if (fd.get() < 0) return kProblem;
  std::vector<registrero> records;
  if (!ReadAll(fd.get(), BankName(c.prefix), records)) return kProblem;
  std::vector<formats::LeftOut> leftOut;
  // Aiken is the last arm with no test of its own: a format added to the check at the top but not
  // here would come out as Aiken. WriteHtmlQuiz fills no leftOut, so the Moodle name that html
  // falls to below is not shown.
  const std::string text = format == "html"        ? formats::WriteHtmlQuiz(records, quiz)
                           : format == "gift"      ? formats::WriteGift(records, leftOut)
                           : format == "moodlexml" ? formats::WriteMoodleXml(records, leftOut)
                           : format == "csv"       ? formats::WriteCsv(records, leftOut)
                                                   : formats::WriteAiken(records, leftOut);
  const std::string shown = format == "gift"    ? "the GIFT text"
                            : format == "aiken" ? "the Aiken text"
                            : format == "csv"   ? "the CSV file"
                                                : "the Moodle XML file";
  // The index counts from 0 and the message from 1, so index 0 is "record 1". Records left out are
  // only reported: the export goes on and can still return kDone.
  for (const formats::LeftOut& l : leftOut)
    Say("left out of " + shown + ": record " + std::to_string(l.index + 1) + ", key " +
        KeyText(records[l.index]) + ": " + l.reason);
  // A test of no question is no test: said, and not written. (A quiz of none
  // is an empty text, as the list file of an empty bank is.)
  if (format == "html" && std::none_of(records.begin(), records.end(), [&](const registrero& r) {
        return formats::HtmlQuizSelects(r, quiz);
      })) {
    // none_of is true for no records at all, so an empty bank lands here too and gets its own
    // message.
    Say(records.empty() ? "no question to print: " + ShownPath(BankName(c.prefix)) + " is empty"
                        : std::string("no question matched the categories and numbers asked "
                                      "for; nothing written"));
    return kProblem;
  }
  if (!file || file == "-") {
    if (OutputIsBank(fd.get())) return kProblem;
    c.out = text;
    return kDone;
  }
  return WriteTextFile(*file, path, text, fd.get()) ? kDone : kProblem;
}

}  // namespace cli
