// The printable test page: golden pages for a small bank, properties of the
// markup on generated banks (shuffle, filters, escaping, damaged records), the
// shuffle's generator pinned, and the page as Chromium prints it.
// DEMANDARO_UPDATE_GOLDEN=1 rewrites the golden pages.

#include "formats/html_quiz.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/cli/cli_runner.h"
#include "tests/support/test_support.h"
#include "text/cp1252.h"

namespace {

using formats::HtmlQuizOptions;
using formats::WriteHtmlQuiz;
using testsupport::MakeRecord;

// Every kind of text a teacher types: markup characters, Windows-1252 letters
// and quotes, the h-system, a line break, and one record whose correct answer
// is damaged.
std::vector<registrero> SmallBank() {
  // The order matters: SmallBankPageIsGolden checks entries by index, and both golden pages are
  // built from this list, so a changed text or order needs new golden pages. The last record's
  // correct answer is 5, outside 0 to 2, which the page shows as the key "?".
  return {
      MakeRecord("geo", 7, "Kiu rivero fluas tra Parizo?", 1, "Rejno", "Sejno", "Danubo"),
      MakeRecord("geo", 8, "Kiu estas la chefurbo de A\xF9strio?", 0, "Vieno", "Graz", "Salzburg"),
      MakeRecord("mat", 1, "Kiom estas 7 \xD7 6, se 2 < 3 && 3 > 2?", 0, "42", "36", "48"),
      MakeRecord("lit", 1, "Kiu verkis \x93La Fundamento de Esperanto\x94?", 1, "Goethe",
                 "Zamenhof", "Hugo"),
      MakeRecord("mat", 2, "Unua linio\r\ndua linio: kiom da linioj?", 2, "1", "\"unu\"", "2"),
      MakeRecord("a&b", 3, "Kio kostas 5 \x80 en Z\xFCrich?", 2, "<b>pano</b>", "l'akvo",
                 "la kafo"),
      MakeRecord("geo", 9, "Kies bona respondo perdighis?", 5, "tiu", "alia", "tria"),
  };
}

// Long questions, enough of them to fill several printed pages.
std::vector<registrero> LongBank(int count) {
  std::vector<registrero> bank;
  // The correct answer rotates with i % 3: question 1 has b, question 2 has c, question 3 has a.
  for (int i = 1; i <= count; ++i)
    bank.push_back(
        MakeRecord("geo", i,
                   "Demando " + std::to_string(i) +
                       ": kiu el la sekvaj respondoj estas la ghusta, la\xF9 la lernolibro "
                       "kaj la instruisto?",
                   i % 3, "La unua respondo, iom longa por plenigi linion", "La dua respondo",
                   "La tria respondo"));
  return bank;
}

// With the variable set to exactly "1" the page is written first and then read back, so the
// comparison passes and the new file has to be judged by eye. A mismatch does not end the test, so
// the checks on the markup still run.
void ExpectGolden(const std::string& name, const std::string& actual) {
  const std::string path = std::string(CLI_GOLDEN_DIR) + "/" + name;
  const char* update = std::getenv("DEMANDARO_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") testsupport::WriteBytes(path, actual);
  EXPECT_EQ(testsupport::ReadBytes(path), actual) << name;
}

// The page read back by a strict reader of its documented markup: any text
// that escaped its escaping breaks the reading.
struct Question {
  std::string category;
  int number = 0;
  // A letter from a to c, or '?' when the stored answer is outside 0 to 2.
  char key = 0;
  std::string text;
  std::vector<std::string> answers;
};

// ok turns true only for a page read to its end or one without questions. A failed reading keeps
// the questions read so far beside error.
struct Page {
  bool ok = false;
  std::string error;
  std::vector<Question> questions;
  std::vector<std::string> key;  // the answer key's entries, when there is one
};

// Goes through the text once and does not look again at what it has put out: "&amp;lt;" gives
// "&lt;", not "<". A second pass would hide text that had been escaped too little.
std::string Unescape(std::string_view s) {
  static const std::pair<std::string_view, char> kEntities[] = {
      {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&#39;", '\''}};
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    bool matched = false;
    for (const auto& [entity, c] : kEntities) {
      if (s.substr(i, entity.size()) == entity) {
        out.push_back(c);
        i += entity.size();
        matched = true;
        break;
      }
    }
    if (!matched) {
      // An ampersand that starts none of the five entities ends the text with a marker, so the
      // reading goes on but the comparison with the expected text fails.
      if (s[i] == '&') return out + "<stray &>";
      out.push_back(s[i++]);
    }
  }
  return out;
}

// A cursor over the page. Expect, Text and SkipTo move it and return true, or leave it in place,
// fill error and return false; callers chain them with ||, which stops at the first failure and so
// keeps its message. It holds only a view, so the page must outlive the Reader. Tests may still
// pass a temporary to Read, since Page stores its own copies.
class Reader {
 public:
  explicit Reader(std::string_view html) : html_(html) {}

  // The cursor moves only past text that was found, so it stays within the page and substr cannot
  // throw. At the end of the page substr gives a shorter piece, which does not match.
  bool Expect(std::string_view literal) {
    if (html_.substr(at_, literal.size()) != literal)
      return Fail("expected " + std::string(literal));
    at_ += literal.size();
    return true;
  }
  // Text up to the next markup character; a quote ends an attribute value.
  bool Text(std::string& out, bool attribute) {
    // In element text a raw apostrophe stops the reading too, so it must come as an entity; inside
    // an attribute only the double quote would end the value. Text stops without complaint, and
    // the caller's next Expect fails when a character that should have been escaped stands there.
    const std::size_t end = html_.find_first_of(attribute ? "<>\"" : "<>\"'", at_);
    if (end == std::string_view::npos) return Fail("text without an end");
    out = Unescape(html_.substr(at_, end - at_));
    at_ = end;
    return true;
  }
  // Leaves the cursor before the literal, not after it: Read therefore follows SkipTo("</h1>\n")
  // with an Expect of the same text.
  bool SkipTo(std::string_view literal) {
    const std::size_t found = html_.find(literal, at_);
    if (found == std::string_view::npos) return Fail("no " + std::string(literal));
    at_ = found;
    return true;
  }
  // Only looks: it neither moves nor sets error, so the loops in Read can end on it without
  // leaving a false message.
  bool At(std::string_view literal) const { return html_.substr(at_, literal.size()) == literal; }
  // Returns false so that callers can report and fail in one return statement; the message quotes
  // up to 60 bytes from the cursor.
  bool Fail(const std::string& what) {
    error = what + " at byte " + std::to_string(at_) + ": " + std::string(html_.substr(at_, 60));
    return false;
  }

  std::string error;

 private:
  std::string_view html_;
  std::size_t at_ = 0;
};

Page Read(std::string_view html) {
  Page page;
  Reader r(html);
  // Copies the reader's message at the moment of failure and returns the page with ok still false.
  auto fail = [&] {
    page.error = r.error;
    return page;
  };
  if (!r.SkipTo("<body>\n")) return fail();
  if (!r.SkipTo("</h1>\n") || !r.Expect("</h1>\n")) return fail();
  // A page without questions has neither list nor key, so the reading is complete here.
  if (r.At("<p class=\"empty\">")) {
    page.ok = true;
    return page;
  }
  if (!r.Expect("<ol class=\"questions\">\n")) return fail();
  while (r.At("<li class=\"question\"")) {
    Question q;
    std::string number, key;
    if (!r.Expect("<li class=\"question\" data-category=\"") || !r.Text(q.category, true) ||
        !r.Expect("\" data-number=\"") || !r.Text(number, true) || !r.Expect("\" data-key=\"") ||
        !r.Text(key, true) || !r.Expect("\">\n<p class=\"text\">") || !r.Text(q.text, false) ||
        !r.Expect("</p>\n<ol type=\"a\">\n"))
      return fail();
    while (r.At("<li>")) {
      std::string answer;
      if (!r.Expect("<li>") || !r.Text(answer, false) || !r.Expect("</li>\n")) return fail();
      q.answers.push_back(answer);
    }
    if (!r.Expect("</ol>\n</li>\n")) return fail();
    q.number = std::stoi(number);
    // An empty or longer value must be refused before key[0] is taken.
    if (key.size() != 1) {
      page.error = "data-key \"" + key + "\"";
      return page;
    }
    q.key = key[0];
    page.questions.push_back(q);
  }
  if (!r.Expect("</ol>\n")) return fail();
  if (r.At("<section class=\"key\">")) {
    if (!r.Expect("<section class=\"key\">\n<h2>Respondoj</h2>\n<ol class=\"key\">\n"))
      return fail();
    while (r.At("<li>")) {
      std::string entry;
      if (!r.Expect("<li>") || !r.Text(entry, false) || !r.Expect("</li>\n")) return fail();
      page.key.push_back(entry);
    }
    if (!r.Expect("</ol>\n</section>\n")) return fail();
  }
  if (!r.Expect("</body>\n</html>\n")) return fail();
  page.ok = true;
  return page;
}

std::string Utf8(std::string_view bankBytes) {
  return cp1252::ToUtf8(bankBytes);
}

// Takes the field as an array reference, so its size is not lost to a pointer, and cuts the text
// at the length KampLongo gives instead of trusting a NUL to be there.
template <std::size_t N>
std::string Utf8Field(const char (&field)[N]) {
  return Utf8(std::string_view(field, KampLongo(field)));
}

// ---------------------------------------------------------------------------

TEST(HtmlQuiz, SmallBankPageIsGolden) {
  const std::string page = WriteHtmlQuiz(SmallBank(), {});
  ExpectGolden("quiz.html", page);
  const Page read = Read(page);
  ASSERT_TRUE(read.ok) << read.error;
  ASSERT_EQ(read.questions.size(), 7u);
  EXPECT_EQ(read.questions[0].key, 'b');
  // The h-system stays as stored; quotes and letters come out as UTF-8.
  EXPECT_EQ(read.questions[1].text, "Kiu estas la chefurbo de Aùstrio?");
  EXPECT_EQ(read.questions[3].text, "Kiu verkis “La Fundamento de Esperanto”?");
  // The pair CR LF counts as one line break, not two.
  EXPECT_EQ(read.questions[4].text, "Unua linio\ndua linio: kiom da linioj?");
  EXPECT_EQ(read.questions[5].category, "a&b");
  EXPECT_EQ(read.questions[5].answers[0], "<b>pano</b>");
  EXPECT_EQ(read.questions[6].key, '?');
  EXPECT_TRUE(read.key.empty());
  EXPECT_NE(page.find("<title>Testo</title>"), std::string::npos);
}

TEST(HtmlQuiz, ShuffledPageWithKeyIsGolden) {
  HtmlQuizOptions options;
  options.key = true;
  // The golden page depends on the exact draws from this seed, so a change to the generator or to
  // the order of draws shows up here.
  options.shuffleSeed = 2024;
  options.title = "Ekzameno pri ĝeografio & aliaj aferoj";
  const std::string page = WriteHtmlQuiz(SmallBank(), options);
  ExpectGolden("quiz-key-shuffle.html", page);
  const Page read = Read(page);
  ASSERT_TRUE(read.ok) << read.error;
  ASSERT_EQ(read.key.size(), read.questions.size());
  // Entry i of the key belongs to question i as printed, after the shuffle. A question geo 7 whose
  // answer is b has the entry "b (geo 7)".
  for (std::size_t i = 0; i < read.questions.size(); ++i) {
    const Question& q = read.questions[i];
    EXPECT_EQ(read.key[i],
              std::string(1, q.key) + " (" + q.category + " " + std::to_string(q.number) + ")");
  }
  EXPECT_NE(page.find("<h1>Ekzameno pri ĝeografio &amp; aliaj aferoj</h1>"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Generated banks.

class Generator {
 public:
  explicit Generator(std::uint64_t seed) : engine_(seed) {}

  // Below n from the engine's raw output, which the standard fixes exactly.
  int Below(int n) { return static_cast<int>(engine_() % static_cast<std::uint64_t>(n)); }

  // Mixes markup, ready-made entities and Windows-1252 bytes. The cut at most may fall inside a
  // piece, leaving "<scr" of "<script>", but it cannot split a letter, since each is one byte
  // here.
  std::string Text(std::size_t most) {
    static const std::vector<std::string> kPieces = {
        "a",     "b",    "Z",    " ",    "<",    ">",  "&", "\"", "'",     "<script>",
        "&amp;", "\xE9", "\x80", "\x93", "\xF9", "ch", "?", "0",  "</li>", "&#39;"};
    std::string out;
    const int pieces = 1 + Below(8);
    // The 20 is the number of pieces above: with a larger bound the index would run past the
    // vector, with a smaller one the last pieces would not be drawn.
    for (int i = 0; i < pieces; ++i) out += kPieces[static_cast<std::size_t>(Below(20))];
    if (out.size() > most) out.resize(most);
    return out;
  }

  std::vector<registrero> Bank(int size) {
    static const char* kCategories[] = {"geo", "mat", "<i>", "a&b", "\"q\"", "\xE9t\xE9"};
    std::vector<registrero> bank;
    // Category and number together identify a record. A repeated pair is thrown away and drawn
    // again, because the shuffle test finds its questions by that pair and could not tell two
    // alike apart.
    std::set<std::pair<std::string, int>> keys;
    while (static_cast<int>(bank.size()) < size) {
      const std::string category = kCategories[Below(6)];
      const int number = Below(65536) - 32768;
      if (!keys.insert({category, number}).second) continue;
      // Each answer has at most 55 + 2 = 57 bytes, which fits the 61-byte field that the damaged
      // records fill to the end.
      std::string answers[3];
      for (int k = 0; k < 3; ++k)
        answers[k] = Text(55) + "#" + std::to_string(k);  // distinct, so a move shows
      // About one record in ten gets the correct answer 7, so the "?" key turns up in generated
      // banks as well.
      const int bona = Below(10) == 0 ? 7 : Below(3);
      bank.push_back(
          MakeRecord(category, number, Text(200), bona, answers[0], answers[1], answers[2]));
    }
    return bank;
  }

 private:
  std::mt19937_64 engine_;
};

// The question as the page must show it, answers in bank order.
Question Expected(const registrero& r) {
  Question q;
  q.category = Utf8Field(r.Kateg);
  q.number = r.Nombro;
  q.key = r.BonaResp >= 0 && r.BonaResp <= 2 ? static_cast<char>('a' + r.BonaResp) : '?';
  // Line breaks and control bytes are not translated here as the page does it; this holds because
  // the generator's pieces contain none.
  q.text = Utf8Field(r.Demando);
  for (const auto& answer : r.Respondo) q.answers.push_back(Utf8Field(answer));
  return q;
}

void ExpectSame(const Question& expected, const Question& actual) {
  EXPECT_EQ(expected.category, actual.category);
  EXPECT_EQ(expected.number, actual.number);
  EXPECT_EQ(expected.key, actual.key) << actual.text;
  EXPECT_EQ(expected.text, actual.text);
  EXPECT_EQ(expected.answers, actual.answers);
}

TEST(HtmlQuiz, WithoutShuffleThePageHoldsTheBankInItsOrder) {
  Generator generate(1);
  for (int round = 0; round < 20; ++round) {
    const std::vector<registrero> bank = generate.Bank(1 + generate.Below(30));
    const Page page = Read(WriteHtmlQuiz(bank, {}));
    ASSERT_TRUE(page.ok) << page.error;
    ASSERT_EQ(page.questions.size(), bank.size());
    for (std::size_t i = 0; i < bank.size(); ++i) ExpectSame(Expected(bank[i]), page.questions[i]);
  }
}

TEST(HtmlQuiz, ShuffleKeepsEveryQuestionAndItsAnswersAndTheKeyFollows) {
  Generator generate(2);
  const std::vector<registrero> bank = generate.Bank(40);
  // Keyed in UTF-8, as the page shows the category, so a question read back can be looked up
  // directly.
  std::map<std::pair<std::string, int>, Question> byKey;
  for (const registrero& r : bank) byKey[{Utf8Field(r.Kateg), int{r.Nombro}}] = Expected(r);

  std::set<char> keyLetters;
  for (std::uint64_t seed : {0ull, 1ull, 2ull, 99ull, 0xFFFFFFFFFFFFFFFFull, 0x8000000000000000ull,
                             123456789ull, 42ull}) {
    HtmlQuizOptions options;
    options.shuffleSeed = seed;
    options.key = true;
    const std::string html = WriteHtmlQuiz(bank, options);
    EXPECT_EQ(html, WriteHtmlQuiz(bank, options)) << "seed " << seed;
    const Page page = Read(html);
    ASSERT_TRUE(page.ok) << page.error;
    ASSERT_EQ(page.questions.size(), bank.size());
    std::vector<std::pair<std::string, int>> order;
    for (const Question& q : page.questions) {
      order.push_back({q.category, q.number});
      const auto found = byKey.find({q.category, q.number});
      ASSERT_NE(found, byKey.end()) << q.category << " " << q.number;
      const Question& expected = found->second;
      EXPECT_EQ(q.text, expected.text);
      ASSERT_EQ(q.answers.size(), 3u);
      EXPECT_TRUE(
          std::is_permutation(q.answers.begin(), q.answers.end(), expected.answers.begin()));
      if (expected.key == '?') {
        EXPECT_EQ(q.key, '?');
      } else {
        ASSERT_GE(q.key, 'a');
        ASSERT_LE(q.key, 'c');
        // Compares the texts behind the two letters, not the letters: if the right answer was b
        // and moved to third place, the page must say c. The "#0" to "#2" endings keep the three
        // texts distinct, otherwise a wrong letter could pass.
        EXPECT_EQ(q.answers[static_cast<std::size_t>(q.key - 'a')],
                  expected.answers[static_cast<std::size_t>(expected.key - 'a')]);
        keyLetters.insert(q.key);
      }
      // The star is no key letter but a mark that some answers changed places. The set checked at
      // the end therefore needs one such move and a right answer seen in each of the three
      // positions.
      if (q.answers != expected.answers) keyLetters.insert('*');  // answers did move
    }
    // Every question was found in the bank, the counts agree and no pair comes twice, so together
    // these checks prove that the page holds each record exactly once.
    EXPECT_EQ(std::set(order.begin(), order.end()).size(), bank.size());  // none twice
  }
  // Each seed its own order, and answers move in every direction.
  HtmlQuizOptions a, b;
  a.shuffleSeed = 5;
  b.shuffleSeed = 6;
  EXPECT_NE(WriteHtmlQuiz(bank, a), WriteHtmlQuiz(bank, b));
  EXPECT_EQ(keyLetters, (std::set<char>{'*', 'a', 'b', 'c'}));
}

TEST(HtmlQuiz, ShuffleChangesTheQuestionOrder) {
  Generator generate(3);
  const std::vector<registrero> bank = generate.Bank(12);
  std::set<std::vector<int>> orders;
  for (std::uint64_t seed = 0; seed < 10; ++seed) {
    HtmlQuizOptions options;
    options.shuffleSeed = seed;
    std::vector<int> order;
    // The loop binds to a member of the temporary Page, which keeps the whole Page alive until the
    // loop ends; the strings in it are its own.
    for (const Question& q : Read(WriteHtmlQuiz(bank, options)).questions)
      order.push_back(q.number);
    orders.insert(order);
  }
  // Twelve questions have 479001600 orders; ten seeds that agreed would mean no shuffle.
  EXPECT_GE(orders.size(), 9u);
}

TEST(HtmlQuiz, FiltersKeepExactlyTheSelectedRecords) {
  Generator generate(4);
  const std::vector<registrero> bank = generate.Bank(200);
  const int someNumber = bank[7].Nombro;
  struct Case {
    std::vector<std::string> categories;
    std::optional<std::pair<int, int>> numbers;
  };
  // Categories are alternatives, and a name no record has, such as "nenio", just adds nothing
  // beside "<i>". Where both filters are given a record must pass both. The ranges include their
  // ends, so {0, 0} asks for the number 0 alone.
  const Case cases[] = {
      {{}, std::nullopt},
      {{"geo"}, std::nullopt},
      {{"a&b", "\xE9t\xE9"}, std::nullopt},
      {{"<i>", "nenio"}, std::pair{-10000, 10000}},
      {{}, std::pair{0, 0}},
      {{}, std::pair{-32768, -1}},
      {{}, std::pair{someNumber, someNumber}},
      {{"GEO"}, std::nullopt},                // bytes, not letters: no case folding
      {{"geo "}, std::nullopt},               // nor trimming
      {{"\xC3\xA9t\xC3\xA9"}, std::nullopt},  // UTF-8 is not the bank's spelling
  };
  for (const Case& c : cases) {
    HtmlQuizOptions options;
    options.categories = c.categories;
    options.numbers = c.numbers;
    // Pointers into bank, valid because it does not change. They keep the bank's order, which the
    // page must follow when nothing is shuffled.
    std::vector<const registrero*> wanted;
    for (const registrero& r : bank) {
      const std::string category(r.Kateg, KampLongo(r.Kateg));
      // An empty list means every category, not none.
      const bool inCategory =
          c.categories.empty() ||
          std::find(c.categories.begin(), c.categories.end(), category) != c.categories.end();
      const bool inRange =
          !c.numbers || (r.Nombro >= c.numbers->first && r.Nombro <= c.numbers->second);
      if (inCategory && inRange) wanted.push_back(&r);
    }
    const Page page = Read(WriteHtmlQuiz(bank, options));
    ASSERT_TRUE(page.ok) << page.error;
    ASSERT_EQ(page.questions.size(), wanted.size())
        << c.categories.size() << " categories, range " << c.numbers.has_value();
    for (std::size_t i = 0; i < wanted.size(); ++i)
      ExpectSame(Expected(*wanted[i]), page.questions[i]);
  }
  // The one-record range and one category must have found something, or the
  // cases above prove little.
  HtmlQuizOptions one;
  one.numbers = std::pair{someNumber, someNumber};
  EXPECT_GE(Read(WriteHtmlQuiz(bank, one)).questions.size(), 1u);
  one.numbers.reset();
  one.categories = {"geo"};
  EXPECT_GE(Read(WriteHtmlQuiz(bank, one)).questions.size(), 10u);
}

TEST(HtmlQuiz, NothingSelectedIsAPageThatSaysSo) {
  HtmlQuizOptions options;
  options.key = true;
  options.categories = {"nenio"};
  const std::string page = WriteHtmlQuiz(SmallBank(), options);
  const Page read = Read(page);
  ASSERT_TRUE(read.ok) << read.error;
  EXPECT_TRUE(read.questions.empty());
  EXPECT_NE(page.find("<p class=\"empty\">Neniu demando.</p>"), std::string::npos);
  // The key was asked for, but with no question left the page must not print an empty section for
  // it.
  EXPECT_EQ(page.find("class=\"key\""), std::string::npos);
  EXPECT_EQ(WriteHtmlQuiz({}, {}).find("<ol"), std::string::npos);
}

// A page's bytes: well-formed UTF-8 and no control character but tab and LF.
::testing::AssertionResult CleanUtf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      if ((b < 0x20 && b != '\t' && b != '\n') || b == 0x7F)
        return ::testing::AssertionFailure() << "control byte " << int(b) << " at " << i;
      ++i;
      continue;
    }
    // The lead byte gives the length: E2 starts three bytes, C3 two. Bytes from 80 to C1 give 0
    // and are refused, being either continuation bytes without a start or leads that could only
    // spell ASCII in two bytes.
    const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
    // Checked before the loop below, which would otherwise read past the end on a sequence cut
    // short.
    if (length == 0 || i + length > s.size())
      return ::testing::AssertionFailure() << "bad UTF-8 at " << i;
    for (std::size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
        return ::testing::AssertionFailure() << "bad UTF-8 at " << i;
    // C2 80 to C2 9F is well-formed UTF-8 but encodes the control characters U+0080 to U+009F; C2
    // A0, the no-break space, is the first one let through.
    if (b == 0xC2 && static_cast<unsigned char>(s[i + 1]) < 0xA0)
      return ::testing::AssertionFailure() << "C1 control at " << i;
    i += length;
  }
  return ::testing::AssertionSuccess();
}

// The names of every element the page may hold; a text that became markup
// shows up as another.
std::set<std::string> Elements(std::string_view html) {
  std::set<std::string> names;
  // A name runs from "<" to a space, ">" or line feed, with the slash kept: "</li>" gives "/li",
  // and "<li class=...>" gives "li". A raw "<" out of a question would thus bring in a name that
  // is not in the allowed set.
  for (std::size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
    std::size_t end = at + 1;
    while (end < html.size() && html[end] != ' ' && html[end] != '>' && html[end] != '\n') ++end;
    names.insert(std::string(html.substr(at + 1, end - at - 1)));
  }
  return names;
}

TEST(HtmlQuiz, NoTextBecomesMarkup) {
  const std::set<std::string> allowed = {
      "!DOCTYPE", "html",   "/html", "head",  "/head", "meta", "title",   "/title",
      "style",    "/style", "body",  "/body", "h1",    "/h1",  "h2",      "/h2",
      "ol",       "/ol",    "li",    "/li",   "p",     "/p",   "section", "/section"};
  Generator generate(5);
  for (int round = 0; round < 20; ++round) {
    const std::vector<registrero> bank = generate.Bank(20);
    HtmlQuizOptions options;
    options.key = true;
    options.title = generate.Text(40);  // Windows-1252 bytes: not UTF-8 either
    const std::string html = WriteHtmlQuiz(bank, options);
    for (const std::string& name : Elements(html)) EXPECT_TRUE(allowed.count(name)) << name;
    EXPECT_TRUE(CleanUtf8(html));
    // "<script>" is among the generator's pieces, so it may well stand in these texts, but only in
    // its escaped form.
    EXPECT_EQ(html.find("<script"), std::string::npos);
    const Page page = Read(html);
    ASSERT_TRUE(page.ok) << page.error;
    EXPECT_EQ(page.questions.size(), bank.size());
  }
}

TEST(HtmlQuiz, DamagedRecordsStayInsideTheirFieldsAndDoNotBreakThePage) {
  // Each case damages a sound record and says what the page must show. A null text or answerC
  // stands for a field filled to its last byte, expected as 201 times D or 61 times C.
  struct Case {
    const char* name;
    void (*damage)(registrero&);
    const char* category;
    const char* text;
    const char* answerC;
    char key;
  };
  // In the line-break case CR, LF and CR LF each become one line feed: "z\r\n\r\n" gives two, and
  // the closing "\n\r", which is no such pair, also gives two. The four answers outside 0 to 2
  // include both ends of a signed byte.
  const Case cases[] = {
      {"no NUL in the category", [](registrero& r) { std::memset(r.Kateg, 'K', sizeof r.Kateg); },
       "KKKKKKKKKKKKKKKK", "Q", "c", 'a'},
      {"no NUL in the question",
       [](registrero& r) {
         std::memset(r.Demando, 'D', sizeof r.Demando);
         r.BonaResp = 1;  // the byte after the question, not in it
       },
       "geo", nullptr, "c", 'b'},
      {"no NUL in the last answer, markup after it",
       [](registrero& r) {
         std::memset(r.Respondo[2], 'C', sizeof r.Respondo[2]);
         // Copies the 18 characters without the closing NUL. A reader that ran on past the answer
         // would carry them into the page.
         std::memcpy(r.ext, "<script>x</script>", 18);
       },
       "geo", "Q", nullptr, 'a'},
      {"control bytes",
       [](registrero& r) {
         // The literal is split before the e, which is a hex digit and would otherwise join the
         // escape \x9D. The bytes 81, 8D, 8F, 90 and 9D have no character in Windows-1252, so each
         // becomes U+FFFD, just as the control bytes before them do.
         std::strcpy(r.Demando,
                     "a\x01z\x7F y\x1B\x0C\x81\x8D\x8F\x90\x9D"
                     "e");
       },
       "geo", "a\uFFFDz\uFFFD y\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFDe", "c", 'a'},
      {"line breaks of every kind, a tab kept",
       [](registrero& r) { std::strcpy(r.Demando, "x\ry\nz\r\n\r\n\tw\n\r"); }, "geo",
       "x\ny\nz\n\n\tw\n\n", "c", 'a'},
      {"correct answer -1", [](registrero& r) { r.BonaResp = -1; }, "geo", "Q", "c", '?'},
      {"correct answer 3", [](registrero& r) { r.BonaResp = 3; }, "geo", "Q", "c", '?'},
      {"correct answer -128", [](registrero& r) { r.BonaResp = -128; }, "geo", "Q", "c", '?'},
      {"correct answer 127", [](registrero& r) { r.BonaResp = 127; }, "geo", "Q", "c", '?'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    registrero r = MakeRecord("geo", 4, "Q", 0, "a", "b", "c");
    c.damage(r);
    for (bool shuffle : {false, true}) {
      HtmlQuizOptions options;
      options.key = true;
      if (shuffle) options.shuffleSeed = 7;
      const std::string html =
          WriteHtmlQuiz({r, MakeRecord("mat", 1, "Sekva", 0, "1", "2", "3")}, options);
      EXPECT_TRUE(CleanUtf8(html));
      // Searches for the bare word, since the text would be escaped and "<script" would not be
      // found even if the page had read too far.
      EXPECT_EQ(html.find("script"), std::string::npos);
      const Page page = Read(html);
      ASSERT_TRUE(page.ok) << page.error;
      ASSERT_EQ(page.questions.size(), 2u);
      ASSERT_EQ(page.key.size(), 2u);
      // The shuffle may put either record first, so the damaged one is found by its number 4, and
      // its key entry is taken from the same place.
      const Question& q = page.questions[0].number == 4 ? page.questions[0] : page.questions[1];
      const std::string& key = page.questions[0].number == 4 ? page.key[0] : page.key[1];
      EXPECT_EQ(q.category, c.category);
      EXPECT_EQ(q.text, c.text != nullptr ? c.text : std::string(201, 'D'));
      const std::string answerC = c.answerC != nullptr ? c.answerC : std::string(61, 'C');
      if (shuffle) {
        // After a shuffle the place of the answer is open, so this asks only that its text is
        // there, and that the key is "?" in the same cases as before.
        EXPECT_NE(std::find(q.answers.begin(), q.answers.end(), answerC), q.answers.end());
        EXPECT_EQ(q.key == '?', c.key == '?');
        continue;
      }
      EXPECT_EQ(q.answers[2], answerC);
      EXPECT_EQ(q.key, c.key);
      EXPECT_EQ(key.substr(0, 2), std::string(1, c.key) + " ");
    }
  }
}

TEST(HtmlQuiz, TitleIsEscapedAndAlwaysUtf8) {
  struct Case {
    std::string title;
    std::string shown;
  };
  // Each byte that belongs to no valid sequence gets its own U+FFFD: three for ED A0 80, an
  // encoded surrogate, two for C0 AF, an overlong slash, and four for F4 90 80 80, which lies
  // above U+10FFFF. C2 85 is valid but a control character, so its two bytes give a single one.
  // The expected texts are already escaped, ready to be searched for in the page.
  const Case cases[] = {
      {"", "Testo"},
      {"Ekzameno pri ĝeografio", "Ekzameno pri ĝeografio"},
      {"<b>1</b> & \"2\" 'tri'", "&lt;b&gt;1&lt;/b&gt; &amp; &quot;2&quot; &#39;tri&#39;"},
      {"Z\xFCrich \xC3", "Z\uFFFDrich \uFFFD"},  // Windows-1252 bytes, a cut sequence
      {"\xED\xA0\x80-\xC0\xAF-\xF4\x90\x80\x80",
       "\uFFFD\uFFFD\uFFFD-\uFFFD\uFFFD-\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"a\x01\xC2\x85z \xF0\x9F\x93\x9D", "a\uFFFD\uFFFDz \xF0\x9F\x93\x9D"},
  };
  for (const Case& c : cases) {
    HtmlQuizOptions options;
    options.title = c.title;
    const std::string html = WriteHtmlQuiz(SmallBank(), options);
    EXPECT_NE(html.find("<title>" + c.shown + "</title>"), std::string::npos) << c.shown;
    EXPECT_NE(html.find("<h1>" + c.shown + "</h1>"), std::string::npos) << c.shown;
    EXPECT_TRUE(CleanUtf8(html)) << c.shown;
  }
}

TEST(HtmlQuiz, PrintStyleKeepsQuestionsWholeAndTheKeyOnItsOwnPage) {
  HtmlQuizOptions options;
  options.key = true;
  const std::string html = WriteHtmlQuiz(SmallBank(), options);
  // These are exact pieces of the page, so even a change of spacing in the style sheet has to be
  // made here too.
  EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
  EXPECT_NE(html.find("li.question { break-inside: avoid;"), std::string::npos);
  EXPECT_NE(html.find("section.key { break-before: page;"), std::string::npos);
  EXPECT_NE(html.find("@page { margin:"), std::string::npos);
  EXPECT_NE(html.find("font-size: 12pt"), std::string::npos);
  // Self-contained: nothing to fetch, nothing to run.
  for (const char* outside : {"src=", "href=", "url(", "@import", "<script", "<link"})
    EXPECT_EQ(html.find(outside), std::string::npos) << outside;
}

// ---------------------------------------------------------------------------

TEST(HtmlQuizShuffle, GeneratorIsSplitMix64) {
  // The published SplitMix64 sequence for seed 1234567.
  formats::SplitMix64 random(1234567);
  const std::uint64_t expected[] = {6457827717110365317ull, 3203168211198807973ull,
                                    9817491932198370423ull, 4593380528125082431ull,
                                    16408922859458223821ull};
  // Next moves the state on, so the order of the values is checked as well. A printed page can be
  // made again from its seed only while this sequence stays the same.
  for (std::uint64_t e : expected) EXPECT_EQ(random.Next(), e);
  EXPECT_EQ(formats::SplitMix64(0).Next(), 0xE220A8397B1DCDAFull);
}

TEST(HtmlQuizShuffle, BoundedDrawRejectsTheUnevenLowValues) {
  // n = 2^63 + 1 leaves out the 2^63 - 1 lowest values: the first two values
  // above are skipped and the third, 9817491932198370423, is taken mod n.
  formats::SplitMix64 large(1234567);
  EXPECT_EQ(large.Below(0x8000000000000001ull), 594119895343594614ull);
  // Small bounds skip almost nothing (for 3 only the value 0), and a bound
  // of 1 still takes its draw.
  formats::SplitMix64 small(1234567);
  // A braced list is evaluated from left to right, so the draws use the sequence in order. The
  // first value, 6457827717110365317, is divisible by 3 and gives 0; the fourth,
  // 4593380528125082431, is odd and gives 1 for a bound of 2. The bound of 1 uses up the fifth
  // value, and the sixth gives the 4.
  const std::vector<std::uint64_t> draws = {small.Below(3), small.Below(3), small.Below(3),
                                            small.Below(2), small.Below(1), small.Below(10)};
  EXPECT_EQ(draws, (std::vector<std::uint64_t>{0, 1, 0, 1, 0, 4}));
}

TEST(HtmlQuizShuffle, FisherYatesOrderIsPinned) {
  formats::SplitMix64 random(42);
  std::vector<int> items = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  formats::FisherYates(items, random);
  // Fixes the direction of the walk and the bound of each draw: another shuffle, just as fair,
  // would give a different order and change the pages that belong to a seed.
  EXPECT_EQ(items, (std::vector<int>{0, 9, 5, 8, 6, 4, 7, 2, 1, 3}));
}

// ---------------------------------------------------------------------------

TEST(HtmlQuizRange, ParsesInclusiveSixteenBitRanges) {
  // A minus may be a sign or the separator: in "-5--1" the first is a sign, the second separates
  // and the third is a sign again. One number alone, a range that runs backwards, spaces, and ends
  // outside -32768 to 32767 are refused. Leading zeros stay decimal, so "007-010" is 7 to 10.
  const std::pair<const char*, std::optional<std::pair<int, int>>> cases[] = {
      {"3-7", std::pair{3, 7}},      {"7-7", std::pair{7, 7}},
      {"-5--1", std::pair{-5, -1}},  {"-2-4", std::pair{-2, 4}},
      {"+1-+2", std::pair{1, 2}},    {"-32768-32767", std::pair{-32768, 32767}},
      {"007-010", std::pair{7, 10}}, {"", std::nullopt},
      {"5", std::nullopt},           {"-5", std::nullopt},
      {"7-3", std::nullopt},         {"-1--5", std::nullopt},
      {"3-", std::nullopt},          {"-3-", std::nullopt},
      {"-", std::nullopt},           {"--", std::nullopt},
      {"--1-2", std::nullopt},       {"3-7-9", std::nullopt},
      {"3 - 7", std::nullopt},       {"a-b", std::nullopt},
      {"1-2x", std::nullopt},        {"32768-32768", std::nullopt},
      {"1-32768", std::nullopt},     {"-32769-0", std::nullopt},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(formats::ParseNumberRange(text), expected) << text;
}

TEST(HtmlQuizRange, ParsesSeedsOfSixtyFourBits) {
  // A value one above the largest 64-bit number is refused instead of wrapping to 0. Unlike the
  // ranges, a seed takes no sign, not even a plus; leading zeros are allowed and stay decimal.
  const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
      {"0", 0},
      {"2024", 2024},
      {"007", 7},
      {"18446744073709551615", 0xFFFFFFFFFFFFFFFFull},
      {"18446744073709551616", std::nullopt},
      {"", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"0x10", std::nullopt},
      {"12a", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(formats::ParseSeed(text), expected) << text;
}

// ---------------------------------------------------------------------------
// The page as Debian's Chromium prints it. Chromium is a declared test
// dependency: without it the test fails.

std::string FindOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "";
  while (!dirs.empty()) {
    const std::size_t colon = dirs.find(':');
    const std::string dir(dirs.substr(0, colon));
    dirs = colon == std::string_view::npos ? std::string_view{} : dirs.substr(colon + 1);
    // An empty entry in PATH means the current directory, hence the dot.
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// Prints `html` to PDF; the PDF's bytes, or empty with the reason in `error`.
std::string PrintToPdf(const std::string& html, std::string& error) {
  const std::string chromium = FindOnPath("chromium");
  if (chromium.empty()) {
    error = "chromium is not on PATH (Debian package chromium)";
    return "";
  }
  // Holds the page, the PDF, the log and the profile, and goes when the function returns, so the
  // results are read into strings before that.
  testsupport::TempDir dir;
  const std::string page = dir / "quiz.html";
  const std::string pdf = dir / "quiz.pdf";
  const std::string log = dir / "chromium.log";
  testsupport::WriteBytes(page, html);
  // A profile of its own keeps the run apart from the user's settings and from a Chromium that is
  // already open.
  std::filesystem::create_directory(dir / "profile");
  std::vector<std::string> args = {chromium,
                                   "--headless",
                                   "--disable-gpu",
                                   "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--user-data-dir=" + (dir / "profile"),
                                   "--print-to-pdf=" + pdf};
  // Chromium refuses to start as root with its sandbox on.
  if (::geteuid() == 0) args.push_back("--no-sandbox");
  args.push_back("file://" + page);
  // The pointers lead into the strings of args, so args must be complete before this loop: a later
  // push_back could move them. execv needs the closing null pointer to find the end.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, STDOUT_FILENO);
    ::dup2(fd, STDERR_FILENO);
    ::setenv("HOME", dir.path().c_str(), 1);  // its caches go with the directory
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  const std::string bytes = testsupport::ReadBytes(pdf);
  // Exit status 0 alone is not enough, since a run can end without a PDF. error is left untouched
  // on success. The number in the message is the raw wait status, so an exit code of 1 appears as
  // 256.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || bytes.empty())
    error =
        "chromium failed (status " + std::to_string(status) + "):\n" + testsupport::ReadBytes(log);
  return bytes;
}

// Page objects, not the page tree ("/Type /Pages").
int PageCount(const std::string& pdf) {
  int pages = 0;
  // Searches the raw bytes for both spellings, with and without the space. A place can match only
  // one of them, so no page is counted twice. Page objects inside a compressed stream would not be
  // seen.
  for (std::string_view marker : {"/Type /Page", "/Type/Page"}) {
    for (std::size_t at = pdf.find(marker); at != std::string::npos;
         at = pdf.find(marker, at + 1)) {
      const std::size_t after = at + marker.size();
      if (after < pdf.size() && pdf[after] == 's') continue;
      ++pages;
    }
  }
  return pages;
}

TEST(HtmlQuizPrint, ChromiumPrintsTheQuestionsAndTheKeyOnAPageOfItsOwn) {
  std::string error;
  const std::string plain = PrintToPdf(WriteHtmlQuiz(SmallBank(), {}), error);
  // PrintToPdf does not clear error, so it is checked after each print, before the string is used
  // again.
  ASSERT_EQ(error, "");
  EXPECT_EQ(plain.substr(0, 4), "%PDF");
  const int questionPages = PageCount(plain);
  EXPECT_GE(questionPages, 1);

  HtmlQuizOptions options;
  options.key = true;
  const std::string keyed = PrintToPdf(WriteHtmlQuiz(SmallBank(), options), error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(keyed.substr(0, 4), "%PDF");
  // The number of question pages depends on fonts and paper, so the test compares the two prints
  // with each other instead of naming a number. One page more means the key shares none with the
  // questions.
  EXPECT_EQ(PageCount(keyed), questionPages + 1);
}

TEST(HtmlQuizPrint, ThirtyQuestionsWithTheKeyTakeSeveralPages) {
  HtmlQuizOptions options;
  options.key = true;
  options.shuffleSeed = 30;
  std::string error;
  const std::string pdf = PrintToPdf(WriteHtmlQuiz(LongBank(30), options), error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(pdf.substr(0, 4), "%PDF");
  EXPECT_GE(PageCount(pdf), 2);
  // Without the key one page fewer: the key starts a page and fits on it.
  options.key = false;
  // The seed stays set, so both prints have the same questions in the same order and differ only
  // in the key.
  const std::string questionsOnly = PrintToPdf(WriteHtmlQuiz(LongBank(30), options), error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(PageCount(pdf), PageCount(questionsOnly) + 1);
}

}  // namespace

namespace {

TEST(HtmlQuizExport, TheCompanionWritesThePageWithItsOptionsAndRefusesThemElsewhere) {
  testsupport::TempDir dir;
  const std::string prefix = dir / "BANK";
  testsupport::WriteBank(
      prefix + ".DAT",
      {testsupport::MakeRecord("geo", 1, "Kiu rivero?", 1, "Rejno", "Sejno", "Danubo"),
       testsupport::MakeRecord("hist", 2, "Kiam?", 0, "1789", "1815", "1914"),
       testsupport::MakeRecord("geo", 3, "Kie?", 2, "a", "b", "c")});
  // Of the three records only geo 3 passes both filters: geo 1 is outside 2-3, and hist 2 has
  // another category. The options built below must say the same as these arguments, since the file
  // is compared with the library's page byte for byte.
  const clitest::Ran ran =
      clitest::RunOn(prefix,
                     {"export", dir / "quiz.html", "--format", "html", "--category", "geo",
                      "--number-range", "2-3", "--key", "--shuffle", "7", "--title", "Ekzameno"},
                     dir.path().string());
  EXPECT_EQ(ran.status, 0) << ran.err;
  HtmlQuizOptions options;
  options.categories = {"geo"};
  options.numbers = std::pair{2, 3};
  options.key = true;
  options.shuffleSeed = 7;
  options.title = "Ekzameno";
  EXPECT_EQ(testsupport::ReadBytes(dir / "quiz.html"),
            WriteHtmlQuiz(testsupport::ReadBank(prefix + ".DAT"), options));

  const clitest::Ran out =
      clitest::RunOn(prefix, {"export", "-", "--format", "html"}, dir.path().string());
  EXPECT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(out.out, WriteHtmlQuiz(testsupport::ReadBank(prefix + ".DAT"), {}));

  // Refused as usage, with status 2: a range that runs backwards, a negative seed, the key with a
  // quiz in GIFT, and a category filter without --format html.
  const std::vector<std::string> refused[] = {
      {"export", "--format", "html", "--number-range", "3-2"},
      {"export", "--format", "html", "--shuffle", "-1"},
      {"export", "--format", "gift", "--key"},
      {"export", "--category", "geo"},
  };
  for (const auto& args : refused)
    EXPECT_EQ(clitest::RunOn(prefix, args, dir.path().string()).status, 2) << args.back();
}

}  // namespace
