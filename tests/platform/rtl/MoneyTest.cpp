// Money as whole 1/10000 units: rounding ties to even and exact sums.
#include "platform/rtl/Money.h"

#include <gtest/gtest.h>

using namespace zorbel;

TEST(Money, UnitsRoundToNearestWithTiesToEven)
{
    // Exact binary halves of a unit: 0.03125 = 312.5 units, 0.09375 = 937.5.
    EXPECT_EQ(MoneyToUnits(0.03125), 312);
    EXPECT_EQ(MoneyToUnits(0.09375), 938);
    EXPECT_EQ(MoneyToUnits(-0.03125), -312);
    EXPECT_EQ(MoneyToUnits(-0.09375), -938);
    // Decimal amounts land on their unit despite binary error.
    EXPECT_EQ(MoneyToUnits(1.005), 10050);
    EXPECT_EQ(MoneyToUnits(0.1 + 0.2), 3000);
    EXPECT_EQ(MoneyToUnits(-1.5), -15000);
    EXPECT_EQ(MoneyToUnits(123456789.1234), 1234567891234LL);
    EXPECT_EQ(MoneyToUnits(0.00004), 0);
    EXPECT_EQ(MoneyToUnits(0.00006), 1);
    // Out of range and NaN do not invoke undefined behaviour.
    EXPECT_EQ(MoneyToUnits(1e300), 0);
    EXPECT_EQ(MoneyToUnits(std::nan("")), 0);
}

TEST(Money, SumsInUnitsAreExact)
{
    int64_t total = 0;
    double naive = 0;
    for (int i = 0; i < 10; ++i) {
        total += MoneyToUnits(0.1);
        naive += 0.1;
    }
    EXPECT_EQ(total, MoneyScale);
    EXPECT_NE(naive, 1.0); // why the program adds in units
    EXPECT_DOUBLE_EQ(UnitsToMoney(total), 1.0);
    EXPECT_DOUBLE_EQ(UnitsToMoney(-12345), -1.2345);
    EXPECT_EQ(RoundHalfEven(2.5L), 2);
    EXPECT_EQ(RoundHalfEven(3.5L), 4);
    EXPECT_EQ(RoundHalfEven(-2.5L), -2);
}

TEST(Money, FiguresPastSixtyFourBitsAreSummedOrSaidNotComputable)
{
    // Three quotients by a rate of 10^-16: 3 * 10^22 units each, past int64.
    TFigure sum;
    for (int i = 0; i < 3; ++i)
        sum += TFigure::Of(300 / 1e-16);
    ASSERT_TRUE(sum.Known());
    EXPECT_DOUBLE_EQ(sum.Money(), 9e18);
    EXPECT_EQ(TFigure::Of(0.03125).Units(), 312); // rounded as MoneyToUnits rounds
    EXPECT_EQ(TFigure(1250).Cents(), TFigure(1200));
    EXPECT_EQ(TFigure(-1350).Cents(), TFigure(-1400));
    // Infinity, NaN, or more than 128 bits hold: not computable, and so is
    // every total it enters.
    for (const double v : {1e300, std::nan(""), double(INFINITY)})
        EXPECT_FALSE((sum + TFigure::Of(v) - TFigure::Of(1)).Known()) << v;
    EXPECT_EQ(FigureText(QStringLiteral("#,##0.00"), TFigure::Of(INFINITY)), NotComputableText());
    EXPECT_EQ(FigureText(QStringLiteral("#,##0.00"), TFigure(-12345)), QStringLiteral("-1,23"));
}
