// The GIFT, Aiken and Moodle XML readers on hand-written files of a
// colleague's quiz (golden/colleague.*, each with every construct of its
// format and the expected questions and reports in <file>.expected), and the
// rules they share, case by case. DEMANDARO_UPDATE_GOLDEN=1 rewrites the
// expected files.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "formats/aiken_reader.h"
#include "formats/bank_text.h"
#include "formats/gift_reader.h"
#include "formats/html_text.h"
#include "formats/incoming.h"
#include "formats/moodle_xml_reader.h"
#include "tests/support/test_support.h"
#include "text/utf8_check.h"

namespace {

// Names just the category; the other options keep their defaults, so a question with four answers
// is refused rather than trimmed unless a test sets trimAnswers itself.
formats::ReadOptions In(const char* category) {
  return {.category = category};
}

// A bank text in UTF-8, its control characters and no-break spaces visible.
std::string Shown(const std::string& bytes) {
  std::string out;
  // The conversion comes first, so the loop walks UTF-8. The bytes of a multi-byte character are
  // 0x80 or above and go through unchanged.
  for (char c : formats::FromBank(bytes)) {
    // The cast matters where char is signed: a byte such as 0xC3 would be negative there and pass
    // for a control character.
    if (static_cast<unsigned char>(c) < 0x20) {
      out += "\\x" + std::to_string(static_cast<unsigned char>(c));
    } else {
      out.push_back(c);
    }
  }
  // Searches for the two UTF-8 bytes of U+00A0, so it has to run on the converted text. Each
  // search starts again from the front; this ends because "<nbsp>" holds no such bytes.
  for (std::size_t at; (at = out.find("\xC2\xA0")) != std::string::npos;)
    out.replace(at, 2, "<nbsp>");
  return out;
}

// Whether a report says its reason to the window too: in Esperanto, as
// Windows-1252 bytes (no UTF-8 sequence, no control byte).
void ExpectWindowReason(const formats::Report& r) {
  // The failure message is the English reason, as an empty kialo would not tell which report lacks
  // its translation.
  EXPECT_FALSE(r.kialo.empty()) << r.reason;
  EXPECT_FALSE(testsupport::SoundsEnglish(r.kialo)) << r.kialo;
  for (std::size_t i = 0; i < r.kialo.size(); ++i) {
    const auto u = static_cast<unsigned char>(r.kialo[i]);
    EXPECT_FALSE(u < 0x20 || u == 0x7F) << r.kialo;
    // Looks at the rest of the string from each byte on. An é as the single byte 0xE9 passes; as
    // the UTF-8 pair 0xC3 0xA9 it would be a sequence of two, which means that the text was never
    // converted to Windows-1252.
    EXPECT_LE(cp1252::Utf8SequenceLength(std::string_view(r.kialo).substr(i)), 1) << r.kialo;
  }
}

// One line for each question and report, in the order of their lines:
//   29: geo 7: Kiu rivero fluas tra Parizo? {~Rejno =Sejno ~Danubo}
//   31: reported: it has 4 answers, not 3
//   33: note: kept answers a, b and d of its 4
std::string Describe(const formats::ReadResult& result) {
  // A multimap, since a question and its notes often share a line. Equal keys keep the order in
  // which they were put in, so a question stands before its own notes and two notes stay in the
  // reader's order.
  std::multimap<std::size_t, std::string> lines;
  for (const formats::IncomingQuestion& q : result.questions) {
    // A question whose title gave no number shows "-", which keeps it apart from a question
    // numbered 0.
    std::string line = Shown(q.category) + " " + (q.number ? std::to_string(*q.number) : "-") +
                       ": " + Shown(q.question) + " {";
    // The correct answer is told by its index: with correct == 1 the answers read "~a =b ~c". An
    // index outside 0 to 2 would show three "~".
    for (int i = 0; i < 3; ++i)
      line += std::string(i == 0 ? "" : " ") + (i == q.correct ? "=" : "~") + Shown(q.answers[i]);
    lines.emplace(q.line, line + "}");
  }
  for (const formats::Report& r : result.reports) {
    // A note's reason already begins with "note: ", so only a refusal gets a prefix here. A note
    // goes with a question that came in; a refusal stands in place of one.
    lines.emplace(r.line, r.note ? r.reason : "reported: " + r.reason);
    // Checked here so that each test that compares a description also checks the Esperanto reason
    // of its reports.
    ExpectWindowReason(r);
  }
  std::string out;
  for (const auto& [line, text] : lines) out += std::to_string(line) + ": " + text + "\n";
  return out;
}

// QUIZ_GOLDEN_DIR is a macro that the build has to define as a string.
std::string Golden(const std::string& name) {
  return testsupport::ReadBytes(std::string(QUIZ_GOLDEN_DIR) + "/" + name);
}

// Compares with the expected file, or first overwrites it when an update is asked for. An update
// run therefore compares the new file with itself and passes: the changed files have to be read
// before they are kept.
void ExpectGolden(const std::string& name, const std::string& actual) {
  const std::string path = std::string(QUIZ_GOLDEN_DIR) + "/" + name;
  // getenv gives null for an unset variable, and a std::string must not be built from null, hence
  // the order of the two tests. Any value but "1" leaves the files alone.
  const char* update = std::getenv("DEMANDARO_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") testsupport::WriteBytes(path, actual);
  EXPECT_EQ(testsupport::ReadBytes(path), actual) << name;
}

TEST(QuizReaders, ReadAColleaguesFilesAsTheirPlatformShowsThem) {
  // No category is passed, so the questions get theirs from the $CATEGORY lines of the file.
  ExpectGolden("colleague.gift.expected", Describe(formats::ReadGift(Golden("colleague.gift"))));
  // An Aiken file has no place for a category, so one has to be given.
  ExpectGolden("colleague.aiken.expected",
               Describe(formats::ReadAiken(Golden("colleague.aiken"), In("kolego"))));
  // One Moodle file for each thing the bank takes or refuses, so that a
  // failure names it.
  for (const char* file :
       {"colleague.moodle.xml", "colleague-types.moodle.xml", "colleague-answers.moodle.xml",
        "colleague-texts.moodle.xml", "colleague-categories.moodle.xml"})
    ExpectGolden(std::string(file) + ".expected", Describe(formats::ReadMoodleXml(Golden(file))));
}

// The three texts are read with plain \n first and pinned to literal results; each variant must
// then give the same description. As a description holds line numbers, this also proves that \r\n
// counts as one line end and a lone \r as one too.
TEST(QuizReaders, TakeEveryLineEndAndAByteOrderMark) {
  const std::string gift =
      "$CATEGORY: geo\n\n::geo 1::Kiu?\n{=a\n~b ~c}\n\n::geo 2::Kio? {=x ~y ~z}\n";
  const std::string aiken =
      "Kiu?\nA) a\nB) b\nC) c\nANSWER: A\n\nKio?\nA) x\nB) y\nC) z\nANSWER: C\n";
  const std::string xml =
      "<?xml version=\"1.0\"?>\n<quiz>\n<question type=\"category\"><category><text>geo</text>"
      "</category></question>\n<question type=\"multichoice\"><name><text>geo 1</text></name>\n"
      "<questiontext><text>Kiu?</text></questiontext>\n<answer fraction=\"100\"><text>a</text>"
      "</answer><answer><text>b</text></answer><answer><text>c</text></answer></question>\n"
      "</quiz>\n";
  // Takes the text by value and changes the copy. The search goes on after the inserted line end;
  // from the same place it would find the \n of a new \r\n again and never finish.
  auto with = [](std::string text, const std::string& end, bool mark) {
    for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += end.size())
      text.replace(at, 1, end);
    // The mark is U+FEFF in UTF-8. It stands before the first token, so a reader that kept it
    // would miss $CATEGORY, put it into the first Aiken question or fail on the XML declaration.
    return (mark ? "\xEF\xBB\xBF" : "") + text;
  };
  const std::string expected[] = {Describe(formats::ReadGift(gift)),
                                  Describe(formats::ReadAiken(aiken, In("geo"))),
                                  Describe(formats::ReadMoodleXml(xml))};
  // A question is reported at the line where it starts, title included, not at the line of its
  // answers.
  EXPECT_EQ(expected[0], "3: geo 1: Kiu? {=a ~b ~c}\n7: geo 2: Kio? {=x ~y ~z}\n");
  // The numbers are missing because Aiken has no titles to take them from.
  EXPECT_EQ(expected[1], "1: geo -: Kiu? {=a ~b ~c}\n7: geo -: Kio? {~x ~y =z}\n");
  EXPECT_EQ(expected[2], "4: geo 1: Kiu? {=a ~b ~c}\n");
  // Two line ends, each with and without the mark: four variants for each format.
  for (const char* end : {"\r\n", "\r"}) {
    for (bool mark : {false, true}) {
      const std::string shown = formats::Tsv(end) + (mark ? " with a mark" : "");
      EXPECT_EQ(Describe(formats::ReadGift(with(gift, end, mark))), expected[0]) << shown;
      EXPECT_EQ(Describe(formats::ReadAiken(with(aiken, end, mark), In("geo"))), expected[1])
          << shown;
      EXPECT_EQ(Describe(formats::ReadMoodleXml(with(xml, end, mark))), expected[2]) << shown;
    }
  }
}

