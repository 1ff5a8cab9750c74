// The in-memory day sums of the operations (see ZorbSums.h): a row read
// into cells, the cells' range sums, and the answers they give the ledger
// (sums, row counts). The walk that fills the cells, the hooks that keep
// them current and the image that keeps them between sessions are in
// ZorbSumsWalk.cpp, ZorbSumsHooks.cpp and ZorbSumsImage.cpp.
#include "core/ZorbSumsCells.h"

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Money.h"

#include <cmath>

namespace zorbel {

namespace sumcells {

namespace {

// A number that is a whole value below 2^40, as the comparison with an
// integer parameter sees it.
bool WholeValue(sqlite3_value *v, int64_t &out)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: {
        const int64_t i = sqlite3_value_int64(v);
        if (i <= -int64_t(WholeLimit) || i >= int64_t(WholeLimit))
            return false;
        out = i;
        return true;
    }
    case SQLITE_FLOAT: {
        const double d = sqlite3_value_double(v);
        if (!(std::fabs(d) < WholeLimit) || d != std::trunc(d))
            return false;
        out = int64_t(d);
        return true;
    }
    default: return false;
    }
}

// An amount as units: null counts nothing; a number within the money range
// that lies on the grid of 1/10000 (up to the last bits of the double) is
// its rounded units. Anything else cannot be summed the way the query sums it.
bool AmountUnits(sqlite3_value *v, int64_t &out)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: out = 0; return true;
    case SQLITE_INTEGER: {
        const int64_t i = sqlite3_value_int64(v);
        if (!MoneyInRange(double(i)))
            return false;
        out = i * MoneyScale;
        return true;
    }
    case SQLITE_FLOAT: {
        const double d = sqlite3_value_double(v);
        if (!MoneyInRange(d))
            return false;
        const int64_t units = MoneyToUnits(d);
        const double a = std::fabs(d);
        if (std::fabs(d - UnitsToMoney(units)) > 2 * (std::nextafter(a, INFINITY) - a))
            return false;
        out = units;
        return true;
    }
    default: return false;
    }
}

// The kind class: exactly '1' or '2'.
bool KindClass(sqlite3_value *v, int &out)
{
    if (sqlite3_value_type(v) != SQLITE_TEXT || sqlite3_value_bytes(v) != 1)
        return false;
    const char c = *reinterpret_cast<const char *>(sqlite3_value_text(v));
    if (c != '1' && c != '2')
        return false;
    out = c == '1' ? int(TSumClass::Realised) : int(TSumClass::Planned);
    return true;
}

// Adds to the cells of a day at the first levels of a series.
void AddDay(TSeries &s, int levels, int64_t day, TTotal dt, TTotal ct)
{
    for (int level = 0; level < levels; ++level) {
        TCell &c = s.Cells[level][day >> (LevelBits * level)];
        c.Dt += dt;
        c.Ct += ct;
    }
}

void AddTo(TCell &sum, const TCells &cells, int64_t key)
{
    const auto it = cells.find(key);
    if (it == cells.end())
        return;
    sum.Dt += it->second.Dt;
    sum.Ct += it->second.Ct;
}

} // namespace

// values: Id_Account, Date_Real, Kind, Dt, Ct.
TRow ReadRow(sqlite3_value *const values[5])
{
    TRow r;
    r.Whole = WholeValue(values[0], r.Account);
    switch (sqlite3_value_type(values[1])) {
    case SQLITE_NULL:
    case SQLITE_TEXT:
    case SQLITE_BLOB: r.Date = TDateShape::Undated; break;
    default: r.Date = WholeValue(values[1], r.Day) ? TDateShape::Day : TDateShape::Odd; break;
    }
    r.Summed = r.Date == TDateShape::Day && KindClass(values[2], r.Class) && AmountUnits(values[3], r.Dt) &&
               AmountUnits(values[4], r.Ct);
    return r;
}

