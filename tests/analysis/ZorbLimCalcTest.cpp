// Turnovers against limits and plans: every month, depth, contents and
// account scope of a random ledger checked against sums over its operations,
// the totals strip against sums over the rows, and the cases worked by hand.
#include "AnalysisLedger.h"
#include "analysis/ZorbDiffCalc.h"
#include "analysis/ZorbLimCalc.h"
#include "platform/rtl/Money.h"

#include <cmath>
#include <functional>
#include <map>

namespace zorbel {
namespace {

using test::TAnalysisLedger;
using test::TOp;
using Opt = std::optional<double>;

const char *const kValues[] = {"Lim", "Ct", "CtP", "Dt", "DtP", "Bal", "Rb", "QLim", "Qdt", "QdtP",
                               "Qct", "QctP", "QBal", "QRb", "RbX", "QRbX"};

struct TRow {
    std::map<QString, Opt> V;
    QString Itm;
};

// Walks the table from First to Eof and keys each row by id_itm, so the map holds one entry per
// distinct id; a repeated id would write into the same entry. A null field becomes an empty
// optional, which keeps "no value" apart from 0 in every comparison.
std::map<int, TRow> ReadRows(TVemtMemTable &t)
{
    std::map<int, TRow> rows;
    for (t.First(); !t.Eof(); t.Next()) {
        TRow &r = rows[t.FieldByName(QStringLiteral("id_itm"))->AsInteger()];
        r.Itm = t.FieldByName(QStringLiteral("itm"))->AsString();
        for (const char *name : kValues) {
            const TField *f = t.FieldByName(QString::fromLatin1(name));
            r.V[QString::fromLatin1(name)] = f->IsNull() ? Opt() : Opt(f->AsFloat());
        }
    }
    return rows;
}

// An empty v leaves sum as it is, so a sum stays empty until some value arrives, and the first
// value starts it from 0. For example, empty plus 5 gives 5, and then plus 3 gives 8.
void Add(Opt &sum, const Opt &v, double sign = 1)
{
    if (v)
        sum = sum.value_or(0) + sign * *v;
}

// Each test gets a fresh ledger. Lim receives the turnover rows and Sum receives the totals strip,
// and SetUp opens both before every test.
class LimCalcTest : public ::testing::Test {
protected:
    TAnalysisLedger L;
    TVemtMemTable Lim, Sum;
    void SetUp() override { OpenLimTables(Lim, Sum); }
    // Lim is refilled by every call, so the returned map reflects only the latest computation.
    std::map<int, TRow> Run(int y, int m, int depth, const TAccountScope &scope, TLimContents contents)
    {
        ComputeLimitTurnovers(L.Ds.Dm.Db, {y, m, depth, scope, contents}, Lim);
        return ReadRows(Lim);
    }
};

// The expected rows: categories and their limits as the fixture made them.
struct TItem {
    QString Path, C;
    Opt Lim, QLim;
};

// For each month, account scope, depth and contents mode, the expected rows are rebuilt from the
// ledger's operations. They are then compared column by column with what ComputeLimitTurnovers
// writes. The totals strip is checked against integer sums over those rows.
TEST_F(LimCalcTest, EveryDepthAndContentsMatchTheOperations)
{
    L.AddRandom(900, 17);
    const QString out = QStringLiteral("Статья расхода"), in = QStringLiteral("Статья дохода");
    // Expected rows are keyed by category id. Lim is positive on an income category (Salary 1000)
    // and negative on an expense category (Auto -500). Petrol has only a quantity limit.
    const std::map<int, TItem> items{
        {-1, {QStringLiteral("ПЕРЕВОД"), QStringLiteral("-"), {}, {}}},
        {0, {out, QStringLiteral("-"), {}, {}}},
        {1, {in, QStringLiteral("+"), {}, {}}},
        {L.Food, {out + QStringLiteral(":Еда"), QStringLiteral("-"), {}, {}}},
        {L.Bread, {out + QStringLiteral(":Еда:Хлеб"), QStringLiteral("-"), {}, {}}},
        {L.FoodOther, {out + QStringLiteral(":Еда:Прочее"), QStringLiteral("-"), {}, {}}},
        {L.Salary, {in + QStringLiteral(":Зарплата"), QStringLiteral("+"), 1000, {}}},
        {L.SalaryOther, {in + QStringLiteral(":Зарплата:Прочее"), QStringLiteral("+"), {}, {}}},
        {L.Auto, {QStringLiteral("Авто"), QStringLiteral("-"), -500, {}}},
        {L.Petrol, {QStringLiteral("Авто:Бензин"), QStringLiteral("-"), {}, 40}}};
    // The first scope matches operations by account id. The other two match by currency, and the
    // last of them also drops transfers, meaning operations whose L1 is -1.
    const TAccountScope scopes[] = {{1, QStringLiteral("$"), false, false},
                                    {2, QStringLiteral("$"), true, false},
                                    {2, QStringLiteral("$"), true, true}};
    int checkedRows = 0;
    // Four months, three scopes, three depths and three contents modes give 108 runs.
    for (const auto &[y, m] : {std::pair{2020, 2}, {2019, 12}, {2022, 1}, {2021, 7}})
        for (const TAccountScope &scope : scopes)
            for (int depth = 1; depth <= 3; ++depth)
                for (int contents = 0; contents <= 2; ++contents) {
                    SCOPED_TRACE(testing::Message() << y << "-" << m << " scope " << scope.AccountId
                                                    << scope.SameCurrency << scope.NoTransfers << " depth " << depth
                                                    << " contents " << contents);
                    // Sums per category and kind.
                    struct TSums {
                        Opt Dt, Ct, Qdt, Qct;
                    };
                    std::map<std::pair<int, char>, TSums> sums;
                    for (const TOp &op : L.Ops) {
                        // Under SameCurrency the account id is ignored, and any account whose
                        // currency is "$" counts.
                        const bool inScope = scope.SameCurrency ? TAnalysisLedger::Currency(op.Acc) == scope.Currency
                                                                : op.Acc == scope.AccountId;
                        if (!inScope || (scope.NoTransfers && op.L1 == -1) || op.Year() != y || op.Month() != m)
                            continue;
                        // Takes the deepest level that exists, up to depth. For example, at depth
                        // 3 an operation with L2 but no L3 is summed under L2, and at depth 1
                        // everything goes to L1.
                        const int id = depth == 3 && op.L3 ? *op.L3 : depth >= 2 && op.L2 ? *op.L2 : *op.L1;
                        // Keying by kind as well keeps planned sums (kind '2') apart from the
                        // others. Every other kind lands in the unsuffixed columns.
                        TSums &s = sums[{id, op.Kind}];
                        Add(s.Dt, op.Dt);
                        Add(s.Ct, op.Ct);
                        Add(s.Qdt, op.Qdt);
                        Add(s.Qct, op.Qct);
                    }
                    std::map<int, std::map<QString, Opt>> want;
                    for (const auto &[key, s] : sums) {
                        const auto item = items.find(key.first);
                        if (item == items.end())
                            continue; // a category that does not exist
                        const TItem &it = item->second;
                        // Contents mode 1 keeps only categories that carry a money or quantity
                        // limit.
                        if (contents == 1 && !it.Lim && !it.QLim)
                            continue;
                        // Fact and plan of one category share one expected row, and both passes
                        // write the same Lim and QLim.
                        auto &w = want[key.first];
                        w["Lim"] = it.Lim;
                        w["QLim"] = it.QLim;
                        const QString p = key.second == '2' ? QStringLiteral("P") : QString();
                        w[QStringLiteral("Dt") + p] = s.Dt;
                        // Credits appear negated, so a credit of 300 is expected as Ct -300, and
                        // as CtP -300 for a plan.
                        w[QStringLiteral("Ct") + p] = s.Ct ? Opt(-*s.Ct) : Opt();
                        w[QStringLiteral("Qdt") + p] = s.Qdt;
                        w[QStringLiteral("Qct") + p] = s.Qct ? Opt(-*s.Qct) : Opt();
                        // Plan entries stop here, so a category with only planned operations gets
                        // no Bal, Rb or RbX.
                        if (key.second == '2')
                            continue;
                        // Ct is already negative, and a missing side counts as 0. For example, Dt
                        // 400 with no Ct gives Bal 400.
                        w["Bal"] = w["Dt"].value_or(0) + w["Ct"].value_or(0);
                        w["QBal"] = w["Qdt"].value_or(0) + w["Qct"].value_or(0);
                        if (it.Lim) {
                            // A positive limit is measured against Dt and a negative one against
                            // Ct. Rb is positive when the limit is exceeded. For example, Lim -500
                            // with Ct -300 gives -500 - (-300) = -200.
                            const Opt turnover = *it.Lim > 0 ? w["Dt"] : w["Ct"];
                            if (turnover) {
                                w["Rb"] = *it.Lim > 0 ? *turnover - *it.Lim : *it.Lim - *turnover;
                                // No percent is expected for a zero turnover. Under the default
                                // rounding mode nearbyint sends halves to even, matching
                                // LimitPercent below.
                                if (*turnover != 0)
                                    w["RbX"] = std::nearbyint(*turnover * 100 / *it.Lim);
                            }
                        }
                        if (it.QLim) {
                            const Opt turnover = w["Qdt"]; // the only quantity limit is >= 0
                            if (turnover) {
                                w["QRb"] = *turnover - *it.QLim;
                                if (*turnover != 0)
                                    w["QRbX"] = std::nearbyint(*turnover * 100 / *it.QLim);
                            }
                        }
                    }
                    // Contents mode 2 also lists limited categories with no turnover in scope,
                    // carrying only their limits.
                    if (contents == 2)
                        for (const auto &[id, it] : items)
                            if ((it.Lim || it.QLim) && !want.contains(id)) {
                                want[id]["Lim"] = it.Lim;
                                want[id]["QLim"] = it.QLim;
                            }

                    const auto got = Run(y, m, depth, scope, TLimContents(contents));
                    // Equal sizes plus every expected id being present means the result holds no
                    // extra rows.
                    ASSERT_EQ(got.size(), want.size());
                    for (const auto &[id, w] : want) {
                        ASSERT_TRUE(got.contains(id)) << id;
                        const TRow &r = got.at(id);
                        EXPECT_EQ(r.Itm, items.at(id).Path);
                        for (const char *name : kValues) {
                            const QString n = QString::fromLatin1(name);
                            const Opt expected = w.contains(n) ? w.at(n) : Opt();
                            // Presence is compared before the value, so a null where 0 is expected
                            // fails.
                            ASSERT_EQ(r.V.at(n).has_value(), expected.has_value()) << id << " " << name;
                            if (expected) {
                                EXPECT_NEAR(*r.V.at(n), *expected, 1e-6) << id << " " << name;
                            }
                        }
                        ++checkedRows;
                    }

                    // The totals strip: sums over the rows in units.
                    ComputeLimitTotals(Lim, Sum);
                    // The strip has a money row and a quantity row, or no rows at all when there
                    // are no turnover rows.
                    ASSERT_EQ(Sum.RecordCount(), got.empty() ? 0 : 2);
                    if (got.empty())
                        continue;
                    // The sums are kept in integer units through MoneyToUnits, so each strip field
                    // is compared by exact equality.
                    int64_t lPlus = 0, lMinus = 0, dt = 0, ct = 0, dtP = 0, ctP = 0, qdt = 0, qct = 0;
                    for (const auto &entry : got) {
                        const auto &r = entry.second;
                        const int64_t lim = r.V.at("Lim") ? MoneyToUnits(*r.V.at("Lim")) : 0;
                        (lim > 0 ? lPlus : lMinus) += lim;
                        auto u = [&r](const char *n) { return r.V.at(n) ? MoneyToUnits(*r.V.at(n)) : 0; };
                        dt += u("Dt");
                        ct += u("Ct");
                        dtP += u("DtP");
                        ctP += u("CtP");
                        qdt += u("Qdt");
                        qct += u("Qct");
                    }
                    Sum.First();
                    EXPECT_EQ(Sum.FieldByName(QStringLiteral("itm"))->AsString(), QStringLiteral("Деньги"));
                    // A null strip field comes back as an empty optional, so a null and a zero sum
                    // are told apart.
                    auto sum = [this](const char *n) {
                        const TField *f = Sum.FieldByName(QString::fromLatin1(n));
                        return f->IsNull() ? std::optional<int64_t>() : MoneyToUnits(f->AsFloat());
                    };
                    EXPECT_EQ(sum("SumDt"), dt);
                    EXPECT_EQ(sum("SumCt"), ct);
                    // Ct is negative, so the balance is a plain sum.
                    EXPECT_EQ(sum("SumBal"), dt + ct);
                    EXPECT_EQ(sum("SumPlan"), dtP + ctP);
                    EXPECT_EQ(sum("SumBalPlan"), dt + ct + dtP + ctP);
                    // The limit and result fields are null when the limit sum is 0. For example,
                    // lMinus -500 against ct -300 gives SumResCt -200.
                    EXPECT_EQ(sum("SumLimDt"), lPlus ? std::optional(lPlus) : std::nullopt);
                    EXPECT_EQ(sum("SumResDt"), lPlus ? std::optional(dt - lPlus) : std::nullopt);
                    EXPECT_EQ(sum("SumLimCt"), lMinus ? std::optional(lMinus) : std::nullopt);
                    EXPECT_EQ(sum("SumResCt"), lMinus ? std::optional(lMinus - ct) : std::nullopt);
                    Sum.Next();
                    EXPECT_EQ(Sum.FieldByName(QStringLiteral("itm"))->AsString(), QStringLiteral("Кол-во"));
                    // The quantity row carries only non-zero turnovers.
                    EXPECT_EQ(sum("SumDt"), qdt ? std::optional(qdt) : std::nullopt);
                    EXPECT_EQ(sum("SumCt"), qct ? std::optional(qct) : std::nullopt);
                }
    // Across the 108 runs, at least 200 compared rows.
    EXPECT_GT(checkedRows, 200); // the ledger reaches every kind of row
}

TEST_F(LimCalcTest, LimitsWorkedByHand)
{
    const TAccountScope acc1{1, QStringLiteral("$"), false, false};
    // Each call books on account 1 in January 2005 on the given day. The fields not passed stay
    // empty.
    auto op = [this](int day, char kind, Opt dt, Opt ct, int l1, std::optional<int> l2 = {}, Opt qdt = {}) {
        L.Add({1, EncodeDate(2005, 1, day), kind, dt, ct, qdt, {}, l1, l2, {}});
    };
    op(3, '1', {}, 300.0, L.Auto);               // expense 300 against a limit of 500
    op(4, '1', 400.0, {}, 1, L.Salary);          // income 400 against 1000
    op(5, '2', {}, 70.0, 0, L.Food);             // only planned
    op(6, '1', {}, 11.0, 0);                     // booked on the root itself
    op(7, '1', {}, 9.0, 0, L.Food);
    op(8, '1', {}, 25.0, L.Auto, L.Petrol, 50.0); // 50 units against a quantity limit of 40
    // At depth 2 Petrol gets its own row, apart from Auto, and the root-level operation on 0 stays
    // on row 0.
    auto rows = Run(2005, 1, 2, acc1, TLimContents::AllTurnovers);
    const TRow &autoRow = rows.at(L.Auto);
    EXPECT_EQ(autoRow.V.at("Lim"), -500);
    EXPECT_EQ(autoRow.V.at("Ct"), -300);
    // Rb is -500 - (-300) = -200, and RbX is -300 * 100 / -500 = 60.
    EXPECT_EQ(autoRow.V.at("Rb"), -200);
    EXPECT_EQ(autoRow.V.at("RbX"), 60);
    const TRow &salary = rows.at(L.Salary);
    // Rb is 400 - 1000 = -600, and RbX is 400 * 100 / 1000 = 40.
    EXPECT_EQ(salary.V.at("Rb"), -600);
    EXPECT_EQ(salary.V.at("RbX"), 40);
    const TRow &food = rows.at(L.Food);
    EXPECT_EQ(food.V.at("CtP"), -70);
    EXPECT_EQ(food.V.at("Ct"), -9);
    // The planned -70 stays in CtP and does not enter the balance.
    EXPECT_EQ(food.V.at("Bal"), -9);
    EXPECT_EQ(rows.at(0).V.at("Ct"), -11); // separate from its subcategory
    const TRow &petrol = rows.at(L.Petrol);
    EXPECT_EQ(petrol.V.at("QLim"), 40);
    EXPECT_EQ(petrol.V.at("QRb"), 10);
    // QRb is 50 - 40 = 10, and QRbX is 50 * 100 / 40 = 125.
    EXPECT_EQ(petrol.V.at("QRbX"), 125);
    EXPECT_EQ(petrol.Itm, QStringLiteral("Авто:Бензин"));

    // Over the limit: 600 of 500 (the subcategory's 25 stand on its own row).
    op(9, '1', {}, 300.0, L.Auto);
    rows = Run(2005, 1, 2, acc1, TLimContents::AllTurnovers);
    // Ct is now -600, so Rb is -500 - (-600) = 100 and RbX is 120.
    EXPECT_EQ(rows.at(L.Auto).V.at("Rb"), 100);
    EXPECT_EQ(rows.at(L.Auto).V.at("RbX"), 120);
    // A planned-only category shows no balance.
    L.Add({1, EncodeDate(2005, 2, 1), '2', 5.0, {}, {}, {}, 1, {}, {}});
    rows = Run(2005, 2, 1, acc1, TLimContents::AllTurnovers);
    EXPECT_EQ(rows.at(1).V.at("DtP"), 5);
    EXPECT_FALSE(rows.at(1).V.at("Bal"));
    EXPECT_FALSE(rows.at(1).V.at("Rb"));
    // Limited categories without turnover, with their limits only.
    rows = Run(2005, 2, 2, acc1, TLimContents::TurnoversAndLimits);
    EXPECT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows.at(L.Salary).V.at("Lim"), 1000);
    EXPECT_FALSE(rows.at(L.Salary).V.at("Dt"));
    EXPECT_EQ(rows.at(L.Salary).Itm, QStringLiteral("Статья дохода:Зарплата"));
    EXPECT_EQ(rows.at(L.Petrol).V.at("QLim"), 40);

