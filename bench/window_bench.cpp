// The main window's steps on banks of 100,000 and 1,000,000 questions, each
// beside the plain way of doing the same (reference:1): the file read from
// its start with one ScanRecords until the key turns up.
//
//   PageStep      Page Up/Down (LeguSekvanta) on a number in the middle of
//                 the bank (at:0) and near its end (at:1)
//   WalkStep      "Sekva&nta"/"An&taùa" walking the ranking of a search to
//                 its last entry and back, one entry shown per step
//   ListWindow    "List&o" after a search: the list window with 500 entries,
//                 opened and closed again
//   Registru      "&Registru" of a new question with the number field empty
//
// One form stays open over a whole case, as the window program keeps its
// file open between steps, and its first step runs before the timing, so
// that whatever the first step prepares is not counted in every step.
//
//   window_bench [--benchmark_filter=...] [--bank_dir=DIR]
//
// Banks are written once per size into DIR (a fresh temporary directory
// unless given) and removed at the end when the directory was made here.

#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/app.h"
#include "app/headless/headless_form.h"
#include "app/listo_window.h"
#include "bench/bank_generator.h"
#include "bench/bench_main.h"
#include "platform/window_model.h"
#include "store/file_io.h"

namespace {

namespace fs = std::filesystem;

std::string gBankDir;

[[noreturn]] void Fail(const std::string& what) {
  std::perror(what.c_str());
  std::exit(1);
}

// The storage prefix of the bank of this size, written on first use. A bank
// of another size (left grown by an interrupted run) is written anew.
std::string BankPrefix(std::size_t records) {
  const std::string prefix = gBankDir + "/BANK" + std::to_string(records);
  const std::string path = prefix + ".DAT";
  if (!fs::exists(path) || fs::file_size(path) != records * sizeof(registrero)) {
    if (!benchbank::WriteBankFile(path, benchbank::BenchShape(records))) Fail(path);
    // On the disk before any case runs, so that the first flush of a
    // "&Registru" does not write the whole bank.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) Fail(path);
    ::close(fd);
  }
  return prefix;
}

class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd_ < 0) Fail(path);
  }
  ~ReadOnlyFile() { ::close(fd_); }
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

registrero RecordAt(const std::string& prefix, std::int64_t index) {
  ReadOnlyFile file(prefix + ".DAT");
  registrero r{};
  if (store::ReadRecords(file.fd(), index, &r, 1) != 1) Fail(prefix + ".DAT");
  return r;
}

struct Key {
  std::string kateg;
  std::int16_t nombro;
};

Key KeyOf(const char (&kateg)[16], std::int16_t nombro) {
  return {std::string(KampTeksto(kateg)), nombro};
}

// The plain lookup: the file from its start until the first record with the
// key.
std::optional<registrero> ScanFor(int fd, const Key& key) {
  std::optional<registrero> found;
  store::ScanRecords(fd, [&](const registrero& r, std::int64_t) {
    if (r.Nombro != key.nombro || KampTeksto(r.Kateg) != key.kateg) return false;
    found = r;
    return true;
  });
  return found;
}

// The form on a bank, with the list window's class as the window program
// registers it.
class Form {
 public:
  explicit Form(const std::string& prefix) : form_(prefix) {
    WNDCLASS wc{};
    wc.lpfnWndProc = WNDPROCLISTO;
    wc.lpszClassName = szAppNameListo;
    RegisterClass(&wc);
  }
  HeadlessForm& operator*() { return form_; }
  HeadlessForm* operator->() { return &form_; }

 private:
  HeadlessForm form_;
};

// Whatever the program showed in a box is a failure of the case.
bool Quiet(benchmark::State& state, HeadlessForm& form) {
  const auto& boxes = form.backend().messageBoxes();
  if (boxes.empty()) return true;
  state.SkipWithError(("the program showed: " + boxes.front().text).c_str());
  return false;
}

// The new question a search looks for, typed into the form.
void TypeProbe(HeadlessForm& form, std::size_t records) {
  const registrero nova = benchbank::ProbeQuestion(benchbank::BenchShape(records));
  form.Set(ID_KATEG, std::string(KampTeksto(nova.Kateg)));
  form.Set(ID_NOMBRO, "1");
  form.Set(ID_DEMANDO, std::string(KampTeksto(nova.Demando)));
  for (int i = 0; i < 3; ++i) form.Set(ID_RESPONDO1 + i, std::string(KampTeksto(nova.Respondo[i])));
}

// The entries a walk from entry 0 passes, as "Sekva&nta" steps: on while the
// entry being left scores above 0.
std::vector<Key> Walk(const TAppliWindow& wnd) {
  std::vector<Key> keys;
  for (int i = 0; i < NBRSIMIL; ++i) {
    keys.push_back(KeyOf(wnd.simil[i].r.Kateg, wnd.simil[i].r.Nombro));
    if (wnd.simil[i].sim <= 0) break;
  }
  return keys;
}

