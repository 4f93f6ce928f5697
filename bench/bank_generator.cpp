/*
 * Makes question banks from a seeded random generator, record by record, and writes them to a
 * file. BankGenerator keeps the random state, the last number of each category and a window of
 * recent questions, from which Next now and then makes a near-duplicate instead of a new question.
 * WriteBankFile and ProbeQuestion both drive it, so the same shape gives them the same sequence.
 * LookAlikeQuestions stands apart: it fills sentence templates using a random generator of its
 * own.
 */
#include "bench/bank_generator.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace benchbank {

namespace {

// splitmix64: fixed by its definition, unlike the standard distributions.
class Random {
 public:
  explicit Random(std::uint64_t seed) : x_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (x_ += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }
  // The shift keeps the top 53 bits, as many as a double holds exactly, so the result can't round
  // up to 1.
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }  // [0, 1)
  // Gives 0 to n - 1, so the result can index a list of n entries directly.
  std::size_t Below(std::size_t n) {
    return static_cast<std::size_t>(Unit() * static_cast<double>(n));
  }
  // Log-normal around `median`, held to [lo, hi].
  std::size_t Length(double median, double sigma, std::size_t lo, std::size_t hi) {
    // Unit can return 0 but not 1, so u1 lies in (0, 1] and the logarithm below stays finite.
    const double u1 = 1.0 - Unit();
    const double u2 = Unit();
    // The Box-Muller transform: two uniform numbers make one from the standard normal
    // distribution.
    const double normal = std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
    // With median 70 and sigma 0.45, a normal value of 0 gives 70, 1 gives 110, and 3 gives 270,
    // which a limit of 200 then cuts to 200.
    const double v = std::round(median * std::exp(sigma * normal));
    return std::clamp(static_cast<std::size_t>(std::max(v, 0.0)), lo, hi);
  }

 private:
  std::uint64_t x_;
};

// Frequent words first: Below-squared picks favour them, as running text does.
const char* const kWords[] = {
    "la",
    "de",
    "kaj",
    "en",
    "estas",
    "kiu",
    "kio",
    "al",
    "por",
    "kun",
    "el",
    "kiam",
    "kie",
    "kiel",
    "unua",
    "granda",
    "urbo",
    "lando",
    "jaro",
    "reto",
    "monto",
    "rivero",
    "libro",
    "verkis",
    "fondis",
    "nomo",
    "lingvo",
    "homo",
    "mondo",
    "tago",
    "nombro",
    "akvo",
    "besto",
    "planedo",
    "stelo",
    "kanto",
    "muziko",
    "pentristo",
    "scienco",
    "historio",
    "rego",
    "milito",
    "paco",
    "insulo",
    "maro",
    "oceano",
    "kontinento",
    "chefurbo",
    "popolo",
    "religio",
    "arto",
    "teatro",
    "filmo",
    "sporto",
    "piedpilko",
    "olimpiko",
    "medalo",
    "kemio",
    "fiziko",
    "elemento",
    "caf\xE9",
    "o\xF9",
    "\xE0",
    "r\xE9sum\xE9",
    "na\xEFve",
    "Z\xFCrich",
    "Espa\xF1"
    "a",
    "fa\xE7"
    "ade",
    "cr\xE8me",
    "d\xE9j\xE0",
    "S\xE3o",
    "G\xF6teborg",
    "plej",
    "longa",
    "alta",
    "malnova",
    "nova",
    "fama",
    "trovis",
    "naskighis",
    "mortis",
    "inventis",
    "malkovris",
    "konstruis",
    "oficiala",
    "nacia",
    "suda",
    "norda",
    "orienta",
    "okcidenta",
};
// A literal split in two, such as "Espa\xF1" "a", counts as one word. The split ends the
// hexadecimal escape, which would otherwise take in the letter after it.
constexpr std::size_t kWordCount = std::size(kWords);

const char* const kQuestionWords[] = {"Kiu", "Kio", "Kie", "Kiam", "Kiel", "Kiom", "Kial"};

const char* const kCategories[] = {"geografio", "historio", "scienco",    "arto",
                                   "muziko",    "sporto",   "literaturo", "lingvoj",
                                   "naturo",    "kuirarto", "filmoj",     "religioj"};
constexpr std::size_t kCategoryCount = std::size(kCategories);

// Starts with `first` and adds a blank and a word until the length is reached, then cuts to
// exactly that length, so the last word may be incomplete.
std::string Words(Random& random, std::size_t length, const char* first) {
  std::string s = first;
  while (s.size() < length) {
    const std::size_t pick = random.Below(kWordCount);
    s += ' ';
    // Multiplying two draws leans towards the start of the list: with 90 words, draws of 45 and 30
    // give 1350 / 90 = 15, "granda".
    s += kWords[pick * random.Below(kWordCount) / kWordCount];
  }
  s.resize(length);
  return s;
}

