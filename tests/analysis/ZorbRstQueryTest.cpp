// The results window's query building: the condition lines for the states of
// its boxes and dialog, and the rows the rebuilt queries return on a fixture
// ledger, checked against a plain C++ filter over the same rows. Also the
// period kinds and their stepping.
#include "analysis/ZorbRstQuery.h"
#include "platform/rtl/StrUtils.h"

#include "platform/rtl/FormatSettings.h"
#include "platform/sqltable/Database.h"
#include "platform/sqltable/Query.h"
#include "platform/sqltable/Sqlite.h"
#include "platform/dataset/Fields.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <map>
#include <optional>

namespace zorbel {
namespace {

using Opt = std::optional<int>;

// ---- condition lines ------------------------------------------------------

TEST(RstSql, FreshWindowGroupsByLevel1WithAccountAndKind)
{
    // Kind is never set here, yet the expected kind='1' line shows the untouched state selects
    // kind '1' operations. Match below reads Kind 0 the same way. The box fields go in the order
    // ticked, exclude, tag, caption.
    TRstConditions c;
    c.Acc = {true, false, 3, U("Кошелёк")};
    const TRstSql s = BuildRstSql(c);
    EXPECT_EQ(s.GroupColumn, QStringLiteral("level1"));
    // The lines are compared verbatim, leading spaces included, because they are appended to the
    // query text as they stand.
    EXPECT_EQ(s.Lines, QStringList({QStringLiteral("and id_account=3"), QStringLiteral(" and kind='1'")}));
    // With no extra condition the caption is the plain button text and the hint stays empty.
    // Compare the "Примеч.=" caption and the "Всего условий N" hint further down.
    EXPECT_EQ(s.ExtendCaption, U("Дополнительно..."));
    EXPECT_TRUE(s.ExtendHint.isEmpty());
}

TEST(RstSql, AccountGroupGivesOneClausePerAccount)
{
    TRstConditions c;
    c.Acc = {true, false, 0, QStringLiteral("*****")};
    c.AccGroup = true;
    c.GroupAccounts = {1, 2, 3};
    // Kind 2 adds no kind line, so the group clauses are the only lines checked.
    c.Kind = 2;
    TRstSql s = BuildRstSql(c);
    // The group opens with " and (", joins one id_account clause per member with "or", and closes
    // with ")".
    EXPECT_EQ(s.Lines, QStringList({QStringLiteral(" and ("), QStringLiteral("id_account=1"), QStringLiteral("or"),
                                    QStringLiteral("id_account=2"), QStringLiteral("or"),
                                    QStringLiteral("id_account=3"), QStringLiteral(")")}));
    EXPECT_EQ(s.AccCaption, QStringLiteral("***"));
    c.Acc.Exclude = true;
    s = BuildRstSql(c);
    // Exclude swaps only the opener to "and not(", and the same clauses follow it.
    EXPECT_EQ(s.Lines.first(), QStringLiteral("and not("));
    // An empty group adds no line at all.
    c.GroupAccounts.clear();
    // The group is empty and Kind is 2, so the whole list is empty rather than an empty
    // parenthesis pair.
    EXPECT_TRUE(BuildRstSql(c).Lines.isEmpty());
}

TEST(RstSql, GroupingColumnFollowsTickedLevels)
{
    TRstConditions c;
    c.Kind = 2;
    c.Itm1 = {true, false, 5, U("Еда")};
    // Grouping goes one level below the deepest ticked box: level1 ticked groups by level2, and
    // level2 ticked groups by level3.
    EXPECT_EQ(BuildRstSql(c).GroupColumn, QStringLiteral("level2"));
    c.Itm2 = {true, true, 7, U("Хлеб")};
    EXPECT_EQ(BuildRstSql(c).GroupColumn, QStringLiteral("level3"));
    // A ticked box with an empty caption stands for "no value". It becomes "level3 is null" below,
    // not a tag comparison.
    c.Itm3 = {true, false, 0, QString()};
    TRstSql s = BuildRstSql(c);
    // All three ticked: the deepest level, never a stale column.
    EXPECT_EQ(s.GroupColumn, QStringLiteral("level3"));
    // Itm2 has Exclude set, so its clause is wrapped in not(...).
    EXPECT_EQ(s.Lines, QStringList({QStringLiteral("and level1=5"), QStringLiteral("and not(level2=7)"),
                                    QStringLiteral("and level3 is null")}));
    // The transfer category with an account groups by the other account.
    TRstConditions t;
    // Tag -1 on the first level is the transfer category. Match's Trans check and the fixture's
    // transfer rows use the same value.
    t.Itm1 = {true, false, -1, U("Перевод")};
    t.Acc = {true, false, 2, U("Банк")};
    s = BuildRstSql(t);
    // With the account box also ticked, rows are grouped by the other side of the transfer. Their
    // names then come from the accounts lookup.
    EXPECT_EQ(s.GroupColumn, QStringLiteral("ref_account"));
    EXPECT_TRUE(s.CorrAccounts);
    EXPECT_EQ(s.Lookup, TRstLookup::Accounts);
    t.Acc.Ticked = false;
    // Without the account, a transfer falls back to the ordinary next level. A firm distribution
    // overrides that with id_firm.
    EXPECT_EQ(BuildRstSql(t).GroupColumn, QStringLiteral("level2"));
    t.Distribution = TRstDistribution::Firms;
    EXPECT_EQ(BuildRstSql(t).GroupColumn, QStringLiteral("id_firm"));
}

TEST(RstSql, CommentIsBoundAndEscaped)
{
    TRstConditions c;
    c.Kind = 2;
    c.Comment = U("50%_Скидка^");
    TRstSql s = BuildRstSql(c);
    ASSERT_EQ(s.Lines.size(), 1);
    // The text is bound as :cmt, not spliced into the SQL. The escape clause lets %, _ and ^
    // inside it match literally.
    EXPECT_EQ(s.Lines[0], QStringLiteral(" and lower(Comment) like :cmt  escape '^'"));
    ASSERT_EQ(s.Params.size(), 1u);
    // Trace: "50%_Скидка^" is lowercased, then %, _ and ^ each get a ^ prefix, and the result is
    // wrapped in %. That gives "%50^%^_скидка^^%".
    EXPECT_EQ(s.Params[0].second.AsString(), U("%50^%^_скидка^^%"));
    // The caption keeps the text as typed; only the bound value is lowercased and escaped.
    EXPECT_EQ(s.ExtendCaption, U("Примеч.=50%_Скидка^"));
    EXPECT_EQ(s.ExtendHint, U("Всего условий 1"));
    c.CommentCompare = rcNotEqual;
    c.Comment = U("O'Ко");
    s = BuildRstSql(c);
    // Not-equal also keeps rows with a null comment, since "not like" alone would drop them as
    // unknown.
    EXPECT_EQ(s.Lines[0], QStringLiteral(" and (lower(Comment) not like :cmt or Comment is null)"));
    // The quote stays inside the bound value; it is never part of the SQL text.
    EXPECT_EQ(s.Params[0].second.AsString(), U("%o'ко%"));
    c.CommentCompare = rcGreater;
    s = BuildRstSql(c);
    // Greater compares the whole lowercased text, without wildcards or escaping.
    EXPECT_EQ(s.Lines[0], QStringLiteral(" and lower(Comment) > :cmt"));
    EXPECT_EQ(s.Params[0].second.AsString(), U("o'ко"));
}

TEST(RstSql, NumericConditions)
{
    // The comma separator makes "12,5" parse as 12.5 in both NumericCondition and the filter
    // below.
    FormatSettings().DecimalSeparator = u',';
    std::vector<std::pair<QString, Variant>> p;
    // Equal to zero also takes null. Not-equal to a nonzero value takes null too. Not-equal to
    // zero demands a non-null value.
    EXPECT_EQ(NumericCondition(QStringLiteral("0"), QStringLiteral("Dt"), rcEqual, QStringLiteral("n"), p),
              QStringLiteral(" and (Dt=:n or Dt is null)"));
    EXPECT_EQ(NumericCondition(QStringLiteral("12,5"), QStringLiteral("Price"), rcNotEqual, QStringLiteral("n"), p),
              QStringLiteral(" and (Price<>:n or Price is null)"));
    EXPECT_EQ(NumericCondition(QStringLiteral("0"), QStringLiteral("Ct"), rcNotEqual, QStringLiteral("n"), p),
              QStringLiteral(" and (Ct<>:n and not Ct is null)"));
    EXPECT_EQ(NumericCondition(QStringLiteral("-3"), QStringLiteral("Rate"), rcLess, QStringLiteral("n"), p),
              QStringLiteral(" and Rate<:n"));
    // Each accepted call binds exactly one parameter, so four calls leave four.
    ASSERT_EQ(p.size(), 4u);
    EXPECT_DOUBLE_EQ(p[1].second.AsDouble(), 12.5);
    // No valid number: no line and nothing bound.
    EXPECT_TRUE(NumericCondition(QStringLiteral("1.2.3"), QStringLiteral("Dt"), rcEqual, QStringLiteral("n"), p).isEmpty());
    EXPECT_TRUE(NumericCondition(QStringLiteral("1'; drop"), QStringLiteral("Dt"), rcEqual, QStringLiteral("n"), p).isEmpty());
    EXPECT_EQ(p.size(), 4u);

    TRstConditions c;
    c.Kind = 2;
    // Numbers is indexed by rn* constants, and each entry holds the text and its comparison.
    c.Numbers[rnCt] = {QStringLiteral("7"), rcGreater};
    c.Numbers[rnQct] = {QStringLiteral("x"), rcGreater};
    c.Numbers[rnRate] = {QStringLiteral("2"), rcEqual};
    const TRstSql s = BuildRstSql(c);
    // The unparsable "x" drops out. Each kept line binds its own name, :n_ct or :n_rate.
    EXPECT_EQ(s.Lines, QStringList({QStringLiteral(" and Ct>:n_ct"), QStringLiteral(" and Rate=:n_rate")}));
    EXPECT_EQ(s.ExtendCaption, U("Расход>7  ..."));
    // The hint counts only the two conditions that produced lines.
    EXPECT_EQ(s.ExtendHint, U("Всего условий 2"));
}

TEST(RstSql, QueriesKeepHeadAndTakeTail)
{
    TRstConditions c;
    c.Mark = true;
    c.MarkTag = 1;
    c.Trans = true;
    const TRstSql s = BuildRstSql(c);
    TQuery q;
    // One query is reused for every kind. Each call leaves exactly its head, the condition lines
    // and the tail, so nothing from the previous kind survives.
    ApplyRstConditions(q, TRstQueryKind::Res, s, 1, 2);
    // The Res head is 8 lines, with the group column at index 1. Then come the kind, mark and
    // transfer lines, then one "group by" line.
    EXPECT_EQ(q.SQL().size(), 8 + 3 + 1);
    EXPECT_EQ(q.SQL()[1], QStringLiteral("level1"));
    EXPECT_EQ(q.SQL()[8], QStringLiteral(" and kind='1'"));
    // MarkTag 1 keeps unmarked rows only, matching Match's "c.MarkTag == 1 ? r.B" rejection.
    EXPECT_EQ(q.SQL()[9], QStringLiteral(" and (B is null)"));
    EXPECT_EQ(q.SQL()[10], QStringLiteral(" and level1<>-1 "));
    EXPECT_EQ(q.SQL().last(), QStringLiteral("group by level1"));
    // The Hs head is 4 lines, and the caller's tail replaces the group line.
    ApplyRstConditions(q, TRstQueryKind::Hs, s, 1, 2, QStringLiteral("order by dt"));
    EXPECT_EQ(q.SQL().size(), 4 + 3 + 1);
    EXPECT_EQ(q.SQL().last(), QStringLiteral("order by dt"));
    ApplyRstConditions(q, TRstQueryKind::BegSum, s, 0, 1);
    // BegSum has a 2-line head and no tail.
    EXPECT_EQ(q.SQL().size(), 2 + 3);
    ApplyRstConditions(q, TRstQueryKind::Mn, s, 0, 1);
    // The month query groups by the yr and mn columns that Insert fills from each date.
    EXPECT_EQ(q.SQL().last(), QStringLiteral("group by yr,mn"));
}

// ---- rows against an independent filter ------------------------------------

struct TRow {
    // One fixture row kept in C++. An empty optional is stored as SQL null, and Match treats it as
    // null.
    int Acc;
    TDateTime Date;
    char Kind;
    std::optional<double> Dt, Ct;
    Opt L1, L2, L3, Pers, Firm, Ref;
    std::optional<double> Price;
    std::optional<QString> Comment;
    // Ct is divided by Rate for the "scr" total that Check compares.
    double Rate;
    bool B;
};

// Fills a temporary table with 240 pseudo-random rows and keeps them in rows. Check can then run
// the real queries and an independent C++ filter over the same data.
class RstRows : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.SetDatabaseName(QStringLiteral("DbZorb"));
        // PATH puts the database file in the temporary directory.
        db.SetParams({QStringLiteral("PATH=") + dir.path()});
        db.Open();
        // yr and mn duplicate the date's year and month for the month grouping; qdt and qct get
        // the amounts again.
        Exec({QStringLiteral("create table tb_hist (id_account smallint, date_real date, date_create timestamp,"
                             " kind char(1), dt float, ct float, level1 smallint, level2 smallint, level3 smallint,"
                             " price float, id_person smallint, id_firm smallint, ref_account smallint,"
                             " comment varchar(200), qdt float, qct float, rate float, yr smallint, mn smallint,"
                             " b char(1))")});
        const QString comments[] = {U("Хлеб и МОЛОКО"), U("скидка 50% на всё"), U("a_b"), U("Кот's корм"),
                                    U("x^y"), U("ab"), U("Зарплата"), U("курс 5%^2")};
        // A fixed seed makes every run build the same ledger. Drawing in a different order or
        // adding a draw shifts every later row, and with it the counts that matched must exceed.
        uint32_t seed = 12345;
        auto next = [&](uint32_t n) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 8) % n;
        };
        const TDateTime start = EncodeDate(2024, 1, 1);
        for (int i = 0; i < 240; ++i) {
            TRow r;
            // Accounts 1 to 3 only, so account 9 in the exact-sum test sees none of these rows.
            r.Acc = int(next(3)) + 1;
            r.Date = start + next(730);
            r.Kind = next(4) == 0 ? '2' : '1';
            const bool income = next(3) == 0;
            // Amounts run 0 to 95 in steps of 5. The zeros make "= 0" differ from "is null".
            const double amount = double(next(20)) * 5; // zeros included
            r.Dt = income ? std::optional<double>(amount) : std::nullopt;
            // Exactly one of Dt and Ct is set per row; the other stays null.
            r.Ct = income ? std::nullopt : std::optional<double>(amount);
            const uint32_t cat = next(5);
            // One draw in five makes a transfer: level1 -1 with a ref_account and no lower levels.
            if (cat == 0) {
                r.L1 = -1;
                r.Ref = int(next(3)) + 1;
            } else {
                // Draws 1 and 2 give level1 1, and draws 3 and 4 give level1 2.
                r.L1 = cat <= 2 ? 1 : 2;
                const uint32_t l2 = next(3);
                // level2 is null or 10/11, and level3 exists only under a level2 as null, 100 or
                // 101.
                r.L2 = l2 == 0 ? Opt() : Opt(9 + int(l2));
                if (r.L2) {
                    const uint32_t l3 = next(3);
                    r.L3 = l3 == 0 ? Opt() : Opt(99 + int(l3));
                }
            }
            r.Pers = next(3) == 0 ? Opt() : Opt(int(next(2)) + 1);
            r.Firm = next(3) == 0 ? Opt() : Opt(int(next(2)) + 1);
            // Price is null in about a quarter of rows, otherwise 0, 12.5 or 25.
            r.Price = next(4) == 0 ? std::nullopt : std::optional<double>(double(next(3)) * 12.5);
            const uint32_t cm = next(10);
            // Draws 8 and 9 leave the comment null, so about one row in five has none.
            r.Comment = cm >= 8 ? std::nullopt : std::optional<QString>(comments[cm]);
            r.Rate = 1 + next(2);
            r.B = next(5) == 0;
            rows.push_back(r);
            Insert(r);
        }
    }
    void Exec(const QStringList &sql)
    {
        TQuery q;
        q.SetDatabase(&db);
        q.SQL() = sql;
        q.ExecSQL();
    }
    void Insert(const TRow &r)
    {
        TQuery q;
        q.SetDatabase(&db);
        q.SQL() = {QStringLiteral("insert into tb_hist (id_account,date_real,kind,dt,ct,level1,level2,level3,price,"
                                  "id_person,id_firm,ref_account,comment,qdt,qct,rate,yr,mn,b) values (:a,:d,:k,:dt,"
                                  ":ct,:l1,:l2,:l3,:pr,:pe,:fi,:re,:cm,:qd,:qc,:ra,:yr,:mn,:b)")};
        // The type is set before the value so a cleared parameter still binds as a typed null.
        auto num = [&](const char *name, std::optional<double> v) {
            TParam *p = q.ParamByName(QString::fromLatin1(name));
            p->SetDataType(ftFloat);
            if (v)
                p->SetAsFloat(*v);
            else
                p->Clear();
        };
        auto opt = [&](const char *name, Opt v) { num(name, v ? std::optional<double>(*v) : std::nullopt); };
        q.ParamByName(QStringLiteral("a"))->SetAsInteger(r.Acc);
        q.ParamByName(QStringLiteral("d"))->SetAsDate(r.Date);
        q.ParamByName(QStringLiteral("k"))->SetAsString(QString(QLatin1Char(r.Kind)));
        num("dt", r.Dt);
        num("ct", r.Ct);
        opt("l1", r.L1);
        opt("l2", r.L2);
        opt("l3", r.L3);
        num("pr", r.Price);
        opt("pe", r.Pers);
        opt("fi", r.Firm);
        opt("re", r.Ref);
        TParam *cm = q.ParamByName(QStringLiteral("cm"));
        cm->SetDataType(ftString);
        if (r.Comment)
            cm->SetAsString(*r.Comment);
        else
            cm->Clear();
        // Quantities copy the amounts, which is why Check expects Sqdt and Sqct to equal the dt
        // and ct sums.
        num("qd", r.Dt);
        num("qc", r.Ct);
        num("ra", r.Rate);
        int y = 0, m = 0, d = 0;
        DecodeDate(r.Date, y, m, d);
        q.ParamByName(QStringLiteral("yr"))->SetAsInteger(y);
        q.ParamByName(QStringLiteral("mn"))->SetAsInteger(m);
        TParam *b = q.ParamByName(QStringLiteral("b"));
        b->SetDataType(ftString);
        if (r.B)
            b->SetAsString(QStringLiteral("1"));
        else
            b->Clear();
        q.ExecSQL();
    }

    // SQL's three-valued "column = tag" of a box, include or exclude.
    static bool BoxMatch(const TRstBox &box, Opt v)
    {
        if (!box.Ticked)
            return true;
        if (box.Caption.isEmpty())
            return box.Exclude ? v.has_value() : !v.has_value();
        if (!v)
            return false;
        return box.Exclude ? *v != box.Tag : *v == box.Tag;
    }
    static bool NumMatch(const TRstNumber &n, std::optional<double> v)
    {
        bool ok = false;
        const double x = QString(n.Text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        if (!ok)
            return true; // no valid number, no condition
        switch (n.Compare) {
        case rcEqual:
            // Same null rules as NumericCondition: equal to 0 accepts null, and greater and less
            // need a value.
            return x == 0 ? (!v || *v == 0) : (v && *v == x);
        case rcGreater:
            return v && *v > x;
        case rcLess:
            return v && *v < x;
        default:
            // The default branch is not-equal. Against 0 it needs a non-null nonzero value;
            // against any other number null passes.
            return x == 0 ? (v && *v != 0) : (!v || *v != x);
        }
    }
    static bool Match(const TRow &r, const TRstConditions &c, TDateTime d1, TDateTime d2)
    {
        if (r.Date < d1 || r.Date > d2)
            return false;
        if (c.Acc.Ticked) {
            if (c.AccGroup) {
                const bool in = std::find(c.GroupAccounts.begin(), c.GroupAccounts.end(), r.Acc) !=
                                c.GroupAccounts.end();
                // An empty group adds no SQL line, so it filters nothing. Otherwise a row fails
                // when its membership equals Exclude: included and absent, or excluded and
                // present.
                if (!c.GroupAccounts.empty() && in == c.Acc.Exclude)
                    return false;
            } else if ((r.Acc == c.Acc.Tag) == c.Acc.Exclude) {
                return false;
            }
        }
        if (!BoxMatch(c.Itm1, r.L1) || !BoxMatch(c.Itm2, r.L2) || !BoxMatch(c.Itm3, r.L3) ||
            !BoxMatch(c.Pers, r.Pers) || !BoxMatch(c.Firm, r.Firm))
            return false;
        // Only Equal and NotEqual are modelled: a case-insensitive "contains", with a null comment
        // counting as not containing.
        if (!c.Comment.isEmpty()) {
            const QString text = c.Comment.toLower();
            const bool has = r.Comment && r.Comment->toLower().contains(text);
            if (c.CommentCompare == rcEqual && !has)
                return false;
            if (c.CommentCompare == rcNotEqual && has)
                return false;
        }
        // Rate is not checked here; the row tests set only rnDt, rnCt and rnPrice.
        if (!NumMatch(c.Numbers[rnDt], r.Dt) || !NumMatch(c.Numbers[rnCt], r.Ct) ||
            !NumMatch(c.Numbers[rnPrice], r.Price))
            return false;
        // Kind 0 keeps kind '1', Kind 1 keeps kind '2', and any other value keeps both.
        if ((c.Kind == 0 && r.Kind != '1') || (c.Kind == 1 && r.Kind != '2'))
            return false;
        if (c.Mark && (c.MarkTag == 1 ? r.B : !r.B))
            return false;
        if (c.Trans && r.L1 == -1)
            return false;
        return true;
    }
    static Opt Key(const TRow &r, const QString &column)
    {
        if (column == QStringLiteral("level1"))
            return r.L1;
        if (column == QStringLiteral("level2"))
            return r.L2;
        if (column == QStringLiteral("level3"))
            return r.L3;
        if (column == QStringLiteral("ref_account"))
            return r.Ref;
        if (column == QStringLiteral("id_account"))
            return r.Acc;
        if (column == QStringLiteral("id_person"))
            return r.Pers;
        // Every other column, id_firm in practice, falls through to Firm.
        return r.Firm;
    }
    using TTotals = std::map<Opt, std::pair<double, double>>;

    // Runs the grouped query and the operations list for the state and
    // compares both with the filter.
    void Check(const TRstConditions &c, TDateTime d1, TDateTime d2, const std::string &what)
    {
        // Runs one state through four paths: SumRstList, the grouped Res query, the Hs list and
        // the Sm count. Each is compared with the rows Match accepts.
        const TRstSql s = BuildRstSql(c);
        TTotals expected;
        int count = 0;
        // Each row is converted to TFigure before adding, so the list sums can be compared exactly
        // rather than within a tolerance.
        std::array<TFigure, 4> units{}; // the list's sums: dt, ct, dt/rate, ct/rate
        for (const TRow &r : rows)
            if (Match(r, c, d1, d2)) {
                auto &t = expected[Key(r, s.GroupColumn)];
                t.first += r.Dt.value_or(0);
                // Debit is summed as is, and credit is divided by the row's rate, matching the
                // "sdt" and "scr" columns.
                t.second += r.Ct.value_or(0) / r.Rate;
                ++count;
                units[0] += TFigure::Of(r.Dt.value_or(0));
                units[1] += TFigure::Of(r.Ct.value_or(0));
                units[2] += TFigure::Of(r.Dt.value_or(0) / r.Rate);
                units[3] += TFigure::Of(r.Ct.value_or(0) / r.Rate);
            }
        const TRstHistSums sums = SumRstList(db, s, d1, d2);
        // The fixture's quantities mirror the amounts.
        EXPECT_EQ((std::array{sums.Sdt, sums.Sct, sums.Sdtr, sums.Sctr, sums.Sqdt, sums.Sqct}),
                  (std::array{units[0], units[1], units[2], units[3], units[0], units[1]})) << what;
        TQuery q;
        q.SetDatabase(&db);
        ApplyRstConditions(q, TRstQueryKind::Res, s, d1, d2);
        q.Open();
        TTotals got;
        for (q.First(); !q.Eof(); q.Next()) {
            TField *id = q.FieldByName(QStringLiteral("id"));
            // A null group id becomes the empty optional, the same key Key gives a row with a null
            // level.
            got[id->IsNull() ? Opt() : Opt(id->AsInteger())] = {q.FieldByName(QStringLiteral("sdt"))->AsFloat(),
                                                                 q.FieldByName(QStringLiteral("scr"))->AsFloat()};
        }
        // The sizes must match first, so a group the filter lacks fails here rather than slipping
        // past the loop below.
        ASSERT_EQ(got.size(), expected.size()) << what;
        for (const auto &[k, v] : expected) {
            ASSERT_TRUE(got.count(k)) << what;
            EXPECT_NEAR(got[k].first, v.first, 1e-6) << what;
            EXPECT_NEAR(got[k].second, v.second, 1e-6) << what;
        }
        TQuery h;
        h.SetDatabase(&db);
        ApplyRstConditions(h, TRstQueryKind::Hs, s, d1, d2);
        h.Open();
        int n = 0;
        // The list must come back in non-decreasing date order, and starting at 0 lets the first
        // row pass.
        TDateTime last = 0;
        for (h.First(); !h.Eof(); h.Next(), ++n) {
            const TDateTime d = h.FieldByName(QStringLiteral("date_real"))->AsFloat();
            EXPECT_GE(d, last) << what;
            last = d;
        }
        EXPECT_EQ(n, count) << what;
        // matched adds up the selected rows over every state. The tests use it to make sure the
        // states were not all empty.
        matched += count;
        TQuery sm;
        sm.SetDatabase(&db);
        ApplyRstConditions(sm, TRstQueryKind::Sm, s, d1, d2);
        sm.Open();
        EXPECT_EQ(sm.FieldByName(QStringLiteral("cnt"))->AsInteger(), count) << what;
    }

    // dir is declared before db, so the database is destroyed before the directory is removed.
    QTemporaryDir dir;
    TDatabase db;
    std::vector<TRow> rows;
    int matched = 0; // rows selected over all checked states
};

