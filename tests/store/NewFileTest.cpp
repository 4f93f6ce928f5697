// A new file appears under its name whole or not at all, takes a name that
// must stay free only where it is free, and leaves nothing when it is not
// put in place: with unnamed files, and on file systems without them or
// without a rename that keeps an existing name.

#include "store/new_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "store/file_layer.h"
#include "tests/support/fault_injector.h"
#include "tests/support/test_support.h"

namespace {

using store::NewFile;
using testsupport::FaultInjector;
using testsupport::Op;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

std::vector<std::string> Files(const testsupport::TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool Write(NewFile& file, const std::string& bytes) {
  return store::WriteFully(file.fd(), bytes.data(), bytes.size());
}

TEST(NewFile, TakesAFreeNameOnlyReplacesWhenAskedAndLeavesNothingElse) {
  struct Way {
    const char* what;
    std::vector<testsupport::Fault> faults;
  };
  const Way ways[] = {
      {"unnamed files", {}},
      {"a named temporary", {{Op::kTmpfile, 1, EOPNOTSUPP, testsupport::kFromThenOn}}},
      {"a named temporary, no rename that keeps a name",
       {{Op::kTmpfile, 1, EOPNOTSUPP, testsupport::kFromThenOn},
        {Op::kRenameat2, 1, EINVAL, testsupport::kFromThenOn}}},
  };
  const mode_t umask = ::umask(022);
  for (const Way& way : ways) {
    SCOPED_TRACE(way.what);
    testsupport::TempDir dir;
    FaultInjector faults;
    for (const auto& f : way.faults) faults.Add(f);
    const std::string taken = dir / "taken", free = dir / "free";
    WriteBytes(taken, "old");
    {
      NewFile file;
      ASSERT_TRUE(file.Create(taken, 0640));
      ASSERT_TRUE(Write(file, "new"));
      EXPECT_FALSE(file.Publish(taken, NewFile::Name::kNever));
      EXPECT_EQ(errno, EEXIST);
      EXPECT_EQ(ReadBytes(taken), "old");
      // The same file takes the next name.
      ASSERT_TRUE(file.Publish(free, NewFile::Name::kNever));
      EXPECT_EQ(ReadBytes(free), "new");
      struct stat st {};
      ASSERT_EQ(::stat(free.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0640u);
    }
    {
      NewFile file;
      ASSERT_TRUE(file.Create(taken, 0600));
      ASSERT_TRUE(Write(file, "newer"));
      ASSERT_TRUE(file.Publish(taken, NewFile::Name::kReplace));
      EXPECT_EQ(ReadBytes(taken), "newer");
    }
    {
      // Never put in place: nothing of it stays.
      NewFile file;
      ASSERT_TRUE(file.Create(dir / "never", 0600));
      ASSERT_TRUE(Write(file, "lost"));
    }
    EXPECT_EQ(Files(dir), (std::vector<std::string>{"free", "taken"}));
  }
  ::umask(umask);
}

}  // namespace
