#pragma once
// The list file, the exchange form of the question bank: one line per record,
// seven fields separated by semicolons, texts in double quotes.
//
//   "geo";7;"Kiu rivero fluas tra ""Parizo""?";1;"Rejno";"Sejno";""
//
// Written as "\"%s\";%d;", "\"%s\";%d" and three times ";\"%s\"", each line
// ended by CR LF. Reading accepts more: unquoted texts, text after a closing
// quote, missing and extra fields.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "lists/list_io.h"

class TAppliWindow;

// Copies src to dst with every double quote doubled, then a terminator; dst
// holds 2 * src.size() + 1 bytes. Returns the length without the terminator.
std::size_t TRADUKU(std::string_view src, char* dst);

// Parses one text field at ptr into str, keeping at most `capacity`
// characters (the rest of the field is skipped) and filling the remainder of
// str, capacity + 1 bytes in all, with NULs. Returns where the next field
// starts: after the semicolon that ended this one, or at the end of the line.
const char* ANALIZUSTR(const char* ptr, char* str, std::size_t capacity);

template <std::size_t N>
const char* ANALIZUSTR(const char* ptr, char (&str)[N]) {
  return ANALIZUSTR(ptr, str, N - 1);
}

// Parses one number field at ptr: its first 29 characters as a decimal number
// modulo 65536; no digits give 0. Returns where the next field starts.
const char* ANALIZUNBR(const char* ptr, std::int16_t& n);

namespace lists {

// The work of "&Kreu liston" and "Legu l&iston" on the list file named as
// typed (prefix + ".LIS"). Failures are shown in a box owned by w's window and
// give false. Neither takes the question file itself for its list file.
//
// The export reads the question file under the shared lock and replaces the
// list file as ListWriter does; a read error leaves the old list as it was.
bool Eksportu(TAppliWindow& w, const std::string& name);
// The same to a path already made, `name` shown in messages, its texts in
// UTF-8 when kodo says so.
bool Eksportu(TAppliWindow& w, const std::string& name, const std::string& path, Kodo kodo);
// The same lines into `text`, for standard output.
bool ListoTeksto(TAppliWindow& w, std::string& text, Kodo kodo = Kodo::kCp1252);
// The import reads the list a chunk at a time outside the lock, records each
// chunk under the exclusive lock, and flushes what it recorded to the disk
// every few thousand records and at its end. A failed read or write stops it;
// the lines recorded before stay. *recorded, when given, counts them.
bool Importu(TAppliWindow& w, const std::string& name, std::int64_t* recorded = nullptr);
// The same on a list already opened (MalfermuListon); closes it. Its lines
// are read as LineReader reads them in `kodo`: a UTF-8 list has its texts
// converted as typed text is, a Windows-1252 one is read byte for byte.
// *rimarkoj, when given, tells what the reading changed of the lines.
bool ImportuEl(TAppliWindow& w, const std::string& name, OpenedList list,
               std::int64_t* recorded = nullptr, Kodo kodo = Kodo::kAuto,
               Rimarkoj* rimarkoj = nullptr);

}  // namespace lists
