#pragma once
// Moodle XML, read into questions for the bank. A <question
// type="category"> sets the category of the questions after it to the last
// name of its path; a <question type="multichoice"> with
// <single>true</single> is a question, named by <name><text> as a GIFT title
// names one, with <questiontext> and its <answer> elements, each with
// fraction 100 (correct) or 0; an empty answer is dropped, as a platform
// drops it. Texts are plain_text or markdown (as written), html or
// moodle_auto_format (tags off, entities decoded), in CDATA or escaped. A
// question with a picture, in its text or in the older <image> and
// <image_base64> elements, is reported. Every other question type is
// reported, not read; so is a file that is not well-formed XML, from where
// it breaks.

#include <string_view>

#include "formats/incoming.h"

namespace formats {

// With options.category every question is in it; without, a question
// before the file's first category question is reported.
ReadResult ReadMoodleXml(std::string_view utf8, const ReadOptions& options = {});

}  // namespace formats
