#include "export/ExportXls.h"

#include "platform/rtl/CodePages.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"
#include "report/RepReport.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QtEndian>
#include <algorithm>
#include <cstring>

namespace zorbel {

namespace {

const QString GlobRow = QStringLiteral("___XLGlobRow");

void PutU16(QByteArray &to, int v)
{
    const quint16 le = qToLittleEndian(quint16(v));
    to.append(reinterpret_cast<const char *>(&le), 2);
}

void PutU32(QByteArray &to, quint32 v)
{
    const quint32 le = qToLittleEndian(v);
    to.append(reinterpret_cast<const char *>(&le), 4);
}

void PutF64(QByteArray &to, double v)
{
    quint64 bits;
    std::memcpy(&bits, &v, 8);
    PutU32(to, quint32(bits));
    PutU32(to, quint32(bits >> 32));
}

void CheckU16(int v)
{
    if (v < 0 || v > 65535)
        throw ERangeError(QStringLiteral("Range check error"));
}

// ---- the Unicode workbook ----

// A text as the workbook's strings hold it: its length (one byte or two),
// an option byte 1 (two-byte characters), the UTF-16 characters.
void PutWide(QByteArray &to, QStringView text, bool shortLength)
{
    if (shortLength)
        to.append(char(text.size()));
    else
        PutU16(to, int(text.size()));
    to.append('\1');
    for (QChar c : text)
        PutU16(to, c.unicode());
}

void RecordHead(QByteArray &to, int number, int length)
{
    CheckU16(number);
    CheckU16(length);
    PutU16(to, number);
    PutU16(to, length);
}

void Record(QByteArray &to, int number, const QByteArray &data)
{
    RecordHead(to, number, int(data.size()));
    to.append(data);
}

// Cell formats: 0-14 the styles readers expect, 15 the plain cell, then one
// per number format after "General" (format number 164 on, the first free
// for a workbook's own formats).
constexpr int PlainXf = 15;
constexpr int OwnFormats = 164;

QByteArray Xf(int font, int format, bool style)
{
    QByteArray x;
    PutU16(x, font);
    PutU16(x, format);
    PutU16(x, style ? 0xFFF5 : 0x0001); // locked; a style, or a cell of style 0
    x.append(char(0x20));               // general alignment, bottom
    x.append(2, '\0');
    x.append(char(style ? 0xF4 : format ? 0x04 : 0)); // attributes of its own: the format
    PutU32(x, 0);
    PutU32(x, 0);
    PutU16(x, 0x20C0); // no fill, automatic colours
    return x;
}

// A NUMBER cell of the Unicode workbook in the n-th number format.
void WideNumber(QByteArray &to, int row, int column, double value, int format)
{
    QByteArray d;
    PutU16(d, row);
    PutU16(d, column);
    PutU16(d, PlainXf + format);
    PutF64(d, value);
    Record(to, 0x0203, d);
}

QByteArray Bof(int kind)
{
    QByteArray b;
    PutU16(b, 0x0600);
    PutU16(b, kind);
    PutU16(b, 0x0DBB);
    PutU16(b, 0x07CC);
    PutU32(b, 0);
    PutU32(b, 6);
    return b;
}

// The workbook stream: the globals (code page UTF-16, fonts, formats, cell
// formats, the sheet's name and place) and the one worksheet.
QByteArray Biff8Workbook(const QStringList &formats, const QByteArray &cells, int rows, int columns)
{
    QByteArray book;
    Record(book, 0x0809, Bof(0x0005));
    QByteArray d;
    PutU16(d, 1200);
    Record(book, 0x0042, d);
    d.clear();
    for (int v : {0, 0, 0x3000, 0x2000, 0x0038, 0, 0, 1, 0x0258})
        PutU16(d, v);
    Record(book, 0x003D, d); // WINDOW1: the workbook's window, its first sheet shown
    for (int i = 0; i < 4; ++i) { // font 4 does not exist in this format: four fonts cover 0-3
        d.clear();
        for (int v : {200, 0, 0x7FFF, 400, 0})
            PutU16(d, v);
        d.append(4, '\0');
        PutWide(d, u"Arial", true);
        Record(book, 0x0031, d);
    }
    for (qsizetype i = 1; i < formats.size(); ++i) {
        d.clear();
        PutU16(d, OwnFormats + int(i) - 1);
        PutWide(d, formats[i], false);
        Record(book, 0x041E, d);
    }
    for (int i = 0; i < PlainXf; ++i)
        Record(book, 0x00E0, Xf(i == 0 ? 0 : 1, 0, true));
    Record(book, 0x00E0, Xf(0, 0, false));
    for (qsizetype i = 1; i < formats.size(); ++i)
        Record(book, 0x00E0, Xf(0, OwnFormats + int(i) - 1, false));
    Record(book, 0x0293, QByteArray("\x00\x80\x00\xFF", 4)); // style "Normal" is cell format 0
    // The sheet's place: the globals end with this record and EOF.
    d.clear();
    const QString name = QStringLiteral("Лист1");
    PutU32(d, quint32(book.size() + 4 + 8 + 2 * name.size() + 4));
    d.append(2, '\0'); // visible worksheet
    PutWide(d, name, true);
    Record(book, 0x0085, d);
    Record(book, 0x000A, {});

    Record(book, 0x0809, Bof(0x0010));
    d.clear();
    PutU32(d, 0);
    PutU32(d, quint32(rows));
    PutU16(d, 0);
    PutU16(d, columns);
    PutU16(d, 0);
    Record(book, 0x0200, d);
    d.clear();
    for (int v : {0x06B6, 0, 0, 0x40, 0, 0, 0, 0, 0})
        PutU16(d, v);
    Record(book, 0x023E, d); // WINDOW2: grid lines and headings shown, the sheet selected
    book.append(cells);
    Record(book, 0x000A, {});
    return book;
}

// A compound file holding one stream, "Workbook", as spreadsheets open a
// workbook of this format. Sectors of 512 bytes after the 512-byte header:
// the stream, one directory sector, the allocation table, and for a stream
// beyond the 109 table sectors the header lists, the sectors listing the
// rest. The stream is at least 4096 bytes so that it lives in ordinary
// sectors and no small-stream table is needed.
QByteArray CompoundFile(QByteArray stream)
{
    constexpr quint32 Free = 0xFFFFFFFF, End = 0xFFFFFFFE, TableSector = 0xFFFFFFFD, ListSector = 0xFFFFFFFC;
    constexpr int Sector = 512, InHeader = 109, PerSector = Sector / 4;
    if (stream.size() < 4096)
        stream.resize(4096, '\0');
    const quint32 streamSize = quint32(stream.size());
    stream.resize((stream.size() + Sector - 1) / Sector * Sector, '\0');
    const quint32 streamSectors = quint32(stream.size() / Sector), directory = streamSectors;
    quint32 tables = 1, lists = 0;
    for (;;) {
        lists = tables > InHeader ? (tables - InHeader + PerSector - 2) / (PerSector - 1) : 0;
        if (tables * PerSector >= streamSectors + 1 + tables + lists)
            break;
        ++tables;
    }
    const quint32 firstTable = directory + 1, firstList = firstTable + tables;

    QByteArray file;
    file.reserve(Sector * qsizetype(firstList + lists + 1));
    file.append("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    file.append(16, '\0');
    for (int v : {0x003E, 0x0003, 0xFFFE, 9, 6, 0, 0, 0})
        PutU16(file, v);
    PutU32(file, 0); // directory sectors: not counted in this version
    PutU32(file, tables);
    PutU32(file, directory);
    PutU32(file, 0);
    PutU32(file, 4096);
    PutU32(file, End); // no small-stream table
    PutU32(file, 0);
    PutU32(file, lists ? firstList : End);
    PutU32(file, lists);
    for (quint32 i = 0; i < InHeader; ++i)
        PutU32(file, i < tables ? firstTable + i : Free);
    file.append(stream);

    const auto entry = [&file](QStringView name, int type, quint32 child, quint32 start, quint32 size) {
        const qsizetype at = file.size();
        for (QChar c : name)
            PutU16(file, c.unicode());
        file.append(64 - 2 * name.size(), '\0');
        PutU16(file, name.isEmpty() ? 0 : int(2 * name.size() + 2));
        file.append(char(type));
        file.append(char(name.isEmpty() ? 0 : 1)); // black
        PutU32(file, Free);
        PutU32(file, Free);
        PutU32(file, child);
        file.append(16 + 4 + 16, '\0');
        PutU32(file, start);
        PutU32(file, size);
        PutU32(file, 0);
        Q_ASSERT(file.size() - at == 128);
    };
    entry(u"Root Entry", 5, 1, End, 0);
    entry(u"Workbook", 2, Free, 0, streamSize);
    entry(u"", 0, Free, 0, 0);
    entry(u"", 0, Free, 0, 0);

    for (quint32 i = 0; i < tables * PerSector; ++i)
        PutU32(file, i + 1 < streamSectors ? i + 1
                     : i < streamSectors || i == directory ? End
                     : i < firstList                       ? TableSector
                     : i < firstList + lists               ? ListSector
                                                           : Free);
    for (quint32 l = 0; l < lists; ++l) {
        for (quint32 k = 0; k < PerSector - 1; ++k) {
            const quint32 table = InHeader + l * (PerSector - 1) + k;
            PutU32(file, table < tables ? firstTable + table : Free);
        }
        PutU32(file, l + 1 < lists ? firstList + l + 1 : End);
    }
    return file;
}

} // namespace

void TRepXLSFilter::WriteRecordHead(QByteArray &to, int number, int length) { RecordHead(to, number, length); }

void TRepXLSFilter::BeginDocument(int paperWidth, int paperHeight, const QFont &font)
{
    if (ContinueSheet && DocumentsDone > 0)
        return;
    TRepAbstractExportFilter::BeginDocument(paperWidth, paperHeight, font);
    HighestRow = -1;
}

bool TRepXLSFilter::ReadFigure(const QString &text, double &value, QString &format)
{
    // sign, blanks after it, integer digits in groups of three or plain,
    // decimals after a comma. A mask with blanks among its digits
    // ("# ### ### ##0.00") leaves one blank for each unused place between
    // the sign and a short figure ("-   8,00"): still the figure -8.
    static const QRegularExpression figure(
        QStringLiteral("^[ \\x{00A0}]*(-)?([ \\x{00A0}]*)(\\d+(?:[ \\x{00A0}]\\d{3})+|\\d+)(?:,(\\d+))?[ \\x{00A0}]*$"));
    const QRegularExpressionMatch m = figure.match(text);
    if (!m.hasMatch())
        return false;
    const QString digits = m.captured(3).remove(QLatin1Char(' ')).remove(QChar(0x00A0));
    const QString decimals = m.captured(4);
    bool ok = false;
    value = (digits + QLatin1Char('.') + (decimals.isEmpty() ? QStringLiteral("0") : decimals)).toDouble(&ok);
    if (!ok)
        return false;
    if (m.hasCaptured(1))
        value = -value;
    QString shown = m.captured(3).size() > digits.size() ? QStringLiteral("#,##0") : QStringLiteral("0");
    if (!decimals.isEmpty())
        shown += QLatin1Char('.') + QString(decimals.size(), QLatin1Char('0'));
    format = m.hasCaptured(1) && !m.captured(2).isEmpty() ? shown + QStringLiteral(";- ") + shown : shown;
    return true;
}

int TRepXLSFilter::FormatIndex(const QString &format)
{
    qsizetype i = formats_.indexOf(format);
    if (i < 0) {
        if (formats_.size() >= 64)
            return 0;
        formats_ << format;
        i = formats_.size() - 1;
    }
    return int(i);
}

void TRepXLSFilter::OpenOutput(const QString &fileName)
{
    TRepAbstractExportFilter::OpenOutput(fileName);
    cells_.clear();
    wideCells_.clear();
    wide_ = false;
    usedRows_ = usedColumns_ = 0;
    formats_ = QStringList{QStringLiteral("General")};
    if (Report) {
        TRepEvEnvironment &env = Report->Functions;
        if (env.IndexOf(GlobRow) < 0)
            env.DefineVariable(GlobRow, QStringLiteral("0"));
        TRepEvEnvironment::SetIntegerConstant(env.GetVariableElement(GlobRow), 0);
    }
}

void TRepXLSFilter::CloseOutput()
{
    if (wide_) {
        WriteBytes(CompoundFile(Biff8Workbook(formats_, wideCells_, usedRows_, usedColumns_)));
        cells_.clear();
        wideCells_.clear();
        TRepAbstractExportFilter::CloseOutput();
        return;
    }
    // The head goes in front of the cells now that their range is known.
    QByteArray head;
    WriteRecordHead(head, 0x0809, 6);
    PutU16(head, 0);
    PutU16(head, 0x0010);
    PutU16(head, 0);
    WriteRecordHead(head, 0x0042, 2);
    PutU16(head, 1251);
    for (const QString &format : formats_) {
        const QByteArray bytes = format.toLatin1();
        WriteRecordHead(head, 0x001E, 1 + int(bytes.size()));
        head.append(char(bytes.size()));
        head.append(bytes);
    }
    WriteRecordHead(head, 0x0200, 10);
    PutU16(head, 0);
    PutU16(head, usedRows_);
    PutU16(head, 0);
    PutU16(head, usedColumns_);
    PutU16(head, 0);
    WriteBytes(head);
    WriteBytes(cells_);
    QByteArray tail;
    WriteRecordHead(tail, 0x000A, 0);
    WriteBytes(tail);
    cells_.clear();
    wideCells_.clear();
    TRepAbstractExportFilter::CloseOutput();
}

void TRepXLSFilter::WriteNumber(int row, int column, double value, int format)
{
    if (row > MaxRows - 1)
        throw ERangeError(QStringLiteral("Отчёт не помещается на лист: больше %1 строк.").arg(MaxRows));
    CheckU16(column);
    WriteRecordHead(cells_, 0x0003, 15);
    PutU16(cells_, row);
    PutU16(cells_, column);
    cells_.append('\0');
    cells_.append(char(format & 0x3F));
    cells_.append('\0');
    PutF64(cells_, value);
    WideNumber(wideCells_, row, column, value, format);
    usedRows_ = std::max(usedRows_, row + 1);
    usedColumns_ = std::max(usedColumns_, column + 1);
}

void TRepXLSFilter::WriteCell(int kind, int row, const QString &text, int column, int format)
{
    if (row > MaxRows - 1)
        throw ERangeError(QStringLiteral("Отчёт не помещается на лист: больше %1 строк.").arg(MaxRows));
    CheckU16(column);
    auto cellHead = [&](int number, int length) {
        WriteRecordHead(cells_, number, length);
        PutU16(cells_, row);
        PutU16(cells_, column);
        cells_.append(3, '\0');
    };
    switch (kind) {
    case 1: {
        const qint32 v = qint32(text.trimmed().toInt());
        cellHead(0x0002, 11);
        PutU32(cells_, quint32(v));
        WideNumber(wideCells_, row, column, v, format);
        break;
    }
    case 2: {
        double d = 0;
        TryStrToFloat(text, d);
        WriteNumber(row, column, d, format);
        return;
    }
    case 3: {
        QString cut = text.left(255);
        if (cut.size() == 255 && cut.back().isHighSurrogate())
            cut.chop(1); // a character is kept whole or not at all
        const QByteArray bytes = UnicodeToWin1251(cut);
        cellHead(0x0004, 8 + int(bytes.size()));
        cells_.append(char(bytes.size()));
        cells_.append(bytes);
        // The same cell in the Unicode workbook, which the file becomes
        // once a text holds a character Windows-1251 has not.
        wide_ = wide_ || Win1251ToUnicode(bytes) != cut;
        QByteArray label;
        PutU16(label, row);
        PutU16(label, column);
        PutU16(label, PlainXf);
        PutWide(label, cut, false);
        Record(wideCells_, 0x0204, label);
        break;
    }
    default: return;
    }
    usedRows_ = std::max(usedRows_, row + 1);
    usedColumns_ = std::max(usedColumns_, column + 1);
}

void TRepXLSFilter::WritePage()
{
    int r = 0;
    bool continued = false;
    TRepEvEnvironment *env = Report ? &Report->Functions : nullptr;
    if (env && env->IndexOf(GlobRow) >= 0) {
        const TRepEvValue v = env->GetVariableValue(GlobRow);
        if (v.Kind == TRepEvKind::Integer && v.IntValue > 0) {
            r = v.IntValue;
            continued = true;
        }
    }
    if (DocumentsDone > 0)
        r = HighestRow;
    if (r + LineTotal > MaxRows)
        throw ERangeError(QStringLiteral("Отчёт не помещается на лист: больше %1 строк.").arg(MaxRows));
    TRepPrinter *printer = Report ? Report->RepPrinter : nullptr;
    // The progress window tells what is being written. It is the printer's
    // status window, so the writer reaches it without knowing the windows.
    if (!continued && LineTotal > 0 && printer)
        if (TRepMessageTarget *window = printer->StatusWindow)
            window->SetStatusCaption(QStringLiteral("Writing XLS file..."));
    const QChar thousands = FormatSettings().ThousandSeparator;
    int shown = -1;
    for (int line = 1; line <= LineTotal; ++line) {
        if (printer && !continued) {
            const int percent = (line - 1) * 100 / LineTotal;
            if (percent != shown) { // progress once per percent keeps the pump cheap
                shown = percent;
                printer->SetProgress(percent);
                QCoreApplication::processEvents();
            }
        }
        for (int c = 1; c <= ColumnTotal; ++c) {
            const QString text = GetCell(line, c);
            if (text.isEmpty())
                continue;
            double value;
            QString format;
            if (ReadFigure(text, value, format)) {
                WriteNumber(r, c - 1, value, FormatIndex(format));
                continue;
            }
            QString clean = text;
            clean.remove(thousands);
            if (TryStrToFloat(clean, value))
                WriteCell(2, r, clean, c - 1);
            else
                WriteCell(3, r, text, c - 1);
        }
        ++r;
    }
    HighestRow = std::max(HighestRow, r);
    if (env && env->IndexOf(GlobRow) >= 0)
        TRepEvEnvironment::SetIntegerConstant(env->GetVariableElement(GlobRow), r);
}

void TRepXLSFilter::EndDocument()
{
    ++DocumentsDone;
    if (!ContinueSheet)
        TRepAbstractExportFilter::EndDocument();
    else
        PaperHeight *= DocumentsDone;
}

} // namespace zorbel
