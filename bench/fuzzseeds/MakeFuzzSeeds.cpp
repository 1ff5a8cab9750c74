// Makes the large seeds of the fuzz harnesses: the shapes their formats take
// at full size, which libFuzzer does not grow into from small seeds within a
// run. Each comes from the program's own writer where it has one:
//   zip      data archives of seven entries (the data set's database, text,
//            a folder, Cyrillic names, a stored and an empty entry, comments)
//            by the zip writer, without a password, with the harness's
//            password, and mixed (some entries under another password);
//   inflate  raw deflate of large texts by the deflate coder, and those
//            archives behind the harness's directory byte;
//   dbf      tables of many records of every field type (the program writes
//            no dBASE files: laid out here, as the reader's header describes);
//   expr     long expressions: chains, nesting, every function, long strings;
//   rep      report files of many pages from a report run (every printable,
//            groups, summaries, plain and compressed, and in the older header
//            form), and one page holding every metafile record the page
//            player reads, built with libUEMF;
//   rtf      the RTF writer's output of a report, and a document with tables,
//            pictures (PNG, JPEG, the recorder's EMF, the WMF writer's
//            metafile) and the destinations a reader skips.
// The sizes stay under each harness's -max_len in its run script.
//
//   fuzz_seeds FOLDER [NAME...]   writes FOLDER/NAME/* (every harness by default)
#include "archive/Deflate.h"
#include "archive/ZipReader.h"
#include "archive/ZipWriter.h"
#include "export/ExportRtf.h"
#include "export/ExportWmf.h"
#include "memtable/VemtMemTable.h"
#include "platform/canvas/Metafile.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/DbfReader.h"
#include "platform/sqltable/Database.h"
#include "report/RepCtrls.h"
#include "report/RepRichText.h"
#include "report/RepStore.h"
#include "support/RepParts.h"
#include "template/ZorbDat.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <vector>

extern "C" {
#include <uemf.h>
}

using namespace zorbel;
using zorbel::test::Encoded;
using zorbel::test::Place;

namespace {

// ---- helpers ----

[[noreturn]] void Fail(const QString &what)
{
    std::fprintf(stderr, "fuzz_seeds: %s\n", qPrintable(what));
    std::exit(1);
}

void Write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        Fail(QStringLiteral("cannot write ") + path);
}

QByteArray Read(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("cannot read ") + path);
    return f.readAll();
}

// A deterministic generator, so that a run's seeds are the same every time.
struct Random {
    uint32_t State;
    uint32_t Next()
    {
        State = State * 1664525u + 1013904223u;
        return State >> 8;
    }
    QByteArray Bytes(int n)
    {
        QByteArray b(n, '\0');
        for (char &c : b)
            c = char(Next());
        return b;
    }
};

// Household text: operation lines in Windows-1251 (the files a user keeps).
QByteArray HouseholdText(int size, uint32_t seed)
{
    static const char *const words[] = {"Хлеб", "Молоко", "Бензин", "Зарплата", "Квартплата", "Перевод",
                                        "Кафе", "Аптека", "Подарок", "Проценты", "Налог", "Ремонт"};
    Random r{seed};
    QByteArray out;
    while (out.size() < size) {
        const QString line = QStringLiteral("%1.%2.2026;%3;%4,%5;%6\r\n")
                                 .arg(1 + r.Next() % 28, 2, 10, QLatin1Char('0'))
                                 .arg(1 + r.Next() % 12, 2, 10, QLatin1Char('0'))
                                 .arg(QString::fromUtf8(words[r.Next() % 12]))
                                 .arg(r.Next() % 100000)
                                 .arg(r.Next() % 100, 2, 10, QLatin1Char('0'))
                                 .arg(QString::fromUtf8(words[r.Next() % 12]));
        out += UnicodeToWin1251(line);
    }
    out.truncate(size);
    return out;
}

// ---- zip and inflate ----

// The seven files of a data archive, by stored name (a folder part makes a
// folder entry name).
std::vector<std::pair<QString, QByteArray>> SevenFiles()
{
    // The data set's own database: the template's, as a new data file holds it.
    TZipReader reader;
    auto *stream = new TMemoryStream; // the reader frees its source stream
    const QByteArray archive = ZorbDatArchive();
    if (archive.isEmpty())
        Fail(QStringLiteral("no template archive"));
    stream->WriteBuffer(archive.constData(), archive.size());
    reader.SetSourceStream(stream);
    QTemporaryDir dir;
    reader.SetDestDir(dir.path());
    reader.SetDoAll(true);
    reader.SetOverwriteMode(TUZOverwriteMode::Always);
    reader.SetDoProcessMessages(false);
    if (reader.ExtractFiles() != 1)
        Fail(QStringLiteral("template archive not unpacked"));
    const QString db = QString::fromLatin1(TDatabase::DatabaseFileName);
    Random r{7};
    return {
        {db, Read(dir.filePath(db))},
        {QStringLiteral("Операции.txt"), HouseholdText(24000, 1)},
        {QStringLiteral("Отчёты/Итоги марта.csv"), HouseholdText(6000, 2)},
        {QStringLiteral("random.bin"), r.Bytes(9000)},
        {QStringLiteral("empty.dat"), QByteArray()},
        {QStringLiteral("photo.jpg"), r.Bytes(3000)}, // stored: on the no-compression list
        {QStringLiteral("notes.txt"), QByteArray("Заметки к данным\r\n").repeated(40)},
    };
}

// Packs files into archive with the data file's settings; password for the
// entries packed in this run, level its deflate level.
void Pack(const QString &archive, const QString &root, const QStringList &names, const QString &password, int level)
{
    TZipWriter zip;
    zip.SetDoProcessMessages(false);
    zip.SetRetainAttributes(false);
    zip.SetOverwriteMode(TUZOverwriteMode::Always);
    zip.SetDoAll(true);
    zip.SetPackLevel(level);
    zip.SetZipAction(TZipAction::zaReplace);
    zip.SetExcludeList({QStringLiteral("*.lck"), QStringLiteral("*.ini")});
    zip.SetNoCompressList({QStringLiteral("*.jpg")});
    zip.SetRelativePaths(true);
    zip.SetRootDir(root);
    zip.SetZipName(archive);
    zip.SetPassword(password);
    zip.FilesList().Clear();
    for (const QString &n : names)
        zip.FilesList().Add(root + QLatin1Char('/') + n);
    if (zip.CompressFiles() != names.size())
        Fail(QStringLiteral("not every file packed into ") + archive);
}

