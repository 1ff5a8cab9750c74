// Step 2 of the import (see ZorbImpPreview.h).
#include "analysis/ZorbImpPreview.h"

#include "memtable/VemtMemTable.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Money.h"
#include "platform/rtl/StrUtils.h"

#include <QHash>

namespace zorbel {

namespace {

// TabImp's fields: name, type, size, title ("" hidden), display format.
struct TImpFieldDef {
    const char16_t *Name;
    TFieldType Type;
    int Size;
    const char16_t *Title;
    const char16_t *Format;
};

constexpr int NameWidth = 30;    // the width of category, person and firm names
constexpr int CommentWidth = 200; // the width of the operations' comment
constexpr int WhyWidth = 400;     // room for a refusal's reason with six names
constexpr int NotesWidth = 4000;  // room for a note on each of the row's cells

constexpr TImpFieldDef ImpFields[] = {
    {u"Date_Real", ftDate, 0, u"Дата", u""},
    {u"Itm1", ftString, NameWidth, u"Статья1", u""},
    {u"Itm2", ftString, NameWidth, u"Статья2", u""},
    {u"Itm3", ftString, NameWidth, u"Статья3", u""},
    {u"Dt", ftFloat, 0, u"Приход", u"0.00"},
    {u"Ct", ftFloat, 0, u"Расход", u"0.00"},
    {u"Price", ftFloat, 0, u"Цена", u""},
    {u"Qdt", ftFloat, 0, u"Кол-во +", u""},
    {u"Qct", ftFloat, 0, u"Кол-во -", u""},
    {u"Pers", ftString, NameWidth, u"Кто", u""},
    {u"Firm", ftString, NameWidth, u"Где", u""},
    {u"Comment", ftString, CommentWidth, u"Примечание", u""},
    {u"Rate", ftFloat, 0, u"Курс", u"0.00"},
    {u"Level1", ftSmallint, 0, u"", u""},
    {u"Level2", ftSmallint, 0, u"", u""},
    {u"Level3", ftSmallint, 0, u"", u""},
    {u"ID_Person", ftSmallint, 0, u"", u""},
    {u"ID_Firm", ftSmallint, 0, u"", u""},
    {u"rdate", ftBoolean, 0, u"", u""},
    {u"rCt", ftBoolean, 0, u"", u""},
    {u"Why", ftString, WhyWidth, u"", u""},
    {u"Notes", ftString, NotesWidth, u"", u""},
    {u"Widen", ftString, 3, u"", u""},
};

// The hidden level fields are labelled with the tree's three levels, so a
// message about one of their values names it as the user knows it.
constexpr const char16_t *LevelLabels[] = {u"Категория", u"Группа", u"Предмет"};

// TabImp's fields by role, looked up once per run.
struct TImpFields {
    explicit TImpFields(TDataSet &t)
        : Date(t.FieldByName(QStringLiteral("Date_Real"))), Dt(t.FieldByName(QStringLiteral("Dt"))),
          Ct(t.FieldByName(QStringLiteral("Ct"))), Price(t.FieldByName(QStringLiteral("Price"))),
          Qdt(t.FieldByName(QStringLiteral("Qdt"))), Qct(t.FieldByName(QStringLiteral("Qct"))),
          Pers(t.FieldByName(QStringLiteral("Pers"))), Firm(t.FieldByName(QStringLiteral("Firm"))),
          Comment(t.FieldByName(QStringLiteral("Comment"))), Rate(t.FieldByName(QStringLiteral("Rate"))),
          IdPerson(t.FieldByName(QStringLiteral("ID_Person"))), IdFirm(t.FieldByName(QStringLiteral("ID_Firm"))),
          RDate(t.FieldByName(QStringLiteral("rdate"))), RCt(t.FieldByName(QStringLiteral("rCt"))),
          Why(t.FieldByName(QStringLiteral("Why"))), Notes(t.FieldByName(QStringLiteral("Notes"))),
          Widen(t.FieldByName(QStringLiteral("Widen")))
    {
        for (int k = 0; k < 3; ++k) {
            Itm[k] = t.FieldByName(QStringLiteral("Itm%1").arg(k + 1));
            Level[k] = t.FieldByName(QStringLiteral("Level%1").arg(k + 1));
        }
    }
    TField *Date, *Dt, *Ct, *Price, *Qdt, *Qct, *Pers, *Firm, *Comment, *Rate, *IdPerson, *IdFirm, *RDate, *RCt, *Why,
        *Notes, *Widen;
    TField *Itm[3], *Level[3];
};

// The column numbers (from 1, 0 when not listed) of the 13 named columns.
struct TColumnMap {
    explicit TColumnMap(const QStringList &columns)
    {
        for (int i = 0; i < icSkip; ++i)
            Number[i] = FindColumnPosition(columns, ImportFieldNames[size_t(i)]) + 1;
    }
    int Number[icSkip];
};

bool IsBlank(const QString &line)
{
    for (QChar c : line)
        if (c > u' ')
            return false;
    return true;
}

// A name cut to the width of its field, as the write stores it: without
// the blanks the cut leaves at its end.
QString Cut(const QString &name) { return name.left(NameWidth).trimmed(); }

void SetIfNotZero(TField *field, double value)
{
    if (value != 0)
        field->SetAsFloat(value);
}

// A cell's text as a note quotes it: control characters as blanks, a long
// one cut with an ellipsis.
QString Quoted(const QString &text, int width = 40)
{
    QString t = text.trimmed();
    for (QChar &c : t)
        if (c < u' ')
            c = u' ';
    return t.size() > width ? t.left(width) + QChar(0x2026) : t;
}

// The notes of one row (TabImp's Notes), in the order made.
class TRowNotes {
public:
    void Add(const QString &field, bool refuses, const QString &text)
    {
        if (refuses && first_.isEmpty())
            first_ = text;
        lines_.append(field + u'\t' + (refuses ? u'P' : u'N') + u'\t' + text);
    }
    // The first refusing note, empty when none.
    const QString &First() const { return first_; }
    QString Text() const { return lines_.join(u'\n'); }
    void Clear()
    {
        lines_.clear();
        first_.clear();
    }

private:
    QStringList lines_;
    QString first_;
};

const QString NotWritten = QStringLiteral(" Строка не будет записана.");

// Parses one line into the appended row of tab (still in insert state).
class TLineReader {
public:
    TLineReader(const TImportSettings &s, const TImportCatalog &c, TDateTime fallback)
        : settings_(s), catalog_(c), map_(s.Columns), fallback_(fallback)
    {
        defPerson_ = s.DefPerson.isEmpty() ? LevelUnknown : c.FindPerson(Cut(s.DefPerson.trimmed()));
        defFirm_ = s.DefFirm.isEmpty() ? LevelUnknown : c.FindFirm(Cut(s.DefFirm.trimmed()));
    }

