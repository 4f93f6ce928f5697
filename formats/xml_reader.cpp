/*
 * Turns a UTF-8 XML text into a tree of elements, or stops at the first error and gives its line
 * and a reason in English and Esperanto. Parse unifies the line ends and runs a Parser over the
 * result: an optional declaration, blanks and comments, the root element, then blanks and comments
 * again. The steps share one position that moves forward, and return false once Fail has stored
 * the error, so a caller must give up at once. After an error the tree built so far is still
 * handed back, its unfinished elements not marked complete.
 */
#include "formats/xml_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "formats/html_text.h"
#include "formats/incoming.h"
#include "text/cp1252.h"

namespace formats::xml {

namespace {

// The bytes below 0x20 that XML allows; every other one is an error, even
// as a reference.
bool Allowed(unsigned char c) {
  // Bytes from 0x80 up pass too, so the sequences of UTF-8 are neither cut nor checked here.
  return c >= 0x20 || c == '\t' || c == '\n' || c == '\r';
}

// For the number of a character reference: 0, the surrogates 0xD800 to 0xDFFF, 0xFFFE and 0xFFFF
// are refused, as is anything above 0x10FFFF.
bool AllowedCode(std::uint32_t c) {
  return (c >= 0x20 && c <= 0xD7FF) || c == '\t' || c == '\n' || c == '\r' ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// ASCII only: a tag whose name begins with an accented letter fails as a < that starts no tag.
bool NameStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}

bool NameChar(char c) {
  return NameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

// What a parser sees: every CR LF and lone CR as one LF.
std::string NormalizeLineEnds(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\r') {
      out.push_back(s[i]);
      continue;
    }
    out.push_back('\n');
    // The LF of a pair is skipped, so "a\r\nb\rc" becomes "a\nb\nc". A CR written as &#13; is
    // decoded later and stays a CR.
    if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
  }
  return out;
}

// Good for one Run, which moves the tree and the error out. It holds only views, so the text must
// outlive it.
class Parser {
 public:
  explicit Parser(std::string_view text) : all_(text) {
    // Parsing sees only the part before the first forbidden byte. An error in that part is
    // therefore reported first, and the byte itself only when the parser reaches the cut. For
    // "<a>", a byte 0x01 and "</a>", s_ is "<a>" and the error names 0x01.
    const auto bad = std::find_if(all_.begin(), all_.end(),
                                  [](char c) { return !Allowed(static_cast<unsigned char>(c)); });
    s_ = all_.substr(0, static_cast<std::size_t>(bad - all_.begin()));
  }

