// The window's quiz import ("&Importu kvizon..." in the upkeep menu) when the
// file is refused, when a write fails half-way, and when another program
// records while its box asks: each refusal is the companion's, with its
// reason in a "Problemo" box, and the bank is left as the companion's import
// would leave it.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "formats/quiz_import.h"
#include "lists/list_io.h"
#include "tests/support/fault_injector.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::FaultInjector;
using testsupport::MakeRecord;
using testsupport::Op;
using testsupport::ReadBytes;
using testsupport::RecordBytes;
using testsupport::WriteBytes;

// Five questions, one for each count of the dry run against the fixture's bank. geo 1 equals the
// recorded one, its right answer second as there; geo 2 has the recorded key but asks about
// another continent, so it replaces; geo 3 has a free key but the text of geo 1, so it is new yet
// very similar; geo 4 has four answers and is refused; the last has no title and is plainly new.
constexpr char kGift[] =
    "$CATEGORY: geo\n\n"
    "::geo 1::Kiu rivero fluas tra Parizo? {~Rejno =Sejno ~Danubo}\n\n"
    "::geo 2::Kiu estas la plej alta monto de Afriko? {~Kenjo =Kilimanjaro ~Atlaso}\n\n"
    "::geo 3::Kiu rivero fluas tra Parizo? {~Tamizo =Sejno ~Loaro}\n\n"
    "::geo 4::Kio estas 2+2? {=4 ~3 ~5 ~22}\n\n"
    "Kiu urbo estas la chefurbo de Italujo? {=Romo ~Milano ~Napolo}\n";

// Starts a test with the window open on a bank of two records, geo 1 and geo 2. ImportuKvizon asks
// and answers within the call, so a test that needs a certain answer sets it with AnswerBoxes
// before Import, and can check the boxes and the bank as soon as Import returns.
class WindowImport : public testsupport::FormFixture {
 protected:
  WindowImport() {
    // The number after the question is the index of the right answer, counted from 0: here 1,
    // which is "Sejno".
    bank_ = {MakeRecord("geo", 1, "Kiu rivero fluas tra Parizo?", 1, "Rejno", "Sejno", "Danubo"),
             MakeRecord("geo", 2, "Kiu estas la plej alta monto de Europo?", 1, "Monto Blanka",
                        "Elbruso", "Matterhorn")};
    // The bank has to exist before the window opens on it. Boxes shown while opening are cleared
    // at the end, so that the tests can count from zero.
    testsupport::WriteBank(BankPath(), bank_);
    Open(Prefix());
    backend_.ClearMessageBoxes();
  }

  // The entry as the menu runs it, the chooser answered with `path`.
  void Import(const std::optional<std::string>& path) {
    // The path is captured by value because the handler stays in the backend after this call
    // returns; a reference to the parameter could dangle there. An empty optional stands for a
    // chooser that was dismissed.
    backend_.AnswerFileDialogs([path](const platform::FileDialogCall&) { return path; });
    wnd_->ImportuKvizon(msg_);
  }
  // The captions in the order the boxes were shown, which lets a test check in one comparison how
  // many boxes came, of which kind, and in what sequence.
  std::vector<std::string> Captions() const {
    std::vector<std::string> captions;
    for (const auto& box : backend_.messageBoxes()) captions.push_back(box.caption);
    return captions;
  }

  std::vector<registrero> bank_;
};

