/*
 * Turns HTML, Markdown and the platform's loose mixed format into plain UTF-8 text, or names the
 * element that plain text cannot stand for. TextOf drives it: plain text is returned as it came,
 * Markdown is first rewritten as HTML by MarkdownAsHtml and fed back through TextOf, and the HTML
 * scan then drops tags, decodes references and folds white space. When the scan meets a picture, a
 * player or a similar object it returns nothing and leaves the element's name in `problem`, which
 * Unshowable words as a reason in English and Esperanto. The helpers keep no state between calls.
 */
#include "formats/html_text.h"
#include "text/cp1252.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace formats {

namespace {

// One named character reference, its name written without the '&' and the ';'.
struct Entity {
  // Case counts: "Delta" is 916 and "delta" is 948.
  std::string_view name;
  char32_t code;
};

// The HTML 4 entities apart from Latin-1's, which kLatin1 lists: those an
// editor writes for punctuation, Greek letters and the common symbols.
constexpr Entity kEntities[] = {
    {"quot", 34},     {"amp", 38},      {"apos", 39},     {"lt", 60},       {"gt", 62},
    {"OElig", 338},   {"oelig", 339},   {"Scaron", 352},  {"scaron", 353},  {"Yuml", 376},
    {"fnof", 402},    {"circ", 710},    {"tilde", 732},   {"Alpha", 913},   {"Beta", 914},
    {"Gamma", 915},   {"Delta", 916},   {"Epsilon", 917}, {"Zeta", 918},    {"Eta", 919},
    {"Theta", 920},   {"Iota", 921},    {"Kappa", 922},   {"Lambda", 923},  {"Mu", 924},
    {"Nu", 925},      {"Xi", 926},      {"Omicron", 927}, {"Pi", 928},      {"Rho", 929},
    {"Sigma", 931},   {"Tau", 932},     {"Upsilon", 933}, {"Phi", 934},     {"Chi", 935},
    {"Psi", 936},     {"Omega", 937},   {"alpha", 945},   {"beta", 946},    {"gamma", 947},
    {"delta", 948},   {"epsilon", 949}, {"zeta", 950},    {"eta", 951},     {"theta", 952},
    {"iota", 953},    {"kappa", 954},   {"lambda", 955},  {"mu", 956},      {"nu", 957},
    {"xi", 958},      {"omicron", 959}, {"pi", 960},      {"rho", 961},     {"sigmaf", 962},
    {"sigma", 963},   {"tau", 964},     {"upsilon", 965}, {"phi", 966},     {"chi", 967},
    {"psi", 968},     {"omega", 969},   {"ensp", 8194},   {"emsp", 8195},   {"thinsp", 8201},
    {"zwnj", 8204},   {"zwj", 8205},    {"lrm", 8206},    {"rlm", 8207},    {"ndash", 8211},
    {"mdash", 8212},  {"lsquo", 8216},  {"rsquo", 8217},  {"sbquo", 8218},  {"ldquo", 8220},
    {"rdquo", 8221},  {"bdquo", 8222},  {"dagger", 8224}, {"Dagger", 8225}, {"bull", 8226},
    {"hellip", 8230}, {"permil", 8240}, {"prime", 8242},  {"Prime", 8243},  {"lsaquo", 8249},
    {"rsaquo", 8250}, {"oline", 8254},  {"frasl", 8260},  {"euro", 8364},   {"trade", 8482},
    {"larr", 8592},   {"uarr", 8593},   {"rarr", 8594},   {"darr", 8595},   {"harr", 8596},
    {"part", 8706},   {"nabla", 8711},  {"isin", 8712},   {"prod", 8719},   {"sum", 8721},
    {"minus", 8722},  {"radic", 8730},  {"infin", 8734},  {"asymp", 8776},  {"ne", 8800},
    {"equiv", 8801},  {"le", 8804},     {"ge", 8805},
};

// U+00A0 to U+00FF in order.
constexpr std::array<std::string_view, 96> kLatin1 = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",
    "copy",   "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn",
    "sup2",   "sup3",   "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",
    "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde",
    "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave",
    "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde",
    "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",
    "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil",
    "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",   "eth",
    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave",
    "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml",
};

