// A second program on the same bank: records questions through the form's
// "&Registru", or runs the list commands, as the real program would. Every
// message box is printed to stdout and ends the run with status 2.
//
//   reliability_driver record PREFIX KATEG FIRST COUNT TAG
//       records COUNT questions of KATEG numbered FIRST, FIRST + 1, ...;
//       FIRST 0 leaves the number empty (the next free number is taken)
//   reliability_driver import PREFIX     "Legu l&iston" of PREFIX.LIS
//   reliability_driver export PREFIX     "&Kreu liston" into PREFIX.LIS
//   reliability_driver trylock PREFIX    status 3 while another holds the lock
//   reliability_driver companion ARGS... demandaro-cli ARGS... on a file system
//       that makes no unnamed files (O_TMPFILE), as some network and old
//       file systems do

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/headless/headless_form.h"
#include "cli/commands.h"
#include "form/identifiers.h"
#include "store/file_layer.h"
#include "store/storage_path.h"
#include "tests/reliability/driver.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: reliability_driver record|import|export|trylock PREFIX ...\n");
  return 1;
}

// Whether the program showed a problem; what it only told it mended
// ("Averto") is no failure.
bool Problem(HeadlessForm& form) {
  for (const auto& box : form.backend().messageBoxes())
    if (box.caption == "Problemo") return true;
  return false;
}

int ShownBoxes(HeadlessForm& form) {
  const auto& boxes = form.backend().messageBoxes();
  for (const auto& box : boxes) std::printf("%s|%s\n", box.caption.c_str(), box.text.c_str());
  return Problem(form) ? 2 : 0;
}

int Record(HeadlessForm& form, const std::string& kateg, int first, int count,
           const std::string& tag) {
  TMessage msg;
  for (int i = 0; i < count; ++i) {
    int n = first == 0 ? i : first + i;
    form.Set(ID_KATEG, kateg);
    form.Set(ID_NOMBRO, first == 0 ? "" : std::to_string(n));
    form.Set(ID_DEMANDO, reliability::DriverQuestion(tag, n));
    for (int a = 0; a < 3; ++a) {
      form.Set(ID_RESPONDO1 + a, reliability::DriverAnswer(tag, n, a));
      form.Check(ID_RESP1BONA + a, a == reliability::DriverMark(n));
    }
    form.wnd().Registru(msg);
    if (Problem(form)) return ShownBoxes(form);
  }
  return 0;
}

int TryLock(const std::string& prefix) {
  int fd = ::open(MapStoragePath(prefix + ".DAT").c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return 1;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
  return errno == EWOULDBLOCK ? 3 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "companion") {
    store::Ops().tmpfile = [](const char*, int, mode_t) {
      errno = EOPNOTSUPP;
      return -1;
    };
    argv[1] = argv[0];
    return cli::Main(argc - 1, argv + 1);
  }
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  const std::string prefix = argv[2];
  if (command == "trylock") return TryLock(prefix);

  HeadlessForm form(prefix);
  if (!form.backend().messageBoxes().empty()) return ShownBoxes(form);
  TMessage msg;
  if (command == "record" && argc == 7) {
    const int status = Record(form, argv[3], std::atoi(argv[4]), std::atoi(argv[5]), argv[6]);
    return status != 0 ? status : ShownBoxes(form);
  }
  if (command == "import") {
    form.wnd().LeguListon(msg);
    return ShownBoxes(form);
  }
  if (command == "export") {
    form.wnd().KreuListon(msg);
    return ShownBoxes(form);
  }
  return Usage();
}
