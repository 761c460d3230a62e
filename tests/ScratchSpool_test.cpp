// Items set aside between two passes come back once, in the order they were put, whether they
// stayed in memory or went through a scratch file.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/ScratchSpool.h"
#include "support/TempFolder.h"

namespace {

struct Item {
  std::int64_t number;
  double value;
};

TEST(ScratchSpool, GivesBackEveryItemInOrder) {
  // Below, at and beyond what memory keeps, and several times beyond it with a part left over.
  for (const std::size_t count : {0u, 1u, 7u, 8u, 9u, 16u, 61u}) {
    SCOPED_TRACE(count);
    platform::ScratchSpool<Item> spool(8);
    for (std::size_t i = 0; i < count; ++i)
      ASSERT_TRUE(spool.Put({static_cast<std::int64_t>(i), i * 0.5}));
    ASSERT_TRUE(spool.Done());
    Item item{};
    for (std::size_t i = 0; i < count; ++i) {
      ASSERT_TRUE(spool.Take(item)) << i;
      EXPECT_EQ(item.number, static_cast<std::int64_t>(i));
      EXPECT_EQ(item.value, i * 0.5);
    }
    EXPECT_FALSE(spool.Take(item));
    EXPECT_FALSE(spool.failed());
  }
}

#if !defined(_WIN32)
// With no scratch file to be had, what fits in memory is still kept; the first item beyond it
// is refused, and so is every one after it.
TEST(ScratchSpool, RefusesWhatMemoryCannotHoldWithoutAScratchFile) {
  testing_support::TempFolder dir;
  const char* const before = std::getenv("TMPDIR");
  const std::string saved = before ? before : "";
  ::setenv("TMPDIR", (dir.path() + "/no such folder").c_str(), 1);
  platform::ScratchSpool<Item> few(4), many(4);
  bool fewKept = true;
  for (int i = 0; i < 4; ++i)
    fewKept = few.Put({i, 0}) && fewKept;
  bool manyKept = true;
  for (int i = 0; i < 5; ++i)
    manyKept = many.Put({i, 0}) && manyKept;
  if (before)
    ::setenv("TMPDIR", saved.c_str(), 1);
  else
    ::unsetenv("TMPDIR");

  EXPECT_TRUE(fewKept);
  EXPECT_TRUE(few.Done());
  Item item{};
  for (int i = 0; i < 4; ++i)
    EXPECT_TRUE(few.Take(item) && item.number == i);
  EXPECT_FALSE(manyKept);
  EXPECT_TRUE(many.failed());
  EXPECT_FALSE(many.Put({9, 0}));
  EXPECT_FALSE(many.Done());
  EXPECT_FALSE(many.Take(item));
}
#endif

} // namespace