TEST_F(RstRows, BoxesDistributionsAndMarks)
{
    const TDateTime d1 = EncodeDate(2024, 3, 1), d2 = EncodeDate(2025, 8, 31);
    // 4 distributions × 4 depths × 3 account modes × 4 extras × 3 mark modes gives 576 states.
    const TRstDistribution dists[] = {TRstDistribution::Items, TRstDistribution::Accounts,
                                      TRstDistribution::Persons, TRstDistribution::Firms};
    int states = 0;
    for (TRstDistribution dist : dists)
        for (int depth = 0; depth <= 3; ++depth)
            for (int acc = 0; acc < 3; ++acc)
                for (int ex = 0; ex < 4; ++ex)
                    for (int mark = 0; mark < 3; ++mark) {
                        TRstConditions c;
                        c.Distribution = dist;
                        // With depth 1 and ex 3, level1 selects transfers (tag -1) instead of
                        // category 1.
                        c.Itm1 = {depth >= 1, false, depth == 1 && ex == 3 ? -1 : 1, U("Еда")};
                        c.Itm2 = {depth >= 2, ex == 2, 10, U("Хлеб")};
                        // A third level with an empty caption means "level3 is null".
                        c.Itm3 = {depth >= 3, false, 0, QString()}; // "no third level"
                        // acc 0 leaves the account unticked, acc 1 selects account 2, and acc 2
                        // uses the group {1, 3}. ex 1 turns either into an exclusion.
                        c.Acc = {acc > 0, ex == 1, 2, U("Банк")};
                        c.AccGroup = acc == 2;
                        c.GroupAccounts = {1, 3};
                        c.Pers = {ex >= 2, ex == 3, 1, U("Иван")};
                        // Ticked with an empty caption, this keeps only rows without a firm.
                        c.Firm = {ex == 1, false, 0, QString()};
                        // mark 0 gives kind '1' with no mark, mark 1 gives kind '2' with unmarked
                        // rows only, and mark 2 gives any kind with marked rows only.
                        c.Kind = mark % 3;
                        c.Mark = mark > 0;
                        c.MarkTag = mark == 1 ? 1 : 0;
                        c.Trans = ex == 0;
                        Check(c, d1, d2, "state " + std::to_string(states));
                        ++states;
                    }
    EXPECT_EQ(states, 4 * 4 * 3 * 4 * 3);
    EXPECT_GT(matched, 2000);
}