// Three ways of not saying yes must come to the same end. The boxes are cleared in each round, so
// a size of 1 means that the question was the single box and no result box followed it.
TEST_F(WindowImport, TheDryRunTellsEachCountAndRefusalAndNeLeavesTheBankByteForByte) {
  const std::string quiz = dir_ / "kolego.gift";
  WriteBytes(quiz, kGift);
  const std::string before = ReadBytes(BankPath());
  for (int answer : {IDNO, 0 /* Escape */, -1 /* Return: the default */}) {
    backend_.ClearMessageBoxes();
    backend_.AnswerBoxes([answer](const platform::MessageBoxCall&) { return answer; });
    Import(quiz);
    ASSERT_EQ(backend_.messageBoxes().size(), 1u) << answer;
    const platform::MessageBoxCall& box = backend_.messageBoxes()[0];
    EXPECT_EQ(box.caption, "Importo");
    EXPECT_EQ(box.owner, main_);
    // The five counts add up to the five questions of kGift. The literal is broken after \xF9
    // because a hex escape takes in every hex digit that follows: the "a" of "as" would otherwise
    // become part of it.
    EXPECT_EQ(box.text, quiz + " (GIFT)\nen " + Prefix() +
                            ".DAT:\n\n"
                            "Novaj: 1\n"
                            "Novaj, tre similaj al registrita: 1\n"
                            "Anstata\xF9"
                            "as registritan: 1\n"
                            "Senshanghaj: 1\n"
                            "Rifuzitaj: 1\n\n"
                            "Chu importi?");
    EXPECT_EQ(box.details,
              "linio 9: ghi havas 4 respondojn, ne 3 (demandaro-cli import --trim-answers tenas "
              "la ghustan kaj la unuajn malghustajn)\n");
    // MB_DEFBUTTON2 makes No the default button, so a bare Return leaves the bank as it is.
    EXPECT_EQ(box.type, MB_YESNO | MB_DEFBUTTON2);
    EXPECT_EQ(box.yesCaption, "&Importu");
    EXPECT_EQ(ReadBytes(BankPath()), before) << answer;
  }
  // The chooser was opened once per round; the last call stands for the three, as nothing about it
  // depends on the answer given to the box.
  const platform::FileDialogCall& chooser = backend_.fileDialogs().back();
  EXPECT_EQ(chooser.kind, platform::FileDialogKind::Open);
  EXPECT_EQ(chooser.owner, main_);
  EXPECT_EQ(chooser.title, "Importu kvizon");
  EXPECT_EQ(chooser.flags, static_cast<DWORD>(OFN_FILEMUSTEXIST));
  std::vector<std::string> shown;
  for (const platform::FileFilter& f : chooser.filters) shown.push_back(f.description);
  EXPECT_EQ(shown,
            (std::vector<std::string>{"Kvizoj kaj listoj (*.gift;*.aiken;*.xml;*.csv;*.lis)",
                                      "GIFT (*.gift)", "Aiken (*.aiken)", "Moodle XML (*.xml)",
                                      "CSV (*.csv)", "Listoj (*.lis)", "Chiuj dosieroj (*)"}));

  // Dismissed: nothing asked, nothing read.
  backend_.ClearMessageBoxes();
  // The bank is compared with the bytes read before the first round, so this also covers anything
  // the three rounds might have left behind.
  Import(std::nullopt);
  EXPECT_TRUE(backend_.messageBoxes().empty());
  EXPECT_EQ(ReadBytes(BankPath()), before);
}

