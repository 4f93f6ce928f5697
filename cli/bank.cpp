#include "cli/bank.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/text.h"
#include "form/problem.h"
#include "store/file_io.h"
#include "store/storage_path.h"

namespace cli {

void SayBox(const std::string& bankText) {
  std::fprintf(stderr, "%s\n", FromBank(bankText).c_str());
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
