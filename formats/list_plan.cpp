/*
 * Works out what importing a list would do to a bank while leaving the bank as it is.
 * PlanListLines parses a line, looks up its key and gathers the effects into batches; for each
 * batch MostAlike compares the lines that met no record with the bank's questions. The records
 * written so far outlive the batches, so a key repeated far down the list still meets its earlier
 * line.
 */
#include "formats/list_plan.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "formats/import_plan.h"
#include "search/near_duplicates.h"
#include "store/appliwindow.h"

namespace formats {

namespace {

// Lines whose effects are found and handed on at once: the rest of a long
// list is not held meanwhile.
constexpr std::size_t kLinesAtOnce = 16384;

}  // namespace

Reason NoteReason(lists::Rimarko::Speco speco) {
  switch (speco) {
    case lists::Rimarko::kTranchita:
      return {"the line is longer than 999 characters: each 999 of them are read as a line",
              "la linio estas pli longa ol 999 signoj: chiuj 999 el ili estas legataj kiel linio"};
    case lists::Rimarko::kNul:
      return {"a NUL byte ends the line's text: nothing after it on the line is read",
              "bajto NUL finas la tekston de la linio: nenio post ghi en la linio estas legata"};
    case lists::Rimarko::kNurCr:
      return {"the lines end in CR alone: each CR is read as a line end",
              "la linioj finighas per CR sola: chiu CR estas legata kiel fino de linio"};
    case lists::Rimarko::kSenFino: break;
  }
  return {"the last line has no line end: it is read all the same",
          "la lasta linio ne havas finon de linio: ghi estas legata tamen"};
}

std::vector<std::optional<Alike>> MostAlike(const std::vector<LineEffect>& effects,
                                            const std::vector<registrero>& bank) {
  std::vector<std::string_view> texts;
  std::vector<std::size_t> lineOf;
  search::AlikeOptions options;
  options.minSimilarity = kNearDuplicate;
  for (std::size_t i = 0; i < effects.size(); ++i) {
    // A line that meets a record is not compared. Texts are therefore numbered apart from lines:
    // if only effects 0 and 2 are new, lineOf is {0, 2}.
    if (effects[i].before) continue;
    texts.push_back(KampTeksto(effects[i].after.Demando));
    options.groups.push_back(0);
    lineOf.push_back(i);
  }
  const std::size_t firstRecorded = texts.size();
  for (const registrero& r : bank) {
    texts.push_back(KampTeksto(r.Demando));
    options.groups.push_back(1);
  }
  std::vector<std::optional<Alike>> alike(effects.size());
  if (firstRecorded == 0 || bank.empty()) return alike;
  // From the most alike down: the first pair of each new line is its best,
  // the earliest recorded question among equals.
  for (const search::AlikePair& p : search::FindAlikePairs(texts, options)) {
    // p.first must be a new line, as it indexes lineOf. The bank's texts follow the new ones: with
    // two new lines, text 5 is record 3.
    std::optional<Alike>& best = alike[lineOf[p.first]];
    if (!best) best = Alike{p.second - firstRecorded, p.similarity};
  }
  return alike;
}

lists::LineReader::Rezulto PlanListLines(lists::LineReader& reader,
                                         const std::vector<registrero>& bank,
                                         const LineBatch& batch) {
  std::unordered_map<std::string, std::size_t> firstOfKey;
  // Of records that share a key, try_emplace keeps the first.
  for (std::size_t i = 0; i < bank.size(); ++i) firstOfKey.try_emplace(ShlosiloDe(bank[i]), i);

  std::size_t line = 0;
  std::vector<LineEffect> effects;
  auto flush = [&] {
    // line already counts the whole batch: at 20000 lines with 3616 effects left, the first is
    // 16385.
    batch(line - effects.size() + 1, effects, MostAlike(effects, bank));
    effects.clear();
  };
  TAppliWindow parser(nullptr, "");
  std::unordered_map<std::string, registrero> written;  // by the lines so far
  char lineo[1000];
  std::size_t n = 0;
  lists::LineReader::Rezulto got;
  while ((got = reader.Legu(lineo, n)) == lists::LineReader::kLinio) {
    lineo[n - 1] = '\0';  // the line feed
    parser.Analizu(lineo);
    LineEffect e{std::nullopt, parser.r};
    const std::string key = ShlosiloDe(e.after);
    if (auto it = written.find(key); it != written.end())
      e.before = it->second;
    else if (auto b = firstOfKey.find(key); b != firstOfKey.end())
      e.before = bank[b->second];
    // After the lookup, or the line would meet its own record, and before e is moved from. A third
    // line with the key meets what the second wrote.
    written.insert_or_assign(key, e.after);
    effects.push_back(std::move(e));
    ++line;
    if (effects.size() == kLinesAtOnce) flush();
  }
  // Runs after a reading error too, so the lines read before it are still handed on.
  if (!effects.empty()) flush();
  return got;
}

}  // namespace formats