// Runs one small file per refusal or note through the dry run and compares the whole details text.
// The answer is No throughout, so the bank stays the same from case to case and their order does
// not matter.
TEST_F(WindowImport, EachRefusalAndNoteOfTheDryRunIsInEsperantoWithTheWindowsOwnHints) {
  // Ends in \r\n, as a CSV line does. The expected texts quote it without its line end: sizeof
  // counts the closing NUL as well, so sizeof kHeader - 3 drops the NUL, the \n and the \r.
  constexpr char kHeader[] = "category,number,question,answer_a,answer_b,answer_c,correct\r\n";
  struct Case {
    const char* file;  // its name tells its format
    std::string text;
    std::string expected;  // the box's details
  };
  const Case cases[] = {
      {"kvar.gift", "$CATEGORY: geo\n\nKio? {=a ~b ~c ~d}\n",
       "linio 3: ghi havas 4 respondojn, ne 3 (demandaro-cli import --trim-answers tenas la "
       "ghustan kaj la unuajn malghustajn)\n"},
      {"du.gift", "$CATEGORY: geo\n\nKio? {=a ~b}\n", "linio 3: ghi havas 2 respondojn, ne 3\n"},
      {"sen-ghusta.gift", "$CATEGORY: geo\n\nKio? {~a ~b ~c}\n",
       "linio 3: ghi havas neniun ghustan respondon\n"},
      {"sen-kategorio.gift", "Kio? {=a ~b ~c}\n",
       "linio 1: ghi havas neniun kategorion: la dosiero nomas neniun anta\xF9 ghi; nomu ghin en "
       "la dosiero, a\xF9 importu per demandaro-cli import --category K\n"},
      {"bildo.gift", "$CATEGORY: geo\n\n[html]Kio? <img src=\"a.png\"> {=a ~b ~c}\n",
       "linio 3: ghi montras bildon, kiun la demandaro ne povas teni\n"},
      {"radiko.gift",
       "$CATEGORY: geo\n\nKio estas \xE2\x88\x9A"
       "2? {=a ~b ~c}\n",
       "linio 3: la demando havas U+221A, kiun la demandaro ne povas teni\n"},
      {"longa.gift", "$CATEGORY: geo\n\n" + std::string(201, 'x') + " {=a ~b ~c}\n",
       "linio 3: la demando havas 201 signojn, pli ol 200\n"},
      {"mallonga.gift", "$CATEGORY: geo\n\nKio? {=Parizo}\n",
       "linio 3: demando kun mallonga respondo, ne plurelekta demando\n"},
      {"pezo.gift", "$CATEGORY: geo\n\nKio? {=a ~%50%b ~c}\n",
       "linio 3: la respondo b havas la pezon %50%, ne 100% a\xF9 0%\n"},
      {"puno.gift", "$CATEGORY: geo\n\nKio? {=a ~%-50%b ~c}\n",
       "linio 3: rimarko: la demandaro tenas neniun punon: respondo b -50%\n"},
      {"titolo.gift", "$CATEGORY: geo\n\n::geo 7 Kio? {=a ~b ~c}\n",
       "linio 3: ghia titolo ne havas fermantan ::\n"},
      {"litero.aiken", "Kio?\nA) a\nB) b\nC) c\nANSWER: D\n",
       "linio 1: ghia ANSWER estas D, kiu estas neniu el ghiaj respondoj\n"},
      {"rompita.xml", "<quiz>\n<question type=\"multichoice\">\n</quiz>\n",
       "linio 3: la XML estas misformita: la fina etikedo </quiz> fermas <question>; nenio post "
       "ghi estas legata\n"},
      {"eseo.xml", "<quiz>\n<question type=\"essay\"></question>\n</quiz>\n",
       "linio 2: ghia tipo estas essay, ne multichoice\n"},
      {"ne-utf8.csv", std::string(kHeader) + "geo,,Kio \xE9?,a,b,c,a\r\n",
       "linio 2: la dosiero ne estas UTF-8 (la bajto 0xE9): konservu la kalkultabelon kiel CSV en "
       "UTF-8; nenio el ghi estas registrata\n"},
      {"sen-kategorio.csv", std::string(kHeader) + ",,Kio?,a,b,c,a\r\n",
       "linio 2: ghi havas neniun kategorion: plenigu ghian chelon category, a\xF9 importu per "
       "demandaro-cli import --category K\n"},
      {"litero.csv", std::string(kHeader) + "geo,,Kio?,a,b,c,d\r\n",
       "linio 2: ghia ghusta respondo estas \"d\", ne a, b a\xF9 c\n"},
      {"kaplinio.csv", "kategorio,demando\r\n",
       "linio 1: la kolumno 1 de la kaplinio estas \"kategorio\", neniu el " +
           std::string(kHeader, sizeof kHeader - 3) + "\n"},
      // A line break of the file's own stays off the box's lines.
      {"linifino.csv", "\"kate\r\ngorio\",demando\r\n",
       "linio 1: la kolumno 1 de la kaplinio estas \"kate  gorio\", neniu el " +
           std::string(kHeader, sizeof kHeader - 3) + "\n"},
  };
  // It stays typed for the whole loop, so the two sen-kategorio cases also show that GIFT and CSV
  // do not take their category from the form.
  Set(ID_KATEG, "geo");  // Aiken's category
  backend_.AnswerBoxes([](const platform::MessageBoxCall&) { return IDNO; });
  // Returns nothing because ASSERT_TRUE needs a void function; when it fails it leaves just this
  // lambda, and the loop goes on with the next case.
  auto expectEsperanto = [](const std::string& details, const std::string& what) {
    // Takes the text line by line, up to each \n. A last piece without \n would be passed over,
    // but the comparison with the expected text has already covered that.
    for (std::size_t start = 0, end; (end = details.find('\n', start)) != std::string::npos;
         start = end + 1) {
      const std::string line = details.substr(start, end - start);
      // The first ": " ends the line number: in "linio 3: rimarko: ..." the reason checked starts
      // at "rimarko".
      const std::size_t colon = line.find(": ");
      ASSERT_TRUE(line.starts_with("linio ") && colon != std::string::npos) << what << line;
      EXPECT_FALSE(line.substr(colon + 2).empty()) << what;
      EXPECT_FALSE(testsupport::SoundsEnglish(line)) << what << ": " << line;
    }
  };
  for (const Case& c : cases) {
    backend_.ClearMessageBoxes();
    const std::string path = dir_ / c.file;
    WriteBytes(path, c.text);
    Import(path);
    // A question that is refused still belongs to a quiz that could be read, so the answer is the
    // usual "Importo" box with details, not a "Problemo" box.
    ASSERT_EQ(Captions(), std::vector<std::string>{"Importo"}) << c.file;
    EXPECT_EQ(backend_.messageBoxes()[0].details, c.expected) << c.file;
    expectEsperanto(backend_.messageBoxes()[0].details, c.file);
  }

  // A category whose every number is taken gives the question none.
  std::vector<registrero> full;
  // The counter is an int because an int16_t could not go past 32767, so the condition would hold
  // for ever. The bank then has 32767 records with no gap between their numbers.
  for (int n = 1; n <= 32767; ++n)
    full.push_back(MakeRecord("plena", static_cast<std::int16_t>(n), "x", 0, "a", "b", "c"));
  testsupport::WriteBank(BankPath(), full);
  backend_.ClearMessageBoxes();
  const std::string quiz = dir_ / "plena.gift";
  WriteBytes(quiz, "$CATEGORY: plena\n\nKio? {=a ~b ~c}\n");
  // The window has been open since before this bank was written, so the dry run has to go by the
  // file as it now is. The handler that answers No is still in place.
  Import(quiz);
  ASSERT_EQ(Captions(), std::vector<std::string>{"Importo"});
  EXPECT_EQ(backend_.messageBoxes()[0].details,
            "linio 3: chiuj nombroj de 1 ghis 32767 de ghia kategorio estas uzataj: ghi ricevas "
            "neniun\n");

  // The check itself tells the companion's words.
  EXPECT_TRUE(testsupport::SoundsEnglish("linio 3: it has 4 answers, not 3"));
  // The check needs both directions: one that always said no would let English through the loop
  // above, and one that took the quoted demandaro-cli command for English would fail good text.
  EXPECT_FALSE(testsupport::SoundsEnglish(cases[0].expected));
}

