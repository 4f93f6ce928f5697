#include "cli/form_commands.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/headless/headless_form.h"
#include "cli/bank.h"
#include "cli/delete.h"
#include "cli/output.h"
#include "form/identifiers.h"
#include "form/problem.h"
#include "formats/bank_text.h"
#include "lists/list_content.h"
#include "search/ranking_entries.h"
#include "store/file_lock.h"

namespace cli {

int Search(Context& c, const Args& a) {
  const auto question = BankText(c, a.Value("question").value_or(""), "the question", 200);
  if (!question) return c.Usage();
  std::vector<std::string> answers;
  for (const std::string& s : a.Values("answer")) {
    const auto answer = BankText(c, s, "an answer", 60);
    if (!answer) return c.Usage();
    answers.push_back(*answer);
  }
  answers.resize(3);
  std::vector<std::string> weights(4, "1");
  if (const auto w = a.Value("weights")) {
    std::vector<std::string> parts(1);
    for (char ch : *w) {
      if (ch == ',')
        parts.emplace_back();
      else
        parts.back().push_back(ch);
    }
    if (parts.size() != 4) return c.Usage("--weights takes four weights: ND_TD,NR_TD,ND_TR,NR_TR");
    for (std::size_t i = 0; i < 4; ++i) {
      const auto weight = BankText(c, parts[i], "a weight", 119);
      if (!weight) return c.Usage();
      weights[i] = *weight;
    }
  }
  std::size_t limit = NBRSIMIL;
  if (const auto l = a.Value("limit")) {
    const auto n = formats::ParseInt16(*l);
    if (!n || *n < 0 || (*l)[0] == '+' || (*l)[0] == '-')
      return c.Usage("--limit takes a number from 0 to 32767");
    limit = static_cast<std::size_t>(*n);
  }
  const std::optional<Format> format = ParseFormat(a, c.error);
  if (!format) return c.Usage();
  if (!BankThere(c.prefix)) return kProblem;

  NURLEGE = true;  // a search only reads the bank
  HeadlessForm form(c.prefix);
  if (Problems(form)) return kProblem;
  form.Set(ID_DEMANDO, *question);
  for (int i = 0; i < 3; ++i) form.Set(ID_RESPONDO1 + i, answers[static_cast<std::size_t>(i)]);
  const int weightFields[4] = {ID_SNDTD, ID_SNRTD, ID_SNDTR, ID_SNRTR};
  for (int i = 0; i < 4; ++i) form.Set(weightFields[i], weights[static_cast<std::size_t>(i)]);
  TMessage msg;
  TAppliWindow& wnd = form.wnd();
  // One command, one reading of the bank: the entries' records come from
  // the ranking's own scan, and no key index is made for it.
  wnd.uzuIndekson = false;
  std::vector<Row> rows;
  {
    // The ranking and the texts of its entries under one shared lock, as
    // the window's "&Serchu" reads them.
    const store::FileLock lock = wnd.Shlosu(store::Lock::kShared);
    if (lock.held()) {
      wnd.Serchu(msg);
      // The list window's reading of the ranking: entries from 0 while the
      // score is 1 or more, each looked up by its key.
      search::TRAIRURANGIGON(wnd, [&](const simil& e, const registrero& r) {
        if (rows.size() >= limit) return true;
        Row row;
        rows.push_back(row.Number("score", e.sim).Key(r).Text("question", KampTeksto(r.Demando)));
        return false;
      });
    }
  }  // a box shown under the lock comes now
  if (Problems(form)) return kProblem;
  c.out += Emit(*format, a.Has("header"), "score\tcategory\tnumber\tquestion", rows);
  return kDone;
}

int Show(Context& c, const Args& a) {
  if (a.Has("record")) {
    const auto position = RecordArgument(c, a);
    return position ? ShowRecord(c, *position) : c.Usage();
  }
  if (a.positional().size() != 2) return c.Usage("show takes CATEGORY NUMBER, or --record N");
  const auto category = BankText(c, a.positional()[0], "the category", 15);
  if (!category) return c.Usage();
  const auto number = formats::ParseInt16(a.positional()[1]);
  if (!number) return c.Usage("NUMBER is a whole number from -32768 to 32767");
  if (!BankThere(c.prefix)) return kProblem;

  NURLEGE = true;  // showing only reads the bank
  HeadlessForm form(c.prefix);
  if (Problems(form)) return kProblem;
  registrero r = KeyRecord(*category, *number);
  form.wnd().unuopajSerchoj = true;  // one lookup: no key index for it
  if (!form.wnd().LeguRegistreron(&r)) {
    if (Problems(form)) return kProblem;
    if (const int error = form.wnd().LegEraro()) {
      SayBox(PROBLEMTEKSTO("legi", BankName(c.prefix), error));
      return kProblem;
    }
    Say("no question with the key " + KeyText(r) + " in " + ShownPath(BankName(c.prefix)));
    return kProblem;
  }
  // The card "Slipo" shows, its texts made safe for a terminal.
  c.out = CardText(r);
  return kDone;
}

int Add(Context& c, const Args& a) {
  if (!a.Has("category") || !a.Has("question"))
    return c.Usage("add needs --category and --question");
  const auto category = BankText(c, *a.Value("category"), "the category", 15);
  if (!category) return c.Usage();
  const auto question = BankText(c, *a.Value("question"), "the question", 200);
  if (!question) return c.Usage();
  const std::vector<std::string> given = a.Values("answer");
  if (given.size() != 3) return c.Usage("add needs three answers, each with --answer");
  std::vector<std::string> answers;
  for (const std::string& s : given) {
    const auto answer = BankText(c, s, "an answer", 60);
    if (!answer) return c.Usage();
    answers.push_back(*answer);
  }
  const std::string correct = a.Value("correct").value_or("a");
  if (correct.size() != 1 || correct[0] < 'a' || correct[0] > 'c')
    return c.Usage("--correct is a, b or c");
  std::string numberText;
  if (const auto n = a.Value("number")) {
    const auto number = formats::ParseInt16(*n);
    if (!number) return c.Usage("--number is a whole number from -32768 to 32767");
    // 0 asks for the next free number, as an empty field does.
    if (*number != 0) numberText = std::to_string(*number);
  }

  // A missing question file is created, as the window program creates it.
  HeadlessForm form(c.prefix);
  if (Problems(form)) return kProblem;
  form.Set(ID_KATEG, *category);
  form.Set(ID_NOMBRO, numberText);
  form.Set(ID_DEMANDO, *question);
  for (int i = 0; i < 3; ++i) {
    form.Set(ID_RESPONDO1 + i, answers[static_cast<std::size_t>(i)]);
    form.Check(ID_RESP1BONA + i, correct[0] - 'a' == i ? 1 : 0);
  }
  // Without the automatic clearing the form keeps the number it recorded.
  form.Check(ID_AUTOFORVISHO, 0);
  // A number and one lookup: no key index for them.
  form.wnd().unuopajSerchoj = true;
  TMessage msg;
  TAppliWindow& wnd = form.wnd();
  bool replaced = false, stopped = false;
  {
    // What the key holds is read under the lock "&Registru" takes, so that
    // what is said is what it replaced.
    const store::FileLock lock = wnd.Shlosu(store::Lock::kExclusive);
    stopped = !lock.held();
    if (!stopped && !numberText.empty()) {
      registrero old = KeyRecord(*category, static_cast<std::int16_t>(std::stoi(numberText)));
      const bool recorded = wnd.LeguRegistreron(&old) != 0;
      wnd.PleniguRegistreron();
      // The same question again changes nothing and replaces nothing.
      replaced = recorded && !SameQuestion(old, wnd.r);
      if (!recorded && wnd.LegEraro() != 0) {
        SayBox(PROBLEMTEKSTO("legi", BankName(c.prefix), wnd.LegEraro()));
        stopped = true;
      } else if (replaced && a.Has("no-replace")) {
        Say(Shown(KampTeksto(old.Kateg)) + " " + std::to_string(old.Nombro) +
            " holds another question; --no-replace keeps it");
        stopped = true;
      }
    }
    if (!stopped) wnd.Registru(msg);
  }  // a box shown under the lock comes now
  if (Problems(form) || stopped) return kProblem;
  if (replaced)
    Say("replaced " + Shown(KampTeksto(wnd.r.Kateg)) + " " + std::to_string(wnd.r.Nombro));
  c.out = std::to_string(wnd.r.Nombro) + "\n";
  return kDone;
}

}  // namespace cli