// Gives the archive a comment and each entry one (the writer rewrites the
// archive when its name changes).
void Comment(const QString &archive)
{
    TZipWriter zip;
    zip.SetDoProcessMessages(false);
    zip.SetZipName(archive);
    zip.ReadDirectory();
    for (int i = 0; i < zip.Count(); ++i)
        zip.SetFileComment(i, QStringLiteral("Запись %1 набора данных").arg(i + 1).repeated(i + 1));
    zip.SetZipComment(QStringLiteral("Данные семьи за 2026 год; пароль у главы семьи"));
    zip.SetZipName(QString());
}

// The three archives: plain, all under the harness's password "pw", and
// mixed (entries under "other", which the harness tries second).
std::map<QString, QByteArray> DataArchives()
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("work"));
    QStringList names;
    const QDateTime when(QDate(2026, 3, 14), QTime(15, 9, 26));
    for (const auto &[name, bytes] : SevenFiles()) {
        QDir().mkpath(QFileInfo(root + QLatin1Char('/') + name).path());
        Write(root + QLatin1Char('/') + name, bytes);
        QFile f(root + QLatin1Char('/') + name);
        if (f.open(QIODevice::ReadWrite))
            f.setFileTime(when.addSecs(3600 * names.size()), QFileDevice::FileModificationTime);
        names << name;
    }
    std::map<QString, QByteArray> out;
    const auto make = [&](const QString &file, const std::function<void(const QString &)> &pack) {
        const QString path = dir.filePath(file);
        pack(path);
        Comment(path);
        out[file] = Read(path);
    };
    make(QStringLiteral("data-seven.zip"), [&](const QString &a) { Pack(a, root, names, QString(), 1); });
    make(QStringLiteral("data-seven-password.zip"),
         [&](const QString &a) { Pack(a, root, names, QStringLiteral("pw"), 1); });
    make(QStringLiteral("data-seven-mixed.zip"), [&](const QString &a) {
        Pack(a, root, names.mid(0, 4), QString(), 9);
        Pack(a, root, names.mid(4), QStringLiteral("other"), 0);
    });
    for (const auto &[file, bytes] : out) {
        TZipReader check;
        auto *s = new TMemoryStream;
        s->WriteBuffer(bytes.constData(), bytes.size());
        check.SetSourceStream(s);
        check.ReadDirectory();
        if (check.Count() != 7)
            Fail(file + QStringLiteral(": not seven entries"));
    }
    return out;
}

// Raw deflate of data at a level, by the zip writer's coder.
QByteArray Deflated(const QByteArray &data, int level)
{
    struct Io : TDeflateIO {
        const QByteArray &In;
        qsizetype At = 0;
        QByteArray Out;
        explicit Io(const QByteArray &in) : In(in) {}
        int ReadInput(uint8_t *buffer, int count) override
        {
            const int n = int(std::min<qsizetype>(count, In.size() - At));
            std::memcpy(buffer, In.constData() + At, size_t(n));
            At += n;
            return n;
        }
        void WriteOutput(uint8_t *buffer, int count) override { Out.append(reinterpret_cast<char *>(buffer), count); }
    } io(data);
    TDeflateTables tables;
    auto buffers = std::make_unique<TDeflateBuffers>();
    TDeflateEntry entry;
    DeflateFile(io, level, tables, *buffers, entry);
    if (entry.Method != 8)
        Fail(QStringLiteral("deflate stored the sample"));
    return io.Out;
}

void MakeZip(const QString &out)
{
    for (const auto &[file, bytes] : DataArchives())
        Write(out + QLatin1Char('/') + file, bytes);
}

// The harness reads its first byte as the path: 0 raw deflate, 2 an archive's directory.
void MakeInflate(const QString &out)
{
    Random r{3};
    const QByteArray text = HouseholdText(150000, 5);
    const QByteArray mixed = HouseholdText(20000, 6) + r.Bytes(12000) + QByteArray(30000, 'x') + HouseholdText(20000, 8);
    Write(out + QStringLiteral("/deflate-text-1"), QByteArray(1, '\0') + Deflated(text, 1));
    Write(out + QStringLiteral("/deflate-text-9"), QByteArray(1, '\3') + Deflated(text, 9));
    Write(out + QStringLiteral("/deflate-mixed-6"), QByteArray(1, '\6') + Deflated(mixed, 6));
    for (const auto &[file, bytes] : DataArchives())
        Write(out + QStringLiteral("/dir-") + file, QByteArray(1, '\2') + bytes);
}

// ---- dBASE ----

void Put(QByteArray &b, qsizetype at, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b[at + i] = char(v >> (8 * i) & 0xFF);
}

struct DbfField {
    const char *Name;
    char Type;
    int Length, Decimals;
};

// A table: version byte, language driver, fields and a record writer that
// fills each record's bytes after the deletion flag.
QByteArray Dbf(uint8_t version, uint8_t driver, const std::vector<DbfField> &fields, int records,
               const std::function<void(char *record, int index)> &fill)
{
    const int header = 32 + 32 * int(fields.size()) + 1;
    int length = 1;
    for (const DbfField &f : fields)
        length += f.Length;
    QByteArray b(header + qsizetype(records) * length + 1, ' ');
    std::memset(b.data(), 0, size_t(header));
    b[0] = char(version);
    b[1] = char(126); // changed 2026-03-14
    b[2] = char(3);
    b[3] = char(14);
    Put(b, 4, uint64_t(records), 4);
    Put(b, 8, uint64_t(header), 2);
    Put(b, 10, uint64_t(length), 2);
    b[29] = char(driver);
    int at = 32;
    for (const DbfField &f : fields) {
        std::memcpy(b.data() + at, f.Name, std::strlen(f.Name));
        b[at + 11] = f.Type;
        b[at + 16] = char(f.Length & 0xFF);
        b[at + 17] = char(f.Type == 'C' ? f.Length >> 8 : f.Decimals);
        at += 32;
    }
    b[at] = 0x0D;
    for (int i = 0; i < records; ++i) {
        char *rec = b.data() + header + qsizetype(i) * length;
        rec[0] = i % 17 == 5 ? '*' : ' ';
        fill(rec + 1, i);
    }
    b[b.size() - 1] = 0x1A;
    return b;
}

