// Rates on the operations of one currency's accounts.
//
// A rates text file holds one date and rate a line, e.g.
//   Дата;Курс            header: begins with a word, skipped
//   15.01.2024;95,50     date, a separator, the rate
//   16.01.2024 USD 95.75 anything between date and rate is ignored
//   17.01.2024;1 000,50  blanks (no-break ones too) part the thousands
//   16.01.2024;1;95,75   a nominal of 1, then the rate
// The rate may use either decimal separator: "95.50" is 95,50, never 50.
// Every line that changes nothing is counted under its reason (TRateSkip).
#include "core/ZorbRates.h"

#include "platform/sqltable/Database.h"
#include "core/ZorbDm.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/DbfReader.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/sqltable/Sqlite.h"
#include "platform/system/SysFiles.h"
#include "platform/rtl/Money.h"
#include "platform/rtl/StrUtils.h"

#include <QStringDecoder>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace zorbel {
namespace {

// The accounts' identifiers as "1,4,7" for an "in (...)" list: integers the
// program formats itself, so the list is safe in the text; dates and rates
// are bound values.
QString IdList(const std::vector<int> &Ids)
{
    QStringList parts;
    for (int id : Ids)
        parts << QString::number(id);
    return parts.join(u',');
}

// A letter in the sense of the rates file: Latin letters and everything from
// U+00C0 up (the Russian letters of Windows-1251 and of UTF-8 alike).
bool IsLetter(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c.unicode() >= 0xC0;
}

bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// A blank that parts the thousands of a figure ("1 000,50"): the space and
// the no-break, narrow no-break and thin spaces.
bool IsGroupBlank(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || u == 0xA0 || u == 0x202F || u == 0x2009;
}

// The figures of a text as [From, To) spans: digits; then, after a lead of
// one to three digits, each blank followed by a group of exactly three
// digits; then a decimal separator and its digits. A blank that parts no
// thousands ("92,50 1") ends the figure.
struct TSpan {
    qsizetype From, To;
};
std::vector<TSpan> FigureSpans(const QString &t)
{
    std::vector<TSpan> spans;
    qsizetype i = 0;
    while (i < t.size()) {
        if (!IsDigit(t[i])) {
            ++i;
            continue;
        }
        const qsizetype from = i;
        while (i < t.size() && IsDigit(t[i]))
            ++i;
        const auto digit = [&](qsizetype k) { return k < t.size() && IsDigit(t[k]); };
        if (i - from <= 3) {
            for (;;) {
                qsizetype j = i;
                while (j < t.size() && IsGroupBlank(t[j]))
                    ++j;
                if (j == i || !digit(j) || !digit(j + 1) || !digit(j + 2) || digit(j + 3))
                    break;
                i = j + 3;
            }
        }
        if (i + 1 < t.size() && (t[i] == u',' || t[i] == u'.') && IsDigit(t[i + 1])) {
            ++i;
            while (i < t.size() && IsDigit(t[i]))
                ++i;
        }
        spans.push_back({from, i});
    }
    return spans;
}

// Operations of the accounts Ids on Date.
int64_t CountDay(TDm &dm, const QString &ids, TDateTime Date)
{
    TSqliteStatement st(dm.Db.Db(),
                        QStringLiteral("select count(*) from tb_hist where id_account in (%1) and date_real=?1").arg(ids));
    st.BindInt(1, int64_t(std::trunc(Date)));
    return st.Step() ? st.ColumnInt(0) : 0;
}

int WriteDay(TDm &dm, const QString &ids, TDateTime Date, double Rate)
{
    TSqliteStatement st(dm.Db.Db(),
                        QStringLiteral("update tb_hist set rate=?1 where id_account in (%1) and date_real=?2").arg(ids));
    st.BindDouble(1, Rate);
    st.BindInt(2, int64_t(std::trunc(Date)));
    st.Step();
    return int(dm.Db.Db().Changes());
}

} // namespace

namespace {

// Reads a rates file within its bound; on failure Error names the file and why.
bool ReadRatesFile(const QString &FileName, QByteArray &Bytes, QString &Error)
{
    const TReadResult read = ReadWholeFile(FileName, ReadBound::RatesFile, Bytes);
    if (read.Ok())
        return true;
    Error = QString::fromUtf8("Не удалось прочитать файл ") + ShownName(FileName) + u'\r' + ReadFaultText(read);
    return false;
}

} // namespace