// Where a browser starts a new line.
constexpr std::string_view kBreaks[] = {
    "address",    "article", "aside",  "blockquote", "br",    "dd",  "div",   "dl", "dt",
    "figcaption", "figure",  "footer", "form",       "h1",    "h2",  "h3",    "h4", "h5",
    "h6",         "header",  "hr",     "li",         "main",  "nav", "ol",    "p",  "pre",
    "section",    "table",   "tbody",  "td",         "tfoot", "th",  "thead", "tr", "ul",
};

// What shows something other than text.
constexpr std::string_view kObjects[] = {
    "applet", "audio", "canvas", "embed",   "iframe", "img",
    "input",  "math",  "object", "picture", "svg",    "video",
};

// The comparison is exact, so a name has to be in lower case to match the tag and extension lists;
// TagName and PlayedBy see to that.
bool Listed(std::string_view name, auto& list) {
  return std::find(std::begin(list), std::end(list), name) != std::end(list);
}

// ASCII only and independent of the locale, so no byte of a multi-byte UTF-8 character counts as a
// letter.
bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsAsciiDigit(char c) {
  return c >= '0' && c <= '9';
}

// Looks in kEntities first, then in kLatin1, where the position gives the code: "eacute" is at
// index 73, and 0xA0 + 73 is U+00E9. A new entry inside kLatin1 would shift the code of every name
// after it.
std::optional<char32_t> Named(std::string_view name) {
  for (const Entity& e : kEntities)
    if (e.name == name) return e.code;
  const auto* latin = std::find(kLatin1.begin(), kLatin1.end(), name);
  if (latin != kLatin1.end()) return static_cast<char32_t>(0xA0 + (latin - kLatin1.begin()));
  return std::nullopt;
}

// The reference that starts at s[at] == '&' and its length; 0 when it is
// none, and the '&' is then text, as a browser takes it.
std::size_t Reference(std::string_view s, std::size_t at, char32_t& code) {
  std::size_t i = at + 1;
  if (i < s.size() && s[i] == '#') {
    ++i;
    // An 'x' in either case makes the number hexadecimal: "&#x41;" gives 4 * 16 + 1 = 65, and the
    // length returned is 6.
    const bool hex = i < s.size() && (s[i] == 'x' || s[i] == 'X');
    if (hex) ++i;
    const std::size_t digits = i;
    std::uint32_t value = 0;
    // Eight digits at most keep the value within 32 bits in both bases (FFFFFFFF, 99999999). With
    // a ninth digit the loop stops short of the ';', and the reference is left as text.
    for (; i < s.size() && i - digits < 8; ++i) {
      const char c = s[i];
      int d;
      if (IsAsciiDigit(c)) {
        d = c - '0';
      } else if (hex && c >= 'a' && c <= 'f') {
        d = c - 'a' + 10;
      } else if (hex && c >= 'A' && c <= 'F') {
        d = c - 'A' + 10;
      } else {
        break;
      }
      value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
    }
    if (i == digits || i >= s.size() || s[i] != ';') return 0;
    // Zero, surrogates and numbers past U+10FFFF are no characters. The reference is still
    // consumed, but yields U+FFFD, so AppendUtf8 is not handed such a code.
    const bool valid = value != 0 && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
    code = valid ? value : 0xFFFD;
    return i + 1 - at;
  }
  const std::size_t name = i;
  while (i < s.size() && i - name < 32 && (IsAsciiLetter(s[i]) || IsAsciiDigit(s[i]))) ++i;
  // The ';' is required, so "AT&T" and "&amp" without one stay as written. An unknown name below
  // is text in the same way, and `code` is then left untouched.
  if (i == name || i >= s.size() || s[i] != ';') return 0;
  const auto named = Named(s.substr(name, i - name));
  if (!named) return 0;
  code = *named;
  return i + 1 - at;
}

