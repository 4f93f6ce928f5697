#pragma once
// Shared fixtures for the program's tests: temporary directories, records,
// the main form on the headless backend, and whole-program runs.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "app/headless/headless_form.h"
#include "platform/memory/memory_backend.h"
#include "store/registrero.h"
#include "tests/support/fault_injector.h"

namespace testsupport {

// A fresh directory, removed afterwards; optionally the working directory
// meanwhile (where "C:\..." prefixes land).
class TempDir {
 public:
  explicit TempDir(bool enter = false);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

registrero MakeRecord(const std::string& kateg, int nombro, const std::string& demando = "",
                      int bona = 0, const std::string& r1 = "", const std::string& r2 = "",
                      const std::string& r3 = "");

std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);
std::vector<registrero> ReadBank(const std::string& path);
void WriteBank(const std::string& path, const std::vector<registrero>& records);
std::string RecordBytes(const registrero& r);

// Texts over a few letters, often in runs, so that common runs get long.
std::string RandomText(std::mt19937& rng, const std::string& alphabet, std::size_t length);

// Whether a text reads as English: the window speaks Esperanto, and names
// only what its user types (a command, an option, a file's own words).
bool SoundsEnglish(std::string_view text);

// The help box's text as the program must show it for `prefix`.
std::string HelpText(const std::string& prefix);

// Records are equal when their keys, texts (up to the NUL) and BonaResp are.
::testing::AssertionResult SameQuestion(const registrero& expected, const registrero& actual);
#define EXPECT_RECORD_EQ(expected, actual) \
  EXPECT_TRUE(::testsupport::SameQuestion(expected, actual))

// The 47 controls of the main form on the memory backend, owned by a plain
// parent window, with a main object whose file is <dir>/BANK.DAT.
class FormFixture : public ::testing::Test {
 protected:
  FormFixture();
  ~FormFixture() override;

  HWINDOW Control(int id) const { return HCTLOBJ[id - 100]; }
  void Set(int id, const std::string& text);
  std::string Text(int id) const;
  int Checked(int id) const;
  void Open(const std::string& prefix);  // sets the prefix field and calls Malfermu
  std::string Prefix() const { return dir_ / "BANK"; }
  std::string BankPath() const { return dir_ / "BANK.DAT"; }
  // Types a whole question into the form, ticking the mark of `bona`.
  void Fill(const std::string& kateg, const std::string& nombro, const std::string& demando,
            int bona = 0, const std::string& r1 = "a", const std::string& r2 = "b",
            const std::string& r3 = "c");

  TempDir dir_;
  HeadlessForm form_;
  platform::MemoryBackend& backend_ = form_.backend();
  HWINDOW main_ = form_.window();
  TAppliWindow* wnd_ = &form_.wnd();
  TMessage msg_;
};

// Runs the real WINMAIN headless in a temporary working directory, with a
// scripted person on the memory backend.
class AppFixture : public ::testing::Test {
 protected:
  AppFixture() : dir_(/*enter=*/true) {}

  // Runs WINMAIN until it returns; the script must end by closing the window.
  int Run(int nCmdShow = SW_SHOWNORMAL);
  HWINDOW Control(int id) const { return HCTLOBJ[id - 100]; }
  std::string Text(int id) const;
  std::string BankPath() const { return dir_ / "MIRLOKAV.DAT"; }
  void Then(platform::MemoryBackend::Step step) { backend_.Then(std::move(step)); }

  TempDir dir_;
  platform::MemoryBackend backend_;
  platform::BackendInstaller installed_{backend_};
};

}  // namespace testsupport
