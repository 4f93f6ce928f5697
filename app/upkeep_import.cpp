// "&Importu kvizon..." of the upkeep menu: a colleague's quiz (GIFT, Aiken,
// Moodle XML, a spreadsheet's CSV) or a list file brought into the bank the
// form has open, exactly as the companion's import brings it in. The person
// first sees what it would do (the dry run's counts, each refusal with its
// line) and only then lets it record.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>  // std::bad_alloc
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "form/problem.h"
#include "formats/import_plan.h"
#include "formats/list_plan.h"
#include "formats/quiz_import.h"
#include "lists/list_file.h"
#include "lists/list_io.h"
#include "store/question_record.h"
#include "store/storage_path.h"
#include "text/cp1252.h"

namespace {

constexpr char kTitolo[] = "Importo";

// The patterns of each format as the companion tells them from the name.
constexpr char kFiltrilo[] =
    "Kvizoj kaj listoj (*.gift;*.aiken;*.xml;*.csv;*.lis)\0*.gift;*.aiken;*.xml;*.csv;*.lis\0"
    "GIFT (*.gift)\0*.gift\0"
    "Aiken (*.aiken)\0*.aiken\0"
    "Moodle XML (*.xml)\0*.xml\0"
    "CSV (*.csv)\0*.csv\0"
    "Listoj (*.lis)\0*.lis\0"
    "Chiuj dosieroj (*)\0*\0";

const char* FormatNomo(const std::string& format) {
  if (format == "gift") return "GIFT";
  if (format == "aiken") return "Aiken";
  if (format == "moodlexml") return "Moodle XML";
  if (format == "csv") return "CSV";
  return "listo";
}

std::string Kiom(std::size_t n, const char* unu, const char* pluraj) {
  return std::to_string(n) + " " + (n == 1 ? unu : pluraj);
}

// What a dry run found, as its box tells it.
struct Antauvido {
  std::size_t novaj = 0;
  std::size_t preskauSamaj = 0;  // new, but very like a recorded question
  std::size_t anstatauoj = 0;
  std::size_t senshanghaj = 0;
  std::size_t rifuzitaj = 0;
  std::string detaloj;  // each report, a line each

