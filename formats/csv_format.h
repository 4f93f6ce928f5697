#pragma once
// The bank as a spreadsheet keeps it: CSV in UTF-8 (RFC 4180), one question a
// row under the header
//
//   category,number,question,answer_a,answer_b,answer_c,correct
//   "geo",7,"Kiu rivero fluas tra ""Parizo""?","Rejno","Sejno","Danubo",b
//
// The writer puts a byte-order mark first, so that a spreadsheet opened by a
// double-click takes the file for UTF-8, quotes every text, separates the
// cells with commas and ends each row with CR LF.
//
// The reader takes what spreadsheets write: with or without the mark, commas
// or semicolons (whichever the header row uses; a first line "sep=;" says so
// too), CR LF, LF or CR line ends, quoted cells that hold separators, "" and
// line breaks, and the columns in any order. A line break or TAB within a
// cell, with the blanks around it, becomes one blank: the form's fields are
// single lines. A row with every cell empty is skipped. Without a number the
// question takes the next free one of its category; the category of
// `options`, when given, is every question's category, and the column may
// then be missing. A file that is not UTF-8 throughout is refused whole, at
// its first such byte: saved in another encoding, it would otherwise come in
// with only its rows of plain ASCII.

#include <string>
#include <string_view>
#include <vector>

#include "formats/incoming.h"
#include "formats/plain_formats.h"
#include "store/registrero.h"

namespace formats {

ReadResult ReadCsv(std::string_view bytes, const ReadOptions& options);

// Leaves out, and names, what its reader would refuse: a correct answer
// outside 0 to 2, an empty category.
std::string WriteCsv(const std::vector<registrero>& records, std::vector<LeftOut>& leftOut);

}  // namespace formats