// The leading letters and digits in lower case, which the tag lists rely on: "BR/" gives "br" and
// "P class=x" gives "p". The result is empty when the text starts with anything else.
std::string TagName(std::string_view tag) {
  std::string name;
  for (char c : tag) {
    if (!IsAsciiLetter(c) && !IsAsciiDigit(c)) break;
    name.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
  }
  return name;
}

// Where the tag that starts at s[at] == '<' ends, past its '>'; npos when
// the '<' starts no tag and is text.
std::size_t TagEnd(std::string_view s, std::size_t at) {
  const char next = at + 1 < s.size() ? s[at + 1] : '\0';
  // A '<' opens a tag only before a letter, '!', '?' or '/' and a letter. In "2 < 3" a blank
  // follows, so the sign stays in the text.
  const bool opens = IsAsciiLetter(next) || next == '!' || next == '?' ||
                     (next == '/' && at + 2 < s.size() && IsAsciiLetter(s[at + 2]));
  if (!opens) return std::string_view::npos;
  // Holds the quote character while inside a quoted value, where a '>' does not end the tag: <a
  // title="x > y"> ends at its last character. The other kind of quote inside the value is
  // ignored.
  char quote = '\0';
  for (std::size_t i = at + 1; i < s.size(); ++i) {
    if (quote != '\0') {
      if (s[i] == quote) quote = '\0';
    } else if (s[i] == '"' || s[i] == '\'') {
      quote = s[i];
    } else if (s[i] == '>') {
      return i + 1;
    }
  }
  // No closing '>' was found, as in "a <b and c", so the '<' is text and nothing after it is lost.
  return std::string_view::npos;
}

// Past the end tag of a script or style element whose start tag ends at
// `from`.
std::size_t PastElement(std::string_view s, std::size_t from, const std::string& name) {
  for (std::size_t i = s.find("</", from); i != std::string_view::npos; i = s.find("</", i + 2)) {
    // The whole name must match, so "</scripts>" does not end a script.
    if (TagName(s.substr(i + 2)) != name) continue;
    const std::size_t end = s.find('>', i);
    return end == std::string_view::npos ? s.size() : end + 1;
  }
  // Without an end tag the element runs to the end of the text, and all of the rest is dropped.
  return s.size();
}

// The value of the attribute `name` in the tag's text (after its '<'), or
// "" when it has none.
std::string AttributeOf(std::string_view tag, std::string_view name) {
  // Steps over the tag's own name first, so that it is not taken for an attribute.
  std::size_t i = 0;
  while (i < tag.size() && (IsAsciiLetter(tag[i]) || IsAsciiDigit(tag[i]))) ++i;
  while (i < tag.size()) {
    while (i < tag.size() && !IsAsciiLetter(tag[i])) ++i;
    const std::size_t start = i;
    while (i < tag.size() && (IsAsciiLetter(tag[i]) || IsAsciiDigit(tag[i]) || tag[i] == '-')) ++i;
    std::string attribute = TagName(tag.substr(start, i - start));
    while (i < tag.size() && tag[i] == ' ') ++i;
    // An attribute without a value, such as "download", is passed over; the scan goes on with the
    // next one.
    if (i >= tag.size() || tag[i] != '=') continue;
    ++i;
    while (i < tag.size() && tag[i] == ' ') ++i;
    std::string value;
    // A quoted value runs to the same quote character and may hold blanks. An unquoted one ends at
    // white space or '>'. The min turns a failed search into the end of the tag.
    if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
      const char quote = tag[i++];
      const std::size_t close = std::min(tag.find(quote, i), tag.size());
      value = tag.substr(i, close - i);
      i = close + 1;
    } else {
      const std::size_t close = std::min(tag.find_first_of(" \t\n\r>", i), tag.size());
      value = tag.substr(i, close - i);
      i = close;
    }
    // The first attribute of that name decides. Its value is returned as written, with its
    // references undecoded.
    if (attribute == name) return value;
  }
  return "";
}