// Here the file as a whole cannot be taken, so one "Problemo" box comes in place of the dry run,
// with no question to answer.
TEST_F(WindowImport, WhatTheCompanionRefusesTheWindowRefusesWithTheSameReason) {
  struct Case {
    const char* what;
    // Called just before its case is imported, so that the files are made one at a time.
    std::function<std::string()> make;  // the file chosen
    std::string problem;                // its text, "%s" the file's name
  };
  const Case cases[] = {
      {"a quiz larger than any platform writes",
       [&] {
         const std::string path = dir_ / "granda.xml";
         WriteBytes(path, "<quiz>");
         std::filesystem::resize_file(path, formats::kLargestQuiz + 1);
         return path;
       },
       "Mi ne povas legi %s\n" + std::string(formats::kTroGranda)},
      {"the bank itself under a quiz's name",
       [&] {
         const std::string path = dir_ / "banko.gift";
         std::filesystem::create_symlink(BankPath(), path);
         return path;
       },
       "Mi ne povas legi %s\n" + std::string(lists::kEstasLaDemandaro)},
      {"the bank itself as a list file", [&] { return BankPath(); },
       "Mi ne povas legi %s\n" + std::string(lists::kEstasLaDemandaro)},
      {"a folder",
       [&] {
         const std::string path = dir_ / "dosierujo.csv";
         std::filesystem::create_directory(path);
         return path;
       },
       "Mi ne povas legi %s\n" + std::string(std::strerror(EISDIR))},
      {"a file gone since it was chosen", [&] { return dir_ / "for.gift"; },
       "Mi ne povas malfermi %s\n" + std::string(std::strerror(ENOENT))},
      {"an Aiken quiz with no category typed",
       [&] {
         const std::string path = dir_ / "kolego.aiken";
         WriteBytes(path, "Kio?\nA) a\nB) b\nC) c\nANSWER: A\n");
         return path;
       },
       "Mi ne povas importi %s\nAiken ne nomas kategorion: tajpu ghin en \"Kategorio\""},
      {"a UTF-8 list with a letter Windows-1252 lacks",
       [&] {
         const std::string path = dir_ / "listo.lis";
         WriteBytes(path,
                    "\"geo\";5;\"Ĉu?\";1;\"a\";\"b\";\"c\"\r\n"
                    "\"geo\";6;\"Kio estas \xE2\x88\x9A"
                    "2?\";1;\"a\";\"b\";\"c\"\r\n");
         return path;
       },
       "Mi ne povas legi %s\nLa linio 2 havas U+221A, kiun la demandaro ne povas teni.\n"
       "Listo en Windows-1252 legighas per demandaro-cli import --encoding cp1252"},
  };
  // Read once and compared after every case, so a change made by one refusal cannot pass as the
  // starting point of the next.
  const std::string before = ReadBytes(BankPath());
  for (const Case& c : cases) {
    backend_.ClearMessageBoxes();
    const std::string path = c.make();
    Import(path);
    ASSERT_EQ(backend_.messageBoxes().size(), 1u) << c.what;
    const platform::MessageBoxCall& box = backend_.messageBoxes()[0];
    EXPECT_EQ(box.caption, "Problemo") << c.what;
    EXPECT_EQ(box.owner, main_) << c.what;
    std::string expected = c.problem;
    // Puts the path in place of the two characters "%s"; the texts of the cases have it once each.
    expected.replace(expected.find("%s"), 2, path);
    EXPECT_EQ(box.text, expected) << c.what;
    EXPECT_EQ(ReadBytes(BankPath()), before) << c.what;
  }
}