// Sum over days lo..hi-1: the edges of each level up to the next level's
// alignment, then the blocks of the top level between.
TCell RangeSum(const TSeries &s, int64_t lo, int64_t hi)
{
    TCell sum;
    for (int level = 0; level < Levels - 1 && lo < hi; ++level) {
        const TCells &cells = s.Cells[level];
        while (lo < hi && (lo & LevelMask) != 0)
            AddTo(sum, cells, lo++);
        while (lo < hi && (hi & LevelMask) != 0)
            AddTo(sum, cells, --hi);
        lo >>= LevelBits;
        hi >>= LevelBits;
    }
    if (lo < hi) {
        const TCells &top = s.Cells[Levels - 1];
        if (uint64_t(hi - lo) <= top.size()) {
            for (int64_t k = lo; k < hi; ++k)
                AddTo(sum, top, k);
        } else {
            for (const auto &[k, c] : top)
                if (k >= lo && k < hi) {
                    sum.Dt += c.Dt;
                    sum.Ct += c.Ct;
                }
        }
    }
    return sum;
}

bool FitsInt64(TTotal t)
{
    return t >= TTotal(INT64_MIN) && t <= TTotal(INT64_MAX);
}

void TCache::Apply(const TRow &r, int sign, int levels)
{
    if (!r.Whole) {
        GlobalUnsafe += sign;
        return;
    }
    TAccount &a = Accounts[r.Account];
    a.Rows += sign;
    if (r.Date == TDateShape::Odd)
        a.Odd += sign;
    if (r.Date == TDateShape::Day)
        AddDay(a.Series[RowSeries], levels, r.Day, sign,
               r.Summed && r.Class == int(TSumClass::Realised) ? sign : 0);
    if (r.Summed)
        AddDay(a.Series[r.Class], levels, r.Day, TTotal(r.Dt) * sign, TTotal(r.Ct) * sign);
    else
        a.Unsafe += sign;
}

void TCache::AddUpBlocks()
{
    for (auto &[id, account] : Accounts)
        for (TSeries &s : account.Series)
            for (const auto &[day, c] : s.Cells[0])
                for (int level = 1; level < Levels; ++level) {
                    TCell &block = s.Cells[level][day >> (LevelBits * level)];
                    block.Dt += c.Dt;
                    block.Ct += c.Ct;
                }
}

// Whether two readings of a row count alike in every cell.
bool SameCells(const TRow &a, const TRow &b)
{
    if (a.Whole != b.Whole)
        return false;
    if (!a.Whole)
        return true;
    if (a.Account != b.Account || a.Date != b.Date || (a.Date == TDateShape::Day && a.Day != b.Day) ||
        a.Summed != b.Summed)
        return false;
    return !a.Summed || (a.Class == b.Class && a.Dt == b.Dt && a.Ct == b.Ct);
}

} // namespace sumcells

using namespace sumcells;

bool THistSums::Ready()
{
    TState &s = *s_;
    if (!s.Built)
        return false;
    if (!s.Db.Connected() || s.Db.Db().Handle() != s.Handle || !s.AllSeen(s.ChangesAtWalk, s.Hooked)) {
        s.Reset(); // a change the hook did not see
        return false;
    }
    return true;
}

bool THistSums::Checked()
{
    return Ready() && s_->Checked;
}

bool THistSums::Sums(int Account, TSumClass Class, TDateTime D1, TDateTime D2, int64_t &Income, int64_t &Expense)
{
    if (!Ready() || s_->Cache.GlobalUnsafe != 0)
        return false;
    if (!(std::fabs(D1) < WholeLimit && std::fabs(D2) < WholeLimit) || D1 != std::trunc(D1) || D2 != std::trunc(D2))
        return false;
    Income = Expense = 0;
    const auto it = s_->Cache.Accounts.find(Account);
    if (it == s_->Cache.Accounts.end() || D1 > D2)
        return true; // no rows: the sums are null, which the totals take as 0
    if (it->second.Unsafe != 0)
        return false;
    const TCell sum = RangeSum(it->second.Series[int(Class)], int64_t(D1), int64_t(D2) + 1);
    if (!FitsInt64(sum.Dt) || !FitsInt64(sum.Ct))
        return false;
    Income = int64_t(sum.Dt);
    Expense = int64_t(sum.Ct);
    return true;
}

