#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <new>
#include <string>
#include <thread>

#include "driver/PointsAhead.h"
#include "driver/ReadAhead.h"

using registration::PointsAhead;
using registration::SurveyedPoint;

namespace {

// Point i of a made-up book: texts of varying length (empty names too, which a real book never
// has, so that an off-by-one in where each text starts shows), positions that tell it apart.
class Book {
public:
  explicit Book(std::int64_t points, std::int64_t failAt = -1) : points(points), failAt(failAt) {}

  std::int64_t points;
  std::int64_t failAt; // the source gives out at this point
  std::atomic<std::int64_t> asked = 0;

  bool Next(SurveyedPoint& p) {
    const std::int64_t i = asked++;
    if (i == failAt || i >= points)
      return false;
    name = std::string(static_cast<std::size_t>(i % 5), 'n') + std::to_string(i);
    x = std::to_string(i) + ".5";
    y = "-" + std::string(static_cast<std::size_t>(i % 3), '0') + std::to_string(i);
    p = {name, x, y, static_cast<double>(i) + 0.25, -static_cast<double>(i)};
    return true;
  }

private:
  std::string name, x, y;
};

void ExpectPoint(const SurveyedPoint& p, std::int64_t i) {
  EXPECT_EQ(p.name, std::string(static_cast<std::size_t>(i % 5), 'n') + std::to_string(i));
  EXPECT_EQ(p.xText, std::to_string(i) + ".5");
  EXPECT_EQ(p.yText, "-" + std::string(static_cast<std::size_t>(i % 3), '0') + std::to_string(i));
  EXPECT_EQ(p.latitude, static_cast<double>(i) + 0.25);
  EXPECT_EQ(p.longitude, -static_cast<double>(i));
}

} // namespace

TEST(PointsAhead, GivesEveryPointInOrderAndNeverAsksPastTheCount) {
  struct Case {
    const char* what;
    std::int64_t inBook, count, failAt, expected;
  };
  const Case cases[] = {
      {"one point", 1, 1, -1, 1},
      {"many batches, the last one part full", 20000, 20000, -1, 20000},
      {"exactly one batch", 4096, 4096, -1, 4096},
      // The book holds more than was counted: the rest is the reader's to look at, not ours.
      {"fewer counted than the book holds", 9000, 5000, -1, 5000},
      {"the source gives out midway", 20000, 20000, 10007, 10007},
      {"the source gives out at once", 10, 10, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Book book{c.inBook, c.failAt};
    PointsAhead ahead([&](SurveyedPoint& p) { return book.Next(p); }, c.count);
    SurveyedPoint p;
    std::int64_t given = 0;
    while (ahead.Next(p)) {
      ExpectPoint(p, given);
      ++given;
      if (HasFailure())
        break;
    }
    EXPECT_EQ(given, c.expected);
    EXPECT_FALSE(ahead.Next(p)) << "it goes on giving out";
    ahead.Stop();
    // Asked once more only when it gave out before the count.
    EXPECT_EQ(book.asked, c.failAt >= 0 ? c.failAt + 1 : c.count);
  }
}

TEST(PointsAhead, StopsReadingWhenTheWriterStopsEarly) {
  Book book{1'000'000};
  std::int64_t askedAtStop = 0;
  {
    PointsAhead ahead([&](SurveyedPoint& p) { return book.Next(p); }, book.points);
    SurveyedPoint p;
    ASSERT_TRUE(ahead.Next(p));
    ExpectPoint(p, 0);
    ahead.Stop();
    askedAtStop = book.asked;
    // The book is the caller's again: nothing reads on.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(book.asked, askedAtStop);
  }
  // It read ahead a few batches at most, not the whole book.
  EXPECT_LT(askedAtStop, 100'000);
}

TEST(PointsAhead, ReadsNothingUntilAskedForTheFirstPoint) {
  Book book{100};
  PointsAhead ahead([&](SurveyedPoint& p) { return book.Next(p); }, book.points);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(book.asked, 0);
}

TEST(ReadAhead, GivesTheBatchesInTheOrderTheyWereMade) {
  int made = 0;
  registration::ReadAhead<int> ahead([&](std::vector<int>& batch) {
    batch.push_back(made++);
    return made < 10;
  });
  const int* first = ahead.Next();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(*first, 0);
  // Time for the thread to make several batches ahead of the one being used.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  for (int expected = 1; expected < 10; ++expected) {
    const int* item = ahead.Next();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(*item, expected);
  }
  EXPECT_EQ(ahead.Next(), nullptr);
  EXPECT_FALSE(ahead.failed());
}

TEST(ReadAhead, AFillThatThrowsEndsTheItemsAndSaysSo) {
  int made = 0;
  registration::ReadAhead<int> ahead([&](std::vector<int>& batch) -> bool {
    if (made == 3)
      throw std::bad_alloc();
    batch.push_back(made++);
    return true;
  });
  for (int expected = 0; expected < 3; ++expected) {
    const int* item = ahead.Next();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(*item, expected);
  }
  EXPECT_EQ(ahead.Next(), nullptr);
  EXPECT_TRUE(ahead.failed());
}
