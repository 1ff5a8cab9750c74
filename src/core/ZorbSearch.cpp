/*
 * Builds the SQL text and parameters for the ledger's searches and lists, and holds the small
 * matching rules the search windows use. PrepareHistFind edits a query whose text already exists:
 * it switches the second line between an indexed and a scanned form and writes the condition and
 * parameter into the third and fourth lines. BuildNotesQuery writes a whole grouped query of
 * notes. MarksQueryText gives the marks query, PrepareMarksQuery fills its account line and
 * period, and SumMarks then totals the open rows. LikePattern is shared by the notes search and
 * the notes list, so both escape the same characters, while the remaining functions work on plain
 * lists of names and on typed keys, with no database.
 */
#include "core/ZorbSearch.h"

#include "core/ZorbText.h"
#include "platform/dataset/Fields.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Money.h"
#include "platform/rtl/StrUtils.h"
#include "platform/sqltable/Query.h"

namespace zorbel {

// Built once, on the first call, and kept for the program's life; every caller gets a reference to
// the same list.
const QStringList &HistFindFieldNames()
{
    static const QStringList names = {U("Примеч."), U("Дата"),  U("Статья"), U("Приход"), U("Расход"),
                                      U("Цена"),    U("Курс"),  U("Кто"),    U("Где")};
    return names;
}

// The number fields form one continuous run from hfDt to hfRate. PrepareHistFind's numberColumns
// relies on the same run, since it indexes by field - hfDt.
bool IsHistNumberField(int field) { return field >= hfDt && field <= hfRate; }
bool HistFieldHasComparison(int field) { return field == hfDate || IsHistNumberField(field); }
bool HistFieldHasButton(int field) { return field == hfDate || field == hfItem || field == hfPerson || field == hfFirm; }

// A button field always counts as having a value to search for. A typed field has one only when
// its text is not empty, so an empty notes or number search counts as having none.
bool HistFindHasValue(int field, const THistFindValues &values)
{
    return HistFieldHasButton(field) || !values.Text.isEmpty();
}

// Lowercases the text and puts '^' before each '^', '%' and '_' so that LIKE takes them literally,
// then wraps the result in '%' to match anywhere. The escaped flag tells whether any '^' was
// added, so the caller adds escape '^' only then. Example: "50%_Off" gives "%50^%^_off%" with
// escaped true, and "rent" gives "%rent%" with escaped false.
QString LikePattern(const QString &text, bool *escaped)
{
    QString pattern;
    bool any = false;
    for (QChar c : AnsiLowerCase(text)) {
        if (c == QLatin1Char('^') || c == QLatin1Char('%') || c == QLatin1Char('_')) {
            pattern += QLatin1Char('^');
            any = true;
        }
        pattern += c;
    }
    if (escaped)
        *escaped = any;
    return QLatin1Char('%') + pattern + QLatin1Char('%');
}

void PrepareHistFind(TQuery &find, int field, const THistFindValues &values)
{
    static const char *const numberColumns[] = {"dt", "ct", "price", "rate"};
    // Only the first character of Op counts, and anything but =, > or < becomes =. For example,
    // ">=" searches as ">".
    QString op = values.Op.isEmpty() ? QStringLiteral("=") : values.Op.left(1);
    if (op != QLatin1String("=") && op != QLatin1String(">") && op != QLatin1String("<"))
        op = QStringLiteral("=");
    QString condition;
    QString paramLine = QStringLiteral(":p");
    // The query is closed before its text changes. Empty lines are added until there are four, so
    // the third and fourth SQL lines can be assigned.
    find.Close();
    QStringList &sql = find.SQL();
    while (sql.size() < 4)
        sql << QString();
    // Writes the condition and parameter lines. Each case calls it before binding, so the
    // parameters bound are the ones named in the new text; :p2 exists only for a date "=" search.
    auto setLines = [&] {
        sql[2] = condition;
        sql[3] = paramLine;
    };
    // The notes search folds and matches the note of every row in the
    // account's period: one pass over the table beats a key search that
    // fetches each row from elsewhere, so there the key columns are kept off
    // the index ("+"); the other searches match few rows through the key.
    const QString keyed = QStringLiteral("where id_account=:id and (date_real");
    const QString scanned = QStringLiteral("where +id_account=:id and (+date_real");
    // Switching back for every other field undoes the scanned form that an earlier notes search
    // left in the same query.
    if (field == hfNote)
        sql[1].replace(keyed, scanned);
    else
        sql[1].replace(scanned, keyed);
    switch (field) {
    case hfNote: {
        bool escaped = false;
        QString pattern = LikePattern(values.Text, &escaped);
        condition = QStringLiteral("lower(comment) like ");
        if (escaped)
            paramLine = QStringLiteral(":p  escape '^'");
        setLines();
        find.ParamByName(QStringLiteral("p"))->SetAsString(pattern);
        break;
    }
    case hfDate:
        // The day's rows at any time of it: "=" is the whole day, ">" after
        // its last moment, "<" before its first.
        condition = QStringLiteral("date_real") + (op == QLatin1String("=") ? QStringLiteral(" between ") : op);
        // With "=" the lines become "date_real between " and ":p and :p2", bound to the day's
        // start and end. With ">" they become "date_real>" and ":p", bound to the day's end.
        if (op == QLatin1String("="))
            paramLine = QStringLiteral(":p and :p2");
        setLines();
        if (op == QLatin1String(">")) {
            find.ParamByName(QStringLiteral("p"))->SetAsDayEnd(values.Date);
        } else {
            find.ParamByName(QStringLiteral("p"))->SetAsDayStart(values.Date);
            if (op == QLatin1String("="))
                find.ParamByName(QStringLiteral("p2"))->SetAsDayEnd(values.Date);
        }
        break;
    case hfItem:
        // Level 3 or 2 picks that column; any other level, 0 included, searches level1.
        condition = values.Level == 3 ? QStringLiteral("level3=")
                    : values.Level == 2 ? QStringLiteral("level2=") : QStringLiteral("level1=");
        setLines();
        find.ParamByName(QStringLiteral("p"))->SetAsSmallInt(values.Item);
        break;
    case hfPerson:
    case hfFirm:
        condition = field == hfPerson ? QStringLiteral("id_Person=") : QStringLiteral("id_Firm=");
        setLines();
        find.ParamByName(QStringLiteral("p"))->SetAsSmallInt(field == hfPerson ? values.Person : values.Firm);
        break;
    default: {
        const double value = StrToFloat(values.Text); // raises on a text that is no number
        // For example, hfPrice with ">" gives "price>" and ":p". The conversion runs before the
        // lines are written, so a text that fails to convert leaves the previous condition lines
        // in place.
        condition = QString::fromLatin1(numberColumns[field - hfDt]) + op;
        setLines();
        find.ParamByName(QStringLiteral("p"))->SetAsFloat(value);
        break;
    }
    }
}

// Finds the next name after selected that contains text, ignoring case, wrapping to the start and
// ending with selected itself, so a lone match returns selected. Example: {"Food", "Fuel", "Foot"}
// with selected 0 and "foo" gives 2; with selected 2 it gives 0. Returns -1 for an empty text, a
// selected outside the list, or no match.
int NextMatchingNode(const QStringList &texts, int selected, const QString &text)
{
    if (selected < 0 || selected >= texts.size() || text.isEmpty())
        return -1;
    const QString needle = AnsiLowerCase(text);
    auto matches = [&](int i) { return AnsiLowerCase(texts[i]).contains(needle); };
    for (int i = selected + 1; i < texts.size(); ++i)
        if (matches(i))
            return i;
    for (int i = 0; i <= selected; ++i)
        if (matches(i))
            return i;
    return -1;
}

// Prefers the first name that starts with the typed text over one that only contains it. For
// example, {"Car rent", "Rent"} with "rent" gives 1, and with "ent" gives 0. An empty typed text
// gives -1.
int FirstNodeByName(const QStringList &texts, const QString &typed)
{
    if (typed.isEmpty())
        return -1;
    const QString needle = AnsiLowerCase(typed);
    for (int i = 0; i < texts.size(); ++i)
        if (AnsiLowerCase(texts[i]).startsWith(needle))
            return i;
    for (int i = 0; i < texts.size(); ++i)
        if (AnsiLowerCase(texts[i]).contains(needle))
            return i;
    return -1;
}

// A minus is typed only at the start of the text or over a selection. A second minus or decimal
// separator gives ClearThenType when there is a selection and Drop when there is none. Characters
// below 32, such as backspace, and digits are typed; anything else is dropped.
TNumberKey NumberFieldKey(QChar key, const QString &text, int selStart, int selLength, QChar decimal)
{
    const bool selection = selLength > 0;
    // Comparison keys are reported before any check of the text, so they are never dropped.
    if (key == u'>' || key == u'<' || key == u'=')
        return TNumberKey::Comparison;
    if (key == u'-') {
        if (text.contains(u'-'))
            return selection ? TNumberKey::ClearThenType : TNumberKey::Drop;
        return selection || selStart == 0 ? TNumberKey::Type : TNumberKey::Drop;
    }
    if (key == decimal) {
        if (text.contains(decimal))
            return selection ? TNumberKey::ClearThenType : TNumberKey::Drop;
        return TNumberKey::Type;
    }
    if (key.unicode() < 32 || (key >= u'0' && key <= u'9'))
        return TNumberKey::Type;
    return TNumberKey::Drop;
}

QString TextNotFoundMessage(const QString &text)
{
    // An empty text gives the two fixed lines with an empty line between them.
    const QString quoted = text.isEmpty() ? QString() : QLatin1Char('"') + text + QLatin1Char('"');
    return U("Текст\n") + quoted + U("\nне найден.");
}

// For example, (3, 10) gives "3/10".
QString HitCounter(int row, int count) { return QStringLiteral("%1/%2").arg(row).arg(count); }

// Lists distinct notes with their counts over the period. The account and category are formatted
// into the text as integers, while the period and pattern are bound. The deepest category level
// given wins: Level3 of 1 or more, else Level2 of 1 or more, else a nonzero Level1. WholeBase
// ignores all three.
void BuildNotesQuery(TQuery &comm, const TNotesQuery &o)
{
    comm.Close();
    QStringList sql;
    sql << QStringLiteral("Select Comment, count(*) cnt from tb_hist where not comment is null")
        << QStringLiteral("and (date_real between :d1 and :d2)");
    if (o.OnlyCurrentAccount)
        sql << QStringLiteral("and id_account=%1").arg(o.Account);
    if (!o.WholeBase) {
        if (o.Level3 >= 1)
            sql << QStringLiteral("and level3=%1").arg(o.Level3);
        else if (o.Level2 >= 1)
            sql << QStringLiteral("and level2=%1").arg(o.Level2);
        else if (o.Level1 != 0)
            sql << QStringLiteral("and level1=%1").arg(o.Level1);
    }
    bool escaped = false;
    QString pattern;
    if (!o.Text.isEmpty()) {
        pattern = LikePattern(o.Text, &escaped);
        sql << QStringLiteral(" and lower(Comment) like :txt") + (escaped ? QStringLiteral(" escape '^'") : QString());
    }
    sql << QStringLiteral("group by Comment");
    comm.SQL() = sql;
    comm.ParamByName(QStringLiteral("d1"))->SetAsDayStart(o.Begin);
    comm.ParamByName(QStringLiteral("d2"))->SetAsDayEnd(o.End);
    // txt is bound only when its line was added, because the text names it only then.
    if (!o.Text.isEmpty())
        comm.ParamByName(QStringLiteral("txt"))->SetAsString(pattern);
}

// The names the list shows (the category levels, person, firm, the account
// and the other account of a transfer) come by left joins in the one query,
// read as each row is fetched; a missing name shows empty, as a lookup that
// finds nothing does. The account condition (line 2) is an integer the
// program formats; the period is bound.
QStringList MarksQueryText()
{
    return {QStringLiteral("Select h.*, i1.ITM Itm1, i2.ITM Itm2, i3.ITM Itm3, p.NAME Pers, f.FIRM Firm, "
                           "a.ACCOUNT Acnt, r.ACCOUNT Ac_Ref from tb_hist h "
                           "left join tb_items i1 on i1.ID_ITM=h.level1 left join tb_items i2 on i2.ID_ITM=h.level2 "
                           "left join tb_items i3 on i3.ID_ITM=h.level3 left join tb_person p on p.ID_PERSON=h.ID_Person "
                           "left join tb_firm f on f.ID_FIRM=h.ID_Firm left join tb_account a on a.ID_ACCOUNT=h.ID_Account "
                           "left join tb_account r on r.ID_ACCOUNT=h.Ref_Account"),
            QStringLiteral("where not h.B is null"), QString(),
            QStringLiteral("and (h.date_real between :d1 and :d2) "), QStringLiteral("order by h.date_real")};
}

// Rewrites only the third line, so the rest must be MarksQueryText's; padding to five lines only
// keeps that index valid on a shorter text. allAccounts empties the line; otherwise the line names
// the account.
void PrepareMarksQuery(TQuery &mark, bool allAccounts, int account, TDateTime begin, TDateTime end)
{
    mark.Close();
    QStringList &sql = mark.SQL();
    while (sql.size() < 5)
        sql << QString();
    sql[2] = allAccounts ? QString() : QStringLiteral("and h.id_account=%1").arg(account);
    mark.ParamByName(QStringLiteral("d1"))->SetAsDayStart(begin);
    mark.ParamByName(QStringLiteral("d2"))->SetAsDayEnd(end);
}

// Counts the rows and totals the four amount columns, converting each amount to units before
// adding, so the totals are sums of units as FormatMarkSum takes them. A column the data set lacks
// stays zero. The cursor is left on the first row.
TMarkTotals SumMarks(TDataSet &mark)
{
    TMarkTotals t;
    TField *dt = mark.FindField(QStringLiteral("Dt"));
    TField *ct = mark.FindField(QStringLiteral("Ct"));
    TField *qdt = mark.FindField(QStringLiteral("Qdt"));
    TField *qct = mark.FindField(QStringLiteral("Qct"));
    for (mark.First(); !mark.Eof(); mark.Next()) {
        ++t.Count;
        if (dt) t.Dt += MoneyToUnits(dt->AsFloat());
        if (ct) t.Ct += MoneyToUnits(ct->AsFloat());
        if (qdt) t.Qdt += MoneyToUnits(qdt->AsFloat());
        if (qct) t.Qct += MoneyToUnits(qct->AsFloat());
    }
    mark.First();
    return t;
}

// Converts the units back to money, formats it with group separators and two decimals, and trims
// leading and trailing spaces.
QString FormatMarkSum(int64_t units)
{
    return FormatFloat(QStringLiteral("#,##0.00"), UnitsToMoney(units)).trimmed();
}

} // namespace zorbel