    // The totals: the money row always shows the four sums, the quantity row
    // only what is not 0.
    ComputeLimitTotals(Lim, Sum);
    // On the money row, SumLimPlanDt is 1000 - 5 = 995, the Dt limit less the planned Dt. SumDt is
    // 0, not null.
    Sum.First();
    EXPECT_EQ(Sum.FieldByName(QStringLiteral("SumDt"))->AsFloat(), 0);
    EXPECT_FALSE(Sum.FieldByName(QStringLiteral("SumDt"))->IsNull());
    EXPECT_EQ(Sum.FieldByName(QStringLiteral("SumPlan"))->AsFloat(), 5);
    EXPECT_EQ(Sum.FieldByName(QStringLiteral("SumLimDt"))->AsFloat(), 1000);
    EXPECT_EQ(Sum.FieldByName(QStringLiteral("SumLimPlanDt"))->AsFloat(), 995);
    EXPECT_EQ(Sum.FieldByName(QStringLiteral("SumLimCt"))->AsFloat(), -500);
    // On the quantity row there is no quantity turnover, and the result equals its limit, 40.
    Sum.Next();
    EXPECT_TRUE(Sum.FieldByName(QStringLiteral("SumDt"))->IsNull());
    EXPECT_EQ(Sum.FieldByName(QStringLiteral("SumLimDt"))->AsFloat(), 40);
    EXPECT_EQ(Sum.FieldByName(QStringLiteral("SumResDt"))->AsFloat(), 40);
    // A month without operations and without limits to list: nothing.
    EXPECT_TRUE(Run(2007, 3, 1, acc1, TLimContents::AllTurnovers).empty());
    // Totals over an empty Lim leave Sum with no rows.
    ComputeLimitTotals(Lim, Sum);
    EXPECT_TRUE(Sum.IsEmpty());
}

// Every row the table holds, field by field, in table order.
QStringList TableText(TVemtMemTable &t)
{
    QStringList rows;
    for (t.First(); !t.Eof(); t.Next()) {
        QStringList cells;
        for (int i = 0; i < t.FieldCount(); ++i)
            cells << t.Fields()[i]->AsString();
        // Cells are joined into one string per row, so a comparison of two lists also checks row
        // order.
        rows << cells.join(u'|');
    }
    return rows;
}

// A post the memory table refuses, at any row of the year, the month or the
// totals strip, stops the computation with that failure (no row dropped in
// silence) and leaves the table browsing with its controls on, so the next
// computation gives exactly the rows of an undisturbed one.
TEST_F(LimCalcTest, ARefusedPostIsReportedAndTheNextRunStartsClean)
{
    const TAccountScope acc1{1, QStringLiteral("$"), false, false};
    L.Add({1, EncodeDate(2005, 1, 3), '1', {}, 300.0, {}, {}, L.Auto, {}, {}});
    L.Add({1, EncodeDate(2005, 1, 4), '1', 400.0, {}, {}, {}, 1, L.Salary, {}});
    L.Add({1, EncodeDate(2005, 3, 7), '1', {}, 9.0, {}, {}, 0, L.Food, {}});
    // The year computation writes into its own table, opened as the diff table.
    TVemtMemTable year;
    OpenDiffTable(year);
    // Each case pairs a computation with the table it posts into. Totals reads Lim as the month
    // case left it, so the order of the cases matters.
    const struct {
        const char *Name;
        TVemtMemTable &Table;
        std::function<void()> Run;
    } cases[] = {
        {"year", year, [&] { ComputeYearItemTotals(L.Ds.Dm.Db, {2005, 2, acc1, true}, year); }},
        {"month", Lim,
         [&] { ComputeLimitTurnovers(L.Ds.Dm.Db, {2005, 1, 2, acc1, TLimContents::TurnoversAndLimits}, Lim); }},
        {"totals", Sum, [&] { ComputeLimitTotals(Lim, Sum); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        c.Run();
        const QStringList undisturbed = TableText(c.Table);
        // At least two rows, so refusing a later post leaves earlier rows already posted in the
        // table.
        ASSERT_GE(undisturbed.size(), 2);
        // The refusal moves through every post in turn, from the first to the last.
        for (int refused = 1; refused <= undisturbed.size(); ++refused) {
            SCOPED_TRACE(refused);
            int posts = 0;
            // The handler counts posts and raises the database error on the chosen one.
            c.Table.BeforePost = [&](TDataSet *) {
                if (++posts == refused)
                    DatabaseError(QStringLiteral("refused"));
            };
            EXPECT_THROW(c.Run(), EDatabaseError);
            // The handler is cleared before the rerun so that every post succeeds.
            c.Table.BeforePost = nullptr;
            EXPECT_EQ(c.Table.State(), dsBrowse);
            EXPECT_FALSE(c.Table.ControlsDisabled());
            c.Run();
            EXPECT_EQ(TableText(c.Table), undisturbed);
        }
    }
}

// The percent is turnover * 100 / limit, with halves rounded to even. For example, 1 / 8 gives
// 12.5, which becomes 12, and 3 / 8 gives 37.5, which becomes 38.
TEST(LimitPercent, HalvesGoToEven)
{
    EXPECT_EQ(LimitPercent(1, 8), 12);    // 12,5
    EXPECT_EQ(LimitPercent(3, 8), 38);    // 37,5
    EXPECT_EQ(LimitPercent(-300, -500), 60);
    // Past the integers: a kopeck's limit against a turnover of millions.
    EXPECT_EQ(LimitPercent(400000.4, 0.01), 4000004000.0);
    // -1e12 * 100 / 0.0001 = -1e18, well outside any 32-bit integer.
    EXPECT_EQ(LimitPercent(-1e12, 0.0001), -1e18);
}

} // namespace
} // namespace zorbel