std::optional<int64_t> THistSums::Rows(int Account, bool Whole, TDateTime D1, TDateTime D2)
{
    if (!Ready() || s_->Cache.GlobalUnsafe != 0)
        return std::nullopt;
    const auto it = s_->Cache.Accounts.find(Account);
    if (it == s_->Cache.Accounts.end())
        return 0;
    const TAccount &a = it->second;
    if (Whole)
        return a.Rows;
    if (a.Odd != 0 || !(std::fabs(D1) < WholeLimit && std::fabs(D2) < WholeLimit) || D1 != std::trunc(D1) ||
        D2 != std::trunc(D2))
        return std::nullopt;
    if (D1 > D2)
        return 0;
    const TTotal n = RangeSum(a.Series[RowSeries], int64_t(D1), int64_t(D2) + 1).Dt;
    return FitsInt64(n) ? std::optional<int64_t>(int64_t(n)) : std::nullopt;
}

std::optional<int64_t> THistSums::RealisedRows(int Account, TDateTime D1, TDateTime D2)
{
    if (!Ready() || s_->Cache.GlobalUnsafe != 0)
        return std::nullopt;
    if (!(std::fabs(D1) < WholeLimit && std::fabs(D2) < WholeLimit) || D1 != std::trunc(D1) || D2 != std::trunc(D2))
        return std::nullopt;
    const auto it = s_->Cache.Accounts.find(Account);
    if (it == s_->Cache.Accounts.end() || D1 > D2)
        return 0;
    if (it->second.Unsafe != 0)
        return std::nullopt; // a row of kind '1' may be among those not summed
    const TTotal n = RangeSum(it->second.Series[RowSeries], int64_t(D1), int64_t(D2) + 1).Ct;
    return FitsInt64(n) ? std::optional<int64_t>(int64_t(n)) : std::nullopt;
}

TTableCursor::TRowCounter LedgerRowCounter(THistSums &Sums)
{
    return [&Sums](const QStringList &order, const TRowValues &start, const TRowValues &end) -> std::optional<int> {
        // The ledger's ranges over the order Id_Account;Date_Real;...: one
        // account, whole or between two days.
        if (order.size() < 2 || order[0].compare(QLatin1String("Id_Account"), Qt::CaseInsensitive) != 0 ||
            order[1].compare(QLatin1String("Date_Real"), Qt::CaseInsensitive) != 0 || start.size() != end.size() ||
            start.empty() || start.size() > 2)
            return std::nullopt;
        const auto whole = [](const Variant &v, double &out) {
            if (VarIsClear(v))
                return false;
            out = v.VarType() == varDate ? v.AsDate() : v.AsDouble();
            return std::fabs(out) < WholeLimit && out == std::trunc(out);
        };
        // A date bound is a whole day, or the first (last) moment of one
        // (SetLedgerRange); either way the range holds that day's rows, all
        // of which the sums count by their day unless one has a time (Odd).
        const auto day = [&whole](const Variant &v, bool first, double &out) {
            if (whole(v, out))
                return true;
            if (VarIsClear(v) || !(std::fabs(out) < WholeLimit))
                return false;
            const double d = DateOf(out);
            if ((first ? DayFirstValue(d) : DayLastValue(d)) != out)
                return false;
            out = d;
            return true;
        };
        double account = 0, other = 0, d1 = 0, d2 = 0;
        if (!whole(start[0], account) || !whole(end[0], other) || account != other ||
            (start.size() == 2 && (!day(start[1], true, d1) || !day(end[1], false, d2))))
            return std::nullopt;
        const std::optional<int64_t> n = Sums.Rows(int(account), start.size() == 1, d1, d2);
        if (!n || *n < 0 || *n > INT32_MAX)
            return std::nullopt;
        return int(*n);
    };
}

} // namespace zorbel
