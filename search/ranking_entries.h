#pragma once
// The ranking's entries as the records they name. An entry holds only a key:
// its texts are those the question file holds under that key now.

#include <functional>

#include "store/registrero.h"
#include "store/simil.h"

class TAppliWindow;

namespace search {

// The record of a ranking entry, looked up by its key through w (by its key
// index while one is kept). A key the file no longer holds gives the key
// alone, with empty texts and BonaResp 0, and false in *trovita.
// Entry i of the ranking. Under the lock of the search that made the ranking,
// its records come from that search's scan, and nothing is read again.
registrero REGISTRERODE(TAppliWindow& w, int i, bool* trovita = nullptr);

// Hands w's ranking from entry 0 on, while the total is 1 or more, each entry
// with its record as REGISTRERODE gives it; stops early when examine returns
// true. The lookups go through the key index kept with the open file.
using EniroVizitanto = std::function<bool(const simil& eniro, const registrero& r)>;
void TRAIRURANGIGON(TAppliWindow& w, const EniroVizitanto& examine);

}  // namespace search
