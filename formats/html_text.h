#pragma once
// The text a platform's reader sees in a question written in one of its text
// formats: for HTML the tags are taken off and the entities decoded, as a
// browser shows it. Used by the GIFT and Moodle XML readers.

#include <optional>
#include <string>
#include <string_view>

#include "formats/incoming.h"  // Reason

namespace formats {

enum class TextFormat {
  kPlain,     // as written
  kMarkdown,  // its marks of emphasis, code, links and blocks taken off, then as kHtml
  kHtml,      // runs of blanks and line ends are one space
  kMoodle,    // HTML in which a line end is a line break
};

// The text in UTF-8, trimmed for the HTML formats. A line break (<br>, a new
// paragraph, a line end in kMoodle) between two pieces of text is a '\n',
// which the import makes one blank. A picture or other embedded object,
// which a bank text cannot show, gives nullopt and names its tag in
// `problem` ("img"); so does a picture of markdown, ![text](address), and a
// link to a sound or a video ("audio", "video"), which the platform plays in
// place.
std::optional<std::string> TextOf(std::string_view utf8, TextFormat format, std::string& problem);

// Why a text that shows the object of the tag `problem` cannot come in, as
// a clause about `what` ("it", "answer b"): "it shows a picture, which the
// bank cannot hold", "it plays a sound, ...". "image" and "image_base64",
// the older Moodle XML elements, are pictures too.
Reason Unshowable(const Reason& what, const std::string& problem);

// "it" as a reason's subject, for the question.
inline Reason It() {
  return {"it", "ghi"};
}

}  // namespace formats