void Text(char *at, int width, const QByteArray &text)
{
    std::memset(at, ' ', size_t(width));
    std::memcpy(at, text.constData(), size_t(std::min<qsizetype>(width, text.size())));
}

void Number(char *at, int width, const QByteArray &text)
{
    std::memset(at, ' ', size_t(width));
    const qsizetype n = std::min<qsizetype>(width, text.size());
    std::memcpy(at + width - n, text.constData(), size_t(n));
}

void MakeDbf(const QString &out)
{
    static const char *const currencies[] = {"Рубль", "Доллар США", "Евро", "Юань", "Тенге", ""};
    // dBASE III in Windows 1251: the rates table a bank hands out, with a
    // logical, a float and a long text field (its length's high byte in the
    // decimals byte).
    const std::vector<DbfField> rates{{"DATE_R", 'D', 8, 0}, {"NAME", 'C', 20, 0},  {"CNT", 'N', 5, 0},
                                      {"OK", 'L', 1, 0},     {"FLT", 'F', 10, 3},   {"NOTE", 'C', 260, 0},
                                      {"RATE", 'N', 12, 4}};
    Write(out + QStringLiteral("/rates-many.dbf"), Dbf(0x03, 0xC9, rates, 190, [](char *r, int i) {
              const QDate d = QDate(2020, 1, 1).addDays(i * 3);
              if (i % 23 != 7)
                  Text(r, 8, d.toString(QStringLiteral("yyyyMMdd")).toLatin1());
              Text(r + 8, 20, UnicodeToWin1251(QString::fromUtf8(currencies[i % 6])));
              Number(r + 28, 5, QByteArray::number(i));
              r[33] = "TFYN? "[i % 6];
              Number(r + 34, 10, QByteArray::number(i * 1.125, 'f', 3));
              Text(r + 44, 260, UnicodeToWin1251(QStringLiteral("Курс на %1 ").arg(i).repeated(1 + i % 20)));
              if (i % 19 != 3)
                  Number(r + 304, 12, QByteArray::number(90 + i * 0.0625, 'f', 4));
          }));
    // Visual FoxPro in DOS 866 with the binary kinds: date-time, integer,
    // double and currency.
    const std::vector<DbfField> fox{{"WHEN", 'T', 8, 0}, {"NAME", 'C', 16, 0}, {"NUM", 'I', 4, 0},
                                    {"DBL", 'B', 8, 0},  {"CUR", 'Y', 8, 0},  {"OK", 'L', 1, 0},
                                    {"DAY", 'D', 8, 0}};
    Write(out + QStringLiteral("/fox-many.dbf"), Dbf(0x30, 0x65, fox, 1100, [](char *r, int i) {
              QByteArray b(53, '\0');
              Put(b, 0, uint64_t(2415019 + 45000 + i), 4);      // Julian day
              Put(b, 4, uint64_t(i * 60000 % 86400000), 4);     // milliseconds
              Text(b.data() + 8, 16, UnicodeToCp866(QString::fromUtf8(currencies[i % 6])));
              Put(b, 24, uint64_t(uint32_t(i * 7919 - 4000000)), 4);
              double v = i * 0.3 - 100;
              uint64_t bits;
              std::memcpy(&bits, &v, 8);
              Put(b, 28, bits, 8);
              Put(b, 36, uint64_t(int64_t(i) * 955001 - 50000000), 8);
              b[44] = "TF?"[i % 3];
              Text(b.data() + 45, 8, QDate(2024, 1, 1).addDays(i).toString(QStringLiteral("yyyyMMdd")).toLatin1());
              std::memcpy(r, b.constData(), 53);
          }));
}

// ---- expressions ----

void MakeExpr(const QString &out)
{
    const auto save = [&](const char *name, const QString &text) {
        QByteArray bytes = text.toUtf8();
        bytes.truncate(4096); // the harness's -max_len
        Write(out + QLatin1Char('/') + QLatin1String(name), bytes);
    };
    // A chain of every operator over fields, variables and literals.
    const char *const terms[] = {"amt", "qty", "Q.amt", "[nm]", "PAGENUMBER", "1.5E3", "2147483647", "-7",
                                 "TOTAL", "big", "LOOP", "0.25", "(qty+1)", "'x'"};
    const char *const ops[] = {" + ", " - ", " * ", " / ", " or ", " and "};
    QString chain;
    for (int i = 0; chain.size() < 4000; ++i)
        chain += QLatin1String(terms[i % 14]) + QLatin1String(ops[i % 6]);
    save("long-chain", chain + QStringLiteral("1 >= SUM(amt)"));
    // Every function, nested in IFs, joined with +.
    QString calls;
    for (int i = 1;; ++i) {
        const QString call = QStringLiteral("IF(qty > %1, STR(SUM(amt)) + UPPER(nm) + LOWER('Б') + PRETTY(nm) + TIME + DATE, "
                                "COPY(nm, %1, 3) + TYPEOF(AVERAGE(amt)) + FORMATNUMERIC('#,##0.00', MAX(amt)) + "
                                "STR(MIN(qty) + COUNT + INT(amt) + FRAC(amt) + SQRT(%1) + DIV(qty, %1) + ARCCOS(0.5) + "
                                "COS(1) + SIN(1) + TAN(1) + COTAN(1))) + ")
                                 .arg(i);
        if (calls.size() + call.size() > 4000)
            break;
        calls += call;
    }
    save("every-function", calls + QStringLiteral("TRUE"));
    // Nested parentheses and negations.
    QString nested;
    for (int i = 0; i < 300; ++i)
        nested += i % 3 == 0 ? QStringLiteral("(not ") : i % 3 == 1 ? QStringLiteral("-(") : QStringLiteral("IF(ok, (");
    nested += QStringLiteral("qty");
    for (int i = 299; i >= 0; --i)
        nested += i % 3 == 0 ? QStringLiteral(")") : i % 3 == 1 ? QStringLiteral(")") : QStringLiteral("), amt)");
    save("deep-nesting", nested);
    // Strings past the 255-character limit, with doubled quotes and brackets.
    save("long-strings", QStringLiteral("'%1' + '%2' + [%3] + COPY('%1', 250, 300) <> UPPER('%2')")
                             .arg(QStringLiteral("Сумма ''итого'' ").repeated(40), QStringLiteral("[a]b(c),").repeated(60),
                                  QStringLiteral("nm")));
}

