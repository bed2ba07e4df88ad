/*
 * Checks money kept as a 64-bit count of ten-thousandths, so 1.5 is raw 15000. The two roundings
 * differ on ties: making an amount from a double goes to the even unit, while rounding to cents
 * goes away from zero. The range limits and the text form follow from the same raw value.
 */
#include "base/formulas/cuVariant.h"
#include "base/values/cuMoney.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(Money, FromDoubleRoundsHalfToEven)
{
    // 0.00025 is 2.5 units and goes to 2; 0.00005 is half a unit and goes to 0.
    const struct {
        double value;
        qint64 raw;
    } cases[] = {
        {12.3456789, 123457}, {0.00005, 0},     {0.00025, 2},         {-0.00025, -2}, {1.5, 15000},
        {-2.5, -25000},       {10.005, 100050}, {1e14, qint64(1e18)}, {0, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TMoney::FromDouble(c.value).Raw(), c.raw) << c.value;
}

TEST(Money, FromDoubleOutOfRangeRaises)
{
    // 1e15 would need raw 1e19, past the 64-bit limit of about 9.22e18.
    for (double v : {1e15, -1e15, std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN()}) {
        TMoney m;
        EXPECT_FALSE(TMoney::TryFromDouble(v, m)) << v;
        EXPECT_THROW(TMoney::FromDouble(v), EConvertError) << v;
    }
    EXPECT_THROW(TMoney::FromInt(std::numeric_limits<qint64>::max() / 100), EConvertError);
    EXPECT_EQ(TMoney::FromInt(-7).Raw(), -70000);
}

TEST(Money, RoundToCentsHalfAwayFromZero)
{
    // Raw 50 is half a cent and becomes 100, one whole cent; -50 becomes -100.
    const struct {
        qint64 raw, rounded;
    } cases[] = {
        {100050, 100100}, {100049, 100000}, {-100050, -100100}, {-100049, -100000}, {50, 100},
        {-50, -100},      {0, 0},           {123456, 123500},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TMoney::FromRaw(c.raw).RoundToCents().Raw(), c.rounded) << c.raw;
}

TEST(Money, GeneralText)
{
    const struct {
        qint64 raw;
        const char *text;
    } cases[] = {
        {0, "0"},           {10000, "1"},
        {125000, "12.5"},   {-1, "-0.0001"},
        {123450, "12.345"}, {std::numeric_limits<qint64>::min(), "-922337203685477.5808"},
    };
    // The smallest qint64 has no positive counterpart, so its digits cannot come from plain
    // negation.
    for (const auto &c : cases)
        EXPECT_EQ(TMoney::FromRaw(c.raw).ToString(), QLatin1String(c.text)) << c.raw;
    EXPECT_EQ(TMoney::FromRaw(125000).ToString(u','), u"12,5");
}
