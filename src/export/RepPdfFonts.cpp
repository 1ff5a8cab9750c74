// Fonts of the PDF writer: the mapping of a font key onto one of the
// standard Type1 fonts, and the embedding of a TrueType font program with
// its widths, metrics and an encoding that names every glyph.
//
// TrueType tables read here (all numbers big-endian):
//   table directory: number of tables at byte 4; entry t at 12 + 16t holds
//     the tag (4 bytes), checksum, offset (entry + 8), length (entry + 12);
//   'head': units per em at 18, the bounding box xMin, yMin, xMax, yMax as
//     signed 16-bit numbers at 36, 38, 40, 42;
//   'post': the italic angle, signed 16.16 fixed point, at 4.
// Widths, ascent and descent are measured in the embedded program itself,
// all in thousandths of the em as PDF glyph space wants them.
#include "export/PdfConst.h"
#include "export/RepPdfObjs.h"
#include "export/RepPdfText.h"
#include "platform/canvas/FontFiles.h"
#include "platform/rtl/Exceptions.h"

#include <QRawFont>
#include <cmath>

namespace zorbel {

namespace {

// The standard families, by index: 0 and 1 take "-Bold"/"-Oblique"
// suffixes, 2 "-Bold"/"-Italic"/"-Roman", 3 and 4 none.
constexpr const char *kStandardFamilies[5] = {"Courier", "Helvetica", "Times", "Symbol", "ZapfDingbats"};

// The family part and the style part of a font key "Family, bold, italic".
QString KeyFamily(const QString &key) { return key.section(u',', 0, 0).trimmed(); }
// Returns everything after the first comma, trimmed: "Arial, bold, italic" gives "bold, italic",
// and a key without a comma gives an empty style.
QString KeyStyle(const QString &key)
{
    const qsizetype comma = key.indexOf(u',');
    return comma < 0 ? QString() : key.mid(comma + 1).trimmed();
}

// A system font that stands for a standard family when a family has no
// TrueType program of its own.
QString SubstituteFamily(const QString &baseFont)
{
    // Matches by case-insensitive prefix, so "Times-Roman" gives Liberation Serif and
    // "Courier-Bold" gives Liberation Mono; every other base font, Symbol and ZapfDingbats
    // included, falls to Liberation Sans.
    if (baseFont.startsWith(QStringLiteral("Times"), Qt::CaseInsensitive))
        return QStringLiteral("Liberation Serif");
    if (baseFont.startsWith(QStringLiteral("Courier"), Qt::CaseInsensitive))
        return QStringLiteral("Liberation Mono");
    return QStringLiteral("Liberation Sans");
}

// Reads a 16-bit value as two's complement, so 0xFFF6 becomes -10; the 'head' bounding box needs
// this because its corners may lie below or left of the origin.
int Signed16(uint32_t v) { return v >= 0x8000 ? int(v) - 0x10000 : int(v); }

} // namespace

// Bold and italic are found anywhere in the key, case-insensitively. The family part is taken
// untrimmed. The first alias starting with that family replaces it with the text after the alias's
// colon; an alias without a colon forces Courier.
QString MapToBaseFont(const QString &key, const QStringList &aliases)
{
    const QString lower = key.toLower();
    const bool bold = lower.contains(QStringLiteral("bold"));
    const bool italic = lower.contains(QStringLiteral("italic"));
    QString family = key.section(u',', 0, 0);
    for (const QString &alias : aliases)
        if (alias.toLower().startsWith(family.toLower())) {
            const qsizetype colon = alias.indexOf(u':');
            family = colon < 0 ? QStringLiteral("Courier") : alias.mid(colon + 1);
            break;
        }
    // Cuts the family at its first dash, so an alias that names a full base font such as
    // "Times-Roman" still matches the bare family "Times".
    const qsizetype dash = family.indexOf(u'-');
    if (dash >= 0)
        family = family.left(dash);
    // The family keeps the spelling it came with; only the index decides the suffixes. A family
    // matching none of the five becomes Courier.
    int index = -1;
    for (int i = 0; i < 5 && index < 0; ++i)
        if (family.compare(QLatin1String(kStandardFamilies[i]), Qt::CaseInsensitive) == 0)
            index = i;
    if (index < 0) {
        family = QStringLiteral("Courier");
        index = 0;
    }
    // Courier and Helvetica use "Oblique": "Helvetica, bold, italic" gives
    // "Helvetica-BoldOblique", and plain "Courier" stays "Courier".
    if (index <= 1)
        return family + (bold && italic ? QStringLiteral("-BoldOblique")
                         : bold         ? QStringLiteral("-Bold")
                         : italic       ? QStringLiteral("-Oblique")
                                        : QString());
    // Times always takes a suffix; plain text gives "Times-Roman".
    if (index == 2)
        return family + (bold && italic ? QStringLiteral("-BoldItalic")
                         : bold         ? QStringLiteral("-Bold")
                         : italic       ? QStringLiteral("-Italic")
                                        : QStringLiteral("-Roman"));
    // Symbol and ZapfDingbats have no styled variants, so bold and italic are ignored.
    return family;
}

// The bounds check comes before any byte is touched, so a truncated or corrupt font program throws
// ERangeError instead of reading past the data. Bytes 0x01 0x02 give 258.
uint32_t ReadBigEndian16(const QByteArray &data, int64_t pos)
{
    if (pos < 0 || pos + 2 > data.size())
        throw ERangeError(QStringLiteral("Range check error"));
    const auto *p = reinterpret_cast<const uint8_t *>(data.constData()) + pos;
    return (uint32_t(p[0]) << 8) | p[1];
}

uint32_t ReadBigEndian32(const QByteArray &data, int64_t pos)
{
    if (pos < 0 || pos + 4 > data.size())
        throw ERangeError(QStringLiteral("Range check error"));
    // The whole 4-byte span is checked up front; the two 16-bit reads then form the high and low
    // halves.
    return (ReadBigEndian16(data, pos) << 16) | ReadBigEndian16(data, pos + 2);
}

// Searches the table linearly and returns the first match. An empty result tells the encoding
// builder to fall back to /space or a /uniXXXX name.
QString PdfGlyphName(char16_t unicode)
{
    for (int i = 0; i < PdfGlyphNameCount; ++i)
        if (PdfGlyphNames[i].Unicode == unicode)
            return QLatin1String(PdfGlyphNames[i].Name);
    return QString();
}

// Any character set missing from the table falls back to code page 1252.
int PdfCodePageOfCharSet(int charSet)
{
    // Character set, code page.
    static constexpr int kTable[][2] = {{128, 932},  {134, 936},  {136, 950},  {161, 1253}, {162, 1254},
                                        {163, 1258}, {177, 1255}, {178, 1256}, {186, 1257}, {204, 1251},
                                        {222, 874},  {238, 1250}, {255, 1}};
    for (const auto &row : kTable)
        if (row[0] == charSet)
            return row[1];
    return 1252;
}

// Only the trimmed family part decides, so every style of a family listed in TrueTypeList is
// embedded.
bool TPdfWriter::IsTrueTypeFont(int font) const
{
    return TrueTypeList.contains(KeyFamily(fontList_.at(font)));
}

// Must agree with how far WriteFonts advances the object number. Each TrueType font takes four
// objects and each Type1 font one, so two Type1 fonts and one TrueType font give 6.
int TPdfWriter::FontObjectCount() const
{
    int f = 0;
    for (int i = 0; i < fontList_.size(); ++i)
        f += IsTrueTypeFont(i) ? 4 : 1;
    return f;
}

// k is the next free object number and comes back past the last font written. The resource name
// pads the font index to two digits, so index 3 becomes /F03.
void TPdfWriter::WriteFonts(TOutput &out, int &k)
{
    for (int i = 0; i < fontList_.size(); ++i) {
        const QString &key = fontList_[i];
        if (IsTrueTypeFont(i)) {
            WriteTrueTypeFont(out, KeyFamily(key), KeyStyle(key), i, k);
            continue;
        }
        out.WriteLine(QString::asprintf("%d 0 obj", k));
        out.WriteLine("<<");
        out.WriteLine("/Type /Font");
        out.WriteLine("/Subtype /Type1");
        out.WriteLine(QString::asprintf("/Name /F%-2.2d", i));
        out.WriteLine(QStringLiteral("/BaseFont /") + MapToBaseFont(key, BaseFontAliases));
        out.WriteLine("/Encoding /WinAnsiEncoding");
        out.WriteLine(">>");
        out.WriteLine("endobj");
        out.MarkObjectStart();
        ++k;
    }
}

// Dashes in the family become blanks for the system lookup. Custom widths and encodings are keyed
// by face plus "-" plus style, so "Arial" with "bold" looks up "Arial-bold".
TPdfTrueTypeFont TPdfWriter::PrepareTrueTypeFont(const QString &family, const QString &style) const
{
    TPdfTrueTypeFont font;
    const QString face = family.trimmed().replace(u'-', u' ');
    const QString lookup = style.isEmpty() ? face : face + u'-' + style;
    // The style part of a key may be "bold", "italic" or "bold, italic": each
    // is looked for in it rather than compared with the whole, so that bold
    // italic text embeds the bold italic face it was measured in, not the
    // plain one, whose widths would misplace every glyph after the first.
    const QString lowerStyle = style.toLower();
    const bool bold = lowerStyle.contains(QStringLiteral("bold"));
    const bool italic = lowerStyle.contains(QStringLiteral("italic"));
    font.Program = FontFileData(face, bold, italic);
    if (!IsTrueTypeOutlineFont(font.Program))
        font.Program = FontFileData(SubstituteFamily(MapToBaseFont(family, BaseFontAliases)), bold, italic);
    // At pixel size 1000, advances, ascent and descent come out directly in thousandths of the em.
    QRawFont raw(font.Program, 1000, QFont::PreferNoHinting);
    if (!IsTrueTypeOutlineFont(font.Program) || !raw.isValid())
        throw ERangeError(QStringLiteral("Font widths for \"%1\" not obtainable (%2)").arg(family).arg(0));

    const QByteArray &p = font.Program;
    // Scans the table directory for the 'head' and 'post' offsets. A tag read past the data comes
    // back short and matches neither.
    int64_t head = -1, post = -1;
    const uint32_t tables = ReadBigEndian16(p, 4);
    for (uint32_t t = 0; t < tables; ++t) {
        const int64_t entry = 12 + 16 * int64_t(t);
        const QByteArray tag = p.mid(entry, 4);
        if (tag == "head")
            head = ReadBigEndian32(p, entry + 8);
        else if (tag == "post")
            post = ReadBigEndian32(p, entry + 8);
    }
    // 'head' is required; without 'post' the italic angle keeps its default.
    if (head < 0)
        throw ERangeError(QStringLiteral("Range check error"));
    const double unitsPerEm = ReadBigEndian16(p, head + 18);
    if (unitsPerEm <= 0)
        throw ERangeError(QStringLiteral("Range check error"));
    for (int i = 0; i < 4; ++i)
        font.BBox[i] = int(std::lround(Signed16(ReadBigEndian16(p, head + 36 + 2 * i)) * 1000.0 / unitsPerEm));
    if (post >= 0)
        font.ItalicAngle = int32_t(ReadBigEndian32(p, post + 4)) / 65536.0;
    font.Ascent = int(std::lround(raw.ascent()));
    // QRawFont reports descent as a positive distance below the baseline; PDF wants it negative.
    font.Descent = -int(std::lround(raw.descent()));
    font.FirstChar = 0;
    font.LastChar = 255;

    const int cp = PdfCodePageOfCharSet(CharSet);
    const QString customWidths = CustomWidths.Lookup(lookup);
    // Custom widths are a blank-separated list with at least 256 entries; extra entries are
    // ignored, and an entry that is not a number counts as 0.
    if (!customWidths.isEmpty()) {
        QStringList numbers;
        SplitPdfList(customWidths, u' ', numbers);
        if (numbers.size() < 256)
            throw ERangeError(QStringLiteral("Not enough Custom widths (%1 < 256) for font \"%2\"  ")
                                  .arg(numbers.size())
                                  .arg(family));
        for (int c = 0; c < 256; ++c)
            font.Widths[c] = numbers[c].toInt();
    } else {
        // Each code is mapped through the code page to Unicode. Control characters and unmapped
        // codes take the width of a space, and a character with no advance gets width 0.
        for (int c = 0; c < 256; ++c) {
            char16_t u = PdfCodePageUnicode(cp, uchar(c));
            if (u < 32 || u == 0xFFFD)
                u = u' ';
            const QList<quint32> glyphs = raw.glyphIndexesForString(QString(QChar(u)));
            const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs, QRawFont::UseDesignMetrics);
            font.Widths[c] = advances.isEmpty() ? 0 : int(std::lround(advances[0].x()));
        }
    }

