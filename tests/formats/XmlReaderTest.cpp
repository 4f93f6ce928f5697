// The XML reader on the subset Moodle writes, and on every breach of
// well-formedness it must refuse with the line where the file breaks.

#include <gtest/gtest.h>

#include <string>

#include "formats/xml_reader.h"

namespace {

// Each row is a whole input with the exact message and line its refusal must carry. The line is
// the one where the break is noticed, not where the element began: for "<quiz>\n<a></b>\n</quiz>"
// it is 2, the line of the wrong end tag. An input with no element at all is reported at its last
// line, so two line feeds give 3.
TEST(XmlReader, RefusesWhatIsNotWellFormedWithItsLine) {
  struct Case {
    std::string xml;
    std::size_t line;
    std::string what;
  };
  // A complete root element, joined to the rows whose break lies before or after the root, so that
  // nothing but the added part can cause the refusal.
  const std::string ok = "<quiz></quiz>";
  const Case cases[] = {
      {"", 1, "the file holds no element"},
      {"  \n<!-- c -->\n", 3, "the file holds no element"},
      {"text<quiz/>", 1, "text comes before the first element"},
      {"<quiz>\n<a></b>\n</quiz>", 2, "the end tag </b> closes <a>"},
      {"<quiz>\n<a>", 2, "the file ends inside <a>"},
      {"<quiz><a b=\"1\" b=\"2\"/></quiz>", 1, "the attribute b twice"},
      {"<quiz><a b=1/></quiz>", 1, "a value without quotes"},
      {"<quiz><a b/></quiz>", 1, "the attribute b has no value"},
      {"<quiz><a b=\"<\"/></quiz>", 1, "a < inside an attribute value"},
      {"<quiz><a b=\"1\"c=\"2\"/></quiz>", 1, "the tag <a> is malformed"},
      {"<quiz>&nbsp;</quiz>", 1, "the entity &nbsp; , which XML does not define"},
      {"<quiz>a & b</quiz>", 1, "an & that starts no reference"},
      {"<quiz>&#1;</quiz>", 1, "the character reference &#1; names a character XML forbids"},
      {"<quiz>&#x110000;</quiz>", 1,
       "the character reference &#x110000; names a character XML forbids"},
      {"<quiz>&#12a;</quiz>", 1, "the character reference &#12a; is no number"},
      {"<quiz>\n\x01</quiz>", 2, "the control byte 0x01, which XML forbids"},
      {"<quiz></quiz>\x1B", 1, "the control byte 0x1B, which XML forbids"},
      {"<quiz>]]></quiz>", 1, "]]> outside CDATA"},
      {"<quiz><![CDATA[a]]</quiz>", 1, "the file ends inside CDATA"},
      {"<quiz><!-- a -- b --></quiz>", 1, "-- inside a comment"},
      {"<quiz><!-- a </quiz>", 1, "the file ends inside a comment"},
      {"<quiz><!ENTITY a \"b\"></quiz>", 1, "a <! that starts neither a comment nor CDATA"},
      {"<!DOCTYPE quiz>" + ok, 1, "a document type, which this reader does not take"},
      {"<?xml-stylesheet href=\"a\"?>" + ok, 1,
       "a processing instruction, which this reader does not take"},
      {ok + "\n<?php ?>", 2, "a processing instruction, which this reader does not take"},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + ok, 1,
       "the file says it is in ISO-8859-1, not UTF-8"},
      {"<?xml version=\"1.1\"?>" + ok, 1, "XML version 1.1, not 1.0"},
      {"<?xml encoding=\"UTF-8\"?>" + ok, 1, "the XML declaration must give the version first"},
      {"<?xml version=\"1.0\"" + ok, 1, "the XML declaration is malformed"},
      {" <?xml version=\"1.0\"?>" + ok, 1,
       "a processing instruction, which this reader does not take"},
      {ok + "\n" + ok, 2, "more follows the root element's end tag"},
      {ok + " text", 1, "more follows the root element's end tag"},
      {"<quiz><é/></quiz>", 1, "a < that starts no tag"},
      {"<quiz></ quiz>", 1, "an end tag without a name"},
  };
  for (const Case& c : cases) {
    const formats::xml::Document document = formats::xml::Parse(c.xml);
    // A row that parses without an error must stop here, since the next lines dereference the
    // error.
    ASSERT_TRUE(document.error) << c.xml;
    EXPECT_EQ(document.error->what, c.what) << c.xml;
    EXPECT_EQ(document.error->line, c.line) << c.xml;
    EXPECT_FALSE(document.error->kialo.empty()) << c.xml;  // the window's words
  }
  std::string deep;
  // The bound is inclusive, so one more element is opened than the limit allows: 65 for the 64 the
  // message names. None is closed, so the depth must be refused before the end of the file is.
  for (std::size_t i = 0; i <= formats::xml::kMaxDepth; ++i) deep += "<a>";
  const formats::xml::Document document = formats::xml::Parse(deep);
  ASSERT_TRUE(document.error);
  EXPECT_EQ(document.error->what, "elements nested deeper than 64");
}

TEST(XmlReader, ReadsTheXmlThatMoodleWrites) {
  const std::string xml =
      "\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8' standalone=\"yes\" ?>\r\n"
      "<!-- c --><quiz a = 'x\ty' b=\"&lt;&#65;&#x42;&amp;\">\r"
      "<t>a&gt;b<![CDATA[<p>&amp;\r\n]]>c</t><e/><e x=\"1\" />text<!-- <no/> --></quiz >\n<!-- e "
      "-->\n";
  const formats::xml::Document document = formats::xml::Parse(xml);
  ASSERT_FALSE(document.error) << document.error->what;
  const formats::xml::Element& quiz = *document.root;
  EXPECT_EQ(quiz.name, "quiz");
  // The CR LF after the declaration counts as one line break, and the byte-order mark before it as
  // no text.
  EXPECT_EQ(quiz.line, 2u);
  ASSERT_NE(quiz.Attribute("a"), nullptr);
  // A tab inside an attribute value is read as a space.
  EXPECT_EQ(*quiz.Attribute("a"), "x y");
  EXPECT_EQ(*quiz.Attribute("b"), "<AB&");
  EXPECT_EQ(quiz.Attribute("c"), nullptr);
  // The lone CR after the start tag becomes a line feed, and the text after the last child joins
  // it. The comment adds nothing.
  EXPECT_EQ(quiz.text, "\ntext");
  ASSERT_EQ(quiz.children.size(), 3u);
  // &gt; is decoded in plain text, but &amp; inside CDATA stays as written, and the CR LF there
  // becomes one line feed.
  EXPECT_EQ(quiz.children[0]->text, "a>b<p>&amp;\nc");
  // The lone CR counted as a line break too.
  EXPECT_EQ(quiz.children[0]->line, 3u);
  EXPECT_TRUE(quiz.children[1]->complete);
  EXPECT_EQ(*quiz.children[2]->Attribute("x"), "1");
  // Two children are named e, and the first is returned.
  EXPECT_EQ(quiz.Child("e"), quiz.children[1].get());
  EXPECT_TRUE(quiz.complete);
}

}  // namespace