// ---- report files ----

QImage Picture(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    for (int y = 0; y < h; y += 4)
        for (int x = 0; x < w; x += 4)
            p.fillRect(x, y, 4, 4, QColor::fromHsv((x * 7 + y * 3) % 360, 200, 220));
    return img;
}

// A report on small pages over rows records. Full: every printable kind,
// grouped by ten (title with pictures and rich text, page header and footer
// with system data, column header with every shape, detail lines of fields
// and expressions, group headers and footers with sums, a summary). Lean:
// two lines and a page number a page, for many pages in few bytes.
struct SeedReport {
    TVemtMemTable table;
    TRepPrinter printer;
    TBandReport report;

    SeedReport(int rows, bool full)
    {
        table.SetName(QStringLiteral("T"));
        table.FieldDefs().Add(QStringLiteral("nm"), ftString, 40);
        table.FieldDefs().Add(QStringLiteral("amt"), ftFloat);
        table.FieldDefs().Add(QStringLiteral("grp"), ftInteger);
        table.FieldDefs().Add(QStringLiteral("d"), ftDate);
        table.Open();
        for (int i = 1; i <= rows; ++i) {
            table.Append();
            table.FieldByName(QStringLiteral("nm"))->SetAsString(QStringLiteral("Статья «%1» расходов").arg(i));
            table.FieldByName(QStringLiteral("amt"))->SetAsFloat(i * 1234.5 - 40000);
            table.FieldByName(QStringLiteral("grp"))->SetAsInteger(i / 10);
            table.FieldByName(QStringLiteral("d"))->SetAsDateTime(46000 + i);
            table.Post();
        }
        report.RepPrinter = &printer;
        report.DataSets.push_back(&table);
        report.MainController.DataSet = &table;
        report.ReportTitle = QStringLiteral("Расходы семьи");
        report.Font = QFont(QStringLiteral("Liberation Sans"));
        report.Font.setPointSize(9);
        report.Page.SetPaperSize(rpCustom);
        report.Page.Values[TRepPage::iWidth] = 1000;
        report.Page.Values[TRepPage::iLength] = full ? 1000 : 250;
        for (int m : {TRepPage::iTopMargin, TRepPage::iBottomMargin, TRepPage::iLeftMargin, TRepPage::iRightMargin})
            report.Page.Values[m] = 50;
        if (full) {
            Full();
            return;
        }
        TRepCustomBand &header = report.AddBand(std::make_unique<TRepBand>(rbPageHeader));
        header.Size.Length = 50;
        Place<TRepSysData>(header, 0, 0, 400, 45).SetData(qrsPageNumber);
        TRepCustomBand &detail = report.AddBand(std::make_unique<TRepBand>(rbDetail));
        detail.Size.Length = 45;
        auto &name = Place<TRepDBText>(detail, 0, 0, 900, 45);
        name.DataSet = &table;
        name.SetDataField(QStringLiteral("nm"));
    }
    void Full()
    {
        TRepCustomBand &title = report.AddBand(std::make_unique<TRepBand>(rbTitle));
        title.Size.Length = 300;
        Label(title, report.ReportTitle, 0, 0).Font.setBold(true);
        auto &image = Place<TRepImage>(title, 600, 0, 300, 120);
        image.Picture.Bitmap = Picture(48, 24);
        image.Stretch = true;
        auto &natural = Place<TRepImage>(title, 600, 130, 150, 150);
        natural.Picture.Bitmap = Picture(30, 30);
        natural.Center = true;
        auto &rich = Place<TRepCustomRichText>(title, 0, 60, 580, 230);
        rich.SetLines("{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0 Liberation Serif;}}{\\colortbl;\\red200\\green0\\blue0;}"
                      "\\f0\\fs20 \\b \\'d0\\'e0\\'f1\\'f5\\'ee\\'e4\\'fb\\b0  \\i \\'e7\\'e0\\i0  \\ul 2026\\ulnone\\par"
                      "\\qc\\cf1 \\u1048?\\u1090?\\u1086?\\u1075?\\cf0\\par\\qr \\strike right\\strike0\\par}");
        rich.AutoStretch = true;

        TRepCustomBand &header = report.AddBand(std::make_unique<TRepBand>(rbPageHeader));
        header.Size.Length = 60;
        auto &page = Place<TRepSysData>(header, 0, 0, 400, 45);
        page.SetData(qrsPageNumber);
        page.SetText(QStringLiteral("Страница "));
        Place<TRepSysData>(header, 500, 0, 400, 45).SetData(qrsReportTitle);

        TRepCustomBand &columns = report.AddBand(std::make_unique<TRepBand>(rbColumnHeader));
        columns.Size.Length = 120;
        Label(columns, QStringLiteral("Статья"), 0, 0);
        Label(columns, QStringLiteral("Сумма"), 500, 0).SetAlignment(TAlignment::taRightJustify);
        for (int k = 0; k <= TRepShape::qrsRoundRect; ++k) {
            auto &s = Place<TRepShape>(columns, k * 120, 50, 100, 60);
            s.Shape = TRepShape::TShapeType(k);
            s.RoundFactor = 0.3f;
            s.Brush.Color = TColor(0x00C0FF + k * 0x101000);
            s.Pen.Width = 1 + k % 3;
            s.Pen.Style = k % 3 == 0 ? TPenStyle::psSolid : k % 3 == 1 ? TPenStyle::psDash : TPenStyle::psDot;
        }

        auto &group = report.AddBand(std::make_unique<TRepGroup>());
        group.Size.Length = 50;
        group.Expression = QStringLiteral("grp");
        auto &gname = Place<TRepExpr>(group, 0, 0, 900, 45);
        gname.SetExpression(QStringLiteral("'Группа ' + STR(grp)"));
        gname.Frame.DrawBottom = true;
        TRepBand &footer = report.AddBand(std::make_unique<TRepBand>(rbGroupFooter));
        footer.Size.Length = 50;
        group.FooterBand = &footer;
        auto &gsum = Place<TRepExpr>(footer, 400, 0, 500, 45);
        gsum.SetExpression(QStringLiteral("SUM(amt)"));
        gsum.Mask = QStringLiteral("#,###,###,##0.00#");
        gsum.ResetAfterPrint = true;
        gsum.AutoSize = false;
        gsum.SetAlignment(TAlignment::taRightJustify);

        TRepCustomBand &detail = report.AddBand(std::make_unique<TRepBand>(rbDetail));
        detail.Size.Length = 45;
        auto &name = Place<TRepDBText>(detail, 0, 0, 450, 45);
        name.DataSet = &table;
        name.SetDataField(QStringLiteral("nm"));
        name.AutoSize = false;
        name.WordWrap = true;
        name.AutoStretch = true;
        auto &amount = Place<TRepDBText>(detail, 450, 0, 300, 45);
        amount.DataSet = &table;
        amount.SetDataField(QStringLiteral("amt"));
        amount.Mask = QStringLiteral("#,##0.00");
        amount.AutoSize = false;
        amount.SetAlignment(TAlignment::taRightJustify);
        amount.SetTransparent(false);
        amount.Color = TColor(0xE0F0FF);
        auto &no = Place<TRepSysData>(detail, 760, 0, 140, 45);
        no.SetData(qrsDetailNo);
        no.Frame.DrawLeft = no.Frame.DrawRight = true;

        TRepCustomBand &pageFooter = report.AddBand(std::make_unique<TRepBand>(rbPageFooter));
        pageFooter.Size.Length = 50;
        Place<TRepSysData>(pageFooter, 0, 0, 500, 45).SetData(qrsDetailCount);

        TRepCustomBand &summary = report.AddBand(std::make_unique<TRepBand>(rbSummary));
        summary.Size.Length = 200;
        const char *const totals[] = {"SUM(amt)", "COUNT", "AVERAGE(amt)", "MAX(nm)", "MIN(amt)"};
        for (int k = 0; k < 5; ++k)
            Place<TRepExpr>(summary, 0, k * 40, 900, 40).SetExpression(QString::fromLatin1(totals[k]));
        auto &memo = Place<TRepMemo>(summary, 0, 0, 300, 40);
        memo.Lines = QStringList{QStringLiteral("Итого за год"), QStringLiteral("по всем счетам")};
    }
    TRepLabel &Label(TRepCustomBand &band, const QString &text, double left, double top)
    {
        auto &l = Place<TRepLabel>(band, left, top, 400, 45);
        l.Font = report.Font;
        l.SetCaption(text);
        return l;
    }
    // Runs into the page store; compressed pages when asked.
    void Run(bool compressed)
    {
        report.Options = unsigned(TBandReportOption::FirstPageHeader) | unsigned(TBandReportOption::LastPageFooter) |
                         (compressed ? unsigned(TBandReportOption::Compression) : 0u);
        report.CreateReport();
    }
};