// What a link plays in place, as the platform's media filter shows a link
// to a sound or a video: "audio", "video", or "" for a link that is text.
std::string PlayedBy(std::string_view address) {
  // Without its query and fragment, "song.MP3?dl=1" ends in its extension and, once in lower case,
  // is found as a sound.
  std::string a(address.substr(0, address.find_first_of("?#")));
  for (char& c : a)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (a.find("youtube.com/watch") != std::string::npos || a.find("youtu.be/") != std::string::npos)
    return "video";
  const std::size_t dot = a.rfind('.');
  // The last dot has to come after the last slash. Otherwise it belongs to a host or a folder, as
  // in "v1.mp3/list", and says nothing about a file type.
  if (dot == std::string::npos || a.find('/', dot) != std::string::npos) return "";
  const std::string_view extension = std::string_view(a).substr(dot + 1);
  static constexpr std::string_view kSounds[] = {"aac", "flac", "m4a", "mp3", "oga", "ogg", "wav"};
  static constexpr std::string_view kVideos[] = {"avi", "flv", "m4v", "mov", "mp4", "ogv", "webm"};
  if (Listed(extension, kSounds)) return "audio";
  if (Listed(extension, kVideos)) return "video";
  return "";
}

// ![text](address), as markdown shows a picture.
bool MarkdownPicture(std::string_view s) {
  // Only the order of the marks is checked: "![", a later "](" and a later ")". What stands
  // between them may be anything, line breaks included.
  for (std::size_t at = s.find("!["); at != std::string_view::npos; at = s.find("![", at + 2)) {
    const std::size_t close = s.find("](", at + 2);
    if (close != std::string_view::npos && s.find(')', close + 2) != std::string_view::npos)
      return true;
  }
  return false;
}

// The four ranges of ASCII punctuation, which are the characters a backslash can escape in
// Markdown.
bool IsAsciiPunctuation(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
         (c >= '{' && c <= '~');
}

// Any index past the end counts as blank, so callers can ask about the character after a run
// without checking the length first.
bool IsBlankOrEnd(std::string_view s, std::size_t i) {
  return i >= s.size() || s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r';
}

// A character that must not act as markup once it is in the HTML.
void PutLiteral(std::string& out, char c) {
  // Only '<' and '&' start anything in TextOf's scan; a '>' or a quote without them is already
  // text and can go in as it is.
  if (c == '<') {
    out += "&lt;";
  } else if (c == '&') {
    out += "&amp;";
  } else {
    out.push_back(c);
  }
}

// The run of `*` or `_` at s[at] as emphasis can take it: `open` when it
// can start emphasis, `close` when it can end one. An underscore inside a
// word (snake_case, read_csv) is a letter; a run longer than three
// (the _____ of a missing word) is text.
struct Delimiter {
  // The whole run, set even when it is too long for emphasis, so that the caller can print it and
  // step past it in one go.
  std::size_t length = 0;
  bool open = false;
  bool close = false;
};

Delimiter DelimiterAt(std::string_view s, std::size_t at) {
  Delimiter d;
  const char c = s[at];
  while (at + d.length < s.size() && s[at + d.length] == c) ++d.length;
  // Both flags are still false here, so a run of four or more neither opens nor closes.
  if (d.length > 3) return d;
  const std::size_t after = at + d.length;
  const bool blankBefore = at == 0 || IsBlankOrEnd(s, at - 1);
  const bool blankAfter = IsBlankOrEnd(s, after);
  // Emphasis has to touch its text: the '*' in "2 * 3" has blanks on both sides and so neither
  // opens nor closes.
  d.open = !blankAfter;
  d.close = !blankBefore;
  if (c == '_') {
    const auto word = [&](std::size_t i) {
      const char w = s[i];
      // Bytes from 0x80 up belong to non-ASCII characters in UTF-8 and are taken as letters, so an
      // underscore next to an accented letter is still inside the word.
      return IsAsciiLetter(w) || IsAsciiDigit(w) || static_cast<unsigned char>(w) >= 0x80;
    };
    // In "read_csv" the 'd' before rules out opening and the 'c' after rules out closing, while
    // "_word_" opens at its first underscore and closes at its last.
    d.open = d.open && (at == 0 || !word(at - 1));
    d.close = d.close && (after >= s.size() || !word(after));
  }
  return d;
}