// The same two files are read with and without a category given. A given one replaces whatever the
// file says: none yet, one too long for the bank, or a category question without a name.
TEST(QuizReaders, PutEveryQuestionInTheCategoryGiven) {
  // A platform's export names its course's long category.
  const std::string gift =
      "::geo 4::Kiu? {=a ~b ~c}\n\n$CATEGORY: $course$/top/Default for Geografio 2024\n\n"
      "::geo 5::Kio? {=a ~b ~c}\n";
  const std::string question =
      "<question type=\"multichoice\"><name><text>geo 4</text></name><questiontext>"
      "<text>Kiu?</text></questiontext><answer fraction=\"100\"><text>a</text></answer><answer>"
      "<text>b</text></answer><answer><text>c</text></answer></question>\n";
  const std::string xml = "<quiz>\n" + question +
                          "<question type=\"category\"><category><text>$course$/top/Default for "
                          "Geografio 2024</text></category></question>\n" +
                          question + "<question type=\"category\"></question>\n" + question +
                          "</quiz>";
  // The given category is also the one the titles are matched against, so "geo 4" yields the
  // number 4 although the file never names geo.
  EXPECT_EQ(Describe(formats::ReadGift(gift, In("geo"))),
            "1: geo 4: Kiu? {=a ~b ~c}\n5: geo 5: Kio? {=a ~b ~c}\n");
  EXPECT_EQ(Describe(formats::ReadMoodleXml(xml, In("geo"))),
            "2: geo 4: Kiu? {=a ~b ~c}\n4: geo 4: Kiu? {=a ~b ~c}\n6: geo 4: Kiu? {=a ~b ~c}\n");
  // Another category makes the same title a name only.
  EXPECT_EQ(Describe(formats::ReadGift(gift, In("kolego"))),
            "1: kolego -: Kiu? {=a ~b ~c}\n5: kolego -: Kio? {=a ~b ~c}\n");
  // Without one, the messages say how to give it.
  EXPECT_EQ(Describe(formats::ReadGift(gift)),
            "1: reported: it has no category: the file names none before it; give --category C\n"
            "5: reported: the category is 26 bytes, longer than 15: give --category C\n");
  EXPECT_EQ(Describe(formats::ReadMoodleXml(xml)),
            "2: reported: it has no category: the file names none before it; give --category C\n"
            "4: reported: the category is 26 bytes, longer than 15: give --category C\n"
            "5: reported: the category question names no category\n"
            "6: reported: its category is not known: the category question on line 5 names none\n");
}