    void Read(const QString &line, TImpFields &f)
    {
        SplitImportFields(line, settings_.Format.FieldSep.isNull() ? QChar() : settings_.Format.FieldSep, fields_);
        if (settings_.Format.FieldSep.isNull())
            fields_.assign(1, QString()); // no separator: every field is empty
        notes_.Clear();
        const TImportFormat &fmt = settings_.Format;
        bool badDate = false;
        TDateTime date = 0;
        if (map_.Number[icDate] > 0)
            date = ParseImportDate(Field(icDate), fmt.DateSep, fmt.DateOrder, &badDate);
        bool refund = false;
        double income = Amount(icIncome, &refund);
        double expense = Amount(icExpense);
        // A negative figure in the income column is money going out (a
        // refund given back, a correction): it is booked as an expense of
        // that size and shown so in the preview, not as an income. In the
        // expense column the minus is dropped, as statements write their
        // debits negative.
        if (refund && income != 0 && expense == 0) {
            expense = income;
            income = 0;
        }
        // One operation holds one amount: a line with both is two
        // operations or a net figure, and the file does not say which.
        const bool both = income != 0 && expense != 0;
        if (both)
            for (const char16_t *field : {u"Dt", u"Ct"})
                notes_.Add(QString::fromUtf16(field), true,
                           QStringLiteral("В строке и приход, и расход, а операция держит одну сумму. Разделите строку "
                                          "на две или оставьте в ней одну сумму.") + NotWritten);
        const double price = Positive(icPrice), qdt = Positive(icQtyIn), qct = Positive(icQtyOut);
        const double rate = Rate();

        if (date > 0) {
            f.Date->SetAsDateTime(date);
        } else {
            f.Date->SetAsDateTime(fallback_);
            f.RDate->SetAsBoolean(false);
            notes_.Add(QStringLiteral("Date_Real"), false, FallbackWhy());
        }
        const bool noAmount = !notes_.First().isEmpty() || (income == 0 && expense == 0);
        SetIfNotZero(f.Dt, both || !noAmount ? income : 0);
        SetIfNotZero(f.Ct, both || !noAmount ? expense : 0);
        if (noAmount)
            f.RCt->SetAsBoolean(true);

        std::array<QString, 3> names{Name(icItem1), Name(icItem2), Name(icItem3)};
        SplitItemPath(names, fmt.ItemSep);
        QHash<QString, QString> cut; // a name cut to its field's width, and the name as written
        for (QString &name : names) {
            name = name.trimmed();
            if (name.size() > NameWidth)
                cut.insert(Cut(name), name);
            name = Cut(name);
        }
        TItemLevels levels;
        levels.Names = names;
        if (!noAmount)
            levels = Resolve(names, expense != 0 ? u'+' : u'-');
        char16_t widen[3] = {u' ', u' ', u' '};
        bool widens = false;
        for (int k = 2; k >= 0; --k) {
            const QString &name = levels.Names[size_t(k)];
            if (!name.isEmpty())
                f.Itm[k]->SetAsString(name);
            if (levels.Result[size_t(k)] != LevelEmpty)
                f.Level[k]->SetAsInteger(levels.Result[size_t(k)]);
            fresh_ = fresh_ || levels.Result[size_t(k)] == LevelUnknown;
            if (cut.contains(name))
                CutNote(QStringLiteral("Itm%1").arg(k + 1), cut.value(name), levels.Result[size_t(k)] >= 0);
            if (levels.Widen[size_t(k)]) {
                widen[k] = u'w';
                widens = true;
            }
        }
        if (widens)
            f.Widen->SetAsString(QString::fromUtf16(widen, 3));
        if (!notes_.First().isEmpty())
            f.Why->SetAsString(notes_.First());
        else if (noAmount)
            f.Why->SetAsString((map_.Number[icIncome] == 0 && map_.Number[icExpense] == 0
                                    ? QStringLiteral("Столбцы «Приход» и «Расход» не выбраны: в строке нет суммы.")
                                    : QStringLiteral("В строке нет суммы: ни прихода, ни расхода.")) +
                               NotWritten);
        else if (!levels.Why.isEmpty())
            f.Why->SetAsString(levels.Why);
        SetIfNotZero(f.Price, price);
        SetIfNotZero(f.Qdt, qdt);
        SetIfNotZero(f.Qct, qct);
        SetIfNotZero(f.Rate, rate);
        QString comment = Field(icNote);
        if (comment.isEmpty())
            comment = settings_.DefComment;
        if (comment.size() > CommentWidth)
            notes_.Add(QStringLiteral("Comment"), false,
                       QStringLiteral("Примечание длиннее %1 знаков: будет записано только его начало.")
                           .arg(CommentWidth));
        if (!comment.isEmpty())
            f.Comment->SetAsString(comment);
        Reference(Name(icPerson), settings_.DefPerson, defPerson_, noAmount, f.Pers, f.IdPerson,
                  [this](const QString &n) { return catalog_.FindPerson(n); });
        Reference(Name(icFirm), settings_.DefFirm, defFirm_, noAmount, f.Firm, f.IdFirm,
                  [this](const QString &n) { return catalog_.FindFirm(n); });
        if (!notes_.Text().isEmpty())
            f.Notes->SetAsString(notes_.Text());
    }