namespace {

// Whether a rate read from text or a table can be taken; a positive one
// below RateMin is counted in TooSmall (optional).
bool TakeRate(double Rate, bool *TooSmall)
{
    if (TooSmall)
        *TooSmall = std::isfinite(Rate) && Rate > 0 && Rate < RateMin;
    return RateInRange(Rate);
}

} // namespace

bool ReadRate(const QString &Text, double &Rate, bool *TooSmall)
{
    if (TooSmall)
        *TooSmall = false;
    QString t = Text.trimmed();
    const QChar sep = FormatSettings().DecimalSeparator;
    t.replace(u',', sep).replace(u'.', sep);
    double v = 0;
    if (t.isEmpty() || !TryStrToFloat(t, v) || !TakeRate(v, TooSmall))
        return false;
    Rate = v;
    return true;
}

std::vector<int> CurrencyAccounts(TDm &dm, const QString &Currency)
{
    // The currency is a bound value: a name with a quote in it finds its
    // accounts like any other.
    dm.Db.ReleaseStatements();
    TSqliteStatement st(dm.Db.Db(), QStringLiteral("select id_account from tb_account where currency=?1 order by 1"));
    st.BindText(1, Currency);
    std::vector<int> ids;
    while (st.Step())
        ids.push_back(int(st.ColumnInt(0)));
    return ids;
}

QString AccountCountText(int Count)
{
    return CountText(Count, U("счёт"), U("счёта"), U("счетов")) + u' ';
}

int SetDayRate(TDm &dm, const std::vector<int> &Ids, TDateTime Date, double Rate)
{
    if (Ids.empty())
        return 0;
    dm.Db.ReleaseStatements();
    return WriteDay(dm, IdList(Ids), Date, Rate);
}

namespace {

// A minus as files write it: the hyphen, the minus sign and the dashes.
bool IsMinus(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'-' || u == 0x2212 || (u >= 0x2010 && u <= 0x2014) || u == 0xFE63 || u == 0xFF0D;
}

bool IsQuote(QChar c) { return c == u'"' || c == u'\'' || c == QChar(0xAB) || c == QChar(0xBB); }

// What stands between two figures when they are one spoilt figure rather
// than two: one point or comma ("1.000,50"), blanks that part no thousands
// ("1 0000"), or letters glued to both ("1e3").
bool SpoiltJoin(QStringView gap)
{
    if (gap.size() == 1 && (gap[0] == u'.' || gap[0] == u','))
        return true;
    return !gap.isEmpty() && (std::all_of(gap.begin(), gap.end(), IsGroupBlank) ||
                              std::all_of(gap.begin(), gap.end(), [](QChar c) { return c.isLetter(); }));
}

} // namespace