// A title gives a number only when it is the category, one blank and an integer, with blanks
// around the whole ignored.
TEST(QuizReaders, TakeTheNumberOnlyFromATitleOfTheQuestionsOwnCategory) {
  struct Case {
    std::string category;
    std::string title;
    std::string number;  // "-" for none
  };
  // The number has to fit 16 signed bits: -32768 is taken, 32768 is not. Case counts, and two
  // blanks or a trailing letter spoil the match. With an empty category the title is the number
  // alone. The comparison comes after the text is converted: ĉ has become "ch", and the GIFT
  // escape \: has become a colon.
  const Case cases[] = {
      {"geo", "geo 7", "7"},     {"geo", " geo 7 ", "7"}, {"geo", "geo -32768", "-32768"},
      {"geo", "geo 32768", "-"}, {"geo", "geo  7", "-"},  {"geo", "geo7", "-"},
      {"geo", "Geo 7", "-"},     {"geo", "geo 7a", "-"},  {"geo", "mat 7", "-"},
      {"geo", "7", "-"},         {"geo", "geo", "-"},     {"", "7", "7"},
      {"", " 7", "7"},           {"a b", "a b 3", "3"},   {"ch", "ĉ 2", "2"},
      {"a:b", "a\\:b 5", "5"},
  };
  for (const Case& c : cases) {
    const std::string gift =
        "$CATEGORY: " + c.category + "\n\n::" + c.title + "::Kiu? {=a ~b ~c}\n";
    const formats::ReadResult result = formats::ReadGift(gift);
    // An assertion that ends the test, because the next line takes the first question and must not
    // do so on an empty list.
    ASSERT_EQ(result.questions.size(), 1u) << c.title << "\n" << Describe(result);
    const auto& number = result.questions[0].number;
    EXPECT_EQ(number ? std::to_string(*number) : "-", c.number) << "\"" << c.title << "\"";
  }
}