TEST_F(WindowImport, AnAikenQuizTakesTheCategoryTypedInTheForm) {
  const std::string quiz = dir_ / "kolego.aiken";
  WriteBytes(quiz, "Kio estas la chefurbo de Francujo?\nA) Liono\nB) Parizo\nC) Nico\nANSWER: B\n");
  Set(ID_KATEG, "urboj");
  // The question and the result have the same caption, so the type tells them apart: the question
  // has Yes and No buttons, the result is a plain MB_OK box.
  backend_.AnswerBoxes([](const platform::MessageBoxCall& call) {
    return call.caption == "Importo" && call.type != MB_OK ? IDYES : IDOK;
  });
  Import(quiz);
  EXPECT_EQ(Captions(), (std::vector<std::string>{"Importo", "Importo"}));
  // One question takes the singular "demando"; twenty, in the test of the failed write, take
  // "demandoj".
  EXPECT_EQ(backend_.messageBoxes().back().text,
            "Registritaj: 1 demando\nel " + quiz + "\nen " + Prefix() + ".DAT");
  const auto after = testsupport::ReadBank(BankPath());
  ASSERT_EQ(after.size(), 3u);
  // The category has no records yet, so the question gets number 1. ANSWER: B becomes index 1, and
  // the record goes to the end, after geo 1 and geo 2.
  EXPECT_RECORD_EQ(
      MakeRecord("urboj", 1, "Kio estas la chefurbo de Francujo?", 1, "Liono", "Parizo", "Nico"),
      after[2]);
}

TEST_F(WindowImport, AListFileTellsTheCompanionsNotesInEsperantoAndRecordsEachLine) {
  const std::string list = dir_ / "kolego.txt";  // any name but a quiz's is a list file
  // The first line has the key of geo 2 and so replaces it. The second has a free key but the
  // question of geo 1, so it counts as new and very similar. It also ends without \r\n, which
  // gives a note but does not keep it from being recorded.
  WriteBytes(list,
             "\"geo\";2;\"Kiu estas la plej alta monto de Afriko?\";1;\"Kenjo\";\"Kilimanjaro\";"
             "\"Atlaso\"\r\n"
             "\"geo\";9;\"Kiu rivero fluas tra Parizo?\";0;\"Sejno\";\"Rejno\";\"Danubo\"");
  backend_.AnswerBoxes([](const platform::MessageBoxCall& call) {
    return call.caption == "Importo" && call.type != MB_OK ? IDYES : IDOK;
  });
  Import(list);
  ASSERT_EQ(Captions(), (std::vector<std::string>{"Importo", "Importo"}));
  EXPECT_EQ(backend_.messageBoxes()[0].text, list + " (listo)\nen " + Prefix() +
                                                 ".DAT:\n\n"
                                                 "Novaj: 0\n"
                                                 "Novaj, tre similaj al registrita: 1\n"
                                                 "Anstata\xF9"
                                                 "as registritan: 1\n"
                                                 "Senshanghaj: 0\n"
                                                 "Rifuzitaj: 0\n\n"
                                                 "Chu importi?");
  EXPECT_EQ(backend_.messageBoxes()[0].details,
            "linio 2: rimarko: la lasta linio ne havas finon de linio: ghi estas legata tamen\n");
  EXPECT_EQ(backend_.messageBoxes()[1].text,
            "Registritaj: 2 linioj\nel " + list + "\nen " + Prefix() + ".DAT");
  const auto after = testsupport::ReadBank(BankPath());
  ASSERT_EQ(after.size(), 3u);
  // A replaced record keeps its place, index 1, and the new one is appended with the number the
  // list gave it, 9, not the next free one. That is why the bank has three records and not four.
  EXPECT_RECORD_EQ(MakeRecord("geo", 2, "Kiu estas la plej alta monto de Afriko?", 1, "Kenjo",
                              "Kilimanjaro", "Atlaso"),
                   after[1]);
  EXPECT_RECORD_EQ(
      MakeRecord("geo", 9, "Kiu rivero fluas tra Parizo?", 0, "Sejno", "Rejno", "Danubo"),
      after[2]);
}

