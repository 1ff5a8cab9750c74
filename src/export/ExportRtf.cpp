/*
 * Writes report pages as RTF text and as numbered metafile files. For RTF, BeginDocument opens the
 * output and writes the header, the font table (every system family, sorted case-insensitively)
 * and an 18-colour table. BeginNextPage makes one empty item list per point-high line of the page,
 * and PutText files each text item under its line, sorted by x. FinishPage writes each non-empty
 * line as one paragraph of tab stops. EndDocument closes the group opened in the header. The
 * metafile filter writes each page the printer holds as "<stem>NNN.wmf" or ".emf".
 */
#include "export/ExportRtf.h"

#include "export/ExportWmf.h"
#include "platform/rtl/CodePages.h"
#include "report/RepReport.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <algorithm>
#include <cmath>

namespace zorbel {

namespace {

// Shared by every metafile export through TRepWMFFilter::Enhanced and SetEnhanced; WritePages
// stores a page's data as it is when set, and converted by EmfToWmf otherwise.
bool enhancedMetafiles = false;

// The colour table, by index (red, green, blue).
constexpr int RtfColors[18][3] = {
    {0, 0, 0},     {128, 0, 0},   {0, 128, 0},     {128, 128, 0},   {0, 0, 128},   {128, 0, 128},
    {0, 128, 128}, {128, 128, 128}, {192, 192, 192}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
    {0, 0, 255},   {255, 0, 255}, {0, 255, 255},   {192, 192, 192}, {128, 128, 128}, {255, 255, 255}};

// Family keywords by family number.
constexpr const char *RtfFamilies[8] = {"\\fnil", "\\froman", "\\fswiss", "\\fmodern",
                                        "\\fscript", "\\fdecor", "\\ftech", "\\fbidi"};

// Twips per tenth of a millimetre (1440 per inch over 254 tenths per inch): a 210 mm page, 2100
// tenths, gives about 11906 twips.
constexpr double TwipsPerTenth = 5.669291338582677165; // 1440 / 254

// Rounds half away from zero before printing: 12.5 becomes "13".
QByteArray Num(double v) { return QByteArray::number(qint64(std::lround(v))); }

// Guesses a family's kind from what the font database tells.
int FamilyNumber(const QString &family)
{
    // The result indexes RtfFamilies. "sans" is tested before "serif", so a name holding both
    // counts as 2, and so does any name matching nothing.
    if (QFontDatabase::isFixedPitch(family))
        return 3;
    const QString f = family.toLower();
    if (f.contains(QStringLiteral("script")))
        return 4;
    if (f.contains(QStringLiteral("sans")))
        return 2;
    if (f.contains(QStringLiteral("serif")) || f.contains(QStringLiteral("times")) || f.contains(QStringLiteral("roman")))
        return 1;
    return 2;
}

} // namespace

bool TRepWMFFilter::Enhanced() { return enhancedMetafiles; }
void TRepWMFFilter::SetEnhanced(bool on) { enhancedMetafiles = on; }

QByteArray RtfText(const QString &text)
{
    QByteArray out;
    out.reserve(text.size() + 8);
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == u'\\' || c == u'{' || c == u'}') {
            out += '\\';
            out += char(c);
        } else if (c >= 0x20 && c < 0x7F)
            out += char(c);
        else if (c < 0x20) // a tab too: \tab would move the rest of the row to the next tab stop
            out += ' ';
        else {
            const unsigned char b = UnicodeCharToCodePage(TCodePage::Win1251, c);
            // A byte is used only if it maps back to the same character, so a substitute byte the
            // code page gives for a missing character never stands in for it.
            if (b >= 0x80 && CodePageCharToUnicode(TCodePage::Win1251, b) == c)
                out += "\\'" + QByteArray::number(b, 16).rightJustified(2, '0');
            else
                out += "\\u" + QByteArray::number(int(int16_t(c))) + '?';
        }
    }
    return out;
}

