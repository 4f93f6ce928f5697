// The file chooser on the Qt backend: Qt's own dialog, set up from the
// classic call, driven as a person drives it.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <optional>
#include <string>

#include "platform/qt/file_dialog.h"
#include "platform/window_model.h"
#include "tests/qt/person.h"
#include "tests/support/test_support.h"

namespace {

using platform::FileDialogCall;
using platform::FileDialogKind;
using platform::FileFilter;

TEST(QtFileDialog, TheClassicFilterPairsBecomeQtsNameFilters) {
  struct Case {
    FileFilter filter;
    QString expected;
  };
  const Case cases[] = {
      {{"GIFT (*.gift)", {"*.gift"}}, "GIFT (*.gift)"},
      {{"Listoj (*.LIS)", {"*.lis", "*.LIS"}}, "Listoj (*.lis *.LIS)"},
      {{"Chiuj dosieroj", {"*"}}, "Chiuj dosieroj (*)"},
      // Windows-1252 descriptions: "Tekstoj (Aiken) – ĉio" as the program has it.
      {{"Tekstoj (Aiken) \x96 chio", {"*.txt"}},
       QString::fromUtf8("Tekstoj (Aiken) – chio (*.txt)")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::NameFilters({c.filter}), QStringList{c.expected}) << c.filter.description;
}

TEST(QtFileDialog, TheFlagsChooseTheDialogsModes) {
  testsupport::TempDir dir(/*enter=*/true);
  struct Case {
    FileDialogKind kind;
    DWORD flags;
    QFileDialog::AcceptMode accept;
    QFileDialog::FileMode mode;
    bool confirmOverwrite;
  };
  const Case cases[] = {
      {FileDialogKind::Open, OFN_FILEMUSTEXIST, QFileDialog::AcceptOpen, QFileDialog::ExistingFile,
       false},
      {FileDialogKind::Open, 0, QFileDialog::AcceptOpen, QFileDialog::AnyFile, false},
      {FileDialogKind::Save, OFN_OVERWRITEPROMPT, QFileDialog::AcceptSave, QFileDialog::AnyFile,
       true},
      {FileDialogKind::Save, 0, QFileDialog::AcceptSave, QFileDialog::AnyFile, false},
  };
  for (const Case& c : cases) {
    FileDialogCall call;
    call.kind = c.kind;
    call.title = "Importu kvizon";
    call.flags = c.flags;
    call.defaultExtension = "html";
    call.proposed = "sub/testo.html";
    QDir().mkpath("sub");
    QFileDialog dialog;
    platform::SetUp(dialog, call);
    EXPECT_EQ(dialog.windowTitle(), "Importu kvizon");
    EXPECT_EQ(dialog.acceptMode(), c.accept);
    EXPECT_EQ(dialog.fileMode(), c.mode);
    EXPECT_EQ(!dialog.testOption(QFileDialog::DontConfirmOverwrite), c.confirmOverwrite);
    EXPECT_EQ(dialog.defaultSuffix(), c.kind == FileDialogKind::Save ? "html" : "");
    // The name proposed, relative to the folder the program started in.
    EXPECT_EQ(QFileInfo(dialog.directory().absolutePath()).canonicalFilePath(),
              QFileInfo(QDir::current().absoluteFilePath("sub")).canonicalFilePath());
  }
}

// A window of its own to own the chooser.
LRESULT PlainProc(HWINDOW h, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(h, message, wParam, lParam);
}

class QtFileChooser : public ::testing::Test {
 protected:
  QtFileChooser() : dir_(/*enter=*/true) {
    WNDCLASS wc;
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = "FileChooserOwner";
    RegisterClass(&wc);
    owner_ = CreateWindow("FileChooserOwner", "Posedanto", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                          CW_USEDEFAULT, 600, 290, 0, 0, 0, nullptr);
    ShowWindow(owner_, SW_SHOWNORMAL);
  }

  testsupport::TempDir dir_;
  testsupport::QtPerson person_;
  HWINDOW owner_ = 0;
};

TEST_F(QtFileChooser, ThePersonsChoiceComesBackAsTheFileSystemsBytes) {
  // A name Windows-1252 cannot hold ("ŝ", "中") opens all the same.
  const std::string name = dir_ / "kolego \xc5\x9d\xe4\xb8\xad.gift";
  testsupport::WriteBytes(name, "::a:: Chu? {=jes ~ne ~eble}\n");
  static constexpr char kFilter[] = "GIFT (*.gift)\0*.gift\0Chiuj dosieroj\0*\0";
  std::optional<std::string> answer = name;
  person_.AnswerFileDialogs([&](const FileDialogCall&) { return answer; });

  OPENFILENAME ofn;
  ofn.hwndOwner = owner_;
  ofn.lpstrFilter = kFilter;
  ofn.lpstrTitle = "Importu kvizon";
  ofn.Flags = OFN_FILEMUSTEXIST;
  ASSERT_TRUE(GetOpenFileName(&ofn));
  EXPECT_EQ(ofn.file, name);
  ASSERT_EQ(person_.FileDialogs().size(), 1u);
  const FileDialogCall& seen = person_.FileDialogs()[0];
  EXPECT_EQ(seen.kind, FileDialogKind::Open);
  EXPECT_EQ(seen.owner, owner_);
  EXPECT_EQ(seen.title, "Importu kvizon");

  // Escape: nothing chosen, the name left as it was.
  answer.reset();
  ofn.file = "antaua.gift";
  EXPECT_FALSE(GetOpenFileName(&ofn));
  EXPECT_EQ(ofn.file, "antaua.gift");

  // Saving: a typed name without an extension gets the default one.
  answer = dir_ / "testo";
  OPENFILENAME save;
  save.hwndOwner = owner_;
  save.lpstrFilter = "HTML (*.html)\0*.html\0";
  save.lpstrDefExt = "html";
  save.Flags = OFN_OVERWRITEPROMPT;
  ASSERT_TRUE(GetSaveFileName(&save));
  EXPECT_EQ(save.file, dir_ / "testo.html");
  EXPECT_EQ(person_.FileDialogs().back().kind, FileDialogKind::Save);

  // Onto a file that is there: the chooser asks, the person says yes.
  testsupport::WriteBytes(dir_ / "testo.html", "malnova");
  ASSERT_TRUE(GetSaveFileName(&save));
  EXPECT_EQ(save.file, dir_ / "testo.html");
  EXPECT_EQ(person_.FileDialogs().size(), 4u);
}

}  // namespace