// One note over the limit and two over it, because the closing line has a singular and a plural
// form.
TEST_F(WindowImport, AListOfManyNotesNamesTheFirstAndCountsTheRestInEsperanto) {
  for (const std::size_t more : {1u, 2u}) {
    std::string text;
    const std::size_t lines = lists::Rimarkoj::kMaksimumo + more;
    // Each line holds a NUL and so gives one note. The NUL is added as a std::string of length 1,
    // since one inside a literal would end the literal when it is appended. Every line has its
    // \r\n, so no note about a missing line end upsets the count.
    for (std::size_t n = 1; n <= lines; ++n)
      text += "\"geo\";" + std::to_string(n) + ";\"Kio?" + std::string(1, '\0') +
              "x\";0;\"a\";\"b\";\"c\"\r\n";
    const std::string list = dir_ / "nuloj.lis";
    WriteBytes(list, text);
    backend_.ClearMessageBoxes();
    backend_.AnswerBoxes([](const platform::MessageBoxCall&) { return IDNO; });
    Import(list);
    ASSERT_EQ(Captions(), std::vector<std::string>{"Importo"});
    const std::string& details = backend_.messageBoxes()[0].details;
    EXPECT_TRUE(
        details.starts_with("linio 1: rimarko: bajto NUL finas la tekston de la linio: "
                            "nenio post ghi en la linio estas legata\n"))
        << details;
    EXPECT_TRUE(details.ends_with(more == 1 ? "\nrimarko: 1 plia rimarko kiel tiuj\n"
                                            : "\nrimarko: 2 pliaj rimarkoj kiel tiuj\n"))
        << details;
    EXPECT_FALSE(testsupport::SoundsEnglish(details)) << details;
  }
}