    // Why the line takes the fallback date, for its date cell's hint.
    QString FallbackWhy() const
    {
        const QString day = FormatDateTime(QStringLiteral("dd.mm.yyyy"), fallback_);
        if (map_.Number[icDate] == 0)
            return QStringLiteral("Столбец «Дата» не выбран: строка будет записана на %1.").arg(day);
        const QString cell = Field(icDate);
        if (cell.trimmed().isEmpty())
            return QStringLiteral("Дата не указана: строка будет записана на %1.").arg(day);
        static const char16_t *const orders[] = {u"день, месяц, год", u"год, месяц, день", u"месяц, день, год"};
        const TImportFormat &fmt = settings_.Format;
        return QStringLiteral("«%1» не читается как дата (%2 через «%3»): строка будет записана на %4. Исправьте "
                              "дату или разделитель и повторите шаг 2.")
            .arg(Quoted(cell), QString::fromUtf16(orders[fmt.DateOrder]), QString(fmt.DateSep), day);
    }

    // A line read so far names a category the write creates.
    bool Fresh() const { return fresh_; }

private:
    // The levels of a line's names, resolved once for each path and kind:
    // a statement names its few dozen categories over and over, and each
    // resolution looks names up a dozen times.
    const TItemLevels &Resolve(const std::array<QString, 3> &names, QChar direction)
    {
        // Each name after its length (as one character: names are cut to
        // 30), since a name may hold any character.
        QString key;
        key.reserve(4 + names[0].size() + names[1].size() + names[2].size());
        key += direction;
        for (const QString &name : names) {
            key += QChar(char16_t(name.size()));
            key += name;
        }
        auto it = resolved_.find(key);
        if (it == resolved_.end()) {
            if (resolved_.size() >= 20000) // a statement of unique paths: kept within bounds
                resolved_.clear();
            it = resolved_.insert(key, ResolveItemLevels(names, direction, catalog_));
        }
        return *it;
    }

