// Reading of delimited import files (see ZorbImpParse.h).
#include "analysis/ZorbImpParse.h"

#include "platform/rtl/CodePages.h"
#include "platform/rtl/Money.h"
#include "platform/rtl/StrUtils.h"

#include <QStringDecoder>
#include <algorithm>
#include <charconv>
#include <string>

namespace zorbel {

const std::array<QString, icColumnCount> ImportFieldNames = {
    QStringLiteral("Дата"),     QStringLiteral("Статья1"),  QStringLiteral("Статья2"), QStringLiteral("Статья3"),
    QStringLiteral("Приход"),   QStringLiteral("Расход"),   QStringLiteral("Цена"),    QStringLiteral("Кол-во +"),
    QStringLiteral("Кол-во -"), QStringLiteral("Примеч."),  QStringLiteral("Кто"),     QStringLiteral("Где"),
    QStringLiteral("Курс"),     QStringLiteral("---"),
};

namespace {

QChar FirstChar(const QString &text) { return text.isEmpty() ? QChar() : text.at(0); }

bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Reads one field starting at pos; pos ends on the separator after it (or
// the line's end). A field opening with a quote runs to its closing quote;
// text between that quote and the separator is kept as it stands.
QString ReadField(QStringView line, QChar sep, qsizetype &pos)
{
    const qsizetype n = line.size();
    if (pos < n && line[pos] == u'"') {
        QString field;
        qsizetype i = pos + 1;
        while (i < n) {
            if (line[i] == u'"') {
                if (i + 1 < n && line[i + 1] == u'"') {
                    field += u'"';
                    i += 2;
                    continue;
                }
                ++i; // the closing quote
                break;
            }
            // A line break inside the quotes is a line of the cell (a
            // spreadsheet's Alt+Enter, a long bank description): one blank
            // stands for it, as names and notes are single lines.
            if (line[i] == u'\r' || line[i] == u'\n') {
                if (line[i] == u'\r' && i + 1 < n && line[i + 1] == u'\n')
                    ++i;
                ++i;
                field += u' ';
                continue;
            }
            field += line[i++];
        }
        const qsizetype end = sep.isNull() ? n : line.indexOf(sep, i);
        const qsizetype stop = end < 0 ? n : end;
        field += line.mid(i, stop - i);
        pos = stop;
        return field;
    }
    const qsizetype end = sep.isNull() ? n : line.indexOf(sep, pos);
    const qsizetype stop = end < 0 ? n : end;
    QString field = line.mid(pos, stop - pos).toString();
    pos = stop;
    return field;
}

} // namespace

TImportFormat TImportFormat::FromTexts(const QString &csv, const QString &num, const QString &date, int order,
                                       const QString &itm)
{
    TImportFormat f;
    f.FieldSep = FirstChar(csv);
    if (f.FieldSep == u't')
        f.FieldSep = u'\t';
    f.DecimalChar = FirstChar(num);
    f.DateSep = FirstChar(date);
    f.DateOrder = order >= idoDayMonthYear && order <= idoMonthDayYear ? order : idoDayMonthYear;
    f.ItemSep = FirstChar(itm);
    return f;
}

void SplitImportFields(QStringView line, QChar sep, std::vector<QString> &fields)
{
    fields.clear();
    qsizetype pos = 0;
    for (;;) {
        fields.push_back(ReadField(line, sep, pos));
        if (pos >= line.size())
            break;
        ++pos; // past the separator; a line ending in one has an empty last field
        if (pos == line.size()) {
            fields.emplace_back();
            break;
        }
    }
}

bool ImportQuoteOpenAfter(QStringView line, QChar sep, bool open)
{
    // The states of ReadField: at a field's start, inside quotes, or in a
    // field read as it stands (quotes there are text).
    enum { Start, Quoted, Plain } state = open ? Quoted : Start;
    const qsizetype n = line.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = line[i];
        if (state == Quoted) {
            if (c != u'"')
                continue;
            if (i + 1 < n && line[i + 1] == u'"')
                ++i; // a doubled quote stands for one
            else
                state = Plain;
        } else if (!sep.isNull() && c == sep) {
            state = Start;
        } else if (state == Start && c == u'"') {
            state = Quoted;
        } else {
            state = Plain;
        }
    }
    return state == Quoted;
}

QString SplitImportField(int N, QStringView line, QChar sep)
{
    if (sep.isNull() || N < 1)
        return {};
    std::vector<QString> fields;
    SplitImportFields(line, sep, fields);
    return size_t(N) <= fields.size() ? fields[size_t(N - 1)] : QString();
}

namespace {

// A time of day as files write it: hours and minutes, perhaps seconds and
// their fraction ("9:05", "14:35", "00:00:00", "23:59:59.123").
bool IsTimeOfDay(QStringView t)
{
    const QList<QStringView> parts = t.split(u':');
    if (parts.size() < 2 || parts.size() > 3)
        return false;
    const int limits[] = {23, 59, 59};
    for (qsizetype k = 0; k < parts.size(); ++k) {
        QStringView p = parts[k];
        if (k == 2) {
            const qsizetype dot = std::max(p.indexOf(u'.'), p.indexOf(u','));
            if (dot >= 0) {
                const QStringView frac = p.mid(dot + 1);
                if (frac.isEmpty() || !std::all_of(frac.begin(), frac.end(), IsDigit))
                    return false;
                p = p.left(dot);
            }
        }
        if (p.isEmpty() || p.size() > 2 || (k > 0 && p.size() != 2) || !std::all_of(p.begin(), p.end(), IsDigit) ||
            p.toInt() > limits[k])
            return false;
    }
    return true;
}

} // namespace

TDateTime ParseImportDate(QStringView text, QChar sep, int order, bool *unreadable)
{
    const auto fail = [&](bool bad) {
        if (unreadable)
            *unreadable = bad;
        return TDateTime(0);
    };
    QStringView t = text.trimmed();
    if (t.isEmpty())
        return fail(false);
    if (sep.isNull())
        return fail(true);
    // A time of day after the date ("07.05.2026 14:35", "2026-05-07T14:35:00"),
    // as card and bank exports write it: the operation's day is the date's,
    // the time is checked and dropped, as the ledger books days.
    for (qsizetype i = 1; i + 1 < t.size(); ++i) {
        const bool isoT = (t[i] == u'T' || t[i] == u't') && IsDigit(t[i - 1]) && IsDigit(t[i + 1]);
        if ((t[i].isSpace() && !sep.isSpace()) || isoT) {
            if (!IsTimeOfDay(t.mid(i + 1).trimmed()))
                return fail(true);
            t = t.left(i).trimmed();
            break;
        }
    }
    const QList<QStringView> parts = t.split(sep);
    if (parts.size() != 3)
        return fail(true); // a missing or an extra part: never a guessed year
    int value[3];
    for (int i = 0; i < 3; ++i) {
        const QStringView p = parts[i].trimmed();
        if (p.isEmpty() || p.size() > 4)
            return fail(true);
        for (QChar c : p)
            if (!IsDigit(c))
                return fail(true);
        value[i] = p.toInt();
    }
    int day = value[0], month = value[1], year = value[2];
    if (order == idoYearMonthDay) {
        year = value[0];
        day = value[2];
    } else if (order == idoMonthDayYear) {
        month = value[0];
        day = value[1];
    }
    if (day < 1 || day > 31 || month < 1 || month > 12)
        return fail(true);
    if (year < 1000)
        year += 2000;
    TDateTime result = 0;
    if (!TryEncodeDate(year, month, day, result) || result <= 0)
        return fail(true);
    if (unreadable)
        *unreadable = false;
    return result;
}

namespace {

// A minus as files write it: the hyphen, the minus sign, and the dashes a
// word processor makes of a typed hyphen.
bool IsMinus(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'-' || u == 0x2212 || u == 0x2010 || u == 0x2012 || u == 0x2013 || u == 0xFE63 || u == 0xFF0D;
}

bool IsQuote(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'"' || u == u'\'' || u == 0xAB || u == 0xBB || (u >= 0x2018 && u <= 0x201F);
}

// Letters a reader takes for digits when they stand glued to them ("1ОО"):
// O and o in Latin, Cyrillic and Greek, l and I, З and з.
bool LooksLikeDigit(QChar c)
{
    static const QString lookalikes = QStringLiteral("OoОоΟοlIЗз");
    return lookalikes.contains(c);
}

// A character as a reason names it: a blank in words, any other quoted.
QString Shown(QChar c, const char16_t *blank) { return c.isSpace() ? QString::fromUtf16(blank) : QStringLiteral("«%1»").arg(c); }

// The digits of a figure between its first and last digit: integer digits
// in groups, the decimal character, the fraction. Empty Why: read.
struct TFigureDigits {
    QString Int, Frac;
    QString Why;
};

TFigureDigits ReadDigits(QStringView t, QChar decimalChar)
{
    TFigureDigits d;
    QChar groupSep;        // the kind of group separator seen (a blank for any blank)
    std::vector<int> groups{0};
    bool decimal = false;
    for (qsizetype i = 0; i < t.size() && d.Why.isEmpty(); ++i) {
        const QChar c = t[i];
        if (IsDigit(c)) {
            (decimal ? d.Frac : d.Int) += c;
            if (!decimal)
                ++groups.back();
        } else if (c == decimalChar) {
            if (decimal)
                d.Why = QStringLiteral("В нём два десятичных разделителя.");
            decimal = true;
        } else if (!decimal && (c.isSpace() || c == u'\'' || c == QChar(0x2019) || c == u'.' || c == u',')) {
            const QChar kind = c.isSpace() ? QChar(u' ') : c;
            while (c.isSpace() && i + 1 < t.size() && t[i + 1].isSpace())
                ++i; // a run of blanks parts two groups as one blank does
            if (!groupSep.isNull() && groupSep != kind)
                d.Why = QStringLiteral("Разряды разделены разными знаками.");
            else if (i + 1 >= t.size() || !IsDigit(t[i + 1]))
                d.Why = QStringLiteral("После %1 нет цифр.").arg(Shown(c, u"пробела"));
            groupSep = kind;
            groups.push_back(0);
        } else {
            d.Why = c.isLetter() ? QStringLiteral("Между цифрами стоят буквы.")
                                 : QStringLiteral("Между цифрами стоит %1.").arg(Shown(c, u"пробел"));
        }
    }
    if (d.Why.isEmpty() && groups.size() > 1) {
        // Grouped thousands: a lead of one to three digits (never 0), then
        // groups of three. Anything else is no grouping ("12 50", "0.500",
        // "12345.678"), and taking the separator out would make the figure
        // a hundred or a thousand times larger.
        bool thousands = groups.front() >= 1 && groups.front() <= 3 && !d.Int.startsWith(u'0');
        for (size_t g = 1; g < groups.size(); ++g)
            thousands = thousands && groups[g] == 3;
        if (!thousands)
            d.Why = QStringLiteral("%1 между цифрами не отделяет тысячи.").arg(Shown(groupSep, u"Пробел"));
    }
    return d;
}

// Checks what stands around the figure (before it: from, to the first
// digit; after it: from the last digit): blanks, quotes, currency words and
// signs, and at most one sign of the figure. Sets Negative or Why.
void ReadSurround(QStringView before, QStringView after, TImportFigure &f)
{
    int signs = 0, open = 0, close = 0;
    const auto part = [&](QStringView t, bool leading) {
        for (qsizetype i = 0; i < t.size() && f.Why.isEmpty(); ++i) {
            const QChar c = t[i];
            if (c.isSpace() || IsQuote(c) || c.category() == QChar::Symbol_Currency) {
            } else if (IsMinus(c)) {
                ++signs;
                f.Negative = true;
            } else if (c == u'+' && leading) {
                ++signs;
            } else if (c == (leading ? u'(' : u')')) {
                ++(leading ? open : close);
            } else if (c.isLetter()) {
                // A word glued to the digits that reads as digits ("1ОО")
                // is part of the figure, not a currency word.
                qsizetype j = i;
                while (j < t.size() && t[j].isLetter())
                    ++j;
                const bool glued = leading ? j == t.size() : i == 0;
                if (glued && std::all_of(t.begin() + i, t.begin() + j, LooksLikeDigit))
                    f.Why = QStringLiteral("К цифрам приписаны буквы, похожие на цифры.");
                i = j - 1;
            } else if (c == u'.' && i > 0 && t[i - 1].isLetter()) {
                // the point of an abbreviation ("руб.")
            } else {
                f.Why = QStringLiteral("В нём лишний знак %1.").arg(Shown(c, u"пробел"));
            }
        }
    };
    part(before, true);
    part(after, false);
    if (f.Why.isEmpty() && open != close)
        f.Why = QStringLiteral("Скобка без пары.");
    signs += open;
    f.Negative = f.Negative || open > 0;
    if (f.Why.isEmpty() && signs > 1)
        f.Why = QStringLiteral("У числа больше одного знака.");
}

// Why a cell without a digit 0-9 is no figure; empty for a blank cell or a
// placeholder that stands for "no value" ("-", "—", "*", "н/д", "n/a",
// "нет"). Digits of another script ("１２", "١٢") and words ("сто") are not
// read, and a cell holding them is not taken for an empty one either: the
// line would be booked without the figure the file gives.
QString NoFigureWhy(QStringView text)
{
    QString letters;
    for (QChar c : text) {
        if (c.isDigit())
            return QStringLiteral("Цифры не те: число пишется цифрами 0–9.");
        if (c.isLetter())
            letters += c.toLower();
    }
    static const QStringList placeholders = {QStringLiteral("нд"), QStringLiteral("na"), QStringLiteral("нет"),
                                             QStringLiteral("none"), QStringLiteral("null"), QStringLiteral("nan"),
                                             QStringLiteral("x"), QStringLiteral("х")};
    if (letters.isEmpty() || placeholders.contains(letters))
        return {};
    return QStringLiteral("В ячейке нет цифр 0–9.");
}

} // namespace

TImportFigure ReadImportFigure(QStringView text, QChar decimalChar)
{
    TImportFigure f;
    qsizetype first = 0, last = text.size();
    while (first < text.size() && !IsDigit(text[first]))
        ++first;
    while (last > first && !IsDigit(text[last - 1]))
        --last;
    if (first == text.size()) {
        f.Why = NoFigureWhy(text);
        return f; // no digit: no value ("", "-", "н/д"), or a cell no figure can be read from
    }
    f.Digits = true;
    if (decimalChar.isNull()) {
        f.Why = QStringLiteral("Не задан десятичный разделитель.");
        return f;
    }
    // A decimal character next to the outer digits belongs to the figure
    // (",50", "12,").
    if (first > 0 && text[first - 1] == decimalChar)
        --first;
    if (last < text.size() && text[last] == decimalChar)
        ++last;
    const TFigureDigits d = ReadDigits(text.mid(first, last - first), decimalChar);
    f.Why = d.Why;
    if (f.Why.isEmpty())
        ReadSurround(text.left(first), text.mid(last), f);
    if (!f.Why.isEmpty()) {
        f.Negative = false;
        return f;
    }
    QString frac = d.Frac;
    while (frac.endsWith(u'0'))
        frac.chop(1);
    f.Decimals = int(frac.size());
    // Int and frac hold only the digits 0-9: read in ASCII, the nearest
    // double as Qt's reading gives, without its conversion of the text.
    std::string digits;
    digits.reserve(size_t(d.Int.size() + frac.size() + 3));
    digits += '0';
    for (QChar c : d.Int)
        digits += char(c.unicode());
    digits += '.';
    for (QChar c : frac)
        digits += char(c.unicode());
    digits += '0';
    double value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    const bool ok = error == std::errc() && end == digits.data() + digits.size();
    if (!ok || !MoneyInRange(value)) {
        f.Why = MoneyRangeMessage();
        f.Negative = false;
        return f;
    }
    f.Value = value;
    return f;
}

void SplitItemPath(std::array<QString, 3> &names, QChar sep)
{
    if (sep.isNull())
        return;
    int given = 0, which = 0;
    for (int k = 0; k < 3; ++k)
        if (!names[size_t(k)].isEmpty()) {
            ++given;
            which = k;
        }
    if (given != 1)
        return;
    QStringView copy(names[size_t(which)]);
    if (copy.startsWith(sep))
        copy = copy.mid(1);
    const qsizetype first = copy.indexOf(sep);
    if (first < 0)
        return;
    const QStringView rest = copy.mid(first + 1);
    const qsizetype second = rest.indexOf(sep);
    // Each piece is trimmed: a path written "Еда : Хлеб" names the categories
    // "Еда" and "Хлеб"; untrimmed, the blanks would miss them and the import
    // would create look-alike categories with blanks in their names.
    std::array<QString, 3> split;
    split[0] = copy.left(first).trimmed().toString();
    split[1] = (second < 0 ? rest : rest.left(second)).trimmed().toString();
    split[2] = second < 0 ? QString() : rest.mid(second + 1).trimmed().toString();
    names = split;
}

QStringList ImportListNames(const QString &impList)
{
    QStringList names;
    if (!impList.isEmpty()) {
        // Room for the fields not listed, which come after.
        int room = MaxImportColumns - icSkip;
        for (const QString &piece : impList.split(u';')) {
            bool ok = false;
            const int index = piece.toInt(&ok);
            if (!ok || index < 0 || index >= icColumnCount)
                continue;
            const QString &name = ImportFieldNames[size_t(index)];
            if (index == icSkip || !names.contains(name)) {
                if (room-- == 0)
                    break;
                names.append(name);
            }
        }
    }
    for (int i = 0; i < icSkip; ++i)
        if (!names.contains(ImportFieldNames[size_t(i)]))
            names.append(ImportFieldNames[size_t(i)]);
    return names;
}

QString ImportListText(const QStringList &names)
{
    QStringList pieces;
    for (const QString &name : names) {
        for (int i = 0; i < icColumnCount; ++i)
            if (ImportFieldNames[size_t(i)] == name) {
                pieces.append(QString::number(i));
                break;
            }
    }
    return pieces.join(u';');
}

int FindColumnPosition(const QStringList &names, const QString &name) { return int(names.indexOf(name)); }

void ParseImportDelims(const QString &text, TImportDelims &delims)
{
    if (text.isEmpty())
        return; // nothing remembered yet: the defaults stand
    const QStringList pieces = text.split(QChar(1));
    delims.Num = pieces[0];
    if (pieces.size() > 1)
        delims.Date = pieces[1];
    if (pieces.size() > 2) {
        bool ok = false;
        const int order = pieces[2].toInt(&ok);
        if (ok && order >= idoDayMonthYear && order <= idoMonthDayYear)
            delims.DateOrder = order;
        else if (!ok)
            delims.DateOrder = 0;
    }
    if (pieces.size() == 4 && !pieces[3].isEmpty())
        delims.Itm = pieces[3];
}

QString ImportDelimsText(const TImportDelims &delims)
{
    const QChar sep(1);
    return delims.Num + sep + delims.Date + sep + QString::number(delims.DateOrder) + sep + delims.Itm;
}

namespace {

// A character that no line of a delimited text holds: the control
// characters but TAB, the Unicode line and paragraph separators (which the
// memo would take for line breaks), and the replacement character that a
// decoder puts for a byte sequence it cannot read. (A surrogate without its
// pair is damage too; the caller sees pairs.)
bool IsDamage(QChar c)
{
    const char16_t u = c.unicode();
    return (u < 0x20 && u != u'\t') || u == 0x7F || (u >= 0x80 && u < 0xA0) || u == 0x2028 || u == 0x2029 ||
           u == 0xFFFD;
}

// The text of the bytes and the encoding it was read in: UTF-16 or UTF-8 by
// their byte-order mark (dropped), UTF-8 when the bytes are valid UTF-8
// holding non-ASCII characters, Windows-1251 otherwise.
QString DecodeText(const QByteArray &bytes, TImportEncoding &encoding)
{
    const QByteArrayView view(bytes);
    const auto decode = [&](QStringDecoder::Encoding e, qsizetype skip) {
        QStringDecoder decoder(e, QStringDecoder::Flag::Stateless);
        return QString(decoder(view.sliced(skip)));
    };
    if (view.startsWith("\xFF\xFE")) {
        encoding = TImportEncoding::Utf16;
        return decode(QStringDecoder::Utf16LE, 2);
    }
    if (view.startsWith("\xFE\xFF")) {
        encoding = TImportEncoding::Utf16;
        return decode(QStringDecoder::Utf16BE, 2);
    }
    if (view.startsWith("\xEF\xBB\xBF")) {
        encoding = TImportEncoding::Utf8;
        return decode(QStringDecoder::Utf8, 3);
    }
    const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii)
        return QString::fromLatin1(bytes);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString utf8 = decoder(bytes);
    if (!decoder.hasError()) {
        encoding = TImportEncoding::Utf8;
        return utf8;
    }
    return Win1251ToUnicode(bytes);
}

} // namespace