// Clears the whole field first, so the bytes after the text are zero and equal records have equal
// bytes. Text that is too long is cut to leave room for the ending null.
void Put(char* field, std::size_t width, const std::string& text) {
  std::memset(field, 0, width);
  std::memcpy(field, text.data(), std::min(text.size(), width - 1));
}

std::size_t CategoriesOf(const BankShape& shape) {
  if (shape.categories != 0) return shape.categories;
  // Rounds up to one category per 16,384 records, but not below the dozen: 200,000 records give
  // 13, about 15,385 records each on average. Numbers are 16 bits wide, so a category can't grow
  // past 32,767.
  return std::max(kCategoryCount, (shape.records + 16383) / 16384);
}

// The dozen names, then each of them again with a number.
std::string CategoryName(std::size_t i) {
  // Index 0 gives "geografio" and index 12 gives "geografio2".
  std::string name = kCategories[i % kCategoryCount];
  if (i >= kCategoryCount) name += std::to_string(i / kCategoryCount + 1);
  return name;
}

struct Answers {
  std::string text[3];
};

}  // namespace

struct BankGenerator::State {
  // `names` takes its size from `numbers`, which must therefore stay declared before it: members
  // are initialized in the order of declaration.
  explicit State(const BankShape& s)
      : shape(s), random(s.seed), numbers(CategoriesOf(s)), names(numbers.size()) {
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = CategoryName(i);
  }
  BankShape shape;
  Random random;
  std::vector<std::string> recent;     // the last questions, for near-duplicates
  std::vector<Answers> recentAnswers;  // theirs, kept only when repeats keep them
  // The last number given out in the category of the same index in `names`; Next raises it before
  // use, so numbering starts at 1.
  std::vector<std::int16_t> numbers;
  std::vector<std::string> names;
};

BankGenerator::BankGenerator(const BankShape& shape) : state_(new State(shape)) {}
BankGenerator::~BankGenerator() {
  delete state_;
}

// The draws share one random sequence, so adding, dropping or moving one changes the records that
// follow, and with them the bytes of the banks.
registrero BankGenerator::Next() {
  State& s = *state_;
  Random& random = s.random;
  registrero r{};
  const std::size_t category = random.Below(s.names.size());
  Put(r.Kateg, sizeof r.Kateg, s.names[category]);
  r.Nombro = ++s.numbers[category];

  std::string question;
  std::optional<Answers> repeated;
  // The first record finds no recent question and is therefore a new one.
  if (!s.recent.empty() && random.Unit() < s.shape.nearDuplicates) {
    // A question typed again with a word or a letter changed.
    const std::size_t from = random.Below(s.recent.size());
    question = s.recent[from];
    const std::size_t at = random.Below(question.size());
    if (random.Below(2) == 0)
      question[at] = static_cast<char>('a' + random.Below(26));
    else
      question.insert(at, std::string(" ") + kWords[random.Below(kWordCount)]);
    // With sameAnswers at 0 the test stops before drawing, so such a bank takes no extra number
    // from the sequence.
    if (s.shape.sameAnswers > 0 && random.Unit() < s.shape.sameAnswers)
      repeated = s.recentAnswers[from];
  } else {
    const std::size_t length = random.Length(70, 0.45, 20, 200);
    // One character is held back for the question mark, so the finished question has exactly
    // `length` characters.
    question = Words(random, length - 1, kQuestionWords[random.Below(std::size(kQuestionWords))]);
    question += '?';
  }
  // An inserted word can take a question past 200 characters. It is cut before it is stored, so
  // the copy kept for later repeats has the same limit.
  if (question.size() > 200) question.resize(200);
  Put(r.Demando, sizeof r.Demando, question);
  // The place this question takes among the recent ones. Its answers go to the same place further
  // down, so one index finds both. Once 256 are kept, a new question replaces one drawn at random.
  std::size_t slot = s.recent.size();
  if (slot < 256)
    s.recent.push_back(question);
  else
    s.recent[slot = random.Below(s.recent.size())] = question;

  r.BonaResp = static_cast<std::int8_t>(random.Below(3));
  Answers answers;
  if (repeated) {
    const std::size_t turn = random.Below(6);
    // The six orders of three answers. Turn 3, {1, 2, 0}, puts the old second answer first, the
    // third second and the first last.
    static const int kOrders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2},
                                      {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (int i = 0; i < 3; ++i) answers.text[i] = repeated->text[kOrders[turn][i]];
  } else {
    for (std::string& answer : answers.text) {
      // One answer in eight, on average, is a number below 2100 cut to this length: 1987 at length
      // 2 becomes "19". For the others Words starts from empty text and so begins with a blank;
      // one character more is asked for to make up for its removal.
      const std::size_t length = random.Length(17, 0.7, 1, 60);
      if (random.Below(8) == 0)
        answer = std::to_string(random.Below(2100)).substr(0, length);
      else
        answer = Words(random, length + 1, "").substr(1);  // without the leading blank
    }
  }
  for (int i = 0; i < 3; ++i) Put(r.Respondo[i], sizeof r.Respondo[i], answers.text[i]);

  if (s.shape.sameAnswers > 0) {
    if (slot == s.recentAnswers.size())
      s.recentAnswers.push_back(answers);
    else
      s.recentAnswers[slot] = answers;
  }
  return r;
}