    const QString customEncoding = CustomEncodings.Lookup(lookup);
    if (!customEncoding.isEmpty()) {
        // A custom encoding goes verbatim into the Differences array.
        font.Encoding = QStringLiteral(" <</Type/Encoding /Differences [ ") + customEncoding + QStringLiteral(" ]>>");
    } else {
        // The Differences array starts at code 2, so codes 0 and 1 keep the base encoding. A
        // character the name table lacks above U+0100, say U+0416, is written as /uni0416.
        QString e = QStringLiteral(" <</Type/Encoding /Differences [ %1 ").arg(font.FirstChar + 2);
        for (int c = 2; c < 256; ++c) {
            const char16_t u = PdfCodePageUnicode(cp, uchar(c));
            const QString name = PdfGlyphName(u);
            if (!name.isEmpty())
                e += u'/' + name;
            else if (u <= 256 || u == 0xFFFD)
                e += QStringLiteral("/space");
            else
                e += QString::asprintf("/uni%04X", unsigned(u));
        }
        font.Encoding = e + QStringLiteral("]") + QStringLiteral(">>");
    }
    return font;
}

// Writes four consecutive objects: the font at k refers to its descriptor at k+1, the descriptor
// refers to the program stream at k+2, and that stream's length is the indirect object k+3. This
// is why k advances by 4.
void TPdfWriter::WriteTrueTypeFont(TOutput &out, const QString &family, const QString &style, int fontNumber, int &k)
{
    const TPdfTrueTypeFont font = PrepareTrueTypeFont(family, style);
    out.WriteLine(QString::asprintf("%d 0 obj", k));
    out.WriteLine("<<");
    out.WriteLine("/Type /Font");
    out.WriteLine("/Subtype /TrueType");
    out.WriteLine(QString::asprintf("/Name /F%-2.2d", fontNumber));
    // The base font name is the trimmed family as given, with its dashes and blanks kept.
    out.WriteLine(QStringLiteral("/BaseFont /") + family.trimmed());
    out.WriteLine(QStringLiteral("/FirstChar %1").arg(font.FirstChar));
    out.WriteLine(QStringLiteral("/LastChar %1").arg(font.LastChar));
    out.WriteLine("/Widths [ ");
    QString widths;
    for (int w : font.Widths)
        widths += QString::asprintf("%-d ", w);
    out.WriteLine(widths + QStringLiteral(" ]"));
    out.WriteLine(QStringLiteral("/Encoding ") + font.Encoding);
    out.WriteLine(QString::asprintf("/FontDescriptor %d 0 R", k + 1));
    out.WriteLine(">>");
    out.WriteLine("endobj");
    out.MarkObjectStart();

    out.WriteLine(QString::asprintf("%d 0 obj", k + 1));
    out.WriteLine("<<");
    out.WriteLine("/Type /FontDescriptor");
    out.WriteLine(QStringLiteral("/Ascent %1").arg(font.Ascent));
    out.WriteLine(QStringLiteral("/Descent %1").arg(font.Descent));
    out.WriteLine("/Flags 40");
    out.WriteLine(QString::asprintf("/FontBBox [ %-d %-d %-d %-d ]", font.BBox[0], font.BBox[1], font.BBox[2],
                                    font.BBox[3]));
    out.WriteLine(QString::asprintf("/FontName /F%-2.2d", fontNumber));
    out.WriteLine(QString::asprintf("/ItalicAngle %g", font.ItalicAngle));
    out.WriteLine(QString::asprintf("/FontFile2 %d 0 R", k + 2));
    out.WriteLine(">>");
    out.WriteLine("endobj");
    out.MarkObjectStart();

    out.WriteLine(QString::asprintf("%d 0 obj", k + 2));
    out.WriteLine("<<");
    // The program is written unchanged, so its stored length and its original length are the same
    // number, and both entries refer to one object.
    out.WriteLine(QString::asprintf("/Length %d 0 R /Length1 %d 0 R ", k + 3, k + 3));
    out.WriteLine(">>");
    out.WriteLine("stream");
    out.WriteRaw(font.Program);
    out.WriteLine("\r\nendstream");
    out.WriteLine("endobj");
    out.MarkObjectStart();

    out.WriteLine(QString::asprintf("%d 0 obj", k + 3));
    // Holds the program's byte count, written after the stream it measures.
    out.WriteLine(QStringLiteral("   %1").arg(font.Program.size()));
    out.WriteLine("endobj");
    out.MarkObjectStart();
    k += 4;
}

} // namespace zorbel
