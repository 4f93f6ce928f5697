// The one owner of an open file closes it once, whoever holds it last.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "store/file_descriptor.h"
#include "store/file_layer.h"

namespace {

std::vector<int> closed;

int CountedClose(int fd) {
  closed.push_back(fd);
  return 0;
}

TEST(FileDescriptor, ClosesOnceThroughTheFileLayerWhoeverHoldsItLast) {
  store::FileOpsGuard guard;
  store::Ops().close = CountedClose;
  closed.clear();
  {
    store::FileDescriptor first(41);
    store::FileDescriptor second(std::move(first));
    EXPECT_EQ(first.get(), -1);
    EXPECT_EQ(second.get(), 41);
    store::FileDescriptor third(42);
    third = std::move(second);  // 42 is closed, 41 changes hands
    EXPECT_EQ(closed, std::vector<int>{42});
    store::FileDescriptor given(43);
    EXPECT_EQ(given.Release(), 43);
    store::FileDescriptor reset(44);
    reset.Reset(45);
    EXPECT_EQ(closed, (std::vector<int>{42, 44}));
  }
  // 45 and 41 as their owners go; the moved-from and released ones never.
  EXPECT_EQ(closed, (std::vector<int>{42, 44, 45, 41}));
}

}  // namespace
