// The range checks of typed amounts and rates, and the figures computed in
// 128 bits; see Money.h for the bounds and their reasons.
#include "platform/rtl/Money.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"

#include <limits>
#include <ostream>
#include <string>

namespace zorbel {

// Builds the out-of-range message, showing MoneyLimit through FormatFloat's "#,##0" mask, so the
// limit is grouped and has no decimals.
QString MoneyRangeMessage()
{
    return QStringLiteral("Слишком большое число: по модулю оно должно быть меньше %1.")
        .arg(FormatFloat(QStringLiteral("#,##0"), MoneyLimit));
}

QString WidestMoneyText() { return FormatFloat(QStringLiteral("#,##0.00"), WidestMoney); }

QString BalanceRangeMessage(const QString &Account, bool WithPlanned)
{
    return QStringLiteral("Слишком большое число: остаток счёта «%1»%2 по модулю должен быть меньше %3, "
                          "иначе программа не сочтёт его точно. Изменение не записано.")
        .arg(Account, WithPlanned ? QStringLiteral(" с планируемыми операциями") : QString(),
             FormatFloat(QStringLiteral("#,##0"), BalanceLimit));
}

void CheckMoneyRange(double value)
{
    if (!MoneyInRange(value))
        throw EConvertError(MoneyRangeMessage());
}

QString RateRangeMessage()
{
    return QStringLiteral("Слишком малый курс: он должен быть не меньше %1, иначе суммы в у.е. не сосчитать.")
        .arg(FormatFloat(QStringLiteral("0.000"), RateMin));
}

// Amount is scaled to units in long double, so fractions of a unit reach OfUnits's rounding
// instead of being cut off.
TFigure TFigure::Of(long double Amount) { return OfUnits(Amount * MoneyScale); }

TFigure TFigure::OfUnits(long double units)
{
    constexpr long double Limit = 1.329227995784915872903807060280344576e36L; // 2^120
    // The negated range test also rejects NaN, whose comparisons are all false, as well as
    // infinities and any magnitude of 2^120 or more; each of these gives a figure that is not
    // computable.
    if (!(units > -Limit && units < Limit))
        return NotComputable();
    // nearbyintl rounds in the current mode, to nearest with ties to even;
    // the result is whole, so the conversion is exact.
    TFigure f;
    f.units_ = static_cast<__int128>(std::nearbyintl(units));
    return f;
}

TFigure TFigure::NotComputable()
{
    TFigure f;
    f.known_ = false;
    return f;
}

TFigure TFigure::Cents() const
{
    if (!known_)
        return *this;
    // Rounds to a multiple of 100 units with ties to even on the hundreds: 250 gives 200, 350
    // gives 400, -150 gives -200 and 151 gives 200.
    __int128 whole = units_ / 100; // towards zero
    const __int128 rest = units_ % 100, away = rest < 0 ? -rest : rest;
    if (away > 50 || (away == 50 && whole % 2 != 0))
        whole += units_ < 0 ? -1 : 1;
    TFigure f;
    f.units_ = whole * 100;
    return f;
}

double TFigure::Money() const
{
    // An unknown figure becomes NaN, which FormatFloat then writes as NotComputableText's words.
    if (!known_)
        return std::numeric_limits<double>::quiet_NaN();
    return static_cast<double>(units_) / static_cast<double>(MoneyScale);
}

TFigure &TFigure::operator+=(const TFigure &Other)
{
    // An unknown operand or an overflowing sum makes the result unknown for good; the builtin has
    // already stored the wrapped sum, and the reset discards it.
    if (!known_ || !Other.known_ || __builtin_add_overflow(units_, Other.units_, &units_))
        *this = NotComputable();
    return *this;
}

TFigure &TFigure::operator-=(const TFigure &Other)
{
    if (!known_ || !Other.known_ || __builtin_sub_overflow(units_, Other.units_, &units_))
        *this = NotComputable();
    return *this;
}

// Writes the amount with four decimals, or "?" when the figure is unknown.
void PrintTo(const TFigure &F, std::ostream *Out)
{
    *Out << (F.Known() ? FormatFloat(QStringLiteral("0.0000"), F.Money()).toStdString() : std::string("?"));
}

QString NotComputableText() { return QStringLiteral("не вычисляется"); }

QString FigureText(const QString &Mask, const TFigure &F)
{
    return F.Known() ? FormatFloat(Mask, F.Money()) : NotComputableText();
}

} // namespace zorbel