  Document Run() {
    if (s_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
    // The character after "<?xml" decides: "<?xml-stylesheet" is no declaration and goes on to
    // Misc, which refuses it as a processing instruction.
    if (Next("<?xml") && (pos_ + 5 == s_.size() || IsSpace(s_[pos_ + 5]) || s_[pos_ + 5] == '?'))
      if (!Declaration()) return Done();
    if (!Misc()) return Done();
    if (AtEnd()) {
      Ends({"the file holds no element", "la dosiero enhavas neniun elementon"});
      return Done();
    }
    if (s_[pos_] != '<') {
      Fail({"text comes before the first element", "teksto venas anta\xF9 la unua elemento"});
      return Done();
    }
    if (!Content() || !Misc()) return Done();
    if (!AtEnd()) {
      Fail({"more follows the root element's end tag",
            "io sekvas post la fina etikedo de la radika elemento"});
    } else if (s_.size() < all_.size()) {
      // The document is whole up to the cut, but the forbidden byte after it still makes it an
      // error. The empty reason is never shown, since Ends names the byte whenever s_ is the
      // shorter.
      Ends({});
    }
    return Done();
  }

 private:
  Document Done() { return {std::move(root_), std::move(error_)}; }

  // Counting resumes where the last call stopped, so asking for the line at each tag costs one
  // pass over the text in all. This relies on pos_ never moving back.
  std::size_t Line() {
    for (; counted_ < std::min(pos_, s_.size()); ++counted_)
      if (s_[counted_] == '\n') ++line_;
    return line_;
  }

  // The error gets the line of pos_ as it is now, so a caller sets pos_ to the faulty place first.
  // The false result lets a caller fail and return in one statement.
  bool Fail(Reason why) {
    error_ = Error{Line(), std::move(why.en), std::move(why.eo)};
    return false;
  }

  // The input ended while `inside` was open, or a byte XML forbids cut it.
  bool Ends(const Reason& inside) {
    if (s_.size() < all_.size()) {
      // The line reported is that of the forbidden byte, not of the place where the open construct
      // was being read.
      pos_ = s_.size();
      char byte[8];
      std::snprintf(byte, sizeof byte, "0x%02X",
                    static_cast<unsigned>(static_cast<unsigned char>(all_[s_.size()])));
      return Fail({"the control byte " + std::string(byte) + ", which XML forbids",
                   "la stirbajto " + std::string(byte) + ", kiun XML malpermesas"});
    }
    return Fail(inside.en.empty() ? Reason{"the file ends too soon", "la dosiero finighas tro frue"}
                                  : inside);
  }

  bool AtEnd() const { return pos_ >= s_.size(); }
  // substr throws when pos_ is past the end, so no step may move pos_ beyond s_.size(). At the end
  // itself the view is empty and nothing matches.
  bool Next(std::string_view what) const { return s_.substr(pos_).starts_with(what); }

  void SkipSpace() {
    while (!AtEnd() && IsSpace(s_[pos_])) ++pos_;
  }

  // Without a valid first character it returns false and leaves both pos_ and `name` as they were;
  // the caller words the error.
  bool Name(std::string& name) {
    const std::size_t start = pos_;
    if (AtEnd() || !NameStart(s_[pos_])) return false;
    while (!AtEnd() && NameChar(s_[pos_])) ++pos_;
    name = std::string(s_.substr(start, pos_ - start));
    return true;
  }

  // A quoted value; references decoded and, in an attribute, every blank a
  // space, as XML has it.
  bool Quoted(std::string& value, bool attribute) {
    if (AtEnd()) return Ends({"the file ends inside a tag", "la dosiero finighas en etikedo"});
    const char quote = s_[pos_];
    if (quote != '"' && quote != '\'')
      return Fail({"a value without quotes", "valoro sen citiloj"});
    ++pos_;
    value.clear();
    while (true) {
      if (AtEnd())
        return Ends(
            {"the file ends inside a quoted value", "la dosiero finighas en citita valoro"});
      const char c = s_[pos_];
      // Only the quote that opened the value closes it, so "it's" in double quotes is whole.
      if (c == quote) {
        ++pos_;
        return true;
      }
      if (attribute && c == '<')
        return Fail({"a < inside an attribute value", "< en valoro de atributo"});
      if (c == '&') {
        // Reference appends the character and moves pos_ itself. What it decodes skips the tests
        // here: &quot; does not close the value, &lt; is allowed, and &#10; stays a line break
        // where a raw one becomes a space.
        if (!Reference(value)) return false;
        continue;
      }
      value.push_back(attribute && IsSpace(c) ? ' ' : c);
      ++pos_;
    }
  }

  bool NoNumber(std::string_view name) {
    return Fail({"the character reference &" + std::string(name) + "; is no number",
                 "la signoreferenco &" + Shown(name) + "; ne estas nombro"});
  }

  // Starts at the "&" and, on success, leaves pos_ after the ";".
  bool Reference(std::string& out) {
    const std::size_t end = s_.find(';', pos_);
    // A name has at most 11 bytes, so a stray & is not paired with a semicolon far behind it. The
    // longest code point, &#x10FFFF;, has a name of 8.
    if (end == std::string_view::npos || end - pos_ > 12)
      return Fail({"an & that starts no reference", "&, kiu komencas neniun referencon"});
    const std::string_view name = s_.substr(pos_ + 1, end - pos_ - 1);
    static constexpr std::pair<std::string_view, char> kPredefined[] = {
        {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto& [entity, c] : kPredefined)
      if (name == entity) {
        out.push_back(c);
        pos_ = end + 1;
        return true;
      }
    if (!name.starts_with('#'))
      return Fail({"the entity &" + std::string(name) + "; , which XML does not define",
                   "la ento &" + Shown(name) + "; , kiun XML ne difinas"});
    // Only a small x marks hexadecimal: in &#X41; the X counts as a digit, is none, and the
    // reference fails.
    const bool hex = name.size() > 1 && name[1] == 'x';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    std::uint32_t code = 0;
    for (char c : digits) {
      int d = -1;
      if (c >= '0' && c <= '9') d = c - '0';
      if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
      if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
      if (d < 0) return NoNumber(name);
      // For &#x41; this gives 4, then 4 * 16 + 1 = 65, the letter A.
      code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
      // Stopping here keeps further digits from overflowing the 32 bits and wrapping round to an
      // allowed code; AllowedCode then refuses the number.
      if (code > 0x10FFFF) break;
    }
    // For &#; and &#x; the loop never ran and code is still 0, which would otherwise be reported
    // as a forbidden character.
    if (digits.empty()) return NoNumber(name);
    if (!AllowedCode(code))
      return Fail(
          {"the character reference &" + std::string(name) + "; names a character XML forbids",
           "la signoreferenco &" + Shown(name) + "; nomas signon, kiun XML malpermesas"});
    cp1252::AppendUtf8(out, code);
    pos_ = end + 1;
    return true;
  }

  bool Declaration() {
    pos_ += 5;
    std::string name, value;
    bool first = true;
    while (true) {
      // If SkipSpace does not move pos_, no blank separates this name from what precedes it, as in
      // version="1.0"encoding="UTF-8", and the declaration is malformed.
      const std::size_t before = pos_;
      SkipSpace();
      if (Next("?>")) {
        pos_ += 2;
        return !first || Fail({"the XML declaration gives no version",
                               "la deklaro XML donas neniun version"});
      }
      if (AtEnd())
        return Ends(
            {"the file ends inside the XML declaration", "la dosiero finighas en la deklaro XML"});
      if (pos_ == before || !Name(name))
        return Fail({"the XML declaration is malformed", "la deklaro XML estas misformita"});
      SkipSpace();
      if (!Next("="))
        return Fail({"the XML declaration is malformed", "la deklaro XML estas misformita"});
      ++pos_;
      SkipSpace();
      if (!Quoted(value, true)) return false;
      // True in two cases: the first name is not "version", or a later one is "version" again.
      if (first != (name == "version"))
        return Fail({"the XML declaration must give the version first",
                     "la deklaro XML devas doni la version unue"});
      if (name == "version" && value != "1.0")
        return Fail({"XML version " + value + ", not 1.0",
                     "XML en la versio " + Shown(value) + ", ne 1.0"});
      if (name == "encoding") {
        // Compared in capitals, so "utf-8" passes too.
        std::string upper = value;
        for (char& c : upper)
          if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (upper != "UTF-8")
          return Fail({"the file says it is in " + value + ", not UTF-8",
                       "la dosiero diras, ke ghi estas en " + Shown(value) + ", ne en UTF-8"});
      }
      if (name == "standalone" && value != "yes" && value != "no")
        return Fail({"the XML declaration is malformed", "la deklaro XML estas misformita"});
      if (name != "version" && name != "encoding" && name != "standalone")
        return Fail({"the XML declaration is malformed", "la deklaro XML estas misformita"});
      first = false;
    }
  }

  bool Comment() {
    // The search starts after "<!--", so its own dashes cannot close the comment: "<!-->" is still
    // open.
    const std::size_t dashes = s_.find("--", pos_ + 4);
    if (dashes == std::string_view::npos)
      return Ends({"the file ends inside a comment", "la dosiero finighas en komento"});
    // Moved before the checks, so that an error gets the line of the dashes and not of the
    // comment's start.
    pos_ = dashes;
    if (dashes + 2 >= s_.size())
      return Ends({"the file ends inside a comment", "la dosiero finighas en komento"});
    if (s_[dashes + 2] != '>') return Fail({"-- inside a comment", "-- en komento"});
    pos_ = dashes + 3;
    return true;
  }

  // Blanks and comments, outside the root element.
  bool Misc() {
    // Returns true at the first thing that is neither blank nor comment, the end included; Run
    // decides whether that may stand there.
    while (true) {
      SkipSpace();
      if (Next("<!--")) {
        if (!Comment()) return false;
      } else if (Next("<!DOCTYPE")) {
        return Fail({"a document type, which this reader does not take",
                     "tipo de dokumento, kiun chi tiu legilo ne akceptas"});
      } else if (Next("<?")) {
        return Fail({"a processing instruction, which this reader does not take",
                     "instrukcio de traktado, kiun chi tiu legilo ne akceptas"});
      } else {
        return true;
      }
    }
  }

  bool StartTag() {
    // Taken before the tag is read, since its attributes may run over several lines.
    const std::size_t line = Line();
    ++pos_;
    auto element = std::make_unique<Element>();
    element->line = line;
    if (!Name(element->name))
      return Fail({"a < that starts no tag", "<, kiu komencas neniun etikedon"});
    while (true) {
      const std::size_t before = pos_;
      SkipSpace();
      if (AtEnd())
        return Ends({"the file ends inside the tag <" + element->name + ">",
                     "la dosiero finighas en la etikedo <" + element->name + ">"});
      if (Next("/>") || Next(">")) break;
      std::string name, value;
      if (pos_ == before || !Name(name))
        return Fail({"the tag <" + element->name + "> is malformed",
                     "la etikedo <" + element->name + "> estas misformita"});
      SkipSpace();
      if (!Next("="))
        return Fail({"the attribute " + name + " has no value",
                     "la atributo " + name + " ne havas valoron"});
      ++pos_;
      SkipSpace();
      if (!Quoted(value, true)) return false;
      // With repeated names refused here, Element::Attribute has at most one match to find.
      for (const auto& [seen, unused] : element->attributes)
        if (seen == name)
          return Fail({"the attribute " + name + " twice", "la atributo " + name + " dufoje"});
      element->attributes.emplace_back(std::move(name), std::move(value));
    }
    const bool empty = Next("/>");
    pos_ += empty ? 2 : 1;
    // The plain pointer stays valid after the move: the element keeps its place on the heap even
    // when its parent's list of children grows.
    Element* added = element.get();
    // The stack is empty only for the root, because Content stops as soon as the root is closed.
    if (stack_.empty()) {
      root_ = std::move(element);
    } else {
      stack_.back()->children.push_back(std::move(element));
    }
    if (empty) {
      added->complete = true;
    } else {
      // Only elements that stay open count, so an empty tag inside kMaxDepth open ones still
      // passes. The limit also bounds the recursion that frees the tree, as each element owns its
      // children.
      if (stack_.size() == kMaxDepth)
        return Fail({"elements nested deeper than 64", "elementoj ingitaj pli profunde ol 64"});
      stack_.push_back(added);
    }
    return true;
  }

  bool EndTag() {
    pos_ += 2;
    std::string name;
    if (!Name(name)) return Fail({"an end tag without a name", "fina etikedo sen nomo"});
    SkipSpace();
    if (AtEnd())
      return Ends({"the file ends inside the end tag </" + name + ">",
                   "la dosiero finighas en la fina etikedo </" + name + ">"});
    if (!Next(">"))
      return Fail({"the end tag </" + name + "> is malformed",
                   "la fina etikedo </" + name + "> estas misformita"});
    ++pos_;
    // Content calls this only while an element is open, so back() exists. In "<a><b></a>" the
    // innermost is b, and the tag fails.
    if (name != stack_.back()->name)
      return Fail({"the end tag </" + name + "> closes <" + stack_.back()->name + ">",
                   "la fina etikedo </" + name + "> fermas <" + stack_.back()->name + ">"});
    stack_.back()->complete = true;
    stack_.pop_back();
    return true;
  }

  // The root element and everything in it.
  bool Content() {
    // Run has checked that pos_ is at a "<". For a root like "<a/>" the stack stays empty and the
    // loop does not run.
    if (!StartTag()) return false;
    while (!stack_.empty()) {
      if (AtEnd())
        return Ends({"the file ends inside <" + stack_.back()->name + ">",
                     "la dosiero finighas en <" + stack_.back()->name + ">"});
      // Fetched anew each turn, as a tag changes which element is innermost. An element's own text
      // is joined across its children: "<p>a<b>x</b>c</p>" gives p "ac" and b "x".
      std::string& text = stack_.back()->text;
      // The longer openings must be tried before the plain "<", or StartTag would take them and
      // fail.
      if (Next("</")) {
        if (!EndTag()) return false;
      } else if (Next("<!--")) {
        if (!Comment()) return false;
      } else if (Next("<![CDATA[")) {
        const std::size_t end = s_.find("]]>", pos_ + 9);
        if (end == std::string_view::npos)
          return Ends({"the file ends inside CDATA", "la dosiero finighas en CDATA"});
        // Copied as it stands, with no reference decoded: &lt; in CDATA stays four characters.
        text += s_.substr(pos_ + 9, end - pos_ - 9);
        pos_ = end + 3;
      } else if (Next("<!")) {
        return Fail({"a <! that starts neither a comment nor CDATA",
                     "<!, kiu komencas nek komenton nek CDATA"});
      } else if (Next("<?")) {
        return Fail({"a processing instruction, which this reader does not take",
                     "instrukcio de traktado, kiun chi tiu legilo ne akceptas"});
      } else if (Next("<")) {
        if (!StartTag()) return false;
      } else if (Next("]]>")) {
        return Fail({"]]> outside CDATA", "]]> ekster CDATA"});
      } else if (Next("&")) {
        if (!Reference(text)) return false;
      } else {
        text.push_back(s_[pos_++]);
      }
    }
    return true;
  }

  std::string_view all_;
  std::string_view s_;  // up to the first byte XML forbids
  std::size_t pos_ = 0;
  std::size_t counted_ = 0;  // Line() has counted the line ends before this
  std::size_t line_ = 1;
  std::unique_ptr<Element> root_;
  // The open elements from the root to the innermost; the tree owns them, not this list.
  std::vector<Element*> stack_;
  std::optional<Error> error_;
};

}  // namespace

// The pointer is into the element and lives no longer than it. Null means the attribute is absent;
// a present but empty one gives an empty string.
const std::string* Element::Attribute(std::string_view attribute) const {
  for (const auto& [name, value] : attributes)
    if (name == attribute) return &value;
  return nullptr;
}

// Looks at direct children only and gives the first of that name; for repeated ones a caller goes
// through `children`.
const Element* Element::Child(std::string_view child) const {
  for (const auto& c : children)
    if (c->name == child) return c.get();
  return nullptr;
}

Document Parse(std::string_view utf8) {
  // Line numbers hold for the original, since each CR LF or lone CR becomes one LF. The copy can
  // go at the return, because the document holds its own strings.
  const std::string text = NormalizeLineEnds(utf8);
  return Parser(text).Run();
}

}  // namespace formats::xml