  bool Shanghus() const { return novaj + preskauSamaj + anstatauoj > 0; }
};

// Each report in the window's words, which name what its user can do.
std::string Raportoj(const std::vector<formats::Report>& reports) {
  std::string lines;
  for (const formats::Report& r : reports)
    lines += "linio " + std::to_string(r.line) + ": " + r.kialo + "\n";
  return lines;
}

Antauvido ElPlano(const formats::ImportPlan& plan) {
  Antauvido a;
  for (const formats::PlannedQuestion& q : plan.questions) {
    switch (q.action) {
      case formats::PlannedQuestion::kNew: ++a.novaj; break;
      case formats::PlannedQuestion::kNearDuplicate: ++a.preskauSamaj; break;
      case formats::PlannedQuestion::kReplaces: ++a.anstatauoj; break;
      case formats::PlannedQuestion::kUnchanged: ++a.senshanghaj; break;
    }
  }
  a.rifuzitaj = static_cast<std::size_t>(std::count_if(
      plan.reports.begin(), plan.reports.end(), [](const formats::Report& r) { return !r.note; }));
  a.detaloj = Raportoj(plan.reports);
  return a;
}

std::string AntauvidoTeksto(const std::string& nomo, const std::string& format,
                            const std::string& banko, const Antauvido& a) {
  std::string text = nomo + " (" + FormatNomo(format) + ")\nen " + banko + ":\n\n";
  text += "Novaj: " + std::to_string(a.novaj) + "\n";
  text += "Novaj, tre similaj al registrita: " + std::to_string(a.preskauSamaj) + "\n";
  text +=
      "Anstata\xF9"
      "as registritan: " +
      std::to_string(a.anstatauoj) + "\n";
  text += "Senshanghaj: " + std::to_string(a.senshanghaj) + "\n";
  text += "Rifuzitaj: " + std::to_string(a.rifuzitaj);
  text += a.Shanghus() ? "\n\nChu importi?" : "\n\nNenio shanghighus en la dosiero.";
  return text;
}

// Shows the dry run; whether the person let the import go on.
bool Demandu(HWINDOW hw, const std::string& text, const Antauvido& a) {
  MSGBOXPARAMS box;
  box.hwndOwner = hw;
  box.lpszText = text.c_str();
  box.lpszCaption = kTitolo;
  box.dwStyle = a.Shanghus() ? MB_YESNO | MB_DEFBUTTON2 : MB_OK;
  box.lpszYes = "&Importu";
  box.lpszNo = "&Ne";
  box.lpszDetails = a.detaloj.empty() ? nullptr : a.detaloj.c_str();
  return MessageBoxIndirect(&box) == IDYES && a.Shanghus();
}

void Sciigu(HWINDOW hw, const std::string& text, const std::string& detaloj) {
  MSGBOXPARAMS box;
  box.hwndOwner = hw;
  box.lpszText = text.c_str();
  box.lpszCaption = kTitolo;
  box.dwStyle = MB_OK;
  box.lpszDetails = detaloj.empty() ? nullptr : detaloj.c_str();
  MessageBoxIndirect(&box);
}

// A list file, imported as "Legu l&iston" imports it once the person
// has seen what it would do.
void ImportuListon(TAppliWindow& w, const std::string& vojo, const std::string& nomo) {
  lists::OpenedList list = lists::MalfermuListon(vojo);
  if (list.fd.get() < 0) {
    MONTRUPROBLEMON(w.HWindow, "malfermi", nomo, list.kialo);
    return;
  }
  if (lists::SamaDosiero(list.fd.get(), w.fd.get())) {
    MONTRUPROBLEMON(w.HWindow, "legi", nomo, lists::kEstasLaDemandaro);
    return;
  }
  Antauvido a;
  {
    std::vector<registrero> bank;
    if (!formats::ReadBankRecords(w, bank)) return;
    lists::LineReader legilo(list.fd.get(), list.komenco, lists::Kodo::kAuto);
    const auto got =
        formats::PlanListLines(legilo, bank,
                               [&](std::size_t, const std::vector<formats::LineEffect>& effects,
                                   const std::vector<std::optional<formats::Alike>>& alike) {
                                 for (std::size_t i = 0; i < effects.size(); ++i) {
                                   const formats::LineEffect& e = effects[i];
                                   if (!e.before)
                                     ++(alike[i] ? a.preskauSamaj : a.novaj);
                                   else if (store::SameQuestion(*e.before, e.after))
                                     ++a.senshanghaj;
                                   else
                                     ++a.anstatauoj;
                                 }
                               });
    // A line the bank cannot hold stops the import there: the person
    // hears of it before anything is recorded.
    if (got == lists::LineReader::kEraro) {
      MONTRUPROBLEMON(w.HWindow, "legi", nomo, legilo.kialo());
      return;
    }
    // What the reading changes of a line, as the companion notes it.
    const lists::Rimarkoj& rimarkoj = legilo.rimarkoj();
    for (const lists::Rimarko& r : rimarkoj.listo)
      a.detaloj += "linio " + std::to_string(r.linio) +
                   ": rimarko: " + formats::NoteReason(r.speco).eo + "\n";
    if (rimarkoj.pliaj > 0)
      a.detaloj += "rimarko: " + std::to_string(rimarkoj.pliaj) +
                   (rimarkoj.pliaj == 1 ? " plia rimarko" : " pliaj rimarkoj") + " kiel tiuj\n";
  }
  list = {};
  if (!Demandu(w.HWindow, AntauvidoTeksto(nomo, "lis", w.DosierNomo, a), a)) return;
  // Read again from its start, as "Legu l&iston" reads it.
  list = lists::MalfermuListon(vojo);
  if (list.fd.get() < 0) {
    MONTRUPROBLEMON(w.HWindow, "malfermi", nomo, list.kialo);
    return;
  }
  std::int64_t registritaj = 0;
  const bool ok = lists::ImportuEl(w, nomo, std::move(list), &registritaj);
  w.rangEpoko = 0;
  if (ok)
    Sciigu(w.HWindow,
           "Registritaj: " + Kiom(static_cast<std::size_t>(registritaj), "linio", "linioj") +
               "\nel " + nomo + "\nen " + w.DosierNomo,
           {});
  else if (registritaj > 0)
    Sciigu(w.HWindow,
           "La importo haltis post " +
               Kiom(static_cast<std::size_t>(registritaj), "linio", "linioj") +
               "; tiuj estas registritaj en " + w.DosierNomo,
           {});
}

// A quiz, imported as the companion imports it once the person has seen
// what it would do.
void ImportuKvizDosieron(TAppliWindow& w, formats::QuizFormat quiz, const std::string& vojo,
                         const std::string& nomo, const std::string& format) {
  formats::ReadOptions options;
  if (quiz == formats::QuizFormat::kAiken) {
    // Aiken names no category: the question takes the one typed in the form.
    char kategorio[1024];
    REDEFGETDLGITEMTEXT(w.HWindow, ID_KATEG, kategorio, sizeof kategorio);
    const std::size_t longo = std::strlen(kategorio);
    if (longo == 0 || longo >= sizeof w.r.Kateg) {
      MONTRUPROBLEMON(w.HWindow, "importi", nomo,
                      longo == 0 ? "Aiken ne nomas kategorion: tajpu ghin en \"Kategorio\""
                                 : "La kategorio havas pli ol 15 signojn");
      return;
    }
    options.category = std::string(kategorio, longo);
  }
  formats::QuizFile file = formats::ReadQuizFile(vojo);
  if (file.tooLarge) {
    MONTRUPROBLEMON(w.HWindow, "legi", nomo, formats::kTroGranda);
    return;
  }
  if (file.verbo != nullptr) {
    MONTRUPROBLEMON(w.HWindow, file.verbo, nomo, file.kialo);
    return;
  }
  if (lists::SamaDosiero(file.fd.get(), w.fd.get())) {
    MONTRUPROBLEMON(w.HWindow, "legi", nomo, lists::kEstasLaDemandaro);
    return;
  }
  try {
    const formats::ReadResult incoming = formats::ReadQuiz(quiz, file.text, options);
    file = {};  // what it holds is read
    Antauvido a;
    std::vector<formats::Report> montritaj;  // the reports the dry run showed
    {
      std::vector<registrero> bank;
      if (!formats::ReadBankRecords(w, bank)) return;
      formats::ImportPlan plan = formats::PlanImport(incoming, bank);
      a = ElPlano(plan);
      montritaj = std::move(plan.reports);
    }
    if (!Demandu(w.HWindow, AntauvidoTeksto(nomo, format, w.DosierNomo, a), a)) return;
    const formats::RecordedQuiz done = formats::RecordQuiz(w, incoming, false);
    w.rangEpoko = 0;
    if (!done.planned) return;  // the failure is shown
    // Only what the dry run could not foresee: a full category, when
    // another program took numbers meanwhile.
    std::vector<formats::Report> novaj;
    std::copy_if(done.reports.begin(), done.reports.end(), std::back_inserter(novaj),
                 [&](const formats::Report& r) {
                   return std::none_of(montritaj.begin(), montritaj.end(),
                                       [&](const formats::Report& s) {
                                         return s.line == r.line && s.kialo == r.kialo;
                                       });
                 });
    if (done.complete)
      Sciigu(w.HWindow,
             "Registritaj: " + Kiom(done.recorded, "demando", "demandoj") + "\nel " + nomo +
                 "\nen " + w.DosierNomo,
             Raportoj(novaj));
    else if (done.recorded > 0)
      Sciigu(w.HWindow,
             "La importo haltis post " + std::to_string(done.recorded) + " el " +
                 Kiom(done.of, "demando", "demandoj") + "; tiuj " + std::to_string(done.recorded) +
                 " estas registritaj en " + w.DosierNomo,
             Raportoj(novaj));
  } catch (const std::bad_alloc&) {
    // A quiz of very many small questions on a machine short of memory.
    MONTRUPROBLEMON(w.HWindow, "legi", nomo, ENOMEM);
  }
}

}  // namespace

void TAppliWindow::ImportuKvizon(TMessage&) {
  if (fd.get() < 0) {
    MONTRUPROBLEMON(HWindow, "skribi", TypedStorageFileName(HWindow, ".DAT"),
                    "Neniu dosiero estas malfermita");
    return;
  }
  OPENFILENAME ofn;
  ofn.hwndOwner = HWindow;
  ofn.lpstrFilter = kFiltrilo;
  ofn.lpstrTitle = "Importu kvizon";
  ofn.Flags = OFN_FILEMUSTEXIST;
  if (!GetOpenFileName(&ofn)) return;
  const std::string& vojo = ofn.file;
  // The box names the file in the program's own letters.
  const std::string nomo = cp1252::FoldUtf8(vojo);
  // Any name the companion takes for no quiz format is a list file.
  const std::string format = formats::FormatOfName(vojo).value_or("lis");
  const std::optional<formats::QuizFormat> quiz = formats::QuizFormatNamed(format);

  if (quiz)
    ImportuKvizDosieron(*this, *quiz, vojo, nomo, format);
  else
    ImportuListon(*this, vojo, nomo);
}
