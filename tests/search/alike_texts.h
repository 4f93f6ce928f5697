#pragma once
// Texts and the plain likeness that the engine's tests and the companion's
// duplicate tests both hold the search against.

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "search/cmpstr.h"
#include "search/near_duplicates.h"

namespace alike {

// Texts that make the search work: shared words, near-duplicates made by
// small edits, exact copies, one-letter runs, very short and empty texts, and
// a crowd with one long common beginning.
inline std::vector<std::string> TrickyTexts(std::uint32_t seed, std::size_t count) {
  static const char* const kWords[] = {"la",     "de",      "kaj",       "estas", "kiu",
                                       "rivero", "urbo",    "monto",     "plej",  "granda",
                                       "o\xF9",  "caf\xE9", "Z\xFCrich", "a",     "aa"};
  std::mt19937 random(seed);
  auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  std::vector<std::string> texts;
  while (texts.size() < count) {
    const std::size_t kind = below(10);
    std::string t;
    if (kind < 4 || texts.empty()) {
      const std::size_t words = 1 + below(18);
      for (std::size_t w = 0; w < words; ++w) {
        if (w) t += ' ';
        t += kWords[below(std::size(kWords))];
      }
    } else if (kind < 7) {
      t = texts[below(texts.size())];
      for (std::size_t edits = below(4); edits > 0 && !t.empty(); --edits) {
        const std::size_t at = below(t.size());
        switch (below(3)) {
          case 0: t.erase(at, 1); break;
          case 1: t.insert(at, 1, static_cast<char>('a' + below(26))); break;
          default: t[at] = static_cast<char>('a' + below(26));
        }
      }
    } else if (kind == 7) {
      t = texts[below(texts.size())];
    } else if (kind == 8) {
      t = std::string(below(60), "ab"[below(2)]);
    } else {
      t = "Kiu el la sekvantaj estas la plej granda urbo " + std::string(kWords[below(5)]);
    }
    texts.push_back(t.substr(0, 200));
  }
  return texts;
}

// The likeness of two texts with the unhurried score; two empty ones alike.
inline double TextLikeness(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return a.empty() && b.empty() ? 1 : 0;
  return search::Similarity(CMPSTR_REFERENCE(a.data(), a.size(), b.data(), b.size()),
                            CMPSTR_REFERENCE(a.data(), a.size(), a.data(), a.size()),
                            CMPSTR_REFERENCE(b.data(), b.size(), b.data(), b.size()));
}

// Every pairing in turn, each mean added from its largest likeness down.
inline search::AnswersLikeness PlainAnswersLikeness(const std::array<std::string, 3>& a,
                                                    const std::array<std::string, 3>& b) {
  search::AnswersLikeness best;
  best.similarity = -1;
  std::array<std::uint8_t, 3> pairing = {0, 1, 2};
  do {
    std::array<double, 3> v;
    for (int i = 0; i < 3; ++i) v[i] = TextLikeness(a[i], b[pairing[i]]);
    std::sort(v.rbegin(), v.rend());
    const double mean = (v[0] + v[1] + v[2]) / 3;
    if (mean > best.similarity) best = {mean, pairing};
  } while (std::next_permutation(pairing.begin(), pairing.end()));
  return best;
}

}  // namespace alike
