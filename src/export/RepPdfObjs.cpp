// The PDF writer: pages of content-stream lines, rendering of the drawing
// commands, and the one-pass file layout (see RepPdfObjs.h). The fonts' part
// (keys, standard fonts, TrueType embedding) is in RepPdfFonts.cpp.
#include "export/RepPdfObjs.h"

#include "export/RepPdfText.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/system/SysEnv.h"
#include "platform/system/SysFiles.h"

#include <QBuffer>
#include <cmath>

namespace zorbel {

// ---- small helpers ----

void TDictionary::Add(const QString &key, const QString &value)
{
    // A key already present keeps its first value: the new pair is dropped, so keys_ and values_
    // stay the same length and index i of one matches index i of the other.
    if (keys_.contains(key))
        return;
    keys_.append(key);
    values_.append(value);
}

QString TDictionary::Lookup(const QString &key) const
{
    const qsizetype i = keys_.indexOf(key);
    // indexOf gives -1 for an absent key, which yields a null QString rather than an out-of-range
    // read.
    return i < 0 ? QString() : values_[i];
}

int PdfRound(double v)
{
    const double r = std::nearbyint(v); // the default rounding mode: halves to even
    // Written as a negated comparison so that NaN also fails it, because every comparison with NaN
    // is false: NaN and any result of magnitude 2147483647 or more raise ERangeError.
    if (!(std::fabs(r) < 2147483647.0))
        throw ERangeError(QStringLiteral("Range check error"));
    return int(r);
}

QString FormatPdfRgb(TPdfRgb color)
{
    // Each channel is scaled to 0..1 with two decimals: (255, 128, 0) gives "1.00 0.50 0.00".
    return QString::asprintf("%4.2f %4.2f %4.2f", color.R / 255.0, color.G / 255.0, color.B / 255.0).trimmed();
}

QString FormatPdfArc(double x0, double y0, double x1, double y1, double rx, double ry)
{
    // kx and ky are the lengths of the control arms, a fixed fraction of each half axis.
    const double kx = rx * 0.55229, ky = ry * 0.55229;
    double c1x, c1y, c2x, c2y;
    // The branch is picked by the direction from start to end, and it sets which control point
    // leaves along x and which along y. For example, from (10, 0) to (20, -10) with rx = ry = 10,
    // the second branch gives c1 = (15.5, 0) and c2 = (20, -4.5), so the curve leaves horizontally
    // and arrives vertically.
    if (x0 < x1 && y0 < y1) {
        c1x = x0, c1y = y0 + ky, c2x = x1 - kx, c2y = y1;
    } else if (x0 < x1) {
        c1x = x0 + kx, c1y = y0, c2x = x1, c2y = y1 + ky;
    } else if (y0 < y1) {
        c1x = x0 - kx, c1y = y0, c2x = x1, c2y = y1 - ky;
    } else {
        c1x = x0, c1y = y0 - ky, c2x = x1 + kx, c2y = y1;
    }
    QString s;
    for (double v : {c1x, c1y, c2x, c2y, x1, y1})
        s += QString::asprintf(" %6.1f ", v);
    return s.trimmed() + QStringLiteral(" c");
}

void SplitPdfList(const QString &text, QChar separator, QStringList &list)
{
    // The list is cleared first, so the call replaces its contents. Blank pieces are dropped:
    // "a,,b ," gives ["a", "b"].
    list.clear();
    for (const QString &piece : text.split(separator)) {
        const QString t = piece.trimmed();
        if (!t.isEmpty())
            list.append(t);
    }
}

QByteArray PdfRunLengthEncode(const QByteArray &data)
{
    QByteArray out;
    out.reserve(data.size() + data.size() / 64 + 2);
    QByteArray literal;
    auto flushLiteral = [&] {
        if (literal.isEmpty())
            return;
        // A literal header is the byte count minus one, so 1 to 128 bytes are written as 0 to 127.
        out.append(char(literal.size() - 1));
        out.append(literal);
        literal.clear();
    };
    const qsizetype n = data.size();
    qsizetype i = 0;
    while (i < n) {
        qsizetype run = 1;
        // A run stops at 128 bytes, the longest one a repeat header (257 - run, from 129 to 255)
        // can express.
        while (i + run < n && run < 128 && data[i + run] == data[i])
            ++run;
        // Two equal bytes already make a repeat. "AAB" gives 255 'A', then 0 'B', then the end
        // byte 128.
        if (run >= 2) {
            flushLiteral();
            out.append(char(257 - run));
            out.append(data[i]);
            i += run;
        } else {
            literal.append(data[i++]);
            // A literal is flushed at 128 bytes, the most one header can describe.
            if (literal.size() == 128)
                flushLiteral();
        }
    }
    // A trailing literal has to be written before the end-of-data byte 128, or its bytes would be
    // lost.
    flushLiteral();
    out.append(char(128));
    return out;
}

QByteArray EncodePdfImage(const QImage &image, bool compress)
{
    // Each pixel becomes three bytes in red, green, blue order. QImage scan lines may carry
    // padding, so only width * 3 bytes of each row are copied.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    QByteArray pixels;
    pixels.reserve(qsizetype(rgb.width()) * rgb.height() * 3);
    for (int y = 0; y < rgb.height(); ++y)
        pixels.append(reinterpret_cast<const char *>(rgb.constScanLine(y)), qsizetype(rgb.width()) * 3);
    if (compress)
        pixels = PdfRunLengthEncode(pixels);
    // The data is run-length encoded before it is hex encoded. This is the reverse of the filter
    // list RenderImage writes, which decodes hex first.
    return pixels.toHex().toUpper();
}

// ---- pages and rendering ----

TPdfWriter::TPdfWriter()
{
    // Each entry names a family before the colon and a standard font after it; a host may replace
    // the list.
    BaseFontAliases = {QStringLiteral("Arial:Helvetica"), QStringLiteral("Times-new-roman:Times"),
                       QStringLiteral("Courier-new:Courier")};
}

TPdfWriter::~TPdfWriter() = default;

void TPdfWriter::SetPdfPageGeometry(double pageWidth, double pageHeight, double topMargin, double yOffset,
                                    double xOffset)
{
    // These values are only stored. Commands submitted afterwards use the margins and offsets, and
    // BuildPdfDocument uses the page size for /MediaBox.
    pageWidth_ = pageWidth;
    pageHeight_ = pageHeight;
    topMargin_ = topMargin;
    yOffset_ = yOffset;
    xOffset_ = xOffset;
}

void TPdfWriter::BeginPdfPage()
{
    pages_.emplace_back();
    // pageOpen_ records that this page's text still needs its closing "ET".
    pageOpen_ = true;
}

void TPdfWriter::EndPdfPage()
{
    // On a closed page this does nothing, so BuildPdfDocument can call it without adding a second
    // "ET".
    if (!pageOpen_)
        return;
    // "ET" ends the text object opened by the "BT" that BuildPdfDocument writes before every
    // page's text lines.
    AddPdfTextLine(QStringLiteral("ET"));
    pageOpen_ = false;
}

// pages_ must not be empty here. A font of -1 marks a line that is written as Latin-1, and a font
// number marks a line that EncodeLine encodes in that font's code page.
void TPdfWriter::AddPdfTextLine(const QString &line, int font) { pages_.back().TextLines.push_back({line, font}); }

QStringList TPdfWriter::PageTextLines(int i) const
{
    QStringList l;
    // at() throws std::out_of_range for a page number outside 0 .. PageCount() - 1.
    for (const TLine &line : pages_.at(size_t(i)).TextLines)
        l.append(line.Text);
    return l;
}

QStringList TPdfWriter::PageGraphicsLines(int i) const
{
    QStringList l;
    for (const QString &line : pages_.at(size_t(i)).GraphicsLines)
        l.append(line);
    return l;
}

void TPdfWriter::SubmitPdfCommand(const TPdfCommand &command)
{
    // The first command of a document opens the first page.
    if (!pageOpen_ && pages_.empty())
        BeginPdfPage();
    TPdfCommand c = command;
    // The offsets are added to a copy, so the caller's command is unchanged.
    c.Y += topMargin_ + yOffset_;
    c.X += xOffset_;
    // The flip into PDF space, with defaults height 840, margins 0 and Lift 20: a command at Y =
    // 100 lands at y = 840 - 100 + 20 = 760.
    const double y = pageHeight_ - c.Y + Lift;
    switch (c.Kind) {
    case TPdfCommandKind::NewPage:
        EndPdfPage();
        BeginPdfPage();
        break;
    case TPdfCommandKind::Text: RenderText(c, y); break;
    case TPdfCommandKind::Shape: RenderShape(c, y); break;
    case TPdfCommandKind::Image: RenderImage(c, y); break;
    }
}

void TPdfWriter::RenderText(const TPdfCommand &c, double y)
{
    QString text = c.Text;
    // Backslashes are escaped first, so the ones added before parentheses are not doubled again:
    // a(b) becomes a\(b\).
    text.replace(u'\\', QStringLiteral("\\\\")).replace(u'(', QStringLiteral("\\(")).replace(u')', QStringLiteral("\\)"));
    // Spaces become hyphens, so "Times New Roman" is spelt "Times-New-Roman" as in TrueTypeList.
    const QString family = QString(c.FontName).replace(u' ', u'-');
    QString key = family;
    if (c.Bold)
        key += QStringLiteral(", bold");
    if (c.Italic)
        key += QStringLiteral(", italic");
    // The key "Arial, bold" gets the number of its first use, and one number per key serves the
    // whole document.
    const int font = FontNumber(key);
    // Text WinAnsi cannot hold is shown through the embedded font.
    if (!TrueTypeList.contains(family.trimmed()) && !PdfCanEncode(1252, c.Text))
        TrueTypeList.append(family.trimmed());
    AddPdfTextLine(FormatPdfRgb(c.Color) + QStringLiteral(" rg"));
    // The precision 2 pads the number with zeros: font 0 becomes /F00 and font 12 becomes /F12, in
    // the same form as the resource names in BuildPdfDocument.
    AddPdfTextLine(QStringLiteral("/") + QString::asprintf("F%-2.2d", font) + QString::asprintf(" %d Tf", c.FontSize));
    // Tm sets the text matrix to a plain translation, so each text is placed at an absolute
    // position rather than one relative to the previous text. Only this line carries the font for
    // encoding.
    AddPdfTextLine(QString::asprintf(" 1 0 0 1 %d %d Tm (", PdfRound(c.X), PdfRound(y)) + text + QStringLiteral(") Tj"),
                   font);
}

int TPdfWriter::FontNumber(const QString &key)
{
    qsizetype i = fontList_.indexOf(key);
    // A new key is appended, so the numbers already handed out never change.
    if (i < 0) {
        fontList_.append(key);
        i = fontList_.size() - 1;
    }
    return int(i);
}

namespace {

// "s" closes the two-point path and strokes it.
QString Line(int x0, int y0, int x1, int y1) { return QString::asprintf("%d %d m %d %d l s", x0, y0, x1, y1); }

// A rectangle with elliptic corners of half axes rx, ry as one closed path,
// counter-clockwise from the middle of the bottom edge.
QStringList RoundRectPath(double x, double y, double w, double h, double rx, double ry)
{
    const double kx = rx * 0.55229, ky = ry * 0.55229;
    auto p = [](double v) { return QString::asprintf("%.2f", v); };
    auto c = [&](double a, double b, double c2, double d, double e, double f) {
        return QStringLiteral("%1 %2 %3 %4 %5 %6 c").arg(p(a), p(b), p(c2), p(d), p(e), p(f));
    };
    auto l = [&](double a, double b) { return QStringLiteral("%1 %2 l").arg(p(a), p(b)); };
    // y is the bottom edge and t the top. For example, x = 0, y = 0, w = 100, h = 50 and r = 5
    // give the path m (5, 0), l (95, 0), c to (100, 5), l (100, 45), c to (95, 50), and so on back
    // to (5, 0).
    const double r = x + w, t = y + h;
    return {QStringLiteral("%1 %2 m").arg(p(x + rx), p(y)),
            l(r - rx, y),
            c(r - rx + kx, y, r, y + ry - ky, r, y + ry),
            l(r, t - ry),
            c(r, t - ry + ky, r - rx + kx, t, r - rx, t),
            l(x + rx, t),
            c(x + rx - kx, t, x, t - ry + ky, x, t - ry),
            l(x, y + ry),
            c(x, y + ry - ky, x + rx - kx, y, x + rx, y)};
}

} // namespace

void TPdfWriter::RenderShape(const TPdfCommand &c, double y)
{
    // y is the flipped top edge, so every shape extends downwards to y - h.
    const double x = c.X, w = c.Width, h = c.Height;
    const QString lineColor = FormatPdfRgb(c.LineColor) + QStringLiteral(" RG");
    // Without a pen only the filled rectangles leave a mark.
    const bool fillable = c.ShapeKind == TPdfShapeKind::Rectangle || c.ShapeKind == TPdfShapeKind::RoundRect;
    // A filled ellipse or line without a pen is skipped entirely, because its painting below only
    // strokes.
    if (!c.Stroked && !(c.Filled && fillable))
        return;
    switch (c.ShapeKind) {
    case TPdfShapeKind::Rectangle: {
        AddPdfGraphicsLine(QString::asprintf("%.2f w", c.LineWidth));
        // "re" takes the lower-left corner, hence y - h. A filled rectangle is painted with "f"
        // alone, without its outline.
        const QString box = QString::asprintf("%d %d %d %d re ", PdfRound(x), PdfRound(y - h), PdfRound(w), PdfRound(h));
        if (c.Filled) {
            AddPdfGraphicsLine(FormatPdfRgb(c.Color) + QStringLiteral(" rg"));
            AddPdfGraphicsLine(box + QStringLiteral("f"));
        } else {
            AddPdfGraphicsLine(lineColor);
            AddPdfGraphicsLine(box + QStringLiteral("s"));
        }
        break;
    }
    case TPdfShapeKind::Ellipse: {
        // "%2.0f" writes the width in whole points, where the rectangles keep two decimals.
        AddPdfGraphicsLine(QString::asprintf("%2.0f w", c.LineWidth));
        AddPdfGraphicsLine(lineColor);
        const double rx = w / 2, ry = h / 2;
        // The path starts at the top middle and goes to the right middle, the bottom middle and
        // the left middle, then back. "s" closes and strokes it, and an ellipse is never filled.
        AddPdfGraphicsLine(QString::asprintf("%6.1f ", x + rx) + QString::asprintf("%6.1f", y) + QStringLiteral(" m"));
        AddPdfGraphicsLine(FormatPdfArc(x + rx, y, x + w, y - ry, rx, ry));
        AddPdfGraphicsLine(FormatPdfArc(x + w, y - ry, x + rx, y - h, rx, ry));
        AddPdfGraphicsLine(FormatPdfArc(x + rx, y - h, x, y - ry, rx, ry));
        AddPdfGraphicsLine(FormatPdfArc(x, y - ry, x + rx, y, rx, ry) + QStringLiteral(" s"));
        break;
    }
    case TPdfShapeKind::RoundRect: {
        // Corners as the report's shape rounds them: a circle a tenth of
        // the width across.
        AddPdfGraphicsLine(QString::asprintf("%.2f w", c.LineWidth));
        AddPdfGraphicsLine(lineColor);
        if (c.Filled)
            AddPdfGraphicsLine(FormatPdfRgb(c.Color) + QStringLiteral(" rg"));
        // The cap at half the shorter side keeps the corners from overlapping: w = 100 and h = 6
        // give r = min(5, 3) = 3.
        const double r = std::min(w * 0.05, std::min(w, h) / 2);
        for (const QString &l : RoundRectPath(x, y - h, w, h, r, r))
            AddPdfGraphicsLine(l);
        // "f" fills only, "b" closes, fills and strokes, and "s" closes and strokes.
        AddPdfGraphicsLine(!c.Stroked ? QStringLiteral("f") : c.Filled ? QStringLiteral("b") : QStringLiteral("s"));
        break;
    }
    case TPdfShapeKind::HorLine:
        AddPdfGraphicsLine(QString::asprintf("%2.0f w", c.LineWidth));
        AddPdfGraphicsLine(lineColor);
        // Each single line runs through the middle of its box: HorLine at y - h/2, VertLine at x +
        // w/2.
        AddPdfGraphicsLine(Line(PdfRound(x), PdfRound(y - h / 2), PdfRound(x + w), PdfRound(y - h / 2)));
        break;
    case TPdfShapeKind::VertLine:
        AddPdfGraphicsLine(QString::asprintf("%2.0f w", c.LineWidth));
        AddPdfGraphicsLine(lineColor);
        AddPdfGraphicsLine(Line(PdfRound(x + w / 2), PdfRound(y - h), PdfRound(x + w / 2), PdfRound(y)));
        break;
    case TPdfShapeKind::TopAndBottom:
        AddPdfGraphicsLine(QString::asprintf("%2.0f w", c.LineWidth));
        AddPdfGraphicsLine(lineColor);
        AddPdfGraphicsLine(Line(PdfRound(x), PdfRound(y), PdfRound(x + w), PdfRound(y)));
        AddPdfGraphicsLine(Line(PdfRound(x), PdfRound(y - h), PdfRound(x + w), PdfRound(y - h)));
        break;
    case TPdfShapeKind::LeftAndRight:
        AddPdfGraphicsLine(QString::asprintf("%2.0f w", c.LineWidth));
        AddPdfGraphicsLine(lineColor);
        AddPdfGraphicsLine(Line(PdfRound(x), PdfRound(y - h), PdfRound(x), PdfRound(y)));
        AddPdfGraphicsLine(Line(PdfRound(x + w), PdfRound(y - h), PdfRound(x + w), PdfRound(y)));
        break;
    }
}

void TPdfWriter::RenderImage(const TPdfCommand &c, double y)
{
    // q saves the graphics state. cm scales the unit-square image to Width * ScaleX by Height *
    // ScaleY points and moves its lower-left corner to (X, y). For example, Width 100 with ScaleX
    // 0.5 gives 50 points.
    AddPdfGraphicsLine(QString::asprintf("q %d 0 0 %d %d %d cm", PdfRound(c.Width * c.ScaleX),
                                         PdfRound(c.Height * c.ScaleY), PdfRound(c.X), PdfRound(y)));
    AddPdfGraphicsLine(QStringLiteral("BI"));
    AddPdfGraphicsLine(QString::asprintf("/Width %d", c.PixelWidth));
    AddPdfGraphicsLine(QString::asprintf("/Height %d", c.PixelHeight));
    AddPdfGraphicsLine(QStringLiteral("/BitsPerComponent 8"));
    AddPdfGraphicsLine(QStringLiteral("/ColorSpace /DeviceRGB"));
    // ImageData must have been encoded with compress equal to CompressImages, or the declared
    // filters will not match the data.
    AddPdfGraphicsLine(CompressImages ? QStringLiteral("/Filter [/ASCIIHexDecode /RunLengthDecode]")
                                      : QStringLiteral("/Filter [/ASCIIHexDecode]"));
    AddPdfGraphicsLine(QStringLiteral("ID"));
    AddPdfGraphicsLine(QString::fromLatin1(c.ImageData));
    // ">" marks the end of the hexadecimal data for ASCIIHexDecode.
    AddPdfGraphicsLine(QStringLiteral(">"));
    AddPdfGraphicsLine(QStringLiteral("EI"));
    // Q restores the state saved by q, so the cm does not affect later drawing.
    AddPdfGraphicsLine(QStringLiteral("Q"));
}

// ---- the file ----

void TPdfWriter::TOutput::MarkObjectStart()
{
    // Each xref entry holds an offset in ten digits, so a larger offset cannot be written.
    if (Data.size() > 9999999999LL)
        throw ERangeError(QStringLiteral("Range check error"));
    // Marks come in object-number order, so Offsets[k-1] holds the offset of object k.
    Offsets.push_back(Data.size());
}

QByteArray TPdfWriter::EncodeLine(const TLine &line) const
{
    if (line.Font < 0)
        return line.Text.toLatin1();
    // Embedded TrueType fonts use the code page of CharSet, and the standard fonts use 1252,
    // WinAnsi.
    const int cp = IsTrueTypeFont(line.Font) ? PdfCodePageOfCharSet(CharSet) : 1252;
    return PdfEncodeText(cp, line.Text);
}

namespace {

// A text string of the document information: literal when plain ASCII,
// else UTF-16 with its byte-order mark.
QByteArray PdfInfoString(const QString &s)
{
    bool ascii = true;
    for (QChar ch : s)
        ascii = ascii && ch.unicode() >= 32 && ch.unicode() < 127;
    if (!ascii) {
        // FE FF is the big-endian byte-order mark, and each UTF-16 unit follows high byte first:
        // "Ж" gives <FEFF0416>.
        QByteArray utf16("\xFE\xFF");
        for (QChar ch : s) {
            utf16 += char(ch.unicode() >> 8);
            utf16 += char(ch.unicode() & 0xFF);
        }
        return "<" + utf16.toHex().toUpper() + ">";
    }
    QString t = s;
    t.replace(u'\\', QStringLiteral("\\\\")).replace(u'(', QStringLiteral("\\(")).replace(u')', QStringLiteral("\\)"));
    return "(" + t.toLatin1() + ")";
}

} // namespace

QByteArray TPdfWriter::BuildPdfDocument()
{
    // A document with nothing drawn is one empty page.
    if (pages_.empty())
        BeginPdfPage();
    EndPdfPage();
    // n and f fix every object number in advance, so references are written before the objects
    // they point to.
    const int n = PageCount();
    const int f = FontObjectCount();
    TOutput out;
    out.WriteLine("%PDF-1.3");
    // Each mark comes right before an object's first line, and the marks at the end of each loop
    // pass already belong to the following object.
    out.MarkObjectStart();
    for (const char *l : {"1 0 obj", "<<", "/Type /Catalog", "/Pages 3 0 R", "/Outlines 2 0 R",
                          "/ViewerPreferences << /HideToolbar false /FitWindow true >>", ">>", "endobj"})
        out.WriteLine(l);
    out.MarkObjectStart();
    for (const char *l : {"2 0 obj", "<<", "/Type /Outlines", "/Count 0", ">>", "endobj"})
        out.WriteLine(l);
    out.MarkObjectStart();
    out.WriteLine("3 0 obj");
    out.WriteLine("<<");
    out.WriteLine("/Type /Pages");
    out.WriteLine(QString::asprintf("/Count %d", n));
    QString kids;
    // Page i is object 2i+4: two pages give "4 0 R 6 0 R".
    for (int i = 0; i < n; ++i)
        kids += QString::asprintf("%d 0 R ", 2 * i + 4);
    out.WriteLine(QStringLiteral("/Kids [") + kids.trimmed() + QStringLiteral("]"));
    out.WriteLine(QString::asprintf("/MediaBox [0 0 %d %d]", PdfRound(pageWidth_), PdfRound(pageHeight_)));
    out.WriteLine("/Resources << ");
    out.WriteLine("/Font << ");
    // Font objects start at 2n+4. A standard font takes one number and a TrueType font four: with
    // n = 1 and fonts [standard, TrueType, standard], the entries are /F00 6, /F01 7 and /F02 11.
    int k = 2 * n + 4;
    for (int i = 0; i < fontList_.size(); ++i) {
        out.WriteLine(QString::asprintf("  /F%-2.2d %d 0 R ", i, k));
        k += IsTrueTypeFont(i) ? 4 : 1;
    }
    out.WriteLine("  >>");
    // The procedure set is the last object, after the 2n+4 fixed ones and the f font objects.
    out.WriteLine(QString::asprintf("/ProcSet %d 0 R", 2 * n + f + 5));
    out.WriteLine(">>");
    out.WriteLine(">>");
    out.WriteLine("endobj");
    out.MarkObjectStart();
    for (int i = 0; i < n; ++i) {
        const int p = 2 * i + 4;
        out.WriteLine(QString::asprintf("%d 0 obj", p));
        out.WriteLine("<<");
        out.WriteLine("/Type /Page");
        out.WriteLine("/Parent 3 0 R");
        out.WriteLine(QString::asprintf("/Contents %d 0 R", p + 1));
        out.WriteLine(">>");
        out.WriteLine("endobj");
        out.MarkObjectStart();
        QByteArray graphics, text;
        for (const QString &l : pages_[size_t(i)].GraphicsLines)
            graphics += l.toLatin1() + "\r\n";
        for (const TLine &l : pages_[size_t(i)].TextLines)
            text += EncodeLine(l) + "\r\n";
        out.WriteLine(QString::asprintf("%d 0 obj", p + 1));
        // The length counts the encoded bytes of both parts plus the four bytes of "BT\r\n", which
        // is exactly what lies between "stream" and "endstream".
        out.WriteLine(QString::asprintf("<< /Length %lld >>", (long long)(graphics.size() + text.size() + 4)));
        out.WriteLine("stream");
        // With TextFirst the graphics are painted after the text and can cover it; otherwise the
        // text lies on top.
        if (TextFirst) {
            out.WriteLine("BT");
            out.WriteRaw(text);
            out.WriteRaw(graphics);
        } else {
            out.WriteRaw(graphics);
            out.WriteLine("BT");
            out.WriteRaw(text);
        }
        out.WriteLine("endstream");
        out.WriteLine("endobj");
        out.MarkObjectStart();
    }
    // WriteFonts takes k by reference, and the information object is written at the number it
    // leaves in k.
    k = 2 * n + 4;
    WriteFonts(out, k);
    out.WriteLine(QString::asprintf("%d 0 obj", k));
    out.WriteLine("<<");
    // The date in the form PDF defines (D:YYYYMMDDHHmmSS): a reader shows
    // it as a date, where the locale's date text would read as no date.
    out.WriteLine("/CreationDate " +
                  PdfInfoString(TSysEnv::CurrentTime().toString(QStringLiteral("'D:'yyyyMMddHHmmss"))));
    out.WriteLine("/Producer (Zorbel PDF Export)");
    out.WriteLine("/Subject " + PdfInfoString(Subject + QLatin1Char(' ')));
    out.WriteLine("/Creator (Zorbel)");
    out.WriteLine("/Title " + PdfInfoString(Title));
    out.WriteLine("/Author " + PdfInfoString(Author));
    out.WriteLine(">>");
    out.WriteLine("endobj");
    out.MarkObjectStart();
    out.WriteLine(QString::asprintf("%d 0 obj", k + 1));
    out.WriteLine("[/PDF /Text]");
    out.WriteLine("endobj");
    // The byte offset of "xref" is what startxref reports.
    const int64_t xref = out.Data.size();
    const int m = int(out.Offsets.size());
    out.WriteLine("xref");
    out.WriteLine(QString::asprintf("0 %d", m + 1));
    // Entry 0 is the head of the free list. Each entry line is 18 characters plus CRLF, which
    // makes 20 bytes.
    out.WriteLine("0000000000 65535 f");
    for (int64_t o : out.Offsets)
        out.WriteLine(QString::asprintf("%010lld 00000 n", (long long)o));
    out.WriteLine("trailer");
    out.WriteLine("<<");
    out.WriteLine(QString::asprintf("/Size %d", m + 1));
    out.WriteLine("/Root 1 0 R");
    // The procedure set is the last object, m, so the information object is m - 1.
    out.WriteLine(QString::asprintf("/Info %d 0 R", m - 1));
    out.WriteLine(">>");
    out.WriteLine("startxref");
    out.WriteLine(QString::asprintf("%lld", (long long)xref));
    out.WriteLine("%%EOF");
    return out.Data;
}

void TPdfWriter::WritePdfDocument(const QString &fileName)
{
    const QByteArray document = BuildPdfDocument();
    // When OutputStream is set, fileName is not used.
    if (OutputStream)
        OutputStream->WriteBuffer(document.constData(), document.size());
    else
        SaveFileAtomically(fileName, TNamedBy::User, document);
}

} // namespace zorbel
