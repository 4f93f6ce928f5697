/*
 * Keeps two forms of a storage name apart: the typed prefix plus extension, joined unchanged for
 * messages, and the path that is opened, which is mapped only at that point.
 */
#include "store/storage_path.h"

#include <cctype>

#include "form/resources.h"
#include "text/cp1252.h"

std::string MapStoragePath(std::string_view typed) {
  return MapGivenPath(cp1252::ToUtf8(typed));
}

std::string MapGivenPath(std::string_view typed) {
  std::string path;
  path.reserve(typed.size() + 2);
  if (typed.size() >= 2 && typed[1] == ':' &&
      std::isalpha(static_cast<unsigned char>(typed[0])) != 0) {
    typed.remove_prefix(2);
    path.push_back('.');
    // "C:BANK.DAT" gets its slash here; in "C:\BANK.DAT" the loop below turns the typed backslash
    // into it. Both give ./BANK.DAT.
    if (typed.empty() || (typed[0] != '\\' && typed[0] != '/')) path.push_back('/');
  }
  for (char c : typed) path += c == '\\' ? '/' : c;
  return path;
}

std::string StorageFileName(std::string_view prefix, std::string_view extension) {
  std::string name(prefix);
  name.append(extension);
  return name;
}

std::string TypedStorageFileName(HWINDOW hw, std::string_view extension) {
  char prefix[120];
  REDEFGETDLGITEMTEXT(hw, ID_DISKSTOKEJO, prefix, sizeof prefix);
  return StorageFileName(prefix, extension);
}
