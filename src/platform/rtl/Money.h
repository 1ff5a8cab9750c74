// The program's money model in one place: amounts are kept as double and are
// added, subtracted and compared as 64-bit integers of 1/10000 (the scale of
// the runtime's Currency type). Converting multiplies in extended precision
// and rounds to the nearest unit with ties to even, the rule the balances
// stored in data files were summed by, so that a balance summed again from
// its operations matches the stored one: 0.03125 (312.5 units) becomes 312,
// 0.09375 becomes 938.
#pragma once

#include <QString>

#include <cmath>
#include <cstdint>
#include <iosfwd>

namespace zorbel {

// Units of 1/10000 in one whole amount.
constexpr int64_t MoneyScale = 10000;

// Rounds to the nearest integer with ties to even (half a unit goes to the
// even neighbour, never always away from zero).
// A value beyond the int64 range, or NaN, yields 0 rather than undefined
// behaviour.
inline int64_t RoundHalfEven(long double value)
{
    if (!(value > -9.2e18L && value < 9.2e18L))
        return 0;
    // llrint rounds in the current mode (to nearest, ties to even) as
    // nearbyint does, without saving and restoring the FPU environment.
    return std::llrint(value);
}

// Requires: |amount| below about 9.2e14 whole units.
inline int64_t MoneyToUnits(double amount)
{
    return RoundHalfEven(static_cast<long double>(amount) * MoneyScale);
}

inline double UnitsToMoney(int64_t units)
{
    return static_cast<double>(units) / static_cast<double>(MoneyScale);
}

// Units rounded to whole hundredths, ties to even: a figure the program
// computes (an average, a balance in the common unit) shown and written
// with two decimals as every amount a person enters is.
inline int64_t RoundUnitsToCents(long double units) { return RoundHalfEven(units / 100) * 100; }

// The bound of every amount, price, quantity and rate a person enters or an
// import reads: |value| < MoneyLimit. Below it a value with four decimals is
// exact in 1/10000 and survives the trip through the stored double unchanged
// (10^11 * 10^4 = 10^15 < 2^53), and tens of thousands of such values still
// add up inside int64. Beyond it (1e20 typed as a sum) the units overflow and
// a posted amount would move the balance by nothing.
constexpr double MoneyLimit = 1e11;

inline bool MoneyInRange(double value) { return std::isfinite(value) && std::fabs(value) < MoneyLimit; }

// An amount rounded to whole kopecks, ties to even: what a sum the program
// derives (price times quantity, a percentage, a calculator's result, a
// receiving amount at a cross rate) is booked as, so the row holds the very
// figure every window shows of it. A value outside MoneyInRange comes back
// as it is, for the bound's check to refuse it.
inline double RoundMoneyToCents(long double amount)
{
    if (!(amount > -MoneyLimit && amount < MoneyLimit))
        return double(amount);
    return UnitsToMoney(RoundUnitsToCents(RoundHalfEven(amount * MoneyScale)));
}
// The amount is whole kopecks (its units a multiple of 100).
inline bool InWholeCents(double amount) { return MoneyToUnits(amount) % 100 == 0; }

// The widest figure of two decimals inside the bound, -99 999 999 999,99:
// every edit that shows money is wide enough for it (TEdit::SetWidestText).
constexpr double WidestMoney = -(MoneyLimit - 0.01);
// WidestMoney as amounts are shown ("#,##0.00").
QString WidestMoneyText();

// The Russian text that refuses a typed value out of range.
QString MoneyRangeMessage();

// The bound of an account's stored balance (Rest, and Beg, into which the
// purge folds old operations), alone and with its planned operations:
// |balance| < BalanceLimit. A balance is kept as a double of whole units and
// read back in 1/10000; the read gives the very units back only while the
// double's spacing stays below 1/10000, which holds below 2^39 (about
// 5.5 * 10^11) and fails above it (from 2^39 on the spacing is 2^-13 > 10^-4,
// so some unit values share one double). Posting refuses any change that
// would take a balance past it, and the opening's check of stored values
// uses the same bound for Rest and Beg, so what posting accepts a later
// opening never calls impossible. Four amounts of MoneyLimit stay inside it.
constexpr double BalanceLimit = 549755813888.0; // 2^39
constexpr int64_t BalanceLimitUnits = int64_t(549755813888) * MoneyScale;

inline bool BalanceInRange(double value) { return std::isfinite(value) && std::fabs(value) < BalanceLimit; }
template <typename Int> constexpr bool BalanceUnitsInRange(Int units)
{
    return units < Int(BalanceLimitUnits) && units > -Int(BalanceLimitUnits);
}

// The Russian text that refuses a change taking the balance of the account
// named Account past BalanceLimit; WithPlanned: the balance with the
// account's planned operations.
QString BalanceRangeMessage(const QString &Account, bool WithPlanned);

// Raises EConvertError with MoneyRangeMessage() unless MoneyInRange(value).
// Every field and dialog that takes money, a price, a quantity or a rate
// checks the number it read through this one routine before storing it.
void CheckMoneyRange(double value);

// The lowest rate an account or an operation is given, by hand or from a
// file. Every figure in the common unit is an amount divided by a rate: the
// quotient of a balance (below BalanceLimit) by a rate of at least RateMin
// is below 5.5 * 10^14, whose units (5.5 * 10^18) still fit 64 bits, and
// the totals of such quotients are added in 128 bits (TFigure), where no
// count of rows a data file can hold takes them past the range. A smaller
// rate (a millionth, 10^-16) would give quotients that no sum holds. Rates
// already stored below it are read as they stand; their figures are
// computed as TFigure, or shown as not computable.
constexpr double RateMin = 0.001;

inline bool RateInRange(double value) { return std::isfinite(value) && value >= RateMin && value < MoneyLimit; }

// The Russian text that refuses a rate below RateMin.
QString RateRangeMessage();

// A figure the program computes from stored values rather than takes in:
// a total of the common unit's quotients (amount / rate), or of many rows,
// which may pass the 64 bits that one entered amount's units fit in. Its
// units are added in 128 bits. A term that is not finite, or past even
// those (a quotient by a rate far below RateMin that an older file
// carries), makes the figure not computable: it is shown so
// (NotComputableText), never as a total without that term.
class TFigure {
public:
    constexpr TFigure(int64_t Units = 0) : units_(Units) {}
    // The units of an amount in whole units of money, rounded to the
    // nearest with ties to even as MoneyToUnits rounds; not computable when
    // the amount is not finite or its units pass 2^120.
    static TFigure Of(long double Amount);
    // The same for a number already in units (an average of units).
    static TFigure OfUnits(long double Units);
    static TFigure NotComputable();

    bool Known() const { return known_; }
    // Requires: Known().
    __int128 Units() const { return units_; }
    // The figure in whole units of money as the nearest double; NaN when it
    // is not computable.
    double Money() const;
    // Rounded to whole hundredths, ties to even (as RoundUnitsToCents).
    TFigure Cents() const;

    TFigure &operator+=(const TFigure &Other);
    TFigure &operator-=(const TFigure &Other);
    friend TFigure operator+(TFigure A, const TFigure &B) { return A += B; }
    friend TFigure operator-(TFigure A, const TFigure &B) { return A -= B; }
    friend bool operator==(const TFigure &A, const TFigure &B)
    {
        return A.known_ == B.known_ && (!A.known_ || A.units_ == B.units_);
    }
    friend void PrintTo(const TFigure &F, std::ostream *Out);

private:
    __int128 units_ = 0;
    bool known_ = true;
};

// What a figure that cannot be computed shows in place of its digits.
QString NotComputableText();
// The figure in Mask (FormatFloat), or NotComputableText.
QString FigureText(const QString &Mask, const TFigure &F);

} // namespace zorbel
