// The period texts: local wall-clock time, as the window shows it.
#include <gtest/gtest.h>

#include "hostapp/TimeText.h"
#include "tests/hostapp/HostTestSupport.h"

namespace hostapp {
namespace {

constexpr UtcSeconds kDay = 1270080000; // 01.04.2010 00:00:00 UTC

TEST(TimeText, PeriodTextsAreLocalWallClockTime) {
    test::ScopedZone moscow("MSK-3"); // three hours east of UTC, no summer time
    const auto t = ParseLocalText(u"01.04.2010 11:00:00");
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(*t, kDay + 8 * 3600);
    EXPECT_EQ(FormatLocalText(*t), "01.04.2010 11:00:00");
    EXPECT_EQ(LocalDayStart(kDay / 86400), kDay - 3 * 3600);
    EXPECT_TRUE(ParseLocalText(u"29.02.2012 00:00:00").has_value());
    EXPECT_FALSE(ParseLocalText(u"29.02.2010 00:00:00").has_value());
    EXPECT_FALSE(ParseLocalText(u"01.04.2010 10:60:00").has_value());
    EXPECT_FALSE(ParseLocalText(u"01.04.2010\u00a011:00:00").has_value());
}

} // namespace
} // namespace hostapp