// Appends one record built by libUEMF.
void Add(QByteArray &emf, uint32_t &records, char *record)
{
    if (!record)
        Fail(QStringLiteral("libUEMF made no record"));
    emf.append(record, qsizetype(reinterpret_cast<const U_EMR *>(record)->nSize));
    std::free(record);
    ++records;
}

// A page with every record the page player reads, the ones the recorder
// never writes among them (paths, clipping, transforms, saved states, 16-bit
// points, Béziers, poly-polygons, extended pens, mapping modes).
TMetafile EveryRecordPage()
{
    QByteArray emf;
    uint32_t records = 0;
    const U_RECTL bounds{0, 0, 377, 377};
    Add(emf, records,
        U_EMRHEADER_set(bounds, U_RECTL{0, 0, 10000, 10000}, nullptr, 0, nullptr, sizel_set(378, 378),
                        sizel_set(100, 100), 0));
    const auto add = [&](char *r) { Add(emf, records, r); };
    add(U_EMRSETMAPMODE_set(U_MM_ANISOTROPIC));
    add(U_EMRSETWINDOWORGEX_set(point32_set(0, 0)));
    add(U_EMRSETWINDOWEXTEX_set(sizel_set(378, 378)));
    add(U_EMRSETVIEWPORTORGEX_set(point32_set(0, 0)));
    add(U_EMRSETVIEWPORTEXTEX_set(sizel_set(378, 378)));
    add(U_EMRSETBKMODE_set(U_TRANSPARENT));
    add(U_EMRSETBKMODE_set(U_OPAQUE));
    add(U_EMRSETBKCOLOR_set(colorref3_set(250, 250, 200)));
    add(U_EMRSETTEXTCOLOR_set(colorref3_set(0, 0, 128)));
    add(U_EMRSETTEXTALIGN_set(U_TA_BASELINE | U_TA_CENTER));
    add(U_EMRSETPOLYFILLMODE_set(U_WINDING));
    add(U_EMRCREATEPEN_set(1, logpen_set(U_PS_DASH, U_POINT{2, 0}, colorref3_set(200, 0, 0))));
    PU_EXTLOGPEN ext = extlogpen_set(U_PS_GEOMETRIC | U_PS_SOLID | U_PS_ENDCAP_ROUND, 3, U_BS_SOLID,
                                     colorref3_set(0, 120, 0), 0, 0, nullptr);
    add(U_EMREXTCREATEPEN_set(2, nullptr, 0, nullptr, ext));
    std::free(ext);
    add(U_EMRCREATEBRUSHINDIRECT_set(3, logbrush_set(U_BS_SOLID, colorref3_set(180, 200, 255), 0)));
    add(U_EMRCREATEBRUSHINDIRECT_set(4, logbrush_set(U_BS_NULL, colorref3_set(0, 0, 0), 0)));
    add(U_EMRSELECTOBJECT_set(1));
    add(U_EMRSELECTOBJECT_set(3));
    add(U_EMRRECTANGLE_set(U_RECTL{10, 10, 110, 60}));
    add(U_EMRELLIPSE_set(U_RECTL{120, 10, 220, 60}));
    add(U_EMRROUNDRECT_set(U_RECTL{230, 10, 330, 60}, sizel_set(20, 20)));
    add(U_EMRSELECTOBJECT_set(2));
    add(U_EMRMOVETOEX_set(point32_set(10, 70)));
    add(U_EMRLINETO_set(point32_set(360, 80)));
    const U_POINTL zig[] = {{10, 90}, {60, 130}, {110, 90}, {160, 130}, {210, 90}, {260, 130}, {310, 90}};
    add(U_EMRPOLYLINE_set(bounds, 7, zig));
    add(U_EMRPOLYGON_set(bounds, 4, zig));
    add(U_EMRPOLYBEZIER_set(bounds, 7, zig));
    add(U_EMRMOVETOEX_set(point32_set(10, 140)));
    add(U_EMRPOLYLINETO_set(bounds, 3, zig + 1));
    add(U_EMRPOLYBEZIERTO_set(bounds, 3, zig + 4));
    const uint32_t counts[] = {3, 4};
    add(U_EMRPOLYPOLYLINE_set(bounds, 2, counts, 7, zig));
    add(U_EMRPOLYPOLYGON_set(bounds, 2, counts, 7, zig));
    U_POINT16 small[7];
    for (int i = 0; i < 7; ++i)
        small[i] = point16_set(int16_t(zig[i].x), int16_t(zig[i].y + 100));
    add(U_EMRPOLYLINE16_set(bounds, 7, small));
    add(U_EMRPOLYGON16_set(bounds, 7, small));
    add(U_EMRPOLYBEZIER16_set(bounds, 7, small));
    add(U_EMRPOLYLINETO16_set(bounds, 3, small));
    add(U_EMRPOLYBEZIERTO16_set(bounds, 3, small + 3));
    add(U_EMRPOLYPOLYLINE16_set(bounds, 2, counts, 7, small));
    add(U_EMRPOLYPOLYGON16_set(bounds, 2, counts, 7, small));
    add(U_EMRSAVEDC_set());
    add(U_EMRSETWORLDTRANSFORM_set(xform_set(0.8f, 0.2f, -0.2f, 0.8f, 40, 200)));
    add(U_EMRMODIFYWORLDTRANSFORM_set(xform_set(1, 0, 0, 1, 5, 5), U_MWT_LEFTMULTIPLY));
    add(U_EMRMODIFYWORLDTRANSFORM_set(xform_set(1.1f, 0, 0, 1.1f, 0, 0), U_MWT_RIGHTMULTIPLY));
    add(U_EMRINTERSECTCLIPRECT_set(U_RECTL{0, 0, 300, 160}));
    add(U_EMRBEGINPATH_set());
    add(U_EMRMOVETOEX_set(point32_set(0, 0)));
    add(U_EMRLINETO_set(point32_set(100, 0)));
    add(U_EMRPOLYBEZIERTO_set(bounds, 3, zig));
    add(U_EMRCLOSEFIGURE_set());
    add(U_EMRRECTANGLE_set(U_RECTL{20, 20, 80, 80}));
    add(U_EMRENDPATH_set());
    add(U_EMRSTROKEANDFILLPATH_set(bounds));
    add(U_EMRBEGINPATH_set());
    add(U_EMRELLIPSE_set(U_RECTL{0, 0, 60, 40}));
    add(U_EMRENDPATH_set());
    add(U_EMRFILLPATH_set(bounds));
    add(U_EMRBEGINPATH_set());
    add(U_EMRPOLYLINE_set(bounds, 4, zig));
    add(U_EMRENDPATH_set());
    add(U_EMRSTROKEPATH_set(bounds));
    add(U_EMRBEGINPATH_set());
    add(U_EMRLINETO_set(point32_set(5, 5)));
    add(U_EMRABORTPATH_set());
    add(U_EMRBEGINPATH_set());
    add(U_EMRROUNDRECT_set(U_RECTL{0, 0, 200, 100}, sizel_set(30, 30)));
    add(U_EMRENDPATH_set());
    add(U_EMRSELECTCLIPPATH_set(U_RGN_AND));
    add(U_EMRSELECTOBJECT_set(4));
    add(U_EMRRECTANGLE_set(U_RECTL{0, 0, 150, 90}));
    add(U_EMRMODIFYWORLDTRANSFORM_set(xform_set(1, 0, 0, 1, 0, 0), U_MWT_IDENTITY));
    add(U_EMRRESTOREDC_set(-1));
    // "No region": the page's own clip again (an empty region record).
    const uint32_t noRegion[] = {U_EMR_EXTSELECTCLIPRGN, 16, 0, U_RGN_COPY};
    emf.append(reinterpret_cast<const char *>(noRegion), sizeof noRegion);
    ++records;
    add(U_EMRSELECTOBJECT_set(U_BLACK_PEN));
    add(U_EMRSELECTOBJECT_set(U_WHITE_BRUSH));
    add(U_EMRDELETEOBJECT_set(1));
    add(U_EMRDELETEOBJECT_set(2));
    add(U_EMRSETMAPMODE_set(U_MM_TEXT));
    EMFTRACK track;
    std::memset(&track, 0, sizeof track);
    add(U_EMREOF_set(0, nullptr, &track));
    auto *head = reinterpret_cast<U_EMRHEADER *>(emf.data());
    head->nBytes = uint32_t(emf.size());
    head->nRecords = records;
    head->nHandles = 5;
    TMetafile page;
    page.SetData(emf); // checked as a loaded page is
    return page;
}