TEST_F(RstRows, CommentAndNumberConditions)
{
    FormatSettings().DecimalSeparator = u',';
    const TDateTime d1 = EncodeDate(2024, 1, 1), d2 = EncodeDate(2025, 12, 31);
    // Texts include the escape characters alone and in pairs, a quote, and "КУРС", which must
    // match "курс 5%^2" regardless of case.
    const char *comments[] = {"молоко", "50%", "a_b", "Кот's", "x^y", "^", "_", "%", "%^2", "КУРС"};
    for (const char *text : comments)
        for (int cmp : {rcEqual, rcNotEqual}) {
            TRstConditions c;
            c.Kind = 2;
            c.Comment = U(text);
            c.CommentCompare = cmp;
            Check(c, d1, d2, std::string("comment ") + text);
        }
    EXPECT_GT(matched, 300);
    // "12,5" relies on the comma separator set above. "abc" must add no line, and so must match
    // every row.
    const char *numbers[] = {"0", "25", "12,5", "abc"};
    for (const char *text : numbers)
        for (int cmp : {rcEqual, rcGreater, rcLess, rcNotEqual})
            for (int row : {rnDt, rnCt, rnPrice}) {
                TRstConditions c;
                c.Kind = 2;
                c.Numbers[size_t(row)] = {U(text), cmp};
                Check(c, d1, d2, std::string("number ") + text + " " + std::to_string(cmp));
            }
}