// Markdown as the platform renders it, written as HTML for TextOf's HTML
// path, which then shows inline HTML and entities as a browser would: the
// marks of emphasis, code, links, headings, quotes, bullets and rules go,
// their text stays, and a paragraph is a line break. A backslash escape or a
// code span is text, even a < or & in it.
std::string MarkdownAsHtml(std::string_view s) {
  std::string out;
  // Marks the bytes of closing marks that were settled when their opening was read; the main loop
  // skips them when it reaches them.
  std::vector<bool> drop(s.size() + 1, false);
  bool lineStart = true;
  for (std::size_t i = 0; i < s.size();) {
    if (lineStart) {
      // Cleared before anything else, because the branches below continue without consuming the
      // line break, and the next round must get past this block to reach it.
      lineStart = false;
      std::size_t j = i;
      while (j < s.size() && j - i < 3 && s[j] == ' ') ++j;
      const std::size_t lineEnd = std::min(s.find('\n', j), s.size());
      std::string_view line = s.substr(j, lineEnd - j);
      while (!line.empty() && IsBlankOrEnd(line, line.size() - 1)) line.remove_suffix(1);
      // A blank line becomes <p>, which TextOf turns into a line break. A single line break is
      // only a blank there, so "a\nb" reads "a b" but "a\n\nb" comes out on two lines.
      if (line.empty()) {
        out += "<p>";
        i = lineEnd;
        continue;
      }
      // Three or more of the same mark and nothing else on the line is a rule. It leaves only a
      // break, and its marks never reach the emphasis code.
      if (line.size() >= 3 && line.find_first_not_of(line[0]) == std::string_view::npos &&
          (line[0] == '-' || line[0] == '*' || line[0] == '_')) {
        out += "<p>";
        i = lineEnd;
        continue;
      }
      bool block = false;
      // Peels off nested markers until a round finds none: "> ## Title" loses the '>' and then the
      // "##". `block` remembers that at least one was found.
      for (bool marked = true; marked; block = block || marked) {
        marked = false;
        if (j < s.size() && s[j] == '>') {
          ++j;
          // A bullet needs a blank after its mark, so a line starting with "*word*" is left for
          // the emphasis code.
          marked = true;
        } else if (j < s.size() && (s[j] == '-' || s[j] == '*' || s[j] == '+') &&
                   j + 1 < s.size() && s[j + 1] == ' ') {
          j += 2;
          marked = true;
        } else if (j < s.size() && s[j] == '#') {
          std::size_t k = j;
          while (k < s.size() && s[k] == '#' && k - j < 7) ++k;
          // One to six '#' with a blank or the end after them make a heading. Counting stops at
          // seven, which is enough to tell that a run is too long, and "#tag" stays text.
          if (k - j <= 6 && IsBlankOrEnd(s, k)) {
            j = k;
            marked = true;
          }
        }
        while (marked && j < s.size() && s[j] == ' ') ++j;
      }
      if (block) out += "<p>";
      i = j;
      continue;
    }
    const char c = s[i];
    if (drop[i]) {
      ++i;
      continue;
    }
    if (c == '\n') {
      out.push_back(c);
      lineStart = true;
      ++i;
    } else if (c == '\\' && i + 1 < s.size() && IsAsciiPunctuation(s[i + 1])) {
      // Both characters are consumed here, so the escaped one is never looked at as a mark.
      PutLiteral(out, s[i + 1]);
      i += 2;
    } else if (c == '`') {
      std::size_t n = 0;
      while (i + n < s.size() && s[i + n] == '`') ++n;
      const std::string ticks(n, '`');
      std::size_t close = s.find(ticks, i + n);
      // A match with one more backtick right after it is passed over and the search goes on.
      while (close != std::string_view::npos && close + n < s.size() && s[close + n] == '`')
        close = s.find(ticks, close + n + 1);
      // Backticks that find no partner are printed, and reading resumes after them.
      if (close == std::string_view::npos) {
        out += ticks;
      } else {
        for (char k : s.substr(i + n, close - i - n)) PutLiteral(out, k);
        // From here n is the length of the whole span: for "`a<b`" at i = 0 the closing tick is at
        // 4, so n becomes 5, and "a&lt;b" has been written.
        n = close + n - i;
      }
      i += n;
    } else if (c == '*' || c == '_') {
      const Delimiter d = DelimiterAt(s, i);
      bool matched = false;
      if (d.open) {
        // Looks ahead for a closing run of the same character and the same length, so "**a*" finds
        // no partner. Escaped characters are skipped, and other runs are stepped over whole.
        for (std::size_t j = i + d.length; j < s.size() && !matched; ++j) {
          if (s[j] == '\\') {
            ++j;
          } else if (s[j] == '\n' && j + 1 < s.size() && s[j + 1] == '\n') {
            break;  // emphasis ends with its paragraph
          } else if (s[j] == c) {
            const Delimiter e = DelimiterAt(s, j);
            if (e.close && e.length == d.length && j > i + d.length) {
              for (std::size_t k = j; k < j + e.length; ++k) drop[k] = true;
              matched = true;
            }
            j += e.length - 1;
          }
        }
      }
      // Without a partner the run is text and is printed in full. With one, neither the opening
      // run nor the marked closing run is printed.
      if (!matched) out.append(d.length, c);
      i += d.length;
    } else if (c == '[') {
      // [text](address): the text shows, the address does not.
      const std::size_t close = s.find("](", i + 1);
      const std::size_t end = close == std::string_view::npos ? close : s.find(')', close + 2);
      // Link text with a bracket or a line break in it is not taken as a link, and the '[' is
      // printed.
      if (end != std::string_view::npos &&
          s.substr(i + 1, close - i - 1).find_first_of("[]\n") == std::string_view::npos) {
        // Only "](address)" is marked to be dropped. The text between the brackets goes through
        // the main loop, so emphasis and escapes inside it still work.
        for (std::size_t k = close; k <= end; ++k) drop[k] = true;
      } else {
        out.push_back(c);
      }
      ++i;
    } else if (c == '<' &&
               (s.substr(i + 1).starts_with("http://") || s.substr(i + 1).starts_with("https://") ||
                s.substr(i + 1).starts_with("mailto:")) &&
               s.find('>', i) != std::string_view::npos) {
      // An automatic link shows its address.
      const std::size_t end = s.find('>', i);
      for (char k : s.substr(i + 1, end - i - 1)) PutLiteral(out, k);
      i = end + 1;
    } else {
      // A '<' or '&' gets here unescaped on purpose: inline HTML and entities are for TextOf to
      // read.
      out.push_back(c);
      ++i;
    }
  }
  return out;
}

}  // namespace

