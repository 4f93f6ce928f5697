#include "cli/bank.h"

#include <fcntl.h>
#include <stdlib.h>  // mkdtemp

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "cli/command.h"
#include "cli/text.h"
#include "form/problem.h"
#include "store/file_io.h"
#include "store/storage_path.h"

namespace cli {

void SayBox(const std::string& bankText) {
  Say(FromBank(bankText));
}

ScratchDir::ScratchDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  // A copy's prefix goes through the prefix field, 119 characters at most.
  if (base.size() > 80 || base.find('\\') != std::string::npos) base = "/tmp";
  std::string pattern = base + "/demandaro-cli-XXXXXX";
  if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

Descriptor::~Descriptor() {
  if (fd_ >= 0) store::Ops().close(fd_);
}

int OpenBank(const std::string& prefix) {
  const std::string name = BankName(prefix);
  const int fd = store::Ops().open(MapStoragePath(name).c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) SayBox(PROBLEMTEKSTO("malfermi", name, errno));
  return fd;
}

bool BankThere(const std::string& prefix) {
  Descriptor fd(OpenBank(prefix));
  return fd.get() >= 0;
}

std::vector<registrero> ReadAll(int fd) {
  std::vector<registrero> records;
  store::ScanRecords(fd, [&](const registrero& r, std::int64_t) {
    records.push_back(r);
    return false;
  });
  return records;
}

registrero KeyRecord(std::string_view category, std::int16_t number) {
  registrero r{};
  std::memcpy(r.Kateg, category.data(), std::min(category.size(), sizeof r.Kateg));
  r.Nombro = number;
  return r;
}

bool Problems(HeadlessForm& form) {
  bool any = false;
  for (const auto& box : form.backend().messageBoxes()) {
    if (box.caption != "Problemo") continue;
    SayBox(box.text);
    any = true;
  }
  form.backend().ClearMessageBoxes();
  return any;
}

}  // namespace cli
