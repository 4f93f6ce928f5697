/*
 * Converts text both ways by way of UTF-8, passing lengths explicitly so that no step here relies
 * on a terminating NUL.
 */
#include "platform/qt/qt_text.h"

#include <QByteArray>

#include "text/cp1252.h"

namespace platform {

QString ToQt(std::string_view bytes) {
  std::string utf8 = cp1252::ToUtf8(bytes);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string FromQt(const QString& text) {
  QByteArray utf8 = text.toUtf8();
  return cp1252::FoldUtf8(
      std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

}  // namespace platform