// The report file of the given pages.
QByteArray StoreOf(const std::vector<TMetafile> &pages, bool compressed)
{
    TRepPageList list;
    list.SetCompressed(compressed);
    list.SetStore(TRepStream::CreateInMemory(1 << 30));
    for (const TMetafile &p : pages)
        list.AddPage(p);
    list.WriteHeader();
    QTemporaryDir dir;
    list.SaveToFile(dir.filePath(QStringLiteral("s.rep")));
    return Read(dir.filePath(QStringLiteral("s.rep")));
}

int32_t Le32(const QByteArray &b, qsizetype at)
{
    int32_t v;
    std::memcpy(&v, b.constData() + at, 4);
    return v;
}

// The same file in the older 124-byte header form: the header's fields at
// their old places and every record offset four bytes lower.
QByteArray OldHeaderForm(const QByteArray &file)
{
    QByteArray old(124, '\0');
    std::memcpy(old.data(), file.constData(), 5);           // markers and byte 4
    std::memcpy(old.data() + 8, file.constData() + 8, 4);   // page count
    std::memcpy(old.data() + 12, file.constData() + 16, 8); // creation time
    std::memcpy(old.data() + 20, file.constData() + 24, 103);
    QByteArray pages = file.mid(128);
    for (qsizetype at = 0; at + 8 <= pages.size();) {
        const int32_t next = Le32(pages, at + 4) - 128;
        if (next < at + 12 || next > pages.size())
            Fail(QStringLiteral("report file chain broken"));
        Put(pages, at + 4, uint32_t(next + 124), 4);
        Put(pages, next - 4, uint32_t(at + 124), 4);
        at = next;
    }
    return old + pages;
}