    QString Field(int column) const
    {
        const int n = map_.Number[column];
        return n > 0 && size_t(n) <= fields_.size() ? fields_[size_t(n - 1)] : QString();
    }
    // Names (categories, person, firm) are taken trimmed, where a lookup of
    // the field as it stands would miss: spreadsheets and bank statements pad
    // their cells with blanks, and "Хлеб " would be taken for an unknown
    // category and written as a second "Хлеб". The note keeps its field as it
    // stands.
    QString Name(int column) const { return Field(column).trimmed(); }
    // The figure of a column; an unreadable one is noted and gives 0.
    TImportFigure Figure(int column)
    {
        TImportFigure figure = ReadImportFigure(Field(column), settings_.Format.DecimalChar);
        if (figure.Unreadable())
            Refuse(column, QStringLiteral("не читается как число. ") + figure.Why);
        return figure;
    }
    // The note of a cell that refuses the line.
    void Refuse(int column, const QString &why)
    {
        static const char16_t *const fields[] = {u"", u"", u"", u"", u"Dt", u"Ct", u"Price", u"Qdt", u"Qct",
                                                 u"", u"", u"", u"Rate"};
        notes_.Add(QString::fromUtf16(fields[column]), true,
                   QStringLiteral("%1 «%2»: %3").arg(ImportFieldNames[size_t(column)], Quoted(Field(column)), why) +
                       NotWritten);
    }
    // An amount: kept to the kopeck, as the ledger shows and adds it.
    double Amount(int column, bool *negative = nullptr)
    {
        const TImportFigure figure = Figure(column);
        if (figure.Unreadable())
            return 0;
        if (figure.Decimals > 2) {
            Refuse(column, QStringLiteral("сумма точнее копейки: такие доли не видны ни в одной строке, а остаток "
                                          "меняют. Округлите сумму в файле."));
            return 0;
        }
        if (negative)
            *negative = figure.Negative;
        return figure.Value;
    }
    // A price or a quantity: not below 0.
    double Positive(int column)
    {
        const TImportFigure figure = Figure(column);
        if (figure.Negative)
            Refuse(column, QStringLiteral("отрицательное число здесь не записывается."));
        return figure.Unreadable() || figure.Negative ? 0 : figure.Value;
    }
    // A rate: refused as the rates window refuses one typed by hand.
    double Rate()
    {
        const TImportFigure figure = Figure(icRate);
        if (!figure.Digits || figure.Unreadable())
            return 0;
        if (figure.Negative || figure.Value == 0) {
            Refuse(icRate, QStringLiteral("Неверное число. Курс должен быть больше нуля."));
            return 0;
        }
        if (!RateInRange(figure.Value)) {
            Refuse(icRate, RateRangeMessage());
            return 0;
        }
        return figure.Value;
    }
    // The note of a name cut to the width of its field: the write stores
    // the cut name, which may be a name the data set already has.
    void CutNote(const QString &field, const QString &written, bool known)
    {
        const QString cut = Cut(written);
        notes_.Add(field, false,
                   QStringLiteral("«%1» длиннее %2 знаков и будет записано как «%3»")
                           .arg(written, QString::number(NameWidth), cut) +
                       (known ? QStringLiteral(" — это название уже есть.") : QStringLiteral(" — новое название.")) +
                       QStringLiteral(" Если так же начинается другое название, сократите их в файле, чтобы "
                                      "различить."));
    }
    template <class Find>
    void Reference(const QString &text, const QString &defText, int defId, bool noAmount, TField *name, TField *id,
                   Find find)
    {
        const QString shown = text.isEmpty() ? defText.trimmed() : text;
        if (shown.isEmpty())
            return;
        name->SetAsString(Cut(shown));
        const int found = text.isEmpty() ? defId : find(Cut(text));
        if (!noAmount)
            id->SetAsInteger(found);
        if (shown.size() > NameWidth)
            CutNote(name->FieldName(), shown, found >= 0);
    }