std::vector<TRtfFont> RtfFontList()
{
    // Sorted, case aside, before duplicates are dropped, so each family is
    // listed once wherever the system happens to name it twice: a text's
    // \f number is found by name (FontIndexOf, a binary search), and with a
    // family listed twice the font table would carry entries no text uses.
    QStringList names = QFontDatabase::families();
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    std::vector<TRtfFont> fonts;
    for (const QString &n : names)
        if (fonts.empty() || fonts.back().Name.compare(n, Qt::CaseInsensitive) != 0)
            fonts.push_back({n, FamilyNumber(n)});
    return fonts;
}

// ---- RTF ----

int TRepRTFExportFilter::FontIndexOf(const QString &family) const
{
    // The binary search relies on Fonts being sorted case-insensitively, as RtfFontList leaves it;
    // -1 makes PutText omit \f, so the text falls back to \deff0.
    const auto it = std::lower_bound(Fonts.begin(), Fonts.end(), family, [](const TRtfFont &f, const QString &n) {
        return f.Name.compare(n, Qt::CaseInsensitive) < 0;
    });
    return it != Fonts.end() && it->Name.compare(family, Qt::CaseInsensitive) == 0 ? int(it - Fonts.begin()) : -1;
}

void TRepRTFExportFilter::WriteLine(const QByteArray &line)
{
    WriteBytes(line + "\r\n");
}

void TRepRTFExportFilter::BeginDocument(int paperWidth, int paperHeight, const QFont &font)
{
    bool landscape = false;
    int paperCode = 0;
    if (Report) {
        const TRepPage &page = Report->Page;
        PaperLengthTw = page.Values[TRepPage::iLength] * TwipsPerTenth;
        PaperWidthTw = page.Values[TRepPage::iWidth] * TwipsPerTenth;
        MarginTop = page.Values[TRepPage::iTopMargin] * TwipsPerTenth;
        MarginBottom = page.Values[TRepPage::iBottomMargin] * TwipsPerTenth;
        MarginLeft = page.Values[TRepPage::iLeftMargin] * TwipsPerTenth;
        MarginRight = page.Values[TRepPage::iRightMargin] * TwipsPerTenth;
        landscape = page.Orientation() == poLandscape;
        paperCode = page.PaperSize();
    } else {
        // Without a report: half-inch margins, and no paper size words in the header.
        MarginTop = MarginBottom = MarginLeft = MarginRight = 720;
        PaperLengthTw = PaperWidthTw = 0;
    }
    Fonts = RtfFontList();
    OpenOutput(OutputName);
    PageBreakDue = false;
    // Tenths of a millimetre per point (254 / 72). With paperHeight 2970, LineTotal is 2970 /
    // 3.5278 = 841.9, so 842 lines.
    PointHeight = 3.5277777777777777778;
    LineTotal = int(std::lround(paperHeight / PointHeight));

    // \ansicpg1251 names the code page of the text bytes: without it a reader
    // takes them as Western (1252) wherever a font's charset does not say
    // otherwise, and the Russian text comes out garbled.
    QByteArray header = "{\\rtf1\\ansi\\ansicpg1251\\deff0\\deftab720";
    if (PaperLengthTw > 0)
        header += "\\paperh" + Num(PaperLengthTw) + "\\paperw" + Num(PaperWidthTw) + "\\psz" +
                  QByteArray::number(paperCode);
    header += "\\margl" + Num(MarginLeft) + "\\margr" + Num(MarginRight) + "\\margt" + Num(MarginTop) + "\\margb" +
              Num(MarginBottom);
    if (landscape)
        header += "\\landscape";
    QByteArray fontTable = "{\\fonttbl";
    for (size_t i = 0; i < Fonts.size(); ++i)
        fontTable += "{\\f" + QByteArray::number(qsizetype(i)) + RtfFamilies[Fonts[i].Family & 7] +
                     "\\fcharset204 " + RtfText(Fonts[i].Name) + ";}";
    fontTable += "}";
    QByteArray colorTable = "{\\colortbl";
    for (const auto &c : RtfColors)
        colorTable += "\\red" + QByteArray::number(c[0]) + "\\green" + QByteArray::number(c[1]) + "\\blue" +
                      QByteArray::number(c[2]) + ';';
    colorTable += "}";
    // The "{" of \rtf1 stays open until EndDocument writes the closing brace.
    WriteLine(header + fontTable);
    WriteLine(colorTable);
    WriteLine("\\deflang1033");
    TRepExportFilter::BeginDocument(paperWidth, paperHeight, font);
}