// A single slash separates names and a double one stands for a slash within a name: "top/a//b" is
// "top" and then "a/b". Blanks around the name go. A path that ends in a single slash has an empty
// last name, while "a//" ends in a slash that belongs to the name.
TEST(QuizReaders, NameTheCategoryByTheLastNameOfItsPath) {
  const std::pair<std::string, std::string> cases[] = {
      {"geo", "geo"},
      {"$course$/top/Default for Geografio/geo", "geo"},
      {"top/ geo ", "geo"},
      {"a//b", "a/b"},
      {"top/a//b", "a/b"},
      {"//a", "/a"},
      {"a//", "a/"},
      {"top/", ""},
      {"", ""},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(formats::LastPathSegment(path), name) << path;
}

TEST(QuizReaders, ShowHtmlAsABrowserWould) {
  struct Case {
    std::string html;
    std::string text;  // "!<tag>" when it holds an object the bank cannot show
    // Rows that leave this out are read as HTML.
    formats::TextFormat format = formats::TextFormat::kHtml;
  };
  // The rows cover several rules. Runs of white space become one blank; neighbouring blocks and
  // <br> give one line end, with none left at the edges. A < that starts no complete tag and an &
  // that starts no known entity stay as text. Character numbers that are no valid character (0, a
  // surrogate, beyond U+10FFFF) become U+FFFD. Entities are decoded after tags are found, so
  // "&lt;img&gt;" is text and not a picture.
  const Case cases[] = {
      {"<p>Kiu <b>rivero</b>?</p>", "Kiu rivero?"},
      {"  a \t\n  b  ", "a b"},
      {"a<br>b", "a\nb"},
      {"<p>a</p>\n<p>b</p>", "a\nb"},
      {"<div><p>a</p></div>", "a"},
      {"a<span>b</span>c", "abc"},
      {"a<!-- <b>ne</b> -->b", "ab"},
      {"a<style>p { color: red }</style>b<script>x = '<p>';</script>c", "abc"},
      {"<a href=\"x>y\">a</a>", "a"},
      {"&lt;&gt;&amp;&quot;&apos;", "<>&\"'"},
      {"&eacute;&Uuml;&nbsp;&euro;&ndash;&alpha;&hellip;", "éÜ\xC2\xA0€–α…"},
      {"&#265;&#x16D;&#X16d;", "ĉŭŭ"},
      {"&#0;&#xD800;&#x110000;", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"a & b, a &b, &unknown; &#; &#x;", "a & b, a &b, &unknown; &#; &#x;"},
      {"3 < 5 > 4 <- <3 <", "3 < 5 > 4 <- <3 <"},
      {"<p>a</p", "a</p"},
      {"a\nb", "a\nb", formats::TextFormat::kMoodle},
      {"a\r\n\r\nb", "a\nb", formats::TextFormat::kMoodle},
      {"<b>a</b>\n", "a", formats::TextFormat::kMoodle},
      {"<p>a</p><img src=\"x.png\">", "!img"},
      {"<VIDEO src=x>", "!video"},
      // A link the platform plays in place; any other link is its text.
      {"<a href=\"http://x.org/media/bonjour.MP3?x=1\">Listen:</a> Who?", "!audio"},
      {"<a class=x href='clip.webm'>a</a>", "!video"},
      {"<a href=https://www.youtube.com/watch?v=abc>a</a>", "!video"},
      {"<a href=\"http://x.org/mp3/\">the mp3 page</a>, <a href=\"a.html#b.mp3\">b</a>",
       "the mp3 page, b"},
      {"Kies flago? ![flago](flago.png)", "!img", formats::TextFormat::kMarkdown},
      {"![flago](flago.png)", "![flago](flago.png)", formats::TextFormat::kPlain},
      {"![ne bildo] (x)", "![ne bildo] (x)", formats::TextFormat::kMarkdown},
      {"<p>&lt;img&gt;</p>", "<img>"},
      {"<b>a</b> &amp;\n b", "<b>a</b> &amp;\n b", formats::TextFormat::kPlain},
      // Markdown as the platform renders it: the marks go, the text stays.
      {"**a** &amp; __b__ *c* _d_ ***e***", "a & b c d e", formats::TextFormat::kMarkdown},
      {"What does '_these_' mean?", "What does 'these' mean?", formats::TextFormat::kMarkdown},
      {"snake_case, read_csv(), 2 * 3 * 4, a*b, _____ fill",
       "snake_case, read_csv(), 2 * 3 * 4, a*b, _____ fill", formats::TextFormat::kMarkdown},
      {"in**distinguish**able, **not closed", "indistinguishable, **not closed",
       formats::TextFormat::kMarkdown},
      {"\\*a\\* `x<b>*y*` [the docs](http://x.org) <https://y.org>",
       "*a* x<b>*y* the docs https://y.org", formats::TextFormat::kMarkdown},
      {"# Title\n\n- one\n- two\n> quoted\n\n---\n3. third", "Title\none\ntwo\nquoted\n3. third",
       formats::TextFormat::kMarkdown},
      {"a <b>b</b> &eacute; 2 < 3", "a b é 2 < 3", formats::TextFormat::kMarkdown},
  };
  for (const Case& c : cases) {
    // Declared inside the loop so that the name of an object in one row cannot turn up in the
    // next.
    std::string problem;
    // The result has no value when the text holds something the bank cannot show; problem then
    // names it, as in "!img" for a picture.
    const auto text = formats::TextOf(c.html, c.format, problem);
    EXPECT_EQ(text ? *text : "!" + problem, c.text) << c.html;
  }
}

// TextOf keeps line ends, but a field of the bank is a single line, so the readers join them
// afterwards. In the first text "  \n  ", the escape \n and the TAB each end up as one blank.
TEST(QuizReaders, JoinTheLinesOfATextWithOneBlank) {
  // The form's fields are single lines: a line end of the file, a \n, a
  // paragraph or <br>, or a TAB is one blank, whatever the format.
  for (const char* tag : {"", "[plain]", "[html]", "[moodle]", "[markdown]"})
    EXPECT_EQ(Describe(formats::ReadGift(
                  std::string(tag) + "Unua  \n  dua\\ntria\tkvara {=a ~b ~c}", In("k"))),
              "1: k -: Unua dua tria kvara {=a ~b ~c}\n")
        << tag;
  // Answers follow the same rule as the question. The doubled backslash puts the two characters \n
  // into the file, the GIFT escape; at the end of answer b it leaves nothing behind.
  EXPECT_EQ(Describe(formats::ReadGift("<p>a</p><p>b</p> {=x<br>y ~b\\n ~c}", In("k"))),
            "1: k -: a b {=x y ~b ~c}\n");
  // \r\n and the TAB after it form one run and give one blank. The line end written as &#10;
  // closes answer c and is cut off.
  EXPECT_EQ(Describe(formats::ReadMoodleXml(
                "<quiz><question type=\"multichoice\"><questiontext format=\"plain_text\"><text>"
                "Unua\r\n\tdua</text></questiontext><answer fraction=\"100\"><text>a</text>"
                "</answer><answer><text>b</text></answer><answer><text>c&#10;</text></answer>"
                "</question></quiz>",
                In("k"))),
            "1: k -: Unua dua {=a ~b ~c}\n");
  // Other control characters are still refused.
  EXPECT_EQ(Describe(formats::ReadGift("Sonorilo\a? {=a ~b ~c}", In("k"))),
            "1: reported: the question holds a control character\n");
}

// A fault in the XML ends the reading but does not discard what came before it.
TEST(QuizReaders, KeepTheMoodleQuestionsBeforeTheXmlBreaks) {
  const std::string question =
      "<question type=\"multichoice\"><name><text>geo 1</text></name><questiontext><text>Kiu?"
      "</text></questiontext><answer fraction=\"100\"><text>a</text></answer><answer><text>b"
      "</text></answer><answer><text>c</text></answer></question>\n";
  const std::string xml =
      "<quiz>\n<question type=\"category\"><category><text>geo</text>"
      "</category></question>\n" +
      question + question + "<question type=\"multichoice\">\n<a></b>\n" + question + "</quiz>\n";
  EXPECT_EQ(Describe(formats::ReadMoodleXml(xml)),
            "3: geo 1: Kiu? {=a ~b ~c}\n4: geo 1: Kiu? {=a ~b ~c}\n"
            "6: reported: the XML is malformed: the end tag </b> closes <a>; nothing after it is "
            "read\n");
  // With another root element nothing inside is read, not even a question that is well formed: the
  // one report is all.
  EXPECT_EQ(Describe(formats::ReadMoodleXml("<test>" + question + "</test>")),
            "1: reported: the file's element is <test>, not <quiz>\n");
}

// Each row is one small file with the complete description it must give, so an extra report or a
// shifted line number fails it as well.
TEST(QuizReaders, ReadATeachersGiftAsThePlatformDoes) {
  struct Case {
    const char* what;
    std::string gift;
    std::string read;  // as Describe shows it
  };
  // The hint is added only when there are too many answers. With one answer left, trimming could
  // not help and the message stays short.
  const std::string four = " (--trim-answers keeps the correct one and the first wrong ones)";
  const Case cases[] = {
      {"an empty answer before a correct one", "Kio lumigas? {~the sound ~=the lighting ~the set}",
       "1: k -: Kio lumigas? {~the sound =the lighting ~the set}\n"},
      {"the count without the empty answer", "Kio? {~a ~=b ~c ~d}",
       "1: reported: it has 4 answers, not 3" + four + "\n"},
      {"empty answers dropped", "Kio? {=one ~ ~}", "1: reported: it has 1 answer, not 3\n"},
      {"a < and & that start no tag", "Ĉu 2 < 3 kaj A & B? {=jes ~ne ~3 <\\= 2}",
       "1: k -: Chu 2 < 3 kaj A & B? {=jes ~ne ~3 <= 2}\n"},
      {"markup without a format", "<p>Kiu <b>rivero</b> &amp; kiu lago?</p> {=a&eacute; ~b ~c}",
       "1: k -: Kiu rivero & kiu lago? {=aé ~b ~c}\n"},
      {"[plain] as written", "[plain]<b>Kiu</b> &amp; {=a ~b ~c}",
       "1: k -: <b>Kiu</b> &amp; {=a ~b ~c}\n"},
      {"letters that fold", "Kiu letero: ő aŭ ĉ? {=ő ~ŭ ~e\xCC\x81}",
       "1: k -: Kiu letero: o aù ch? {=o ~ù ~é}\n"},
      {"Cyrillic", "Что это? {=a ~b ~c}",
       "1: reported: the question holds Ч (U+0427), which the bank cannot hold\n"},
      {"an emoji in an answer", "Kio estas Docker? {~a =Docker 🐳 ~c}",
       "1: reported: answer b holds 🐳 (U+1F433), which the bank cannot hold\n"},
      {"bytes that are not UTF-8", "Kiu \xFF? {=a ~b ~c}",
       "1: reported: the question holds bytes that are not UTF-8\n"},
      {"a category the bank cannot hold", "$CATEGORY: География\n\nKio? {=a ~b ~c}",
       "3: reported: the category holds Г (U+0413), which the bank cannot hold\n"},
      {"a missing word", "Grant is {~buried =entombed ~living} in Grant's tomb.",
       "1: k -: Grant is _____ in Grant's tomb. {~buried =entombed ~living}\n"},
      {"a missing word at the start", "{=Parizo ~Romo ~Berno} estas la chefurbo.",
       "1: k -: _____ estas la chefurbo. {=Parizo ~Romo ~Berno}\n"},
      {"a missing word before the stop", "::k 3::[html]La <i>chefurbo</i> {=Parizo ~Romo ~Berno}.",
       "1: k 3: La chefurbo _____. {=Parizo ~Romo ~Berno}\n"},
      {"a blank line among the answers", "Kio? {\n  ~a\n\n  =b\n  ~c\n\n}",
       "1: k -: Kio? {~a =b ~c}\n"},
      {"answers left open before the next question",
       "Kio? {=a ~b ~c\n\n::k 2::Kiu? {=a ~b ~c}\n\n}",
       "1: reported: its answers have no closing }\n3: k 2: Kiu? {=a ~b ~c}\n"
       "5: reported: a description without answers, not multiple choice\n"},
      {"two sets of answers", "Kaj {=a ~b ~c} kaj {=d ~e ~f}.",
       "1: reported: it has a second set of answers between { and }\n"},
      {"a picture", "Kies flago? <img src=\"flago.png\"> {=a ~b ~c}",
       "1: reported: it shows a picture, which the bank cannot hold\n"},
      {"a sound to listen to", "[html]<a href\\=\"bonjour.mp3\">Listen\\:</a> Kiu? {=a ~b ~c}",
       "1: reported: it plays a sound, which the bank cannot hold\n"},
      {"a picture in an answer", "Kiu? {~a =<img src\\=\"b.png\"> ~c}",
       "1: reported: answer b shows a picture, which the bank cannot hold\n"},
      {"a picture of markdown", "[markdown]Kies flago? ![flago](flago.png) {=a ~b ~c}",
       "1: reported: it shows a picture, which the bank cannot hold\n"},
  };
  for (const Case& c : cases) {
    const bool named = c.gift.starts_with("$CATEGORY");
    EXPECT_EQ(Describe(formats::ReadGift(c.gift, named ? formats::ReadOptions{} : In("k"))), c.read)
        << c.what;
  }
}

// The letter of an answer may be followed by ) or a full stop, with or without a blank, and of the
// ANSWER line only the letter counts: "C) three" means C.
TEST(QuizReaders, ReadAikenAsThePlatformDoes) {
  const std::pair<std::string, std::string> cases[] = {
      {"Kiu?\nA)Unu\nB)Du\nC.Tri\nANSWER: B\n", "1: k -: Kiu? {~Unu =Du ~Tri}\n"},
      {"Kiu?\nA) one\nB) two\nC) three\nANSWER: C) three\n", "1: k -: Kiu? {~one ~two =three}\n"},
      // The platform takes this question line for an answer too.
      {"U.S. capital?\nA) Washington\nB) Boston\nC) Albany\nANSWER: A\n",
       "1: reported: an answer line with no question before it\n"},
      {"Что?\nA) a\nB) b\nC) c\nANSWER: A\n",
       "1: reported: the question holds Ч (U+0427), which the bank cannot hold\n"},
      {"Kiu?\nA) a\nB) b\nC) c\nD) d\nANSWER: D\n",
       "1: reported: it has 4 answers, not 3 (--trim-answers keeps the correct one and the first "
       "wrong ones)\n"},
  };
  for (const auto& [aiken, read] : cases)
    EXPECT_EQ(Describe(formats::ReadAiken(aiken, In("k"))), read) << aiken;
}

TEST(QuizReaders, RefuseAMoodleQuestionWithAPictureAndDropEmptyAnswers) {
  // Builds a question with five answers, of which the second is empty and the fourth a blank.
  // Dropping both leaves a, b and c, so the rows without a picture also prove that empty answers
  // do not count. The text goes in unescaped: a row that wants markup has to bring its own CDATA
  // or entities.
  auto quiz = [](const std::string& inside, const std::string& text) {
    return "<quiz><question type=\"multichoice\">" + inside +
           "<questiontext format=\"html\"><text>" + text +
           "</text></questiontext><answer fraction=\"100\"><text>a</text></answer>"
           "<answer fraction=\"0\"><text></text></answer><answer fraction=\"0\"><text>b</text>"
           "</answer><answer fraction=\"0\"><text> </text></answer><answer fraction=\"0\"><text>c"
           "</text></answer></question></quiz>";
  };
  const std::string picture = "1: reported: it shows a picture, which the bank cannot hold\n";
  // An <image> element counts as a picture only when it has content, as the platform also writes
  // an empty one. CDATA and escaped markup give the same HTML once the XML is read, and the tag
  // name is found in capitals too.
  const std::pair<std::string, std::string> cases[] = {
      {quiz("", "Kiu?"), "1: k -: Kiu? {=a ~b ~c}\n"},
      {quiz("<image></image>", "Kiu?"), "1: k -: Kiu? {=a ~b ~c}\n"},
      {quiz("<image>flago.png</image>", "Kies flago?"), picture},
      {quiz("<image_base64>iVBORw0KGgo=</image_base64>", "Kies flago?"), picture},
      {quiz("", "<![CDATA[<p>Kies flago?</p><img src=\"@@PLUGINFILE@@/f.png\">]]>"), picture},
      {quiz("", "&lt;p&gt;Kies flago?&lt;IMG src=f.png&gt;"), picture},
  };
  for (const auto& [xml, read] : cases)
    EXPECT_EQ(Describe(formats::ReadMoodleXml(xml, In("k"))), read) << xml;
}

// Trimming keeps the correct answer wherever it stands and fills up with wrong ones from the
// front. Those kept stay in the file's order, and the note names them by their letters before
// trimming.
TEST(QuizReaders, TrimAnswersKeepsTheCorrectOneAndTheFirstWrongOnes) {
  struct Case {
    std::string answers;
    std::string read;  // with --trim-answers
  };
  // In "{~a ~b ~c =d}" c gives way to d, which becomes the third answer. The number of correct
  // answers is checked on the full set, so two correct ones among four are refused rather than cut
  // down. Two answers stay too few.
  const Case cases[] = {
      {"{=a ~b ~c ~d}", "1: k -: Kiu? {=a ~b ~c}\n1: note: kept answers a, b and c of its 4\n"},
      {"{~a ~b ~c =d}", "1: k -: Kiu? {~a ~b =d}\n1: note: kept answers a, b and d of its 4\n"},
      {"{~a =b ~c ~d ~e}", "1: k -: Kiu? {~a =b ~c}\n1: note: kept answers a, b and c of its 5\n"},
      {"{~a ~b ~c ~d =e}", "1: k -: Kiu? {~a ~b =e}\n1: note: kept answers a, b and e of its 5\n"},
      // An answer left out is not checked.
      {"{=a ~b ~c ~Что}", "1: k -: Kiu? {=a ~b ~c}\n1: note: kept answers a, b and c of its 4\n"},
      {"{=a ~b ~c}", "1: k -: Kiu? {=a ~b ~c}\n"},
      {"{=a =b ~c ~d}", "1: reported: it has 2 correct answers, not 1\n"},
      {"{~a ~b ~c ~d}", "1: reported: it has no correct answer\n"},
      {"{=a ~b}", "1: reported: it has 2 answers, not 3\n"},
  };
  for (const Case& c : cases) {
    const formats::ReadResult result =
        formats::ReadGift("Kiu? " + c.answers, {.category = "k", .trimAnswers = true});
    EXPECT_EQ(Describe(result), c.read) << c.answers;
  }
}

TEST(QuizReaders, AWrongAnswersPenaltyIsNotedAndTheQuestionComesIn) {
  // Teachers take marks off for a wrong answer (~%-50%); the question still
  // has one correct answer. Only a part of the marks is no single one.
  const std::pair<std::string, std::string> gift[] = {
      {"{=a ~%-50%b ~%-33,5%c}",
       "1: k -: Kiu? {=a ~b ~c}\n1: note: the bank keeps no penalty: answer b -50%, answer c "
       "-33,5%\n"},
      {"{~%-100%a ~b =c ~%-25%d}",
       "1: k -: Kiu? {~a ~b =c}\n1: note: kept answers a, b and c of its 4\n"
       "1: note: the bank keeps no penalty: answer a -100%\n"},
      {"{=a ~b ~c ~%-25%d}",
       "1: k -: Kiu? {=a ~b ~c}\n1: note: kept answers a, b and c of its 4\n"},
      {"{~%-50%a ~%-50%b ~%-50%c}", "1: reported: it has no correct answer\n"},
      {"{~%50%a =b ~c}", "1: reported: answer a has the weight %50%, not 100% or 0%\n"},
  };
  for (const auto& [answers, read] : gift)
    EXPECT_EQ(
        Describe(formats::ReadGift("Kiu? " + answers, {.category = "k", .trimAnswers = true})),
        read)
        << answers;
  // Only the fraction of answer b varies; a stays at 100 and c at 0.
  const auto xml = [](const std::string& fraction) {
    return "<quiz><question type=\"multichoice\"><questiontext><text>Kiu?</text></questiontext>"
           "<answer fraction=\"100\"><text>a</text></answer><answer fraction=\"" +
           fraction +
           "\"><text>b</text></answer><answer fraction=\"0\"><text>c</text></answer>"
           "</question></quiz>";
  };
  // The sign decides: below zero the answer is simply wrong and its penalty noted, while the same
  // amount above zero would make it partly right, which one correct answer cannot express.
  EXPECT_EQ(Describe(formats::ReadMoodleXml(xml("-33.33333"), In("k"))),
            "1: k -: Kiu? {=a ~b ~c}\n1: note: the bank keeps no penalty: answer b -33.33333%\n");
  EXPECT_EQ(Describe(formats::ReadMoodleXml(xml("33.33333"), In("k"))),
            "1: reported: answer b has the fraction 33.33333, not 100 or 0\n");
}

}  // namespace
