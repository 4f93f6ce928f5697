#pragma once
// The Qt backend's file chooser: Qt's own file dialog (the desktop's native
// one where Qt has it), set up from the classic chooser's call.

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

#include "platform/window_model.h"

class QFileDialog;

namespace platform {

// The classic filter's pairs as Qt's name filters, "GIFT (*.gift *.GIFT)":
// the patterns in Qt's parentheses replace any the description ends with.
QStringList NameFilters(const std::vector<FileFilter>& filters);

// Title, filters, open or save, whether the file must exist, the overwrite
// question, the default suffix and the name proposed.
void SetUp(QFileDialog& dialog, const FileDialogCall& call);

// A path the dialog gives as the file system's bytes (UTF-8 on Debian), so
// that a name Windows-1252 cannot hold still opens.
std::string FileSystemPath(const QString& path);

}  // namespace platform