void TRepRTFExportFilter::BeginNextPage() { PageLines.assign(size_t(std::max(LineTotal, 0)), {}); }

void TRepRTFExportFilter::PutText(double x, double y, const QFont &font, TColor fontColor, unsigned,
                                  TAlignment alignment, const QString &text)
{
    TItem item;
    item.ItemX = x;
    item.ItemY = y;
    item.ItemText = RtfText(text);
    // 0 left, 1 right and 2 centre, the order of the tab words in FinishPage.
    item.ItemAlignment = alignment == TAlignment::taRightJustify ? 1 : alignment == TAlignment::taCenter ? 2 : 0;
    item.FontIndex = FontIndexOf(font.family());
    item.ItemColor = fontColor;
    item.Bold = font.bold();
    item.Italic = font.italic();
    item.Underline = font.underline();
    item.StrikeOut = font.strikeOut();
    // A font sized in pixels has no point size; 16 pixels at 96 per inch give 12 points, so 24
    // half-points.
    const double points = font.pointSizeF() > 0 ? font.pointSizeF() : FontPixelHeight(font) * 72.0 / 96;
    item.HalfPoints = int(std::lround(points * 2));
    const double line = std::nearbyint(y / PointHeight);
    // The negated test also drops a NaN line. PutText before BeginNextPage finds no lines and
    // drops every item.
    if (!(line >= 0 && line < double(PageLines.size())))
        return; // off the page
    std::vector<TItem> &items = PageLines[size_t(line)];
    // Upper bound keeps the line ordered by x, with an item at an equal x placed after those
    // already there.
    const auto at = std::upper_bound(items.begin(), items.end(), x,
                                     [](double v, const TItem &i) { return v < i.ItemX; });
    items.insert(at, std::move(item));
}