// Follows one quiz through a failed import and a second one that completes it. The handler serves
// both: it answers Yes each time, but sets the fault only once.
TEST_F(WindowImport, AWriteThatFailsStopsTheImportAndTellsWhatIsRecorded) {
  // Twenty new questions, one write: the disk is full after the fifth.
  std::string gift = "$CATEGORY: nova\n\n";
  for (int n = 1; n <= 20; ++n)
    gift += "::nova " + std::to_string(n) + "::Demando " + std::to_string(n) + "? {=a ~b ~c}\n\n";
  const std::string quiz = dir_ / "nova.gift";
  WriteBytes(quiz, gift);
  const std::string before = ReadBytes(BankPath());
  FaultInjector faults;
  bool full = true;
  backend_.AnswerBoxes([&](const platform::MessageBoxCall& call) {
    if (call.caption == "Importo" && call.type != MB_OK) {
      // The exchange gives true the first time and false from then on, so the second import runs
      // without a fault. The fault is set while the question is open, after the dry run and before
      // the writing. Its last value is the old size plus five records, the point up to which the
      // bank can grow.
      if (std::exchange(full, false))
        faults.Add({Op::kPwrite, 1, ENOSPC, testsupport::kFromThenOn, 0,
                    static_cast<off_t>(before.size() + 5 * REGISTRERO_GRANDO)});
      return IDYES;
    }
    return IDOK;
  });
  Import(quiz);
  // Lifts the fault before the second import, which has to be able to write.
  faults.Clear();
  // The question, then the reason the write failed, then how far the import came: the user learns
  // that the bank has changed although there was a failure.
  ASSERT_EQ(Captions(), (std::vector<std::string>{"Importo", "Problemo", "Importo"}));
  EXPECT_EQ(backend_.messageBoxes()[1].text,
            "Mi ne povas skribi " + Prefix() + ".DAT\n" + std::strerror(ENOSPC));
  EXPECT_EQ(
      backend_.messageBoxes()[2].text,
      "La importo haltis post 5 el 20 demandoj; tiuj 5 estas registritaj en " + Prefix() + ".DAT");
  const auto after = testsupport::ReadBank(BankPath());
  // Two records from the start and the five that still fitted, with no part of a sixth. The old
  // bytes in front of them must be unchanged.
  ASSERT_EQ(after.size(), 7u);
  EXPECT_EQ(ReadBytes(BankPath()).substr(0, before.size()), before);
  // Once there is room again the same quiz brings in the rest, and no copy;
  // counted as the companion counts, the five found recorded too.
  backend_.ClearMessageBoxes();
  Import(quiz);
  EXPECT_NE(backend_.messageBoxes()[0].text.find("Novaj: 15\n"), std::string::npos);
  EXPECT_NE(backend_.messageBoxes()[0].text.find("Senshanghaj: 5\n"), std::string::npos);
  EXPECT_EQ(backend_.messageBoxes().back().text,
            "Registritaj: 20 demandoj\nel " + quiz + "\nen " + Prefix() + ".DAT");
  // 2 + 20 records. Had the second import appended the first five again, there would be 27.
  EXPECT_EQ(testsupport::ReadBank(BankPath()).size(), 22u);
}

TEST_F(WindowImport, AKeyAnotherProgramRecordsWhileTheBoxAsksKeepsItsQuestion) {
  // The quiz numbers its question itself (geo 3); meanwhile another program
  // records geo 3: the import's takes the next free number instead.
  const std::string quiz = dir_ / "kolego.gift";
  // The question has no title and therefore no number of its own. With geo 1 and geo 2 in the
  // bank, the dry run would give it 3, the very key the other program takes.
  WriteBytes(quiz,
             "$CATEGORY: geo\n\nKiu urbo estas la chefurbo de Italujo? {=Romo ~Milano ~Napolo}\n");
  const registrero theirs = MakeRecord("geo", 3, "ilia", 0, "x", "y", "z");
  backend_.AnswerBoxes([&](const platform::MessageBoxCall& call) {
    if (call.caption != "Importo" || call.type == MB_OK) return IDOK;
    // The handler plays the other program in the middle of the import, between the dry run and the
    // writing. O_APPEND puts its record at the end of the file, as index 2.
    const int fd = ::open(BankPath().c_str(), O_RDWR | O_APPEND);
    // A flock belongs to the open file, not to the process, so this second open in the same
    // process would collide with a lock the window holds. LOCK_NB turns that into a failed check
    // instead of a test that hangs. EXPECT is used because the handler returns a value, which
    // ASSERT does not allow.
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << "the window holds its lock while it asks";
    const std::string bytes = RecordBytes(theirs);
    EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
    // Closing the descriptor has released the lock, so the window can take it once it has its
    // answer. It must then look at the bank again, as what the dry run found is out of date.
    return IDYES;
  });
  Import(quiz);
  const auto after = testsupport::ReadBank(BankPath());
  ASSERT_EQ(after.size(), 4u);
  EXPECT_RECORD_EQ(theirs, after[2]);
  // The question moved from 3 to 4 and is recorded after the other program's record. Keeping 3
  // would have overwritten that record or made a second geo 3.
  EXPECT_RECORD_EQ(
      MakeRecord("geo", 4, "Kiu urbo estas la chefurbo de Italujo?", 0, "Romo", "Milano", "Napolo"),
      after[3]);

  // The window finds both by their keys afterwards: its index saw them.
  for (const auto& [number, question] :
       {std::pair{"3", "ilia"}, std::pair{"4", "Kiu urbo estas la chefurbo de Italujo?"}}) {
    Set(ID_KATEG, "geo");
    Set(ID_NOMBRO, number);
    wnd_->Legu(msg_);
    EXPECT_EQ(Text(ID_DEMANDO), question);
  }
}

}  // namespace