TRateSkip ParseRateLine(const QString &Line, TDayRate &Day)
{
    const QString line = Line.trimmed();
    if (line.isEmpty())
        return TRateSkip::Blank;
    const QChar dateSep = FormatSettings().DateSeparator;
    const qsizetype start = line[0] == u'"' ? 1 : 0; // a date in quotes, as a spreadsheet may save it
    qsizetype i = start;
    while (i < line.size() && (IsDigit(line[i]) || line[i] == dateSep))
        ++i;
    if (i == line.size())
        return i == start ? TRateSkip::NoDate : TRateSkip::NoRate;
    if (IsLetter(line[i]) && !IsMinus(line[i]))
        return i == start ? TRateSkip::NoDate : TRateSkip::BadDate; // a header, or a date run into a word
    const QString dateText = line.mid(start, i - start).trimmed();
    if (dateText.isEmpty())
        return TRateSkip::NoDate;
    TDateTime date = 0;
    if (!TryStrToDate(dateText, date) || !(date > 0))
        return TRateSkip::BadDate;
    // The character after the date parts it from the rest; a minus there
    // may as well be the rate's sign, and a rate is never taken positive
    // when it may be negative.
    const bool minusAfterDate = IsMinus(line[i]);
    const QString rest = line.mid(i + 1).trimmed();
    const std::vector<TSpan> spans = FigureSpans(rest);
    if (spans.empty())
        return TRateSkip::NoRate;
    // The rate is the one figure after the date, read whole with its
    // thousands blanks, or the second of "1;92,50" (a nominal of 1, as rate
    // tables are saved). Other figures beside it cannot be told from the
    // rate, and taking the last would store the wrong one; a figure spoilt
    // by a stray sign or letter is not guessed at either.
    for (size_t k = 1; k < spans.size(); ++k)
        if (SpoiltJoin(QStringView(rest).mid(spans[k - 1].To, spans[k].From - spans[k - 1].To)))
            return TRateSkip::NotAFigure;
    if (spans.size() > 2 ||
        (spans.size() == 2 && QStringView(rest).mid(spans[0].From, spans[0].To - spans[0].From) != u"1"))
        return TRateSkip::Several;
    const TSpan rate = spans.back();
    // The sign: a minus before (blanks and quotes between) or after the
    // figure, or brackets around it.
    bool negative = false, word = false;
    qsizetype b = rate.From;
    while (b > 0 && (IsGroupBlank(rest[b - 1]) || IsQuote(rest[b - 1])))
        --b;
    if (b > 0 ? IsMinus(rest[b - 1]) || rest[b - 1] == u'(' : minusAfterDate)
        negative = true;
    for (qsizetype a = rate.To; a < rest.size(); ++a) {
        const QChar c = rest[a];
        if (IsMinus(c) || c == u')')
            negative = true;
        else if (!(IsGroupBlank(c) || IsQuote(c) || c == u';' || c == u'\t' || c == u'|' || c == u','))
            word = true;
    }
    if (negative)
        return TRateSkip::Negative;
    if (word)
        return TRateSkip::Word;
    QString number = rest.mid(rate.From, rate.To - rate.From);
    number.removeIf(IsGroupBlank);
    double value = 0;
    if (!ReadRate(number, value)) {
        QString t = number;
        t.replace(u',', u'.');
        return t.toDouble() == 0 ? TRateSkip::Zero : TRateSkip::OutOfRange;
    }
    Day.Date = date;
    Day.Rate = value;
    return TRateSkip::None;
}

int TRatesImport::SkippedCount() const
{
    int n = 0;
    for (int r = int(TRateSkip::NoDate); r < int(TRateSkip::Count); ++r)
        n += int(Skipped[r].size());
    return n;
}

QString TRatesImport::Report(bool Records) const
{
    static const char *const reasons[] = {
        "", "", "нет даты в начале (заголовок или текст)", "дата не читается", "нет курса после даты",
        "курс не читается как одно число", "после курса слово или лишний знак",
        "несколько чисел после даты, и не ясно, какое из них курс", "курс равен нулю", "курс отрицательный",
        "курс вне допустимых пределов", "день указан ещё раз ниже, взят курс последней строки этого дня",
        "на эту дату нет операций счетов этой валюты"};
    QString text = U("Изменены курсы для ") + CountText(Changed, U("дня"), U("дней"), U("дней"));
    const int skipped = SkippedCount();
    if (skipped == 0)
        return text;
    text += (Records ? U("\rПропущено записей: ") : U("\rПропущено строк: ")) + QString::number(skipped);
    for (int r = int(TRateSkip::NoDate); r < int(TRateSkip::Count); ++r) {
        const std::vector<int> &lines = Skipped[r];
        if (lines.empty())
            continue;
        QStringList numbers;
        for (size_t k = 0; k < lines.size() && k < 5; ++k)
            numbers << QString::number(lines[k]);
        text += U("\r– ") + QString::fromUtf8(reasons[r]) + U(": ") + QString::number(lines.size()) + U(" (") +
                (Records ? U("записи ") : U("строки ")) + numbers.join(U(", ")) +
                (lines.size() > 5 ? QStringLiteral("…") : QString()) + u')';
        if (r == int(TRateSkip::OutOfRange))
            text += u' ' + RateRangeMessage();
    }
    return text;
}

void ApplyRates(TDm &dm, const std::vector<int> &Ids, const std::vector<TDayRate> &Days,
                const std::vector<int> &Lines, TRatesImport &Result)
{
    Result.Changed = 0;
    if (Ids.empty() || Days.empty())
        return;
    const QString ids = IdList(Ids);
    std::vector<int> none;
    try {
        TTransactionScope tr(dm.Db);
        for (size_t k = 0; k < Days.size(); ++k) {
            if (CountDay(dm, ids, Days[k].Date) > 0) {
                WriteDay(dm, ids, Days[k].Date, Days[k].Rate);
                ++Result.Changed;
            } else {
                none.push_back(Lines[k]);
            }
        }
        tr.Commit();
    } catch (const Exception &e) {
        // Rolled back: nothing was changed, and the user is told so.
        Result.Changed = 0;
        Result.Error = U("Курсы не записаны: ") + e.Message();
        return;
    }
    std::vector<int> &skipped = Result.Skipped[int(TRateSkip::NoOperations)];
    skipped.insert(skipped.end(), none.begin(), none.end());
}