TEST_F(RstRows, OpeningSumsCoverEverythingBefore)
{
    TRstConditions c;
    c.Acc = {true, false, 1, U("Кошелёк")};
    const TRstSql s = BuildRstSql(c);
    // BegSum over 0 to the day before 01.01.2025 covers the whole earlier history of account 1
    // with kind '1'. Its first field is compared with the Dt total.
    const TDateTime from = EncodeDate(2025, 1, 1);
    double dt = 0;
    for (const TRow &r : rows)
        if (r.Date <= from - 1 && r.Acc == 1 && r.Kind == '1')
            dt += r.Dt.value_or(0);
    TQuery q;
    q.SetDatabase(&db);
    ApplyRstConditions(q, TRstQueryKind::BegSum, s, 0, from - 1);
    q.Open();
    EXPECT_NEAR(q.Fields()[0]->AsFloat(), dt, 1e-6);
    // A zero total would pass the NEAR check trivially.
    EXPECT_GT(dt, 0);
}

// The list's sums add each row in 1/10000 as the windows do: a month of
// 12-digit amounts totals to the kopeck, where the engine's sum() of the
// doubles (which the printout's balances took) drifts by several.
TEST_F(RstRows, ListSumsOfTwelveDigitAmountsAreExact)
{
    TRow r{};
    r.Acc = 9;
    r.Date = EncodeDate(2026, 3, 1);
    r.Kind = '1';
    // 987654321.37 in 1/10000 units is 9876543213700, and 3000 rows give 3000 × 9876543213700.
    r.Ct = 987654321.37;
    r.L1 = 1;
    r.Rate = 1;
    for (int i = 0; i < 3000; ++i)
        Insert(r);
    TRstConditions c;
    c.Acc = {true, false, 9, U("Банк")};
    const TRstSql s = BuildRstSql(c);
    const TRstHistSums sums = SumRstList(db, s, r.Date, r.Date);
    EXPECT_EQ(sums.Sct, TFigure(int64_t(3000) * 9876543213700));
    // The rows carry no debit, so the debit sum is the zero figure.
    EXPECT_EQ(sums.Sdt, TFigure());
    if (!SqliteSumsCompensated()) { // the plain engine's sum is 0,22 too much
        TQuery sm;
        sm.SetDatabase(&db);
        ApplyRstConditions(sm, TRstQueryKind::Sm, s, r.Date, r.Date);
        sm.Open();
        // Converting the engine's double sum to a figure must differ from the exact per-row sum.
        EXPECT_NE(TFigure::Of(sm.FieldByName(QStringLiteral("sct"))->AsFloat()), sums.Sct);
    }
}