    const TImportSettings &settings_;
    const TImportCatalog &catalog_;
    TColumnMap map_;
    TDateTime fallback_;
    int defPerson_, defFirm_;
    std::vector<QString> fields_;
    TRowNotes notes_;
    bool fresh_ = false;
    QHash<QString, TItemLevels> resolved_;
};

// ImportableRow over fields looked up once: it runs on every row of a
// preview, and a look-up by name for each would cost more than the test.
bool Importable(const TImpFields &f)
{
    if ((f.Ct->AsFloat() == 0 && f.Dt->AsFloat() == 0) || f.RCt->AsBoolean())
        return false;
    for (const TField *level : f.Level)
        if (!level->IsNull() && level->AsInteger() < LevelInconsistent + 1)
            return false;
    return true;
}

// Adds the row's amount to the summary when the row is importable.
void Count(const TImpFields &f, TImportSummary &summary)
{
    if (!Importable(f))
        return;
    ++summary.Importable;
    const double ct = f.Ct->AsFloat();
    if (ct != 0)
        summary.ExpenseUnits += MoneyToUnits(ct);
    else
        summary.IncomeUnits += MoneyToUnits(f.Dt->AsFloat());
}

} // namespace

void OpenImportTable(TVemtMemTable &tab)
{
    for (const TImpFieldDef &d : ImpFields)
        tab.FieldDefs().Add(QString::fromUtf16(d.Name), d.Type, d.Size);
    // The long texts (note, reason, notes on cells) are kept out of the
    // fixed record, each as long as it is: most rows have no note, and a
    // record holding every text at its full width (the notes' 4,000
    // characters) would take 9 KB a row, a large statement's preview
    // hundreds of megabytes. Names stay in the record, where they cost less
    // than a value of their own.
    tab.SetPerformance(mtpfBalanced);
    tab.Store().OnSetupField = [](TFieldDef &def, std::uint8_t &flags) {
        if (def.Size() <= NameWidth)
            flags &= std::uint8_t(~kFieldVarLength);
    };
    tab.Open();
    int level = 0;
    for (const TImpFieldDef &d : ImpFields) {
        TField *field = tab.FieldByName(QString::fromUtf16(d.Name));
        const QString title = QString::fromUtf16(d.Title);
        field->SetVisible(!title.isEmpty());
        if (!title.isEmpty())
            field->SetDisplayLabel(title);
        else if (field->FieldName().startsWith(QStringLiteral("Level")))
            field->SetDisplayLabel(QString::fromUtf16(LevelLabels[level++]));
        if (*d.Format)
            field->SetDisplayFormat(QString::fromUtf16(d.Format));
        if (d.Type == ftString)
            field->SetDisplayWidth(d.Size > NameWidth ? 30 : 14); // the grid's column widths
    }
}

bool ImportableRow(TDataSet &tab)
{
    static const QString levels[] = {QStringLiteral("Level1"), QStringLiteral("Level2"), QStringLiteral("Level3")};
    const double ct = tab.FieldByName(QStringLiteral("Ct"))->AsFloat();
    const double dt = tab.FieldByName(QStringLiteral("Dt"))->AsFloat();
    if ((ct == 0 && dt == 0) || tab.FieldByName(QStringLiteral("rCt"))->AsBoolean())
        return false;
    for (const QString &name : levels) {
        const TField *level = tab.FieldByName(name);
        if (!level->IsNull() && level->AsInteger() < LevelInconsistent + 1)
            return false;
    }
    return true;
}

namespace {

// New categories by their place: the path of their parents ("#id" of a
// category the data set has, then the names of new ones) and their name;
// and the kind the write gives each so far.
using TMadeItems = QHash<QString, QChar>;

// Sets the current row's 'p' marks from the new categories of the rows
// above it (in made), and adds its own to made.
void MarkSharedRow(TVemtMemTable &tab, const TImpFields &f, TMadeItems &made)
{
    // Only a row naming a new category can change (most name known ones),
    // or one marked before; the cheap tests come first.
    bool fresh = false;
    for (int k = 0; k < 3 && !fresh; ++k)
        fresh = !f.Level[k]->IsNull() && f.Level[k]->AsInteger() == LevelUnknown;
    const QString was = f.Widen->IsNull() ? QStringLiteral("   ") : f.Widen->AsString().leftJustified(3, u' ');
    if (!fresh && !was.contains(u'p'))
        return;
    QString widen = was;
    widen.replace(u'p', u' ');
    if (Importable(f)) {
        const QChar kind = f.Ct->AsFloat() != 0 ? u'-' : u'+';
        QString place;
        for (int k = 0; k < 3 && !f.Level[k]->IsNull(); ++k) {
            const int id = f.Level[k]->AsInteger();
            if (id != LevelUnknown) {
                place = u'#' + QString::number(id);
                continue;
            }
            place += u'/' + f.Itm[k]->AsString().toCaseFolded();
            const auto it = made.find(place);
            if (it == made.end()) {
                made.insert(place, kind);
            } else if (*it != kind && *it != u'0') {
                widen[k] = u'p';
                *it = u'0';
            }
        }
    }
    if (widen != was) {
        tab.Edit();
        f.Widen->SetAsString(widen.trimmed().isEmpty() ? QString() : widen);
        tab.Post();
    }
}

} // namespace

void MarkSharedNewItems(TVemtMemTable &tab)
{
    const int recNo = tab.RecNo();
    TControlsOff off(tab);
    TImpFields f(tab);
    TMadeItems made;
    for (tab.First(); !tab.Eof(); tab.Next())
        MarkSharedRow(tab, f, made);
    if (recNo > 0 && !tab.IsEmpty())
        tab.SetRecNo(recNo);
}

TImportMark ImportCellMark(TDataSet &tab, const QString &field, QString *hint)
{
    const auto mark = [&](TImportMark m, const QString &text = QString()) {
        if (hint)
            *hint = text;
        return m;
    };
    const auto flag = [&](const char *name, TImportMark whenTrue, TImportMark whenFalse) {
        const TField *f = tab.FieldByName(QString::fromLatin1(name));
        return f->IsNull() ? TImportMark::None : f->AsBoolean() ? whenTrue : whenFalse;
    };
    // The cell's own notes: whether one refuses the line, and their texts.
    bool refuses = false;
    QStringList own;
    for (const QString &line : tab.FieldByName(QStringLiteral("Notes"))->AsString().split(u'\n')) {
        const QStringList parts = line.split(u'\t');
        if (parts.size() == 3 && parts[0] == field) {
            refuses = refuses || parts[1] == u"P";
            own.append(parts[2]);
        }
    }
    const QString why = tab.FieldByName(QStringLiteral("Why"))->AsString();
    if (field == QLatin1String("Date_Real")) {
        const TImportMark m = flag("rdate", TImportMark::Pink, TImportMark::Green);
        return mark(m, m == TImportMark::None ? QString() : !own.isEmpty() ? own.join(u'\n') : why);
    }
    if (field == QLatin1String("Ct") || field == QLatin1String("Dt")) {
        const TImportMark m = flag("rCt", TImportMark::Pink, TImportMark::Green);
        return mark(m, m != TImportMark::Pink ? QString() : refuses ? own.join(u'\n') : why);
    }
    if (field.size() == 4 && field.startsWith(QLatin1String("Itm"))) {
        const int k = field.at(3).digitValue() - 1;
        const TField *level = tab.FieldByName(QStringLiteral("Level%1").arg(k + 1));
        const int id = level->IsNull() ? LevelEmpty : level->AsInteger();
        if (id == LevelInconsistent)
            return mark(TImportMark::Pink, why);
        // The write widens the category's kind: said with the category.
        const QChar widen = tab.FieldByName(QStringLiteral("Widen"))->AsString().leftJustified(3).at(k);
        if (widen != u' ') {
            const bool expense = tab.FieldByName(QStringLiteral("Ct"))->AsFloat() != 0;
            const QString name = tab.FieldByName(field)->AsString();
            const QString kind = expense ? QStringLiteral("доходов") : QStringLiteral("расходов");
            const QString line = expense ? QStringLiteral("расхода") : QStringLiteral("дохода");
            own.prepend((widen == u'w' ? QStringLiteral("«%1» — статья только %2: строка %3 запишется в неё")
                                       : QStringLiteral("«%1» создаёт строка выше как статью %2: эта строка %3 "
                                                        "запишется в неё же"))
                            .arg(name, kind, line) +
                        QStringLiteral(", и статья станет статьёй и доходов, и расходов."));
        }
        if (!own.isEmpty())
            return mark(TImportMark::Note, own.join(u'\n'));
        return mark(id == LevelUnknown ? TImportMark::Green : TImportMark::None);
    }
    if (!own.isEmpty())
        return mark(refuses ? TImportMark::Pink : TImportMark::Note, own.join(u'\n'));
    const auto missing = [&](const char *name) {
        const TField *f = tab.FieldByName(QString::fromLatin1(name));
        return !f->IsNull() && f->AsInteger() < 0 ? TImportMark::Green : TImportMark::None;
    };
    if (field == QLatin1String("Pers"))
        return mark(missing("ID_Person"));
    if (field == QLatin1String("Firm"))
        return mark(missing("ID_Firm"));
    return mark(TImportMark::None);
}

TImportSummary BuildImportPreview(TVemtMemTable &tab, const QStringList &lines, const TImportSettings &settings,
                                  const TImportCatalog &catalog, TDateTime fallbackDate)
{
    TImportSummary summary;
    TImpFields f(tab);
    TLineReader reader(settings, catalog, fallbackDate);
    // Into an empty table the rows are marked as they are added, each after
    // the rows above it as the whole pass does, without a second walk over
    // every row; rows already there take the pass after.
    const bool wasEmpty = tab.IsEmpty();
    TMadeItems made;
    {
        TControlsOff off(tab);
        // A record that cannot be taken in (damaged in the file, a quote
        // never closed, or failing here) stays visible as a row without an
        // amount, its text in the note and the reason on its cells.
        const auto unreadable = [&](const QString &record, const QString &why) {
            tab.Append();
            f.Date->SetAsDateTime(fallbackDate);
            f.RDate->SetAsBoolean(false);
            f.RCt->SetAsBoolean(true);
            f.Comment->SetAsString(Quoted(record, CommentWidth - 1));
            f.Why->SetAsString(why + NotWritten);
            tab.Post();
        };
        const auto read = [&](const QString &record) {
            if (record.contains(QChar(ImportDamageMark))) {
                unreadable(record, QStringLiteral("В строке файла есть знаки, которые не читаются (повреждённые "
                                                  "байты или не та кодировка)."));
                return;
            }
            try {
                tab.Append();
                reader.Read(record, f);
                tab.Post();
                Count(f, summary);
                if (wasEmpty && reader.Fresh())
                    MarkSharedRow(tab, f, made);
            } catch (const Exception &e) {
                tab.Cancel();
                unreadable(record, QStringLiteral("Строка не прочитана: ") + e.Message());
            }
        };
        // A record runs on over the next lines while a quote opened at a
        // field's start is open: a cell with a line break is one cell, and
        // the record one row, never its tail read as a line of its own with
        // the columns shifted.
        const QChar sep = settings.Format.FieldSep;
        QString record;
        bool open = false;
        int first = 0; // the record's first line, from 1
        for (int i = 0; i < lines.size(); ++i) {
            const QString &line = lines[i];
            if (!open) {
                if (IsBlank(line))
                    continue;
                record = line;
                first = i + 1;
            } else {
                record += u'\n' + line;
            }
            open = ImportQuoteOpenAfter(line, sep, open);
            if (!open)
                read(record);
        }
        // A quote never closed: where the cell ends is anybody's guess, and
        // the lines after it are not read as records of their own either.
        if (open)
            unreadable(record, QStringLiteral("Кавычка, открытая в строке %1, не закрыта до конца текста: строки "
                                              "%1–%2 не прочитаны. Закройте кавычку или уберите её и повторите шаг 2.")
                                   .arg(first)
                                   .arg(lines.size()));
        tab.First();
    }
    // Rows without a new category change no Widen mark, theirs or others'.
    if (!wasEmpty && reader.Fresh())
        MarkSharedNewItems(tab);
    return summary;
}

TImportSummary CountImportable(TVemtMemTable &tab)
{
    TImportSummary summary;
    const int recNo = tab.RecNo();
    {
        TControlsOff off(tab);
        const TImpFields f(tab);
        for (tab.First(); !tab.Eof(); tab.Next())
            Count(f, summary);
        if (recNo > 0 && !tab.IsEmpty())
            tab.SetRecNo(recNo);
    }
    return summary;
}

QString ImportSummaryLine(int total, const TImportSummary &summary)
{
    return QStringLiteral("Всего / К импорту = %1 / %2 ... Приход = %3  Расход = %4")
        .arg(total)
        .arg(CountText(summary.Importable, U("строка"), U("строки"), U("строк")))
        .arg(FormatFloat(QStringLiteral("#,##0.00"), UnitsToMoney(summary.IncomeUnits)),
             FormatFloat(QStringLiteral("#,##0.00"), UnitsToMoney(summary.ExpenseUnits)));
}

} // namespace zorbel