namespace {

// Collects the readable days in file order, one a day: a day given again
// takes the later rate, and its earlier line counts as Repeated.
class TDayList {
public:
    void Add(const TDayRate &day, int line, TRatesImport &result)
    {
        const auto [it, fresh] = at_.try_emplace(int64_t(std::trunc(day.Date)), days_.size());
        if (fresh) {
            days_.push_back(day);
            lines_.push_back(line);
            return;
        }
        result.Skipped[int(TRateSkip::Repeated)].push_back(lines_[it->second]);
        days_[it->second] = day;
        lines_[it->second] = line;
    }
    void Apply(TDm &dm, const std::vector<int> &Ids, TRatesImport &result)
    {
        std::sort(result.Skipped[int(TRateSkip::Repeated)].begin(), result.Skipped[int(TRateSkip::Repeated)].end());
        ApplyRates(dm, Ids, days_, lines_, result);
    }

private:
    std::map<int64_t, size_t> at_;
    std::vector<TDayRate> days_;
    std::vector<int> lines_;
};

} // namespace

TRatesImport ImportRatesText(TDm &dm, const std::vector<int> &Ids, const QString &FileName)
{
    TRatesImport result;
    QByteArray bytes;
    if (!ReadRatesFile(FileName, bytes, result.Error))
        return result;
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = Win1251ToUnicode(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    TDayList days;
    int number = 0;
    for (const QString &line : text.split(u'\n')) {
        ++number;
        TDayRate d;
        const TRateSkip skip = ParseRateLine(line, d);
        if (skip == TRateSkip::None)
            days.Add(d, number, result);
        else if (skip != TRateSkip::Blank)
            result.Skipped[int(skip)].push_back(number);
    }
    days.Apply(dm, Ids, result);
    return result;
}

TRatesImport ImportRatesDbf(TDm &dm, const std::vector<int> &Ids, const QString &FileName)
{
    TRatesImport result;
    QByteArray bytes;
    if (!ReadRatesFile(FileName, bytes, result.Error))
        return result;
    const TDbfReader table(bytes);
    if (!table.Ok()) {
        result.Error =
            QString::fromUtf8("Файл повреждён или не является таблицей dBASE (%1):\r%2").arg(table.Error(), FileName);
        return result;
    }
    const auto &fields = table.Fields();
    if (fields.size() < 2 || !std::strchr("DT", fields.front().Type) || !std::strchr("NFBY", fields.back().Type)) {
        result.Error = QString::fromUtf8("В таблице нужны дата в первом поле и курс в последнем:\r") + FileName;
        return result;
    }
    TDayList days;
    for (int i = 0; i < table.RecordCount(); ++i) {
        if (table.Deleted(i))
            continue;
        const Variant date = table.Value(i, 0);
        const Variant rate = table.Value(i, int(fields.size()) - 1);
        // A record without a date names no day (read as day 0 it would reach
        // operations dated 30.12.1899), and a blank rate or one not above 0
        // would make every у.е. figure of its day infinite or of the wrong
        // sign, one below RateMin too large to sum: such a record is
        // skipped and counted, as the same rate in a text file is.
        TRateSkip skip = TRateSkip::None;
        if (date.IsNull() || !(date.AsDate() > 0))
            skip = TRateSkip::NoDate;
        else if (rate.IsNull())
            skip = TRateSkip::NoRate;
        else if (rate.AsDouble() == 0)
            skip = TRateSkip::Zero;
        else if (rate.AsDouble() < 0)
            skip = TRateSkip::Negative;
        else if (!TakeRate(rate.AsDouble(), nullptr))
            skip = TRateSkip::OutOfRange;
        if (skip == TRateSkip::None)
            days.Add({std::trunc(date.AsDate()), rate.AsDouble()}, i + 1, result);
        else
            result.Skipped[int(skip)].push_back(i + 1);
    }
    days.Apply(dm, Ids, result);
    return result;
}

} // namespace zorbel