// args: records, at (0: the middle of the bank, 1: its end), reference.
// The steps go back and forth between two numbers of one category, both in
// the middle or both near the end, a few dozen records apart.
void BM_PageStep(benchmark::State& state) {
  const auto records = static_cast<std::size_t>(state.range(0));
  const bool nearEnd = state.range(1) != 0;
  const std::string prefix = BankPrefix(records);
  const registrero at =
      RecordAt(prefix, nearEnd ? static_cast<std::int64_t>(records) - 1 : records / 2);
  const std::int16_t low = nearEnd ? at.Nombro - 1 : at.Nombro;
  const Key keys[2] = {KeyOf(at.Kateg, low), KeyOf(at.Kateg, low + 1)};

  if (state.range(2) != 0) {
    ReadOnlyFile file(prefix + ".DAT");
    int which = 1;
    if (!ScanFor(file.fd(), keys[which])) state.SkipWithError("the key is not in the bank");
    for (auto _ : state) {
      which ^= 1;
      benchmark::DoNotOptimize(ScanFor(file.fd(), keys[which]).has_value());
    }
    return;
  }

  std::string questions[2];
  {
    ReadOnlyFile file(prefix + ".DAT");
    for (int i = 0; i < 2; ++i) {
      const std::optional<registrero> r = ScanFor(file.fd(), keys[i]);
      if (r) questions[i] = std::string(KampTeksto(r->Demando));
    }
  }
  Form form(prefix);
  form->Set(ID_KATEG, keys[0].kateg);
  form->Set(ID_NOMBRO, std::to_string(low));
  form->wnd().LeguSekvanta(+1);
  if (questions[1].empty() || form->Text(ID_DEMANDO) != questions[1])
    state.SkipWithError("the first step did not show the next question");
  int step = -1;
  for (auto _ : state) {
    form->wnd().LeguSekvanta(step);
    step = -step;
  }
  // The step after the last one taken goes the other way.
  const int last = step < 0 ? 1 : 0;
  if (form->Text(ID_NOMBRO) != std::to_string(keys[last].nombro) ||
      form->Text(ID_DEMANDO) != questions[last])
    state.SkipWithError("the steps did not show the questions of their numbers");
  Quiet(state, *form);
}

// args: records, reference. Forward to the last entry the walk reaches, then
// back to entry 0, and again.
void BM_WalkStep(benchmark::State& state) {
  const auto records = static_cast<std::size_t>(state.range(0));
  const std::string prefix = BankPrefix(records);
  Form form(prefix);
  TypeProbe(*form, records);
  TMessage msg;
  form->wnd().Serchu(msg);
  const std::vector<Key> walk = Walk(form->wnd());
  if (walk.size() < 2) {
    state.SkipWithError("the search ranked too few questions to walk");
    return;
  }
  state.counters["entries"] = static_cast<double>(walk.size());
  const std::size_t last = walk.size() - 1;
  std::size_t at = 0;
  bool forward = true;
  auto next = [&] {
    if (at == last) forward = false;
    if (at == 0) forward = true;
    at = forward ? at + 1 : at - 1;
    return forward;
  };

  if (state.range(1) != 0) {
    ReadOnlyFile file(prefix + ".DAT");
    for (auto _ : state) {
      next();
      benchmark::DoNotOptimize(ScanFor(file.fd(), walk[at]).has_value());
    }
    return;
  }
  for (auto _ : state) {
    if (next())
      form->wnd().Sekvanta(msg);
    else
      form->wnd().Antaua(msg);
  }
  if (form->Text(ID_TKATEG) != walk[at].kateg ||
      form->Text(ID_TNOMBRO) != std::to_string(walk[at].nombro))
    state.SkipWithError("the walk did not show the entry it reached");
  Quiet(state, *form);
}

