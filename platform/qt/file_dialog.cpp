/*
 * Runs a modal Qt file dialog for one call and hands back the accepted path as file-system bytes,
 * or nothing if it was cancelled or the backend has stopped. The dialog is fully configured before
 * its modal loop starts. That loop can destroy widgets, so owner and dialog are held in QPointers
 * and tested again afterwards.
 */
#include "platform/qt/file_dialog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

#include "platform/qt/qt_backend.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/wait_cursor.h"

namespace platform {

QStringList NameFilters(const std::vector<FileFilter>& filters) {
  QStringList out;
  for (const FileFilter& filter : filters) {
    QString description = ToQt(filter.description).trimmed();
    // Qt shows the patterns it filters by in the parentheses at the end.
    if (description.endsWith(')')) {
      // The last '(' is the cut, so "Maps (old) (*.map)" keeps "Maps (old)".
      const qsizetype open = description.lastIndexOf('(');
      if (open >= 0) description = description.left(open).trimmed();
    }
    QStringList patterns;
    for (const std::string& pattern : filter.patterns) patterns << ToQt(pattern);
    // Both values go in with one arg() call, so a "%2" inside a description stays literal.
    out << QStringLiteral("%1 (%2)").arg(description, patterns.join(' '));
  }
  return out;
}

void SetUp(QFileDialog& dialog, const FileDialogCall& call) {
  dialog.setWindowTitle(ToQt(call.title));
  const bool save = call.kind == FileDialogKind::Save;
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save || (call.flags & OFN_FILEMUSTEXIST) == 0 ? QFileDialog::AnyFile
                                                                   : QFileDialog::ExistingFile);
  // Qt's option is the negative of the flag: it is set when no overwrite prompt was asked for.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, (call.flags & OFN_OVERWRITEPROMPT) == 0);
  if (save) dialog.setDefaultSuffix(ToQt(call.defaultExtension));
  const QStringList filters = NameFilters(call.filters);
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  // The program's names are relative to the folder it was started in.
  if (call.proposed.empty()) {
    dialog.setDirectory(QDir::currentPath());
  } else {
    // Decoding here mirrors the encoding in FileSystemPath. A relative "data/a.gift" opens the
    // folder "data" under the current directory with "a.gift" selected.
    const QFileInfo proposed(QFile::decodeName(QByteArray::fromStdString(call.proposed)));
    dialog.setDirectory(proposed.absolutePath());
    dialog.selectFile(proposed.fileName());
  }
}

std::string FileSystemPath(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

std::optional<std::string> QtBackend::ShowFileDialog(const FileDialogCall& call) {
  Model& model = Model::Instance();
  const HWINDOW owner = model.TopLevelOf(call.owner);
  QPointer<QWidget> ownerWidget = Widget(owner);
  if (stopped_) return std::nullopt;

  QPointer<QFileDialog> dialog = new QFileDialog(ownerWidget);
  SetUp(*dialog, call);
  const bool done = RunModal(dialog, ownerWidget, owner, [&] {
    if (fileHook_ && dialog) fileHook_(call, *dialog);
  });
  std::optional<std::string> chosen;
  if (dialog && done && dialog->result() == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
    chosen = FileSystemPath(dialog->selectedFiles().front());
  // If the owner was destroyed it took its child dialog along; the pointer is then null and the
  // delete does nothing.
  delete dialog.data();
  // With another modal widget still up, activation stays there.
  if (ownerWidget && ownerWidget->isVisible() && QApplication::activeModalWidget() == nullptr)
    ownerWidget->activateWindow();
  return chosen;
}

}  // namespace platform
