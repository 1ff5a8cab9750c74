/*
 * Computes the operation card's figures from amounts held as 64-bit integers of 1/10000.
 * DeriveOnOk fills in the missing one of sum, price and quantity on the Hist row when OK is
 * pressed, and DeriveField gives the value an "=" button derives for a tag. The step functions
 * compute the '%', '+' and '-' keys, and ToggleAutoCor switches the always-derived field. Sums go
 * through SumProduct or SumQuotient and are rounded to kopecks, while prices, quantities and rates
 * come from Quotient at full precision. ReadMonthSums reuses the data module's QItmOne query: it
 * keeps that query's first two lines and appends its own conditions after them.
 */
#include "core/ZorbCardRules.h"

#include "platform/rtl/Money.h"

namespace zorbel {
namespace {

// A null field counts as 0, so an empty field and a typed zero are treated alike by every rule
// below.
int64_t Units(const TField *f) { return f->IsNull() ? 0 : MoneyToUnits(f->AsFloat()); }

// Both operands are in 1/10000, so the scale cancels: S=50000 (5.0) over Q=20000 (2.0) gives 2.5.
// Every caller checks b for zero first.
double Quotient(int64_t a, int64_t b) { return double(static_cast<long double>(a) / b); }
// A sum the card derives (a * b / 10^8 or a / b, both in 1/10000) is booked
// in whole kopecks, as the ledger shows it.
double SumProduct(int64_t a, int64_t b) { return RoundMoneyToCents(static_cast<long double>(a) * b / 1e8L); }
// For example, T=1000000 (100.0) over P=30000 (3.0) gives 33.333…, which is booked as 33.33.
double SumQuotient(int64_t a, int64_t b) { return RoundMoneyToCents(static_cast<long double>(a) / b); }

} // namespace

void DeriveOnOk(TDataSet &Hist, const QString &SumField, const QString &QuantField, TCardMode Mode,
                const TCardSwitches &Switches)
{
    // A transfer gets none of these steps.
    if (Mode == TCardMode::Transfer)
        return;
    TField *sum = Hist.FieldByName(SumField);
    TField *price = Hist.FieldByName(QStringLiteral("Price"));
    TField *quant = Hist.FieldByName(QuantField);
    // S, P and Q are read once, before any write, so both the auto-sum and the always-derived step
    // see the typed values; only Q is changed, and only by the default quantity.
    const int64_t S = Units(sum), P = Units(price);
    int64_t Q = Units(quant);
    // An empty or zero quantity becomes 1, both in the row and in Q (10000 units), so the sum or
    // the price can then be derived from it.
    if (Q == 0 && Switches.QuantDefault) {
        Q = 10000;
        quant->SetAsFloat(1);
    }
    // Fills only the one empty field when the other two are set: P=30000, Q=20000, S=0 books the
    // sum 6.00 (30000*20000/10^8). With two or three fields empty, nothing changes.
    if (Switches.AutoSum) {
        if (P != 0 && Q != 0 && S == 0)
            sum->SetAsFloat(SumProduct(P, Q));
        else if (Q != 0 && S != 0 && P == 0)
            price->SetAsFloat(Quotient(S, Q));
        else if (P != 0 && S != 0 && Q == 0)
            quant->SetAsFloat(Quotient(S, P));
    }
    // The always-derived field works on the typed values, not those just derived.
    switch (Switches.AutoCor) {
    // Case 1 overwrites the quantity with S/P whenever both are set, even over a typed or
    // defaulted quantity.
    case 1:
        if (P != 0 && S != 0)
            quant->SetAsFloat(Quotient(S, P));
        break;
    case 2:
        if (Q != 0 && S != 0)
            price->SetAsFloat(Quotient(S, Q));
        break;
    // Case 3 replaces any typed sum with P*Q rounded to kopecks.
    case 3:
        if (P != 0 && Q != 0)
            sum->SetAsFloat(SumProduct(P, Q));
        break;
    // AutoCor 0, or any value outside 1..3, derives nothing more.
    default:
        break;
    }
}

// Returns nothing when an operand the tag needs is 0, so the field stays as it is.
std::optional<TDerivedField> DeriveField(int Tag, TCardMode Mode, int64_t S, int64_t P, int64_t Q, int64_t T,
                                         bool Multiply)
{
    switch (Tag) {
    case 1:
        // In a transfer with rate and receiving amount set: T=1000000, P=20000 gives 200.00 with
        // Multiply and 50.00 without. Otherwise the sum falls back to price times quantity.
        if (Mode == TCardMode::Transfer && P != 0 && T != 0)
            return TDerivedField{1, Multiply ? SumProduct(P, T) : SumQuotient(T, P)};
        if (P != 0 && Q != 0)
            return TDerivedField{1, SumProduct(P, Q)};
        return std::nullopt;
    case 2:
        if (Q != 0 && S != 0)
            return TDerivedField{2, Quotient(S, Q)};
        return std::nullopt;
    case 3:
        if (P != 0 && S != 0)
            return TDerivedField{3, Quotient(S, P)};
        return std::nullopt;
    case 4:
        // Case 4 reverses case 1's choice: S/P with Multiply and S*P without, both rounded to
        // kopecks.
        if (P != 0 && S != 0)
            return TDerivedField{4, Multiply ? SumQuotient(S, P) : SumProduct(S, P)};
        return std::nullopt;
    case 5:
        // Case 5 gives S/T with Multiply and T/S without, kept at full precision.
        if (T != 0 && S != 0)
            return TDerivedField{5, Multiply ? Quotient(S, T) : Quotient(T, S)};
        return std::nullopt;
    // Tag 6 and every unknown tag derive nothing here.
    default:
        return std::nullopt;
    }
}

std::optional<double> PercentStep(double Value, double Percent)
{
    if (Percent == 0)
        return std::nullopt;
    // An empty field gets Percent/100 on its own: Value 0 with Percent 5 gives 0.05, while Value
    // 200 with Percent 5 gives 210.
    const double add = Value != 0 ? Value * Percent / 100 : Percent / 100;
    // A percent of -100 or below takes the value to zero or less, so it yields nothing.
    if (Value + add > 0)
        return Value + add;
    return std::nullopt;
}

std::optional<double> StepUp(double Value)
{
    // Only a value of -1 steps to 0 and yields nothing.
    if (Value + 1 == 0)
        return std::nullopt;
    return Value + 1;
}

std::optional<double> StepDown(double Value)
{
    // Values of 1 or below are returned unchanged: 0.5 stays 0.5 and -3 stays -3, and only 0
    // yields nothing.
    const double v = Value > 1 ? Value - 1 : Value;
    if (v == 0)
        return std::nullopt;
    return v;
}

int ToggleAutoCor(int AutoCor, int Tag)
{
    // Tags and AutoCor codes are numbered differently: tag 1 (sum) maps to 3, tag 3 (quantity) to
    // 1, and tag 2 (price) to 2. Pressing on the field already derived turns the switch off (0).
    switch (Tag) {
    case 1:
        return AutoCor == 3 ? 0 : 3;
    case 2:
        return AutoCor == 2 ? 0 : 2;
    case 3:
        return AutoCor == 1 ? 0 : 1;
    default:
        return AutoCor;
    }
}

bool ReadMonthSums(TDm &Dm, const QString &LevelColumn, int CategoryId, bool ByCurrency, const QString &Currency,
                   int Account, int Year, int Month, TMonthSums &Sums)
{
    // The column is one of three fixed names; every value goes in as a parameter.
    if (LevelColumn != u"level1" && LevelColumn != u"level2" && LevelColumn != u"level3")
        return false;
    // Every line after the first two is dropped and rebuilt on each call, so repeated calls do not
    // pile up conditions.
    TQuery &q = Dm.QItmOne;
    try {
        q.Close();
        while (q.SQL().size() > 2)
            q.SQL().removeLast();
        // The filter uses either the account or, with ByCurrency, the currency through alias a;
        // the unused parameter is neither added to the text nor bound.
        q.SQL() << QStringLiteral("and ") + LevelColumn + QStringLiteral("=:itm") +
                       (ByCurrency ? QStringLiteral(" and a.currency=:cur") : QStringLiteral(" and h.id_account=:acc")) +
                       QStringLiteral(" and yr=:yr and mn=:mn and h.date_real between :d1 and :d2");
        q.ParamByName(QStringLiteral("itm"))->SetAsInteger(CategoryId);
        if (ByCurrency)
            q.ParamByName(QStringLiteral("cur"))->SetAsString(Currency);
        else
            q.ParamByName(QStringLiteral("acc"))->SetAsInteger(Account);
        q.ParamByName(QStringLiteral("yr"))->SetAsInteger(Year);
        q.ParamByName(QStringLiteral("mn"))->SetAsInteger(Month);
        // Yr and Mn follow Date_Real: the same month as a date range lets the
        // operations' key find the rows without reading the whole table.
        const TDateTime first = EncodeDate(Year, Month, 1);
        q.ParamByName(QStringLiteral("d1"))->SetAsDayStart(first);
        // d2 is the day before the first of the next month, taken at day end; for Month 2 of a
        // leap year that is 29 February.
        q.ParamByName(QStringLiteral("d2"))->SetAsDayEnd(IncMonth(first, 1) - 1);
        q.Open();
        // Sums is cleared before reading, so an empty result gives all zeros and still returns
        // true.
        Sums = {};
        if (!q.IsEmpty()) {
            // The four columns are read by position as Dt, Ct, Qdt and Qct; a null total becomes
            // 0.
            Sums.Dt = Units(q.Fields()[0]);
            Sums.Ct = Units(q.Fields()[1]);
            Sums.Qdt = Units(q.Fields()[2]);
            Sums.Qct = Units(q.Fields()[3]);
        }
        q.Close();
        return true;
    } catch (const Exception &) {
        q.Close();
        return false;
    }
}

} // namespace zorbel