void MakeRep(const QString &out)
{
    QGuiApplication::setFont(QFont(QStringLiteral("Liberation Sans")));
    // Many pages in little room: past the 64 pages the harness plays.
    {
        SeedReport r(150, false);
        r.Run(false);
        if (r.printer.RecordedPages() < 70)
            Fail(QStringLiteral("lean report of %1 pages only").arg(r.printer.RecordedPages()));
        QTemporaryDir dir;
        r.printer.Save(dir.filePath(QStringLiteral("r.rep")));
        Write(out + QStringLiteral("/many-pages.rep"), Read(dir.filePath(QStringLiteral("r.rep"))));
    }
    for (bool compressed : {false, true}) {
        SeedReport r(compressed ? 500 : 200, true);
        r.Run(compressed);
        QTemporaryDir dir;
        r.printer.Save(dir.filePath(QStringLiteral("r.rep")));
        const QByteArray file = Read(dir.filePath(QStringLiteral("r.rep")));
        Write(out + (compressed ? QStringLiteral("/pages-compressed.rep") : QStringLiteral("/pages.rep")), file);
        if (!compressed)
            Write(out + QStringLiteral("/pages-old-header.rep"), OldHeaderForm(file));
        std::vector<TMetafile> pages{EveryRecordPage()};
        for (int n = 1; n <= 3; ++n)
            pages.push_back(*r.printer.GetPageMetafile(n));
        pages.push_back(EveryRecordPage());
        Write(out + (compressed ? QStringLiteral("/records-compressed.rep") : QStringLiteral("/records.rep")),
              StoreOf(pages, compressed));
    }
}

// ---- rich text ----

QByteArray Hex(const QByteArray &bytes)
{
    QByteArray out;
    const QByteArray hex = bytes.toHex();
    for (qsizetype i = 0; i < hex.size(); i += 128)
        out += hex.mid(i, 128) + "\r\n";
    return out;
}