// ---- period ---------------------------------------------------------------

TRstPeriod Period(int kind, TDateTime from, TDateTime to = 0)
{
    TRstPeriod p;
    p.Kind = kind;
    p.FromDate = from;
    p.ToDate = to;
    return p;
}

TEST(RstPeriod, QuarterIsThreeMonthsFromTheStartMonth)
{
    TRstPeriod p = Period(rpQuarter, EncodeDate(2024, 11, 15));
    // Step 0 from 15.11.2024 gives 01.02.2025–30.04.2025, and step -1 from there gives
    // 01.11.2024–31.01.2025. A quarter starts on the first of its start month, not on a calendar
    // quarter.
    RstApplyPeriod(p, 0, 0, 1);
    EXPECT_EQ(p.FromDate, EncodeDate(2025, 2, 1));
    EXPECT_EQ(p.ToDate, EncodeDate(2025, 4, 30));
    RstApplyPeriod(p, -1, 0, 1);
    EXPECT_EQ(p.FromDate, EncodeDate(2024, 11, 1));
    EXPECT_EQ(p.ToDate, EncodeDate(2025, 1, 31));
}

TEST(RstPeriod, MonthYearWeekAndLeapDays)
{
    TRstPeriod p = Period(rpMonth, EncodeDate(2024, 3, 31));
    // From 31.03.2024 the previous month ends on 29.02, a leap day, with no overflow from the
    // 31st.
    RstApplyPeriod(p, -1, 0, 1);
    EXPECT_EQ(p.FromDate, EncodeDate(2024, 2, 1));
    EXPECT_EQ(p.ToDate, EncodeDate(2024, 2, 29));
    p = Period(rpMonth, EncodeDate(2023, 12, 10));
    RstApplyPeriod(p, 0, 0, 1);
    EXPECT_EQ(p.FromDate, EncodeDate(2024, 1, 1));
    EXPECT_EQ(p.ToDate, EncodeDate(2024, 1, 31));
    p = Period(rpMonth, EncodeDate(2024, 12, 5));
    // Step 1 keeps 05.12.2024 in its own month, ending 31.12.2024.
    RstApplyPeriod(p, 1, 0, 1);
    EXPECT_EQ(p.ToDate, EncodeDate(2024, 12, 31));
    p = Period(rpYear, EncodeDate(2024, 2, 29));
    RstApplyPeriod(p, 0, 0, 1);
    EXPECT_EQ(p.FromDate, EncodeDate(2025, 1, 1));
    EXPECT_EQ(p.ToDate, EncodeDate(2025, 12, 31));
    // 26.02.2024 is a Monday. Step 0 gives the next seven days, 04.03–10.03, across the leap day.
    p = Period(rpWeek, EncodeDate(2024, 2, 26));
    RstApplyPeriod(p, 0, 0, 1);
    EXPECT_EQ(p.FromDate, EncodeDate(2024, 3, 4));
    EXPECT_EQ(p.ToDate, EncodeDate(2024, 3, 10));
    p = Period(rpDay, EncodeDate(2024, 2, 28), EncodeDate(2024, 2, 28));
    RstApplyPeriod(p, 0, 0, 1);
    EXPECT_EQ(p.FromDate, EncodeDate(2024, 2, 29));
    EXPECT_EQ(p.ToDate, p.FromDate);
}

