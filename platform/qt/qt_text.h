#pragma once
// Windows-1252 bytes to Qt's text and back: the one edge of the Qt backend
// where the program's text meets Unicode. Coming in, what Windows-1252 lacks
// is folded (an Esperanto letter to its h-system pair, others to '?').

#include <QString>

#include <string>
#include <string_view>

namespace platform {

QString ToQt(std::string_view bytes);
std::string FromQt(const QString& text);

}  // namespace platform