// args: records, reference. The reference finds the records of all the
// list's keys in one scan, as far as the last of them.
void BM_ListWindow(benchmark::State& state) {
  const auto records = static_cast<std::size_t>(state.range(0));
  const std::string prefix = BankPrefix(records);
  Form form(prefix);
  TypeProbe(*form, records);
  TMessage msg;
  form->wnd().Serchu(msg);
  std::vector<Key> keys = Walk(form->wnd());
  if (form->wnd().simil[keys.size() - 1].sim <= 0) keys.pop_back();  // not listed
  state.counters["entries"] = static_cast<double>(keys.size());

  if (state.range(1) != 0) {
    ReadOnlyFile file(prefix + ".DAT");
    std::vector<bool> numbers(65536);
    std::unordered_set<std::string> wanted;
    for (const Key& k : keys) {
      numbers[static_cast<std::uint16_t>(k.nombro)] = true;
      wanted.insert(k.kateg + '\0' + std::to_string(k.nombro));
    }
    for (auto _ : state) {
      std::unordered_set<std::string> left = wanted;
      store::ScanRecords(file.fd(), [&](const registrero& r, std::int64_t) {
        if (!numbers[static_cast<std::uint16_t>(r.Nombro)]) return false;
        left.erase(std::string(KampTeksto(r.Kateg)) + '\0' + std::to_string(r.Nombro));
        return left.empty();
      });
      benchmark::DoNotOptimize(left.size());
    }
    return;
  }

  platform::MemoryBackend& backend = form->backend();
  std::size_t lines = 0;
  auto closeIt = [&] {
    const platform::Window* list = platform::Model::Instance().Find(HCTLOBJLISTO[1]);
    lines = list != nullptr ? list->lines.size() : 0;
    backend.Close(HWNDLISTO);
  };
  for (auto _ : state) {
    backend.Then(closeIt);
    form->wnd().Listo(msg);
  }
  if (WNDLISTO != nullptr) state.SkipWithError("the list window stayed open");
  if (lines != keys.size()) state.SkipWithError("the list did not hold every entry");
  Quiet(state, *form);
}

// args: records, reference. The bank grows by one question per step; it is
// cut back to its size at the end, so the other cases see the same bank.
// The reference numbers the same way (one scan for the category's highest
// number), appends the record and puts it on the disk.
void BM_Registru(benchmark::State& state) {
  const auto records = static_cast<std::size_t>(state.range(0));
  const std::string prefix = BankPrefix(records);
  const std::string path = prefix + ".DAT";
  registrero nova = benchbank::ProbeQuestion(benchbank::BenchShape(records));
  std::int64_t added = 0;

  if (state.range(1) != 0) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) Fail(path);
    for (auto _ : state) {
      std::int16_t highest = 0;
      store::ScanRecords(fd, [&](const registrero& r, std::int64_t) {
        if (r.Nombro > highest && SamaKategorio(r.Kateg, nova.Kateg)) highest = r.Nombro;
        return false;
      });
      nova.Nombro = static_cast<std::int16_t>(highest + 1);
      const auto offset = static_cast<off_t>((records + added) * sizeof(registrero));
      if (!store::WriteRecord(fd, nova, offset) || ::fdatasync(fd) != 0) {
        state.SkipWithError("cannot write the question");
        break;
      }
      ++added;
    }
    ::close(fd);
  } else {
    Form form(prefix);
    TypeProbe(*form, records);
    TMessage msg;
    auto registru = [&] {
      form->Set(ID_NOMBRO, "");
      form->wnd().Registru(msg);
      ++added;
    };
    registru();
    const std::string first = form->Text(ID_NOMBRO);
    for (auto _ : state) registru();
    const std::string last = form->Text(ID_NOMBRO);
    if (first.empty() || first == "0" || std::stoi(last) != std::stoi(first) + added - 1)
      state.SkipWithError("the questions did not take the next free numbers");
    Quiet(state, *form);
  }
  if (fs::file_size(path) != (records + added) * sizeof(registrero))
    state.SkipWithError("the bank did not grow by a question per step");
  fs::resize_file(path, records * sizeof(registrero));
}

// Every combination, the first argument outermost and the last (reference)
// innermost, so that each row of ours is followed by its reference.
void Rows(benchmark::internal::Benchmark* b, const std::vector<std::vector<std::int64_t>>& axes) {
  std::vector<std::int64_t> args;
  auto add = [&](auto& self, std::size_t axis) -> void {
    if (axis == axes.size()) {
      b->Args(args);
      return;
    }
    for (std::int64_t value : axes[axis]) {
      args.push_back(value);
      self(self, axis + 1);
      args.pop_back();
    }
  };
  add(add, 0);
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

const std::vector<std::int64_t> kSizes = {100000, 1000000};
const std::vector<std::int64_t> kWays = {0, 1};

BENCHMARK(BM_PageStep)->ArgNames({"records", "at", "reference"})->Apply([](auto* b) {
  Rows(b, {kSizes, {0, 1}, kWays});
});
BENCHMARK(BM_WalkStep)->ArgNames({"records", "reference"})->Apply([](auto* b) {
  Rows(b, {kSizes, kWays});
});
BENCHMARK(BM_ListWindow)->ArgNames({"records", "reference"})->Apply([](auto* b) {
  Rows(b, {kSizes, kWays});
});
BENCHMARK(BM_Registru)->ArgNames({"records", "reference"})->Apply([](auto* b) {
  Rows(b, {kSizes, kWays});
});

}  // namespace

int main(int argc, char** argv) {
  return benchbank::RunWithBankDir(argc, argv, "window", gBankDir);
}