// Writes the records as they lie in memory, so the file has the layout of registrero. An existing
// file is emptied first, and a shape of no records leaves an empty one.
bool WriteBankFile(const std::string& path, const BankShape& shape) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  BankGenerator generator(shape);
  std::vector<registrero> block;
  bool ok = true;
  for (std::size_t done = 0; ok && done < shape.records;) {
    block.clear();
    // Blocks hold up to 1024 records, which bounds the memory used: 2500 records go out as 1024,
    // 1024 and 452.
    for (; block.size() < 1024 && done < shape.records; ++done) block.push_back(generator.Next());
    const std::size_t bytes = block.size() * sizeof(registrero);
    ok = ::write(fd, block.data(), bytes) == static_cast<ssize_t>(bytes);
  }
  // close may change errno even when it succeeds, so the value left by a failed write is kept and
  // put back. When close itself fails, its own errno stays.
  const int error = errno;
  if (::close(fd) != 0) return false;
  errno = error;
  return ok;
}

registrero ProbeQuestion(const BankShape& shape) {
  BankGenerator generator(shape);
  registrero r{};
  // Runs one step past the bank: a shape of 10 records returns the eleventh. The earlier ones must
  // be generated too, because a record depends on the draws and recent questions before it.
  for (std::size_t i = 0; i <= shape.records; ++i) r = generator.Next();
  return r;
}

std::vector<std::string> LookAlikeQuestions(std::size_t count, unsigned seed) {
  static const char* const kSyllables[] = {"ba", "lo", "ra", "ni", "ko", "te", "mu", "sa",
                                           "vi", "do", "ge", "pa", "ri", "lu", "ta", "me",
                                           "fi", "zo", "ke", "ju", "po", "ne", "si", "go"};
  static const char* const kTopics[] = {"geografio", "historio", "la suno", "akvo",
                                        "la lingvo", "muziko",   "sporto",  "la urbo"};
  // Hides the longer kWords of the namespace within this function.
  static const char* const kWords[] = {
      "granda", "nova",   "unua",  "plej",   "fama",   "alta",    "longa", "malnova",
      "suda",   "norda",  "blua",  "verda",  "rapida", "forta",   "bela",  "profunda",
      "monto",  "rivero", "lago",  "insulo", "urbo",   "ponto",   "turo",  "kastelo",
      "reghno", "poeto",  "libro", "kanto",  "stelo",  "planedo", "maro",  "dezerto"};
  std::mt19937 rng(seed);
  auto pick = [&](const auto& list) { return std::string(list[rng() % std::size(list)]); };
  auto name = [&] {
    std::string n;
    // Four to six syllables of two letters, then "io", make names of 10 to 14 characters: "ba",
    // "lo", "ra", "ni" give "Baloraniio".
    const int syllables = 4 + static_cast<int>(rng() % 3);
    for (int i = 0; i < syllables; ++i) n += pick(kSyllables);
    n[0] = static_cast<char>(n[0] - 'a' + 'A');
    return n + "io";
  };
  std::vector<std::string> texts;
  texts.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::string t;
    // Each template has about one chance in four. The years in the third run from 1800 to 2024.
    switch (rng() % 4) {
      case 0: t = "Kio estas la chefurbo de " + name() + "?"; break;
      case 1:
        t = "Demando numero " + std::to_string(rng() % 1000000) + " pri " + pick(kTopics) +
            ": kiu estas la " + pick(kWords) + " " + pick(kWords) + "?";
        break;
      case 2:
        t = "Kiom da loghantoj havas " + name() + " en la jaro " +
            std::to_string(1800 + rng() % 225) + "?";
        break;
      default:
        t = "Kiu estas la " + pick(kWords) + " " + pick(kWords) + " de " + name() + "?";
        break;
    }
    texts.push_back(std::move(t));
  }
  return texts;
}

}  // namespace benchbank
