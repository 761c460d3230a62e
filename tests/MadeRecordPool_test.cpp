// The packed store of made table records: every value comes back as given, whatever its
// blanks, bytes or size, and the latest record can be given back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shapefile/MadeRecordPool.h"

namespace {

using shapefile::MadeRecordPool;
using shapefile::MadeValue;

std::vector<std::pair<std::size_t, std::string>> Values(const MadeRecordPool& pool,
                                                        MadeRecordPool::Handle handle) {
  std::vector<std::pair<std::size_t, std::string>> values;
  pool.ForEach(handle,
               [&](const shapefile::PackedValue& v) { values.emplace_back(v.field, v.Text()); });
  return values;
}

TEST(MadeRecordPool, GivesBackEveryValueAsStored) {
  const std::string longText(3 << 20, 'x'); // larger than a block
  const std::vector<std::vector<std::pair<std::uint16_t, std::string>>> records = {
      {},
      {{0, ""}},
      {{0, "    1234"}, {1, "name"}, {2, "   -12.500"}},
      {{5, "     "}},                      // blanks only
      {{3, "  a  "}},                      // blanks after the text stay as they are
      {{300, "\xe6\xb8\xac\xe7\x82\xb9"}}, // a field number of two bytes, UTF-8 text
      {{2, "second"}, {2, "first?"}},      // the first of a field's values is found
      {{1, longText}, {0, std::string(200, ' ') + "7"}},
      {{7, "after the long one"}},
  };
  MadeRecordPool pool;
  std::vector<MadeRecordPool::Handle> handles;
  for (const auto& record : records) {
    std::vector<MadeValue> values;
    for (const auto& [field, text] : record)
      values.push_back({field, text});
    handles.push_back(pool.Store(values));
  }
  const MadeRecordPool copy = pool;
  for (std::size_t r = 0; r < records.size(); ++r) {
    SCOPED_TRACE(r);
    std::vector<std::pair<std::size_t, std::string>> expected;
    for (const auto& [field, text] : records[r])
      expected.emplace_back(field, text);
    EXPECT_EQ(Values(pool, handles[r]), expected);
    EXPECT_EQ(Values(copy, handles[r]), expected);
    for (const auto& [field, text] : records[r]) {
      const auto found = pool.Find(handles[r], field);
      ASSERT_TRUE(found);
      EXPECT_EQ(found->Text(),
                records[r].front().first == field ? records[r].front().second : text);
    }
    EXPECT_FALSE(pool.Find(handles[r], 999));
  }
}

TEST(MadeRecordPool, ForgetsOnlyTheLatestRecordOnce) {
  MadeRecordPool pool;
  const MadeValue a[] = {{0, "a"}};
  const MadeValue b[] = {{0, "b"}};
  const auto first = pool.Store(a);
  const auto second = pool.Store(b);
  pool.ForgetIfLast(first); // not the latest: kept
  EXPECT_EQ(pool.Find(first, 0)->Text(), "a");
  pool.ForgetIfLast(second);
  pool.ForgetIfLast(second); // a second time changes nothing
  const MadeValue c[] = {{0, "c"}};
  const auto third = pool.Store(c);
  EXPECT_EQ(third, second); // the space was given back
  EXPECT_EQ(pool.Find(first, 0)->Text(), "a");
  EXPECT_EQ(pool.Find(third, 0)->Text(), "c");
}

} // namespace
