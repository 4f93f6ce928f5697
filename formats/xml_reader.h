#pragma once
// A small, strict reader of the XML that learning platforms write: the XML
// declaration, elements with attributes, character data, CDATA sections, the
// five predefined entities and character references, and comments. A
// document type, processing instructions, other encodings than UTF-8 and
// every breach of well-formedness are errors: the reading stops there, and
// what was read before it is kept, each element marked whole or not.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace formats::xml {

struct Element {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<std::unique_ptr<Element>> children;
  // Its character data and CDATA sections in order, line ends as LF; its
  // children's text not included.
  std::string text;
  std::size_t line = 0;   // of its start tag, from 1
  bool complete = false;  // its end tag was read

  const std::string* Attribute(std::string_view attribute) const;
  const Element* Child(std::string_view child) const;  // the first of that name
};

struct Error {
  std::size_t line = 0;
  std::string what;   // "the end tag </a> closes <b>"
  std::string kialo;  // the same in the window's Esperanto
};

struct Document {
  std::unique_ptr<Element> root;  // none when the error came before it
  std::optional<Error> error;
};

// Elements nest at most this deep; a deeper one is an error.
constexpr std::size_t kMaxDepth = 64;

Document Parse(std::string_view utf8);

}  // namespace formats::xml
