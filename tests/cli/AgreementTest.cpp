// A search through the companion and through the window program, with a
// person typing into the form and pressing "&Serchu", ranks the same bank the
// same way.

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/cli/cli_runner.h"
#include "tests/support/test_support.h"
#include "text/cp1252.h"

namespace {

using Ranking = std::vector<std::tuple<std::int64_t, std::string, int>>;  // score, category, number

struct Query {
  std::string question;  // Windows-1252, as a person types it
  std::string answers[3];
  std::string weights[4];  // ND_TD, NR_TD, ND_TR, NR_TR as typed
};

// Builds a bank from a small vocabulary, so that many questions share words and the rankings are
// long. The generator starts from the given seed, which lets a failing run be repeated.
std::vector<registrero> RandomBank(std::uint32_t seed, std::size_t count) {
  static const char* const kWords[] = {"la",    "de",      "kaj",   "estas",  "kiu",    "kio",
                                       "urbo",  "rivero",  "monto", "granda", "plej",   "lando",
                                       "o\xF9", "caf\xE9", "jaro",  "libro",  "verkis", "kanto"};
  static const char* const kCategories[] = {"geo", "hist", "arto", "sci\xE9nco"};
  std::mt19937 random(seed);
  auto words = [&](std::size_t most) {
    std::string t;
    for (std::size_t n = 1 + random() % most; n > 0; --n) {
      if (!t.empty()) t += ' ';
      t += kWords[random() % std::size(kWords)];
    }
    return t;
  };
  std::vector<registrero> bank;
  int numbers[4] = {};
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t k = random() % 4;
    // Some questions repeat an earlier one, so that equal totals occur.
    std::string question = i > 10 && random() % 8 == 0
                               ? std::string(bank[random() % bank.size()].Demando)
                               : words(20).substr(0, 200);
    // Numbers count up from 1 within each category, so no two records share a key even when their
    // questions are equal. Cutting the texts by bytes splits no character, as Windows-1252 uses
    // one byte for each.
    bank.push_back(testsupport::MakeRecord(kCategories[k], ++numbers[k], question,
                                           static_cast<int>(random() % 3), words(4).substr(0, 60),
                                           words(4).substr(0, 60), words(4).substr(0, 60)));
  }
  return bank;
}

class Agreement : public testsupport::AppFixture {
 protected:
  HWINDOW KampTeksto(int id) const { return Control(id); }

  // Replaces a field's text the way a person would: backspaces, then typing.
  void Retype(int id, const std::string& text) {
    // Typing nothing just gives the field the focus, which the backspaces and the new text then go
    // to.
    backend_.TypeInto(KampTeksto(id), "");
    // The length is read once, before the first backspace, so one is sent for each character the
    // field held.
    for (std::size_t n = Text(id).size(); n > 0; --n) backend_.Key(VK_BACK);
    backend_.Type(text);
  }

  Ranking WindowRanking() const {
    Ranking ranking;
    for (const simil& e : WND->simil) {
      // The first total below 1 ends the ranking; the entries behind it are not results.
      if (e.sim < 1) break;
      ranking.emplace_back(e.sim, cp1252::ToUtf8(e.r.Kateg), e.r.Nombro);
    }
    return ranking;
  }

  Ranking CompanionRanking(const Query& q) {
    std::vector<std::string> args = {"search", "--question", cp1252::ToUtf8(q.question)};
    for (const std::string& a : q.answers) args.insert(args.end(), {"--answer", cp1252::ToUtf8(a)});
    // The weights go over exactly as typed, joined by commas, so the companion has to make of "
    // 2x" or an empty one what the form does.
    args.insert(args.end(), {"--weights", q.weights[0] + "," + q.weights[1] + "," + q.weights[2] +
                                              "," + q.weights[3]});
    const clitest::Ran ran = clitest::RunCli(args, dir_.path().string());
    EXPECT_EQ(ran.status, 0) << ran.err;
    Ranking ranking;
    std::istringstream lines(ran.out);
    // Takes the first three tab-separated fields of a line and ignores the rest.
    for (std::string line; std::getline(lines, line);) {
      std::istringstream fields(line);
      std::string score, category, number;
      std::getline(fields, score, '\t');
      std::getline(fields, category, '\t');
      std::getline(fields, number, '\t');
      ranking.emplace_back(std::stoll(score), category, std::stoi(number));
    }
    return ranking;
  }
};

TEST_F(Agreement, TheCompanionRanksAsSerchuDoesInTheWindowProgram) {
  const std::vector<registrero> bank = RandomBank(3, 700);
  testsupport::WriteBank(BankPath(), bank);
  const std::string copied = bank[42].Demando;
  // Beside plain weights there are negative, empty and non-numeric ones and 40000, which is more
  // than 16 bits with a sign can hold. Both programs must read them alike.
  const std::vector<Query> queries = {
      {copied + " kaj", {"urbo", "la rivero", ""}, {"1", "1", "1", "1"}},
      {"rivero", {"", "", ""}, {"1", "0", "0", "0"}},  // one word finds its questions
      {"", {"granda urbo", "o\xF9", "kanto"}, {"0", "0", "0", "1"}},  // answers only
      {"la plej granda", {"libro", "", ""}, {"3", "-1", " 2x", "abc"}},
      {"kio estas", {"jaro", "monto", "la"}, {"40000", "", "1", "-2"}},
  };
  std::vector<Ranking> seen;
  for (const Query& q : queries) {
    Then([&, q] {
      Retype(ID_DEMANDO, q.question);
      // Relies on the ids of the three answer fields being consecutive. The weight ids are listed
      // one by one, in the order --weights takes them.
      for (int i = 0; i < 3; ++i) Retype(ID_RESPONDO1 + i, q.answers[i]);
      const int weights[4] = {ID_SNDTD, ID_SNRTD, ID_SNDTR, ID_SNRTR};
      for (int i = 0; i < 4; ++i) Retype(weights[i], q.weights[i]);
      backend_.Click(Control(ID_SERCHU));
    });
    Then([&] { seen.push_back(WindowRanking()); });
  }
  Then([this] { backend_.Close(HWND); });
  ASSERT_EQ(Run(), 0);
  ASSERT_EQ(seen.size(), queries.size());

  for (std::size_t i = 0; i < queries.size(); ++i) {
    // Two empty rankings would agree as well, so each query has to find something. The comparison
    // below covers order too, including that of equal totals.
    EXPECT_FALSE(seen[i].empty()) << "query " << i;
    EXPECT_EQ(CompanionRanking(queries[i]), seen[i]) << "query " << i;
  }
}

}  // namespace
