#include "formats/import_plan.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "search/near_duplicates.h"
#include "store/question_record.h"

namespace formats {

namespace {

using store::KeyRecord;
using store::SameQuestion;

template <std::size_t N>
void Fill(char (&field)[N], const std::string& bytes) {
  std::memcpy(field, bytes.data(), std::min(bytes.size(), N - 1));
}

registrero RecordOf(const IncomingQuestion& q, std::int16_t number) {
  registrero r = KeyRecord(q.category, number);
  Fill(r.Demando, q.question);
  for (std::size_t i = 0; i < 3; ++i) Fill(r.Respondo[i], q.answers[i]);
  r.BonaResp = q.correct;
  return r;
}

// The same question whatever its number: category, texts and correct answer.
bool SameContent(const registrero& a, const registrero& b) {
  if (a.BonaResp != b.BonaResp || KampTeksto(a.Kateg) != KampTeksto(b.Kateg) ||
      KampTeksto(a.Demando) != KampTeksto(b.Demando))
    return false;
  for (std::size_t i = 0; i < 3; ++i)
    if (KampTeksto(a.Respondo[i]) != KampTeksto(b.Respondo[i])) return false;
  return true;
}

std::size_t ContentHash(const registrero& r) {
  std::string bytes(KampTeksto(r.Kateg));
  for (std::string_view text : {KampTeksto(r.Demando), KampTeksto(r.Respondo[0]),
                                KampTeksto(r.Respondo[1]), KampTeksto(r.Respondo[2])}) {
    bytes += '\0';
    bytes += text;
  }
  bytes += static_cast<char>(r.BonaResp);
  return std::hash<std::string>{}(bytes);
}

// For each new question, the most alike question of another key: recorded,
// or before it in the file. On equal likeness the recorded one is named.
void MarkNearDuplicates(ImportPlan& plan, const std::vector<registrero>& bank) {
  std::vector<PlannedQuestion>& qs = plan.questions;
  auto consider = [&](std::size_t i, const registrero& other, double similarity) {
    PlannedQuestion& q = qs[i];
    if (SamaShlosilo(q.record, other)) return;
    if (q.action == PlannedQuestion::kNearDuplicate && q.similarity >= similarity) return;
    q.action = PlannedQuestion::kNearDuplicate;
    q.other = std::make_unique<registrero>(other);
    q.similarity = similarity;
  };
  std::vector<std::size_t> fresh;
  for (std::size_t i = 0; i < qs.size(); ++i)
    if (qs[i].action == PlannedQuestion::kNew) fresh.push_back(i);
  if (fresh.empty()) return;

  search::AlikeOptions options;
  options.minSimilarity = kNearDuplicate;
  std::vector<std::string_view> texts;
  if (!bank.empty()) {
    for (std::size_t i : fresh) {
      texts.push_back(KampTeksto(qs[i].record.Demando));
      options.groups.push_back(0);
    }
    for (const registrero& r : bank) {
      texts.push_back(KampTeksto(r.Demando));
      options.groups.push_back(1);
    }
    for (const search::AlikePair& p : FindAlikePairs(texts, options))
      consider(fresh[p.first], bank[p.second - fresh.size()], p.similarity);
  }
  // Within the file: each new question against the ones before it,
  // whatever those do. An unchanged one is left out: the bank holds it, and
  // a file that repeats one question would otherwise pair every repetition
  // with every other.
  texts.clear();
  options.groups.clear();
  std::vector<std::size_t> planIndex;
  for (std::size_t i = 0; i < qs.size(); ++i) {
    if (qs[i].action == PlannedQuestion::kUnchanged) continue;
    texts.push_back(KampTeksto(qs[i].record.Demando));
    planIndex.push_back(i);
  }
  for (const search::AlikePair& p : FindAlikePairs(texts, options)) {
    const std::size_t later = planIndex[p.second];
    if (qs[later].action != PlannedQuestion::kNew &&
        qs[later].action != PlannedQuestion::kNearDuplicate)
      continue;
    consider(later, qs[planIndex[p.first]].record, p.similarity);
  }
}

}  // namespace

ImportPlan PlanImport(const ReadResult& incoming, const std::vector<registrero>& bank,
                      const PlanOptions& options) {
  ImportPlan plan;
  plan.reports = incoming.reports;
  std::unordered_map<std::string, std::size_t> firstOfKey;
  for (std::size_t i = 0; i < bank.size(); ++i) firstOfKey.try_emplace(ShlosiloDe(bank[i]), i);
  // Counted from the bank only for the categories the file names.
  std::unordered_map<std::string, std::unique_ptr<Numbers>> numbers;
  auto numbersOf = [&](const std::string& category) -> Numbers& {
    auto [it, fresh] = numbers.try_emplace(category);
    if (fresh) {
      it->second = std::make_unique<Numbers>();
      for (const registrero& r : bank)
        if (KampTeksto(r.Kateg) == category) it->second->Take(r.Nombro);
    }
    return *it->second;
  };
  // The question of the plan that wrote each key last; what it records is
  // held once, in the plan.
  std::unordered_map<std::string, std::size_t> written;
  std::vector<PlannedQuestion>& qs = plan.questions;
  auto recordedAt = [&](const std::string& key) -> const registrero* {
    if (auto it = written.find(key); it != written.end()) return &qs[it->second].record;
    if (auto b = firstOfKey.find(key); b != firstOfKey.end()) return &bank[b->second];
    return nullptr;
  };

  // The questions a lookup reaches, by what they say: the bank's first
  // record of each key, and the file's questions recorded so far (as
  // indexes of the plan past the bank's).
  std::unordered_multimap<std::size_t, std::size_t> byContent;
  auto recordOf = [&](std::size_t at) -> const registrero& {
    return at < bank.size() ? bank[at] : qs[at - bank.size()].record;
  };
  if (!options.keepCopies)
    for (std::size_t i = 0; i < bank.size(); ++i)
      if (firstOfKey[ShlosiloDe(bank[i])] == i) byContent.emplace(ContentHash(bank[i]), i);
  auto sameRecorded = [&](const registrero& r) -> const registrero* {
    auto [it, end] = byContent.equal_range(ContentHash(r));
    for (; it != end; ++it) {
      const registrero& other = recordOf(it->second);
      if (!SameContent(other, r)) continue;
      // Unless a question before it in the file wrote over it.
      const registrero* now = recordedAt(ShlosiloDe(other));
      if (now != nullptr && SameQuestion(*now, other)) return &other;
    }
    return nullptr;
  };

  for (const IncomingQuestion& q : incoming.questions) {
    PlannedQuestion p;
    p.line = q.line;
    p.record = RecordOf(q, q.number.value_or(0));
    // A question without a number of its own that the bank or the file
    // before it holds already is the recorded one: importing a file again
    // records no copies. A number in the file says which record it is.
    if (const registrero* same =
            q.number || options.keepCopies ? nullptr : sameRecorded(p.record)) {
      p.action = PlannedQuestion::kUnchanged;
      p.record.Nombro = same->Nombro;
      p.numbered = true;  // looked up again when recording
      qs.push_back(std::move(p));
      continue;
    }
    Numbers& taken = numbersOf(q.category);
    const std::int16_t number = q.number.value_or(taken.Next());
    if (number == 0 && !q.number) {
      plan.reports.push_back(Reported(q.line, FullCategory()));
      continue;
    }
    taken.Take(number);
    p.record.Nombro = number;
    p.numbered = !q.number;
    const std::string key = ShlosiloDe(p.record);
    if (const registrero* there = recordedAt(key)) {
      if (SameQuestion(*there, p.record)) {
        p.action = PlannedQuestion::kUnchanged;
      } else {
        p.action = PlannedQuestion::kReplaces;
        p.other = std::make_unique<registrero>(*there);
        if (options.likeness) p.similarity = search::QuestionSimilarity(p.record, *p.other);
      }
    }
    written.insert_or_assign(key, qs.size());
    if (!options.keepCopies && p.action != PlannedQuestion::kUnchanged)
      byContent.emplace(ContentHash(p.record), bank.size() + qs.size());
    qs.push_back(std::move(p));
  }
  if (options.likeness) MarkNearDuplicates(plan, bank);
  std::stable_sort(plan.reports.begin(), plan.reports.end(),
                   [](const Report& a, const Report& b) { return a.line < b.line; });
  return plan;
}

}  // namespace formats