void TRepRTFExportFilter::FinishPage()
{
    // PageBreakDue is only cleared by BeginDocument, so after the first page that wrote a line,
    // every later page starts with a break.
    if (PageBreakDue)
        WriteLine("{\\page }");
    // Turns the top margin from twips back into tenths of a millimetre (254 / 1440): 720 twips
    // give 127.
    double y0 = MarginTop * 0.17638888888888888888;
    int m = 0;
    for (const std::vector<TItem> &items : PageLines) {
        QByteArray format, content;
        for (const TItem &item : items) {
            if (format.isEmpty()) {
                format = "\\pard\\plain";
                // Space before is the gap from the last line, less the tallest font so far in
                // twips (half-points times 10) and 50. With y 400, y0 127 and m 24: 273 × 5.669 =
                // 1548, minus 240 and 50, gives \sb1258. m and y0 only grow through the page.
                const qint64 s = std::lround((item.ItemY - y0) * TwipsPerTenth) - qint64(m) * 10 - 50;
                if (s > 0)
                    format += "\\sb" + QByteArray::number(s);
            }
            m = std::max(m, item.HalfPoints);
            y0 = std::max(y0, item.ItemY);
            static constexpr const char *tabs[3] = {"\\tql", "\\tqr", "\\tqc"};
            format += tabs[item.ItemAlignment % 3];
            // The tab stop is measured from the left margin: x 200 with a 720-twip margin gives
            // 1134 - 720 + 20 = 434.
            format += "\\tx" + QByteArray::number(std::lround(item.ItemX * TwipsPerTenth - MarginLeft) + 20);
            content += "\\tab\\plain";
            if (item.FontIndex >= 0)
                content += "\\f" + QByteArray::number(item.FontIndex);
            content += "\\fs" + QByteArray::number(item.HalfPoints);
            if (item.Bold)
                content += "\\b";
            if (item.Italic)
                content += "\\i";
            if (item.Underline)
                content += "\\ul";
            if (item.StrikeOut)
                content += "\\strike";
            // The colour word ends at the one blank before the text: a second
            // blank would be read as text, and a coloured item would start a
            // blank to the right of its tab stop.
            const int r = item.ItemColor & 0xFF, g = (item.ItemColor >> 8) & 0xFF, b = (item.ItemColor >> 16) & 0xFF;
            // Starting at 1 gives black (index 0) and negative system colours no \cf. Only exact
            // RGB matches count, and the first match wins, so entries 15 and 16 never do.
            for (int k = 1; k < 18 && item.ItemColor >= 0; ++k)
                if (RtfColors[k][0] == r && RtfColors[k][1] == g && RtfColors[k][2] == b) {
                    content += "\\cf" + QByteArray::number(k);
                    break;
                }
            content += ' ' + item.ItemText;
        }
        if (!content.isEmpty()) {
            WriteLine(format);
            // The paragraph mark is set at \fs1, half a point.
            WriteLine("{\\plain" + content + "{\\fs1\\par}}");
            PageBreakDue = true;
        }
    }
}

void TRepRTFExportFilter::EndDocument()
{
    // Ends the last paragraph and the document group opened in BeginDocument.
    WriteLine("\\par }");
    CloseOutput();
    PageLines.clear();
    TRepExportFilter::EndDocument();
}

// ---- metafiles ----

void TRepWMFExportFilter::BeginDocument(int paperWidth, int paperHeight, const QFont &font)
{
    const QFileInfo f(OutputName);
    // completeBaseName drops only the last extension: "out.v2.wmf" gives "out.v2". A name without
    // a dot is kept whole, and the folder part stays as written.
    const QString stem = f.fileName().contains(QLatin1Char('.')) ? f.completeBaseName() : f.fileName();
    BaseName = OutputName.left(OutputName.size() - f.fileName().size()) + stem;
    Written.clear();
    TRepExportFilter::BeginDocument(paperWidth, paperHeight, font);
}

void TRepWMFExportFilter::WritePages(TRepPrinter &printer)
{
    const bool enhanced = TRepWMFFilter::Enhanced();
    // Numbers without a metafile are skipped.
    const int pages = std::max(printer.PageNumber(), printer.RecordedPages());
    for (int i = 1; i <= pages; ++i) {
        const std::unique_ptr<TMetafile> page = printer.GetPageMetafile(i);
        if (!page)
            continue;
        // Page 7 with BaseName "out" becomes "out007.wmf".
        const QString name = BaseName + QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')) +
                             (enhanced ? QStringLiteral(".emf") : QStringLiteral(".wmf"));
        TFileReplacer out(name, TNamedBy::User, true, false); // one of many: see TFileReplacer
        out.Write(enhanced ? page->Data() : EmfToWmf(page->Data()));
        out.Commit();
        Written << name;
    }
}

bool TRepWMFExportFilter::ExportStoredPages(TRepPrinter &printer)
{
    SourcePrinter = &printer;
    BeginDocument(0, 0, QFont());
    WritePages(printer);
    // Calls the base EndDocument rather than its own, which would run WritePages a second time
    // because SourcePrinter is now set.
    TRepExportFilter::EndDocument();
    return true;
}

void TRepWMFExportFilter::EndDocument()
{
    // Writes only when ExportStoredPages has named a printer.
    if (SourcePrinter)
        WritePages(*SourcePrinter);
    TRepExportFilter::EndDocument();
}

} // namespace zorbel
