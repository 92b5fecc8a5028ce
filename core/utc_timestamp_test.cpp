// The texts of times: the one in names of files moved aside and the one shown to people.
#include "core/utc_timestamp.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

namespace tessary {
namespace {

TEST(UtcTimestampTest, NamesSortByTime) {
  EXPECT_THAT(utcTimestamp(), ::testing::MatchesRegex("[0-9]{8}T[0-9]{6}Z"));
}

TEST(UtcDateTextTest, ShowsTheSecondInUtcAndAQuestionMarkBeyondTheCalendar) {
  EXPECT_EQ(utcDateText(Date{0}), "1970-01-01 00:00:00 UTC");
  EXPECT_EQ(utcDateText(Date{1766100605.9}), "2025-12-18 23:30:05 UTC");
  EXPECT_EQ(utcDateText(Date{-0.5}), "1969-12-31 23:59:59 UTC");
  EXPECT_EQ(utcDateText(Date{1e300}), "?");
  EXPECT_EQ(utcDateText(Date{std::numeric_limits<double>::quiet_NaN()}), "?");
}

}  // namespace
}  // namespace tessary