// Joins `what` with a phrase for the problem. The general phrase names the tag; pictures, videos
// and sounds replace it with plainer words. "image" and "image_base64" are not names TextOf sets,
// so they can only come from another caller.
Reason Unshowable(const Reason& what, const std::string& problem) {
  static constexpr std::string_view kPictures[] = {"canvas", "image",   "image_base64",
                                                   "img",    "picture", "svg"};
  Reason shows = {"shows an HTML <" + problem + ">",
                  "montras HTML-elementon <" + Shown(problem) + ">"};
  if (Listed(problem, kPictures)) shows = {"shows a picture", "montras bildon"};
  if (problem == "video") shows = {"plays a video", "ludas videon"};
  if (problem == "audio") shows = {"plays a sound", "ludas sonon"};
  return {what.en + " " + shows.en + ", which the bank cannot hold",
          what.eo + " " + shows.eo + ", kiun la demandaro ne povas teni"};
}

// On success `problem` is left as it was; it has a meaning only when nothing is returned.
std::optional<std::string> TextOf(std::string_view s, TextFormat format, std::string& problem) {
  if (format == TextFormat::kMarkdown && MarkdownPicture(s)) {
    problem = "img";
    return std::nullopt;
  }
  if (format == TextFormat::kPlain) return std::string(s);
  // Goes on as kHtml, not kMoodle, so that a single line break in Markdown counts as a blank.
  if (format == TextFormat::kMarkdown) return TextOf(MarkdownAsHtml(s), TextFormat::kHtml, problem);
  std::string out;
  // What came between the text so far and the next piece: blanks or a line
  // break, none of which counts at either end.
  bool blank = false;
  bool lineBreak = false;
  // A separator is written only when a further piece follows, which trims both ends and folds any
  // run into one character. A line break wins over blanks: "<p>a</p> <p>b</p>" gives "a", one line
  // break and "b".
  auto put = [&](std::string_view piece) {
    if (!out.empty() && (lineBreak || blank)) out.push_back(lineBreak ? '\n' : ' ');
    blank = lineBreak = false;
    out += piece;
  };
  for (std::size_t i = 0; i < s.size();) {
    const char c = s[i];
    // Has to come before the tag test, since "<!" opens a tag too and a '>' or a quote inside the
    // comment would mislead TagEnd. A comment without an end hides the rest.
    if (c == '<' && s.substr(i, 4) == "<!--") {
      const std::size_t end = s.find("-->", i + 4);
      i = end == std::string_view::npos ? s.size() : end + 3;
      continue;
    }
    if (const std::size_t end = c == '<' ? TagEnd(s, i) : std::string_view::npos;
        end != std::string_view::npos) {
      // The tag without its angle brackets. TagEnd accepts a tag only with a character after the
      // '<', so tag[0] exists.
      const std::string_view tag = s.substr(i + 1, end - i - 2);
      const bool closing = tag[0] == '/';
      const std::string name = TagName(closing ? tag.substr(1) : tag);
      i = end;
      if (tag[0] == '!' || tag[0] == '?') continue;
      // Tested for start and end tags alike, and before any text is dropped for them.
      if (Listed(name, kObjects)) {
        problem = name;
        return std::nullopt;
      }
      if (!closing && name == "a") {
        if (std::string played = PlayedBy(AttributeOf(tag, "href")); !played.empty()) {
          problem = std::move(played);
          return std::nullopt;
        }
      }
      // The code of a script or style element is not text, so the scan jumps past its end tag.
      if (!closing && (name == "script" || name == "style")) i = PastElement(s, i, name);
      // Start and end tags both count, and neighbouring ones fold into one break. Other tags leave
      // no gap: "a<b>b</b>c" reads "abc".
      if (Listed(name, kBreaks)) lineBreak = true;
      continue;
    }
    if (c == '&') {
      char32_t code = 0;
      if (const std::size_t length = Reference(s, i, code); length > 0) {
        std::string character;
        cp1252::AppendUtf8(character, code);
        // The decoded character goes straight to the output and is not scanned again: "&lt;b&gt;"
        // shows as "<b>", and a non-breaking space is kept where a plain blank would be folded.
        put(character);
        i += length;
        continue;
      }
    }
    ++i;
    // Only kMoodle keeps the line breaks of its source; in kHtml they fall through to the next
    // branch and are blanks.
    if (format == TextFormat::kMoodle && (c == '\n' || c == '\r')) {
      if (c == '\r' && i < s.size() && s[i] == '\n') ++i;
      lineBreak = true;
    } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
      blank = true;
    } else {
      // Copies one byte at a time. Separators are set off by ASCII characters only, so the bytes
      // of a UTF-8 character stay together.
      put(std::string_view(&c, 1));
    }
  }
  return out;
}

}  // namespace formats