// A document with what word processors write around text: tables (plain,
// merged, nested), pictures in every blip kind and as binary, fields,
// footnotes, headers, lists, shapes, style sheet and document information.
QByteArray TablesAndPictures(const QByteArray &emf)
{
    QByteArray d =
        "{\\rtf1\\ansi\\ansicpg1251\\deff0\\deflang1049{\\fonttbl{\\f0\\froman\\fcharset204 Liberation Serif;}"
        "{\\f1\\fswiss\\fcharset204 Liberation Sans;}{\\f2\\fmodern\\fcharset0 Liberation Mono;}}\r\n"
        "{\\colortbl;\\red0\\green0\\blue0;\\red255\\green0\\blue0;\\red0\\green128\\blue0;}\r\n"
        "{\\stylesheet{\\s0\\f0\\fs24 Normal;}{\\s1\\b\\fs32\\sbasedon0\\snext0 heading 1;}}\r\n"
        "{\\info{\\title \\'d1\\'ee\\'e2\\'e5\\'f2}{\\author Zorbel}{\\creatim\\yr2026\\mo3\\dy14}}\r\n"
        "\\paperw11906\\paperh16838\\margl1134\\margr850\\margt1134\\margb1134\r\n"
        "{\\header \\pard\\qc\\f1\\fs16 \\chpgn \\par}{\\footer \\pard\\qr\\fs16 Zorbel\\par}\r\n"
        "\\pard\\s1\\b\\fs32 \\'c8\\'f2\\'ee\\'e3\\'e8 \\'ec\\'e5\\'f1\\'ff\\'f6\\'e0\\b0\\fs24\\par\r\n";
    // A table of 30 rows of four cells, borders and shading, a merged row.
    for (int row = 0; row < 30; ++row) {
        d += "\\trowd\\trgaph108\\trleft-108\\trqc\\trrh300";
        if (row == 0)
            d += "\\trhdr";
        for (int c = 1; c <= 4; ++c) {
            d += "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrdb\\brdrw15\\clbrdrr\\brdrs\\brdrw10";
            if (row % 5 == 4)
                d += c == 1 ? "\\clmgf" : "\\clmrg";
            if (c == 2)
                d += "\\clcbpat3\\clshdng2000\\clvertalc";
            d += "\\cellx" + QByteArray::number(c * 2400);
        }
        d += "\r\n\\pard\\intbl";
        for (int c = 1; c <= 4; ++c)
            d += (c == 3 ? "\\qr " : "\\ql ") + QByteArray("\\'d1\\'f2\\'f0\\'ee\\'ea\\'e0 ") + QByteArray::number(row) +
                 "." + QByteArray::number(c) + (c == 4 ? " \\u8364?\\cell\\row\r\n" : "\\cell ");
    }
    // A table nested in a cell.
    d += "\\pard\\intbl\\itap1 outer\\cell{\\*\\nesttableprops\\trowd\\cellx1000\\cellx2000\\nestrow}"
         "\\pard\\intbl\\itap2 in 1\\nestcell in 2\\nestcell{\\*\\nesttableprops\\trowd\\cellx1000\\cellx2000\\nestrow}"
         "\\pard\\intbl\\itap1\\cell\\trowd\\cellx3000\\cellx6000\\row\\pard\\par\r\n";
    // Pictures: PNG, JPEG, the recorder's EMF, the WMF writer's metafile, binary.
    const QImage img = [] {
        QImage i(64, 48, QImage::Format_RGB32);
        QPainter p(&i);
        p.fillRect(i.rect(), Qt::white);
        p.setBrush(Qt::red);
        p.drawEllipse(4, 4, 56, 40);
        return i;
    }();
    const QByteArray png = Encoded(img, "PNG"), jpeg = Encoded(img, "JPEG");
    d += "{\\*\\shppict{\\pict\\pngblip\\picw64\\pich48\\picwgoal960\\pichgoal720\r\n" + Hex(png) + "}}" +
         "{\\nonshppict{\\pict\\wmetafile8\\picw64\\pich48\\picwgoal960\\pichgoal720\r\n" + Hex(EmfToWmf(emf)) + "}}\\par\r\n";
    if (!jpeg.isEmpty())
        d += "{\\pict\\jpegblip\\picscalex50\\picscaley50\\piccropl10\\piccropr10\r\n" + Hex(jpeg) + "}\\par\r\n";
    d += "{\\pict\\emfblip\\picw378\\pich378\r\n" + Hex(emf) + "}\\par\r\n";
    d += "{\\pict\\pngblip\\bin" + QByteArray::number(png.size()) + " " + png + "}\\par\r\n";
    d += "{\\shp{\\*\\shpinst\\shpleft0\\shptop0\\shpright2000\\shpbottom1000{\\sp{\\sn shapeType}{\\sv 1}}"
         "{\\shptxt \\pard inside the shape\\par}}}\r\n";
    // Fields, a footnote, a list, bookmarks, a page break and Unicode runs.
    d += "\\pard{\\field{\\*\\fldinst HYPERLINK \"https://example.invalid\"}{\\fldrslt \\ul link\\ulnone}}"
         " text{\\super\\chftn{\\footnote\\pard\\plain \\chftn  a footnote\\par}}\\par\r\n"
         "{\\*\\bkmkstart b1}\\pard{\\listtext\\pard\\plain 1.\\tab}\\fi-360\\li720 \\'cf\\'e5\\'f0\\'e2\\'fb\\'e9"
         "{\\*\\bkmkend b1}\\par\\page\\uc2\\u1046\\'c6\\'c6\\u-1234?? \\uc0\\u8470 \\f2 mono\\tab\\tab x\\line y\\par}\r\n";
    return d;
}

void MakeRtf(const QString &out)
{
    SeedReport r(150, true);
    r.Run(false);
    QTemporaryDir dir;
    TRepRTFExportFilter rtf(dir.filePath(QStringLiteral("r.rtf")));
    r.report.ExportToFilter(rtf);
    Write(out + QStringLiteral("/report.rtf"), Read(rtf.OutputName));
    Write(out + QStringLiteral("/tables-pictures.rtf"), TablesAndPictures(EveryRecordPage().Data()));
}

// Every seed must pass its reader's checks, or the harness would turn it
// away at the first step and the fuzzer never see past that.
void Check(const QString &name, const QString &folder)
{
    for (const QString &file : QDir(folder).entryList(QDir::Files)) {
        const QString path = folder + QLatin1Char('/') + file;
        bool ok = true;
        if (name == QStringLiteral("dbf")) {
            const TDbfReader table(Read(path));
            ok = table.Ok() && table.RecordCount() > 100;
        } else if (name == QStringLiteral("rtf")) {
            QTextDocument doc;
            ok = ReadRtf(Read(path), doc);
        } else if (name == QStringLiteral("rep")) {
            TRepPageList list;
            list.LoadFromFile(path);
            QImage image(60, 80, QImage::Format_RGB32);
            for (int n = 1; n <= list.StoredPages() && ok; ++n) {
                const std::unique_ptr<TMetafile> page = list.GetPage(n);
                ok = page != nullptr;
                if (ok) { // EMetafileError on a record the player refuses
                    QPainter painter(&image);
                    PlayMetafile(painter, page->Data(), QRectF(image.rect()));
                }
            }
            ok = ok && list.StoredPages() >= 5;
        }
        if (!ok)
            Fail(path + QStringLiteral(": not read whole"));
    }
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [zip|inflate|dbf|expr|rep|rtf]...\n", argv[0]);
        return 2;
    }
    const std::vector<std::pair<QString, void (*)(const QString &)>> makers{
        {QStringLiteral("zip"), MakeZip}, {QStringLiteral("inflate"), MakeInflate}, {QStringLiteral("dbf"), MakeDbf},
        {QStringLiteral("expr"), MakeExpr}, {QStringLiteral("rep"), MakeRep},      {QStringLiteral("rtf"), MakeRtf}};
    QStringList wanted;
    for (int i = 2; i < argc; ++i)
        wanted << QString::fromLocal8Bit(argv[i]);
    for (const QString &w : wanted)
        if (std::none_of(makers.begin(), makers.end(), [&](const auto &m) { return m.first == w; }))
            Fail(QStringLiteral("no harness ") + w);
    for (const auto &[name, make] : makers) {
        if (!wanted.isEmpty() && !wanted.contains(name))
            continue;
        const QString folder = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/') + name;
        QDir(folder).removeRecursively();
        if (!QDir().mkpath(folder))
            Fail(QStringLiteral("cannot make ") + folder);
        make(folder);
        Check(name, folder);
    }
    return 0;
}
