// Period stepping and query building of the results window.
//
// Every query of the window is a fixed head (lines 0.. of RstQueryHead), the
// condition lines built here, and a tail. Ids of boxes are the program's own
// integers and go into the text; the comment pattern and the numbers typed in
// the conditions dialog are bound as parameters (:cmt, :n_dt, ...), so quotes
// and wildcards typed by the user never change the statement.
#include "analysis/ZorbRstQuery.h"

#include "analysis/ZorbAnalysisTables.h"
#include "core/ZorbDm.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Fields.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/StrUtils.h"
#include "platform/sqltable/Query.h"
#include "platform/sqltable/Sqlite.h"

#include <map>

namespace zorbel {

// ---- period ---------------------------------------------------------------

namespace {

// Drops the day of month by re-encoding the decoded year and month with day 1, so any day of month
// 5 gives the 1st of month 5.
TDateTime FirstOfMonth(TDateTime D)
{
    int y = 0, m = 0, d = 0;
    DecodeDate(D, y, m, d);
    return EncodeDate(y, m, 1);
}

} // namespace

// Step -1 moves the period back and Step 0 moves it forward. Any other Step, such as the 1 passed
// by RstSetPeriodKind, only snaps the bounds to the period's kind around the current FromDate
// without moving it.
void RstApplyPeriod(TRstPeriod &P, int Step, TDateTime EntryDate, TDateTime Today)
{
    const int sign = Step == -1 ? -1 : 1;
    const bool stepping = Step == -1 || Step == 0;
    int y = 0, m = 0, d = 0;
    switch (P.Kind) {
    // The whole span ignores Step and copies the stored first and last dates.
    case rpWhole:
        P.FromDate = P.FirstDate;
        P.ToDate = P.LastDate;
        break;
    // The year is taken from FromDate after the 12-month step, so a FromDate anywhere in month 5
    // stepped back gives day 1 of month 1 to day 31 of month 12 of the previous year.
    case rpYear:
        if (stepping)
            P.FromDate = IncMonth(P.FromDate, 12 * sign);
        DecodeDate(P.FromDate, y, m, d);
        P.FromDate = EncodeDate(y, 1, 1);
        P.ToDate = EncodeDate(y, 12, 31);
        break;
    // The quarter is not aligned to calendar quarters: it starts at the 1st of whatever month
    // FromDate is in, and ends one day before the 1st three months later. A FromDate in month 2
    // gives months 2, 3 and 4.
    case rpQuarter:
        if (stepping)
            P.FromDate = IncMonth(P.FromDate, 3 * sign);
        P.FromDate = FirstOfMonth(P.FromDate);
        P.ToDate = FirstOfMonth(IncMonth(P.FromDate, 3)) - 1;
        break;
    // ToDate is the day before the next month's 1st, so the month's length (28 to 31) comes from
    // the calendar and not from a count.
    case rpMonth:
        if (stepping)
            P.FromDate = IncMonth(P.FromDate, sign);
        P.FromDate = FirstOfMonth(P.FromDate);
        P.ToDate = FirstOfMonth(IncMonth(P.FromDate, 1)) - 1;
        break;
    // Weeks are not aligned to a weekday: seven days counted from FromDate itself, with +6 making
    // the end inclusive.
    case rpWeek:
        if (stepping)
            P.FromDate += 7 * sign;
        P.ToDate = P.FromDate + 6;
        break;
    // An entry date strictly inside the current range takes the day in place of a step, so
    // switching a longer period to days lands on that date. Once From equals To, no date can
    // satisfy both tests, so later calls step normally.
    case rpDay:
        if (EntryDate > P.FromDate && EntryDate < P.ToDate)
            P.FromDate = EntryDate;
        else if (stepping)
            P.FromDate += sign;
        P.ToDate = P.FromDate;
        break;
    // An unknown kind leaves both dates as they are, and only the check below applies.
    default:
        break;
    }
    // If either bound is not a set date (for example a whole span with no stored first date), both
    // bounds fall back to Today.
    if (!RstDateSet(P.FromDate) || !RstDateSet(P.ToDate)) {
        P.FromDate = Today;
        P.ToDate = Today;
    }
}

// A new kind keeps FromDate and only resnaps it. Choosing the same kind again, for kinds after
// rpWhole, restarts from Today when FromDate still sits on the whole span's first date. The final
// call with Step 1 never moves the period.
void RstSetPeriodKind(TRstPeriod &P, int Kind, TDateTime EntryDate, TDateTime Today)
{
    if (Kind != P.Kind)
        P.Kind = Kind;
    else if (Kind > rpWhole && P.FromDate == P.FirstDate)
        P.FromDate = Today;
    RstApplyPeriod(P, 1, EntryDate, Today);
}

// ---- conditions -----------------------------------------------------------

QString WrapIncludeExclude(const QString &Line, const TRstBox &Box)
{
    // Both forms begin with "and" and have no leading space, so the line joins the statement only
    // as a separate line of the query text. For example, an excluded account 5 gives "and
    // not(id_account=5)".
    return Box.Exclude ? QStringLiteral("and not(") + Line + QLatin1Char(')') : QStringLiteral("and ") + Line;
}

// Text that does not parse as a currency value, the empty text included, gives an empty line and
// adds no parameter. An unknown comparison also returns before the parameter is added, so Params
// grows only together with a returned line.
QString NumericCondition(const QString &Text, const QString &Name, int Compare, const QString &ParamName,
                         std::vector<std::pair<QString, Variant>> &Params)
{
    double v = 0;
    if (!TryStrToCurr(Text, v))
        return QString();
    const QString p = QLatin1Char(':') + ParamName;
    QString line;
    switch (Compare) {
    // Equal to 0 also matches rows where the column is null, so a missing figure counts as zero.
    // For example, Dt=0 gives " and (Dt=:n_dt or Dt is null)".
    case rcEqual:
        line = v == 0 ? QStringLiteral(" and (%1=%2 or %1 is null)").arg(Name, p)
                      : QStringLiteral(" and %1=%2").arg(Name, p);
        break;
    case rcGreater:
        line = QStringLiteral(" and %1>%2").arg(Name, p);
        break;
    case rcLess:
        line = QStringLiteral(" and %1<%2").arg(Name, p);
        break;
    case rcNotEqual:
        // Not equal to 0 means a value that is set and not 0.
        line = v == 0 ? QStringLiteral(" and (%1<>%2 and not %1 is null)").arg(Name, p)
                      : QStringLiteral(" and (%1<>%2 or %1 is null)").arg(Name, p);
        break;
    default:
        return QString();
    }
    // The name is stored without the colon. ApplyRstConditions binds it as a float because the
    // value is not a string.
    Params.emplace_back(ParamName, Variant(v));
    return line;
}

namespace {

// Indices 0 to 3 give the comparison texts shown in captions, with "#" for not equal.
constexpr int kCompareCount = 4;
const char *const kCompareText[kCompareCount] = {"=", ">", "<", "#"};

// Links one numeric row of the dialog to the column it filters, the parameter it binds and the
// label its caption uses.
struct TNumberRowInfo {
    const char *Field; // column of tb_hist
    const char *Param; // bound parameter
    const char *Label; // the dialog row's label
};
// Numeric rows of the conditions dialog, in the order of TRstNumberRow.
constexpr TNumberRowInfo kNumberRows[rnCount] = {
    {"Dt", "n_dt", "Приход"},          {"Ct", "n_ct", "Расход"},        {"Price", "n_price", "Цена"},
    {"Rate", "n_rate", "Курс"},        {"QDt", "n_qdt", "Кол-во прих."}, {"QCt", "n_qct", "Кол-во расх."},
};

// An index outside 0..3 gives an empty text, so the caption joins the label and the value
// directly.
QString CompareText(int Compare)
{
    return Compare >= 0 && Compare < kCompareCount ? QString::fromLatin1(kCompareText[Compare]) : QString();
}

// An unticked box adds nothing. A ticked box with an empty caption stands for "no value" and
// matches a null column; otherwise the column is compared with the box's Tag. For example, person
// tag 12 gives "and id_person=12".
void BoxLine(QStringList &Lines, const TRstBox &Box, const char *Column)
{
    if (!Box.Ticked)
        return;
    const QString col = QString::fromLatin1(Column);
    const QString line = Box.Caption.isEmpty() ? col + QStringLiteral(" is null")
                                               : col + QLatin1Char('=') + QString::number(Box.Tag);
    Lines << WrapIncludeExclude(line, Box);
}

// The match ignores case by lowering both sides: the typed text here and the column through
// lower() in SQL. Greater and less compare the whole lowered text, while the other comparisons
// match it anywhere inside the comment.
void CommentLines(const TRstConditions &C, TRstSql &S)
{
    if (C.Comment.isEmpty())
        return;
    const QString lower = AnsiLowerCase(C.Comment);
    QString p = lower;
    QString e;
    // The escape clause is added only when the text holds a wildcard. For example, "50%_x" becomes
    // "50^%^_x" and then "%50^%^_x%" once wrapped.
    if (p.contains(QLatin1Char('%')) || p.contains(QLatin1Char('_'))) {
        // The escape character itself is doubled first, so a typed "^" stays literal.
        p.replace(QLatin1Char('^'), QStringLiteral("^^"));
        p.replace(QLatin1Char('%'), QStringLiteral("^%"));
        p.replace(QLatin1Char('_'), QStringLiteral("^_"));
        e = QStringLiteral("  escape '^'");
    }
    // The wrapping comes after escaping, so only these outer percent signs act as wildcards.
    p = QLatin1Char('%') + p + QLatin1Char('%');
    switch (C.CommentCompare) {
    case rcGreater:
        S.Lines << QStringLiteral(" and lower(Comment) > :cmt");
        S.Params.emplace_back(QStringLiteral("cmt"), Variant(lower));
        break;
    case rcLess:
        S.Lines << QStringLiteral(" and lower(Comment) < :cmt");
        S.Params.emplace_back(QStringLiteral("cmt"), Variant(lower));
        break;
    // Not-equal also keeps rows with no comment, which a plain "not like" would drop.
    case rcNotEqual:
        S.Lines << QStringLiteral(" and (lower(Comment) not like :cmt") + e + QStringLiteral(" or Comment is null)");
        S.Params.emplace_back(QStringLiteral("cmt"), Variant(p));
        break;
    // Equal, and any comparison not listed, is a substring match and not an exact equality.
    default:
        S.Lines << QStringLiteral(" and lower(Comment) like :cmt") + e;
        S.Params.emplace_back(QStringLiteral("cmt"), Variant(p));
        break;
    }
    // The caption shows the text as typed, not lowered. ExtraCount is set to 1 rather than
    // incremented, which relies on this running before the numeric rows.
    S.ExtendCaption = QStringLiteral("Примеч.") + CompareText(C.CommentCompare) + C.Comment;
    S.ExtraCount = 1;
}

} // namespace

// Builds only the variable parts of a query: the grouping column and its name lookup, the
// condition lines, the bound parameters and the captions. ApplyRstConditions puts them between a
// head and a tail.
TRstSql BuildRstSql(const TRstConditions &C)
{
    TRstSql S;
    // Grouping column and name lookup.
    switch (C.Distribution) {
    case TRstDistribution::Items:
        // The grouping goes one level below the deepest ticked item level. With no item ticked,
        // rows group by level1.
        if (!C.Itm1.Ticked) {
            S.GroupColumn = QStringLiteral("level1");
        } else if (!C.Itm2.Ticked) {
            // A first-level tag of -1 together with a ticked account groups by ref_account, named
            // through the accounts lookup, and sets CorrAccounts.
            if (C.Itm1.Tag == -1 && C.Acc.Ticked) {
                S.GroupColumn = QStringLiteral("ref_account");
                S.Lookup = TRstLookup::Accounts;
                S.CorrAccounts = true;
            } else {
                S.GroupColumn = QStringLiteral("level2");
            }
        } else {
            // Two levels fix the third as the group; all three fix one item,
            // which the deepest level shows as its single row.
            S.GroupColumn = QStringLiteral("level3");
        }
        break;
    case TRstDistribution::Accounts:
        S.GroupColumn = QStringLiteral("id_account");
        S.Lookup = TRstLookup::Accounts;
        break;
    case TRstDistribution::Persons:
        S.GroupColumn = QStringLiteral("id_person");
        S.Lookup = TRstLookup::Persons;
        break;
    case TRstDistribution::Firms:
        S.GroupColumn = QStringLiteral("id_firm");
        S.Lookup = TRstLookup::Firms;
        break;
    }

    // Account or group of accounts.
    if (C.Acc.Ticked) {
        // A group becomes an OR of its account ids in brackets, with one "*" added to AccCaption
        // per account. Accounts 3 and 7 give " and (", "id_account=3", "or", "id_account=7", ")".
        // An empty group adds no line and so no account restriction.
        if (C.AccGroup) {
            if (!C.GroupAccounts.empty()) {
                S.Lines << (C.Acc.Exclude ? QStringLiteral("and not(") : QStringLiteral(" and ("));
                for (size_t i = 0; i < C.GroupAccounts.size(); ++i) {
                    S.AccCaption += QLatin1Char('*');
                    S.Lines << QStringLiteral("id_account=%1").arg(C.GroupAccounts[i]);
                    if (i + 1 < C.GroupAccounts.size())
                        S.Lines << QStringLiteral("or");
                }
                S.Lines << QStringLiteral(")");
            }
        } else {
            S.Lines << WrapIncludeExclude(QStringLiteral("id_account=%1").arg(C.Acc.Tag), C.Acc);
        }
    }
    // These boxes filter independently of the grouping column chosen above.
    BoxLine(S.Lines, C.Itm1, "level1");
    BoxLine(S.Lines, C.Itm2, "level2");
    BoxLine(S.Lines, C.Itm3, "level3");
    BoxLine(S.Lines, C.Pers, "id_person");
    BoxLine(S.Lines, C.Firm, "id_firm");

    // Extra conditions of the dialog.
    CommentLines(C, S);
    // Every parsed row adds a line and a count, but only the first condition found (the comment,
    // or else the first numeric row) names the caption.
    for (int i = 0; i < rnCount; ++i) {
        const TRstNumber &n = C.Numbers[size_t(i)];
        const QString line = NumericCondition(n.Text, QString::fromLatin1(kNumberRows[i].Field), n.Compare,
                                              QString::fromLatin1(kNumberRows[i].Param), S.Params);
        if (line.isEmpty())
            continue;
        S.Lines << line;
        ++S.ExtraCount;
        if (S.ExtendCaption.isEmpty())
            S.ExtendCaption = QString::fromUtf8(kNumberRows[i].Label) + CompareText(n.Compare) + n.Text;
    }
    // With a comment and Dt>100, ExtraCount is 2, so the caption names the comment and gets "
    // ...", and the hint counts 2. With no condition, the caption is the generic one and no hint
    // is set.
    if (!S.ExtendCaption.isEmpty())
        S.ExtendHint = QStringLiteral("Всего условий ") + QString::number(S.ExtraCount);
    else
        S.ExtendCaption = QStringLiteral("Дополнительно...");
    if (S.ExtraCount > 1)
        S.ExtendCaption += QStringLiteral("  ...");

    // Kind 0 and Kind 1 select kind '1' and kind '2'; any other value adds no kind filter.
    if (C.Kind == 0)
        S.Lines << QStringLiteral(" and kind='1'");
    else if (C.Kind == 1)
        S.Lines << QStringLiteral(" and kind='2'");
    // MarkTag 1 keeps rows with no B; any other tag keeps rows where B is set.
    if (C.Mark)
        S.Lines << (C.MarkTag == 1 ? QStringLiteral(" and (B is null)") : QStringLiteral(" and (not B is null)"));
    if (C.Trans)
        S.Lines << QStringLiteral(" and level1<>-1 ");
    return S;
}

namespace {

// The common-unit term of an amount column (CommonUnitSql), of the low sign
// for a minimum; null where the у.е. figures are not asked for.
QString Ye(bool On, const char *Amount, bool Low = false)
{
    // The literal "null" keeps every column in place, so result columns line up whether or not
    // common-unit figures are asked for.
    return On ? CommonUnitSql(QString::fromLatin1(Amount), QStringLiteral("rate"), Low) : QStringLiteral("null");
}

// The terms of the day, month and year queries' sums and averages, in their order.
QString TermColumns(bool On)
{
    // Returns nine raw terms in the same order as PeriodHead's aggregates. Price and rate are
    // times 10, as the heads average them times 10 and divide by 10.
    return QStringLiteral("dt,ct,price*10,%1,%2,%3,rate*10,qdt,qct").arg(Ye(On, "dt"), Ye(On, "ct"), Ye(On, "10*price"));
}

// The head of the day, month and year queries: the grouping columns Keys,
// their sums and averages, the source and the period line Where.
QStringList PeriodHead(bool On, const char *Keys, const char *Where)
{
    // Returns four lines, with Where last so that condition lines can follow it directly.
    return {QStringLiteral("Select %1sum(dt) dt,sum(ct) ct,avg(price*10)/10 price,sum(%2) dty,sum(%3) cty,")
                .arg(QString::fromLatin1(Keys), Ye(On, "dt"), Ye(On, "ct")),
            QStringLiteral("avg(%1)/10 pricey,avg(rate*10)/10 rate,sum(qdt) qdt,sum(qct) qct").arg(Ye(On, "10*price")),
            QStringLiteral("from tb_hist "), QString::fromLatin1(Where)};
}

} // namespace

// Each kind returns head lines ending with the date line, whose :d1 and :d2 ApplyRstConditions
// binds. Res and ResTerms keep the grouping column alone at index 1 so it can be replaced. The
// Terms kinds select the unaggregated terms of their aggregate kinds.
QStringList RstQueryHead(TRstQueryKind Kind, bool CommonUnit)
{
    const bool On = CommonUnit;
    switch (Kind) {
    case TRstQueryKind::Res:
        return {QStringLiteral("Select "), QStringLiteral("level1"), QStringLiteral("id,"),
                QStringLiteral("sum(dt) sdt,sum(ct) sct,"), QStringLiteral("sum(%1) sdr,sum(%2) scr,").arg(Ye(On, "dt"), Ye(On, "ct")),
                QStringLiteral("sum(qdt) sdq,sum(qct) scq"), QStringLiteral("from tb_hist "),
                QStringLiteral("where (date_real between :d1 and :d2) ")};
    case TRstQueryKind::Hs:
        return {QStringLiteral("Select DATE_REAL,dt,ct,level1,level2,level3,"),
                QStringLiteral("price,id_person,id_firm,comment,rate,qdt,qct,id_account,ref_account,kind,"
                               "date_create,%1 rdt,%2 rct,b").arg(Ye(On, "dt"), Ye(On, "ct")),
                QStringLiteral("from tb_hist "), QStringLiteral("where (date_real between :d1 and :d2) ")};
    case TRstQueryKind::Sm:
        return {QStringLiteral("select count(*) cnt,"),
                QStringLiteral("sum(dt) sdt,avg(dt) adt,min(dt) mdt,max(dt) xdt,"),
                QStringLiteral("sum(ct) sct,avg(ct) act,min(ct) mct,max(ct) xct,"),
                QStringLiteral("sum(qdt) sqdt,avg(qdt) aqdt,min(qdt) mqdt,max(qdt) xqdt,"),
                QStringLiteral("sum(qct) sqct,avg(qct) aqct,min(qct) mqct,max(qct) xqct,"),
                QStringLiteral("sum(%1) sdtr,avg(%1) adtr,min(%2) mdtr,max(%1) xdtr,").arg(Ye(On, "dt"), Ye(On, "dt", true)),
                QStringLiteral("sum(%1) sctr,avg(%1) actr,min(%2) mctr,max(%1) xctr").arg(Ye(On, "ct"), Ye(On, "ct", true)),
                QStringLiteral("from tb_hist"), QStringLiteral("where (date_real between :d1 and :d2) ")};
    case TRstQueryKind::BegSum:
        // The six sums are unnamed and are read by position: money debit and credit, common-unit
        // debit and credit, then quantities.
        return {QStringLiteral("Select Sum(dt),Sum(ct),sum(%1),sum(%2),sum(qdt),sum(qct) from tb_hist").arg(Ye(On, "dt"), Ye(On, "ct")),
                QStringLiteral("where date_real between :d1 and :d2")};
    case TRstQueryKind::Day:
        return PeriodHead(On, "date_real,", "where (date_real between :d1 and :d2) ");
    case TRstQueryKind::Mn:
        return PeriodHead(On, "yr,mn,", "where (date_real between :d1 and :d2) and (not mn is null)");
    case TRstQueryKind::Yr:
        return PeriodHead(On, "yr,", "where (date_real between :d1 and :d2) and (not yr is null)");
    case TRstQueryKind::DayTerms:
        return {QStringLiteral("Select date_real,") + TermColumns(On), QStringLiteral("from tb_hist "),
                QStringLiteral("where (date_real between :d1 and :d2) ")};
    case TRstQueryKind::MnTerms:
        return {QStringLiteral("Select yr,mn,") + TermColumns(On), QStringLiteral("from tb_hist "),
                QStringLiteral("where (date_real between :d1 and :d2) and (not mn is null)")};
    case TRstQueryKind::ResTerms:
        return {QStringLiteral("Select "), QStringLiteral("level1"), QStringLiteral(",dt,ct,%1,%2,qdt,qct").arg(Ye(On, "dt"), Ye(On, "ct")),
                QStringLiteral("from tb_hist "), QStringLiteral("where (date_real between :d1 and :d2) ")};
    case TRstQueryKind::HsTerms:
        return {QStringLiteral("Select dt,ct,%1,%2,qdt,qct").arg(Ye(On, "dt"), Ye(On, "ct")), QStringLiteral("from tb_hist "),
                QStringLiteral("where (date_real between :d1 and :d2) ")};
    case TRstQueryKind::YrTerms:
        return {QStringLiteral("Select yr,") + TermColumns(On), QStringLiteral("from tb_hist "),
                QStringLiteral("where (date_real between :d1 and :d2) and (not yr is null)")};
    }
    // Reached only for a value outside the listed kinds, and gives an empty head.
    return {};
}

// The query is closed first because its text is replaced. The text is the head, then the condition
// lines, then a tail that depends on the kind. The Terms kinds, Sm and BegSum get no tail, and Hs
// uses HsOrder when one is given.
void ApplyRstConditions(TQuery &Q, TRstQueryKind Kind, const TRstSql &Sql, TDateTime D1, TDateTime D2,
                        const QString &HsOrder)
{
    Q.Close();
    QStringList text = RstQueryHead(Kind, Sql.CommonUnit);
    if (Kind == TRstQueryKind::Res || Kind == TRstQueryKind::ResTerms)
        text[1] = Sql.GroupColumn;
    text << Sql.Lines;
    switch (Kind) {
    case TRstQueryKind::Res:
        text << QStringLiteral("group by ") + Sql.GroupColumn;
        break;
    case TRstQueryKind::Hs:
        text << (HsOrder.isEmpty() ? QStringLiteral("order by date_real") : HsOrder);
        break;
    case TRstQueryKind::Day:
        text << QStringLiteral("group by date_real");
        break;
    case TRstQueryKind::Mn:
        text << QStringLiteral("group by yr,mn");
        break;
    case TRstQueryKind::Yr:
        text << QStringLiteral("group by yr");
        break;
    default:
        break;
    }
    Q.SQL() = text;
    // A file holds whole days (a time of day becomes its day when the file
    // opens, and this program writes none), so the bounds are the days
    // themselves: bound as integers, every row's Date_Real is compared as
    // one, which the day dynamics over years feel at a million rows.
    Q.ParamByName(QStringLiteral("d1"))->SetAsDate(DateOf(D1));
    Q.ParamByName(QStringLiteral("d2"))->SetAsDate(DateOf(D2));
    // Only string values, such as the comment pattern, are bound as strings; every other value is
    // bound as a float.
    for (const auto &[name, value] : Sql.Params) {
        TParam *p = Q.ParamByName(name);
        if (value.VarType() == varString)
            p->SetAsString(value.AsString());
        else
            p->SetAsFloat(value.AsDouble());
    }
}

// ---- grouped totals -------------------------------------------------------

TRstTotals ReadRstTotals(TDataSet &Qres)
{
    // Reads every row of an open grouped-totals query from its first row. A null id or a null sum
    // leaves the row's default in place. Fields are looked up once, before the loop.
    static const char *const sums[] = {"sdt", "sct", "sdr", "scr", "sdq", "scq"};
    TField *id = Qres.FieldByName(QStringLiteral("id"));
    std::array<TField *, 6> in{};
    for (size_t i = 0; i < 6; ++i)
        in[i] = Qres.FieldByName(QString::fromLatin1(sums[i]));
    TRstTotals rows;
    for (Qres.First(); !Qres.Eof(); Qres.Next()) {
        TRstTotalRow r;
        if (!id->IsNull())
            r.Id = id->AsInteger();
        for (size_t i = 0; i < 6; ++i)
            if (!in[i]->IsNull())
                r.Sums[i] = in[i]->AsFloat();
        rows.push_back(r);
    }
    return rows;
}

// Folds the ResTerms rows in the program, keyed by column 0, with the terms starting at column 1.
// std::map orders rows by key, and a null key sorts before every id. Returns nullopt when
// FoldTerms returns false or a sum overflows.
std::optional<TRstTotals> FoldRstTotals(TDatabase &Db, const TRstSql &Sql, TDateTime D1, TDateTime D2)
{
    TQuery q;
    q.SetDatabase(&Db);
    ApplyRstConditions(q, TRstQueryKind::ResTerms, Sql, D1, D2);
    std::map<std::optional<int64_t>, std::array<TEngineSum, 6>> groups;
    // The grouped query's id is a small integer: a group beyond its range is
    // left to the query.
    const auto keyOf = [](const TSqliteStatement &St, std::optional<int64_t> &Key) {
        // A row is rejected when WholeKey fails or its key is outside -32768..32767; a key of
        // 40000, for example, leaves the totals to the query.
        return WholeKey(St, 0, Key) && !(Key && (*Key < -32768 || *Key > 32767));
    };
    if (!FoldTerms(q, 1, keyOf, groups))
        return std::nullopt;
    TRstTotals rows;
    rows.reserve(groups.size());
    for (const auto &[key, g] : groups) {
        TRstTotalRow r;
        if (key)
            r.Id = int(*key);
        for (size_t i = 0; i < 6; ++i) {
            // One overflowing sum in any group drops the whole folded result.
            if (g[i].Overflow)
                return std::nullopt; // the engine's sum fails: the query reports it
            r.Sums[i] = g[i].Sum();
        }
        rows.push_back(r);
    }
    return rows;
}

// Adds the six HsTerms columns of each row: money debit and credit, common-unit debit and credit,
// then quantities. Null cells are skipped, so a column with no values keeps its initial figure.
TRstHistSums SumRstList(TDatabase &Db, const TRstSql &Sql, TDateTime D1, TDateTime D2)
{
    TQuery q;
    q.SetDatabase(&Db);
    ApplyRstConditions(q, TRstQueryKind::HsTerms, Sql, D1, D2);
    std::array<TFigure, 6> sums{};
    q.ForEachRow([&](const TSqliteStatement &St) {
        for (int i = 0; i < 6; ++i)
            if (!St.IsNull(i))
                sums[size_t(i)] += TFigure::Of(St.ColumnDouble(i));
        // Returning true keeps the iteration going to the last row.
        return true;
    });
    return {sums[0], sums[1], sums[2], sums[3], sums[4], sums[5]};
}

} // namespace zorbel