TImportText DecodeImportFile(const QByteArray &bytes)
{
    TImportText result;
    if (bytes.size() > MaxImportFileBytes) {
        result.Error = QStringLiteral("Файл слишком велик для импорта (больше %1 МБ).")
                           .arg(MaxImportFileBytes / (1024 * 1024));
        return result;
    }
    const QString text = DecodeText(bytes, result.Encoding);
    int readable = 0, damagedLines = 0; // blank ones with control characters count as damaged
    qsizetype damageChars = 0, textChars = 0;
    qsizetype start = 0;
    const qsizetype n = text.size();
    while (start < n) {
        qsizetype end = start;
        while (end < n && text[end] != u'\n' && text[end] != u'\r')
            ++end;
        if (end - start > MaxImportLineLength) {
            result.Error = QStringLiteral("Строка %1 длиннее %2: это не похоже на таблицу для импорта.")
                               .arg(result.Lines.size() + 1)
                               .arg(CountText(MaxImportLineLength, U("знака"), U("знаков"), U("знаков")));
            result.Lines.clear();
            return result;
        }
        QString line = text.mid(start, end - start);
        // A damaged line is kept, each damaged character shown as the
        // replacement character, so that the preview marks it and the other
        // lines still import; a line of nothing but blanks and control
        // characters (padding, an end-of-file mark) is blank.
        bool damaged = false, blank = true;
        for (qsizetype i = 0; i < line.size(); ++i) {
            QChar &c = line[i];
            if (c.isHighSurrogate() && i + 1 < line.size() && line[i + 1].isLowSurrogate()) {
                blank = false;
                textChars += 2;
                ++i;
                continue;
            }
            if (IsDamage(c) || c.isSurrogate()) {
                damaged = true;
                ++damageChars;
                c = QChar::ReplacementCharacter;
            } else if (c > u' ') {
                blank = false;
                ++textChars;
            }
        }
        if (damaged)
            ++damagedLines;
        else if (!blank)
            ++readable;
        if (blank)
            line.clear();
        else if (damaged)
            ++result.Damaged;
        result.Lines.append(line);
        if (end < n && text[end] == u'\r' && end + 1 < n && text[end + 1] == u'\n')
            ++end;
        start = end + 1;
    }
    // Not a text at all (a workbook, an archive, a picture): no fewer damaged
    // lines than readable ones, and a quarter of the characters damaged. A
    // block of zeros in a long file damages a line or two, and they are kept.
    if (damagedLines > 0 && damagedLines >= readable && damageChars * 4 >= damageChars + textChars) {
        result.Error = QStringLiteral("Файл не текстовый: в нём есть нулевые байты. Сохраните таблицу "
                                      "как текст с разделителями (CSV) и загрузите снова.");
        result.Lines.clear();
    }
    return result;
}

} // namespace zorbel
