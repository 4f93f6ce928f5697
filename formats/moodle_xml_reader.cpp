/*
 * Turns a parsed Moodle XML document into questions for the bank and reports for what cannot be
 * read. ReadMoodleXml walks the children of <quiz> in file order, carrying the current category
 * from one to the next, so a question's category depends on what stands before it. Multichoice
 * fills a FoundQuestion through FormattedText, TextChild and Fraction, and Admit then records or
 * refuses it. The helpers pass a failure up as a Reason, whose empty English text means that
 * nothing went wrong.
 */
#include "formats/moodle_xml_reader.h"

#include <charconv>
#include <string>

#include "formats/html_text.h"
#include "formats/xml_reader.h"

namespace formats {

namespace {

using xml::Element;

// The text of `parent`'s <text> child, which must hold no elements: HTML
// comes in CDATA or escaped. nullopt with `why` set when it cannot be read;
// nullopt alone when there is none.
std::optional<std::string> TextChild(const Element& parent, const Reason& what, Reason& why) {
  // A missing <text> leaves why untouched, so a caller can tell it from an unreadable one and
  // decide itself whether that is an error.
  const Element* text = parent.Child("text");
  if (text == nullptr) return std::nullopt;
  if (!text->children.empty()) {
    // The Esperanto text is in Windows-1252, where \xF9 is ù. The blank after it also ends the
    // escape: a hex digit there would be taken as part of it.
    why = {what.en + " holds the element <" + text->children[0]->name +
               ">: HTML goes in CDATA or escaped",
           what.eo + " enhavas la elementon <" + text->children[0]->name +
               ">: HTML estu en CDATA a\xF9 kun &lt; anstata\xF9 <"};
    return std::nullopt;
  }
  return text->text;
}

// A text element with a format attribute, as the bank shows it.
std::optional<std::string> FormattedText(const Element& element, const Reason& what, Reason& why) {
  const std::string* name = element.Attribute("format");
  TextFormat format = TextFormat::kHtml;
  // Without a format attribute the text is read as HTML.
  if (name == nullptr || *name == "html") {
    format = TextFormat::kHtml;
  } else if (*name == "moodle_auto_format") {
    format = TextFormat::kMoodle;
  } else if (*name == "plain_text") {
    format = TextFormat::kPlain;
  } else if (*name == "markdown") {
    format = TextFormat::kMarkdown;
  } else {
    why = {what.en + " has the format " + *name +
               ", not html, moodle_auto_format, plain_text or markdown",
           what.eo + " havas la formaton " + Shown(*name) +
               ", ne html, moodle_auto_format, plain_text a\xF9 markdown"};
    return std::nullopt;
  }
  const auto raw = TextChild(element, what, why);
  if (!raw) {
    // An empty why means that <text> is missing; otherwise TextChild has given the reason, which
    // must stay. This needs why to be empty on entry, as it is in Multichoice, which returns at
    // the first reason.
    if (why.en.empty()) why = {what.en + " has no <text>", what.eo + " ne havas <text>"};
    return std::nullopt;
  }
  std::string object;
  auto shown = TextOf(*raw, format, object);
  // The comparison depends on the exact words that Multichoice passes for <questiontext>; change
  // them in both places.
  if (!shown) why = Unshowable(what.en == "the question" ? It() : what, object);
  return shown;
}

// An answer's fraction: a decimal number.
std::optional<double> Fraction(std::string_view text) {
  double value = 0;
  const char* end = text.data() + text.size();
  // The whole text has to be consumed: "33.5" and "-50" pass, while "100 " stops at the blank,
  // "1e2" at the e, and "+100" fails at the sign.
  const auto [at, error] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
  if (error != std::errc() || at != end || text.empty()) return std::nullopt;
  return value;
}

// Fills `found` from a multichoice question; the reason it cannot, or none.
Reason Multichoice(const Element& question, FoundQuestion& found) {
  // A question without <single> is taken as having one correct answer; an empty <single> is
  // refused below.
  if (const Element* single = question.Child("single")) {
    const std::string_view value = TrimBlanks(single->text);
    if (value == "false" || value == "0")
      return {"it takes more than one answer (<single>false</single>)",
              "ghi akceptas pli ol unu respondon (<single>false</single>)"};
    if (value != "true" && value != "1")
      return {"its <single> is neither true nor false", "ghia <single> estas nek true nek false"};
  }
  Reason why;
  if (const Element* name = question.Child("name")) {
    // A name without <text> only leaves the title empty; a name that holds elements refuses the
    // question.
    if (auto title = TextChild(*name, {"its name", "ghia nomo"}, why))
      found.title = std::move(*title);
    if (!why.en.empty()) return why;
  }
  // The older elements of a question's picture, beside its text.
  for (const char* picture : {"image", "image_base64"})
    if (const Element* image = question.Child(picture);
        image != nullptr && (!TrimBlanks(image->text).empty() || !image->children.empty()))
      return Unshowable(It(), picture);
  // Reached with any <image> or <image_base64> that is empty, since only one with content counts
  // as a picture.
  const Element* text = question.Child("questiontext");
  if (text == nullptr) return {"it has no <questiontext>", "ghi ne havas <questiontext>"};
  auto shown = FormattedText(*text, {"the question", "la demando"}, why);
  if (!shown) return why;
  found.question = std::move(*shown);
  for (const auto& child : question.children) {
    if (child->name != "answer") continue;
    // The letter comes from the answers stored so far, empty ones included, so it matches the
    // answer's place in the file.
    const Reason what = AnswerSubject(found.answers.size());
    const std::string* fraction = child->Attribute("fraction");
    // A missing fraction counts as "0", which makes a wrong answer without penalty. The lines
    // below that dereference fraction run only for an unreadable, positive or negative value, so a
    // null pointer never reaches them; another default could break that.
    const auto value = Fraction(fraction == nullptr ? "0" : *fraction);
    if (!value)
      return {what.en + " has the fraction \"" + *fraction + "\", which is no number",
              what.eo + " havas la frakcion \"" + Shown(*fraction) + "\", kiu ne estas nombro"};
    // A penalty makes a wrong answer still; a part of the marks is no
    // single correct answer.
    if (*value != 100 && *value > 0)
      return {what.en + " has the fraction " + *fraction + ", not 100 or 0",
              what.eo + " havas la frakcion " + Shown(*fraction) + ", ne 100 a\xF9 0"};
    auto answer = FormattedText(*child, what, why);
    if (!answer) return why;
    found.answers.push_back(std::move(*answer));
    // The three vectors grow together, one entry for each answer. A fraction of "-50" gives false
    // and the penalty "-50%"; 0 gives false and "".
    found.correct.push_back(*value == 100);
    found.penalties.push_back(*value < 0 ? *fraction + "%" : "");
  }
  return {};
}

}  // namespace

ReadResult ReadMoodleXml(std::string_view utf8, const ReadOptions& options) {
  ReadResult result;
  const xml::Document document = xml::Parse(utf8);
  auto report = [&](std::size_t line, Reason why) {
    result.reports.push_back(Reported(line, std::move(why)));
  };
  // Set by the last category question and empty before the first; a question gets a copy, as those
  // after it need the value too.
  std::optional<std::string> current;
  // A category question that names none leaves the category unknown.
  std::size_t brokenCategory = 0;
  const Element* quiz = document.root.get();
  // The root is null when the parser built none; the loop is then skipped, as it is after a root
  // of another name.
  if (quiz != nullptr && quiz->name != "quiz") {
    report(quiz->line, {"the file's element is <" + quiz->name + ">, not <quiz>",
                        "la elemento de la dosiero estas <" + quiz->name + ">, ne <quiz>"});
    quiz = nullptr;
  }
  for (std::size_t i = 0; quiz != nullptr && i < quiz->children.size(); ++i) {
    const Element& question = *quiz->children[i];
    if (!question.complete) break;  // the error below covers it
    if (question.name != "question") {
      report(question.line, {"<" + question.name + "> where a <question> belongs",
                             "<" + question.name + "> staras, kie <question> devas stari"});
      continue;
    }
    const std::string* type = question.Attribute("type");
    if (type == nullptr) {
      report(question.line, {"it has no type", "ghi ne havas tipon"});
    } else if (*type == "category" && options.category) {
      continue;  // every question goes into the category given
    } else if (*type == "category") {
      const Element* path = question.Child("category");
      Reason why;
      std::optional<std::string> text;
      // The path may stand in a <text> child or directly in <category>.
      if (path != nullptr)
        text = path->Child("text") ? TextChild(*path, {"its category", "ghia kategorio"}, why)
                                   : path->text;
      if (!text) {
        report(question.line, why.en.empty() ? Reason{"the category question names no category",
                                                      "la demando de kategorio nomas neniun "
                                                      "kategorion"}
                                             : why);
        // Kept so that the multichoice questions that follow are reported with this line, and not
        // filed under the category before it, until another category question gives a name.
        brokenCategory = question.line;
        current.reset();
      } else {
        current = LastPathSegment(*text);
        brokenCategory = 0;
      }
    } else if (*type != "multichoice") {
      report(question.line, {"its type is " + *type + ", not multichoice",
                             "ghia tipo estas " + Shown(*type) + ", ne multichoice"});
    } else if (brokenCategory != 0) {
      report(question.line,
             {"its category is not known: the category question on line " +
                  std::to_string(brokenCategory) + " names none",
              "ghia kategorio ne estas konata: la demando de kategorio en la linio " +
                  std::to_string(brokenCategory) + " nomas neniun"});
    } else {
      FoundQuestion found;
      found.line = question.line;
      found.category = current;
      found.dropsEmptyAnswers = true;
      // On a reason the partly filled found is dropped, so nothing of the question reaches the
      // result.
      if (Reason why = Multichoice(question, found); !why.en.empty())
        report(question.line, why);
      else
        Admit(found, options, result);
    }
  }
  // Comes last so that the reports stay in line order; the questions completed before the break
  // have been read by now.
  if (document.error)
    report(document.error->line,
           {"the XML is malformed: " + document.error->what + "; nothing after it is read",
            "la XML estas misformita: " + document.error->kialo + "; nenio post ghi estas legata"});
  return result;
}

}  // namespace formats