TEST(RstPeriod, DayJumpsToEntryDateInsideRange)
{
    TRstPeriod p = Period(rpDay, EncodeDate(2024, 1, 1), EncodeDate(2024, 1, 31));
    // An entry date inside the range makes the day period that date, with no stepping.
    RstApplyPeriod(p, 0, EncodeDate(2024, 1, 20), 1);
    EXPECT_EQ(p.FromDate, EncodeDate(2024, 1, 20));
    EXPECT_EQ(p.ToDate, p.FromDate);
    // On the bound itself it steps.
    p = Period(rpDay, EncodeDate(2024, 1, 20), EncodeDate(2024, 1, 20));
    // When the entry date equals the bound, the step applies, and -1 moves to the 19th.
    RstApplyPeriod(p, -1, EncodeDate(2024, 1, 20), 1);
    EXPECT_EQ(p.FromDate, EncodeDate(2024, 1, 19));
}

TEST(RstPeriod, WholePeriodAndRepeatedKind)
{
    const TDateTime today = EncodeDate(2026, 12, 9);
    TRstPeriod p = Period(rpWhole, 0);
    // With no first or last operation loaded, both bounds fall back to the today argument.
    RstApplyPeriod(p, 1, 0, today);
    // Nothing loaded: both bounds become today.
    EXPECT_EQ(p.FromDate, today);
    EXPECT_EQ(p.ToDate, today);
    p.FirstDate = EncodeDate(2020, 5, 1);
    p.LastDate = EncodeDate(2026, 11, 30);
    RstApplyPeriod(p, 1, 0, today);
    EXPECT_EQ(p.FromDate, p.FirstDate);
    // Ctrl+4 twice: the first operation's month, then the current month.
    RstSetPeriodKind(p, rpMonth, 0, today);
    EXPECT_EQ(p.FromDate, EncodeDate(2020, 5, 1));
    EXPECT_EQ(p.ToDate, EncodeDate(2020, 5, 31));
    RstSetPeriodKind(p, rpMonth, 0, today);
    EXPECT_EQ(p.FromDate, EncodeDate(2026, 12, 1));
    EXPECT_EQ(p.ToDate, EncodeDate(2026, 12, 31));
    // A first operation dated 30.12.1899, day 0, starts the whole period.
    p.Kind = rpWhole;
    // With LastDate still set, a zero FirstDate is used as a date, day 0, not as "nothing loaded".
    p.FirstDate = 0;
    RstApplyPeriod(p, 1, 0, today);
    EXPECT_EQ(p.FromDate, 0);
    EXPECT_EQ(p.ToDate, p.LastDate);
}

} // namespace
} // namespace zorbel
