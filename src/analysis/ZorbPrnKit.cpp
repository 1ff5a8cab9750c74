/*
 * Turns millimetre positions into the report's 0.1 mm units, and creates, names, sizes and hands
 * to a band each printable. The printout layouts therefore supply only captions, fields and
 * positions. SetupPrintoutLayout must run on a report before AddPrintoutBand, because band widths
 * are taken from the page size and margins it sets. Text printables all start with a fixed size,
 * no word wrap, a transparent background and an Arial font. The masks and the two figure
 * formatters fix how money and quantities print.
 */
#include "analysis/ZorbPrnKit.h"

#include "platform/rtl/Format.h"

namespace zorbel {

namespace {

constexpr double Mm = 10; // layout measures are kept in 0.1 mm

// Page values are in 0.1 mm: a width of 2970 less two margins of 100 gives 2770, or 277 mm.
double PageWidthMm(const TBandReport &report)
{
    const TRepPage &p = report.Page;
    return (p.Values[TRepPage::iWidth] - p.Values[TRepPage::iLeftMargin] - p.Values[TRepPage::iRightMargin]) / Mm;
}

QFont MakeFont(TPrnFont f)
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(f.Size);
    font.setBold(f.Bold);
    font.setItalic(f.Italic);
    return font;
}

// The band takes ownership of the new printable, and the returned reference is to the object the
// band now holds.
template <class T> T &Place(TRepCustomBand &band, const QString &name, double left, double top, double width,
                            double height)
{
    auto p = std::make_unique<T>();
    p->Name = name;
    // A left of 36 mm is stored as 360.
    p->Size.Values[TRepPrintableSize::iLeft] = left * Mm;
    p->Size.Values[TRepPrintableSize::iTop] = top * Mm;
    p->Size.Values[TRepPrintableSize::iWidth] = width * Mm;
    p->Size.Values[TRepPrintableSize::iHeight] = height * Mm;
    return band.Add(std::move(p));
}

template <class T> T &PlaceText(TRepCustomBand &band, const QString &name, double left, double top, double width,
                                double height, TPrnFont font, TAlignment alignment)
{
    T &t = Place<T>(band, name, left, top, width, height);
    // Auto size is off, so the text keeps the width and height given.
    t.AutoSize = false;
    t.WordWrap = false;
    t.SetTransparent(true);
    t.SetFont(MakeFont(font));
    t.SetAlignment(alignment);
    return t;
}

} // namespace

void SetupPrintoutLayout(TBandReport &report, bool landscape)
{
    report.SetUnits(TRepUnit::MM);
    report.Page.SetPaperSize(rpA4);
    report.Page.SetOrientation(landscape ? poLandscape : poPortrait);
    // Each margin becomes 100 in 0.1 mm, which is 10 mm.
    for (int i : {TRepPage::iTopMargin, TRepPage::iBottomMargin, TRepPage::iLeftMargin, TRepPage::iRightMargin})
        report.Page.Values[i] = 10 * Mm;
    report.Page.SetColumns(1);
    report.Page.Zoom = 100;
    report.MainController.PrintIfEmpty = true;
    report.Frame.Color = clBlack;
    report.Frame.DrawTop = report.Frame.DrawBottom = report.Frame.DrawLeft = report.Frame.DrawRight = true;
    report.PreviewInitialState = 2; // maximised
    report.PreviewWidth = report.PreviewHeight = 800; // its size once restored
    report.PrevInitialZoom = TRepZoomState::qrZoomToWidth;
    report.PrevShowThumbs = false;
    report.PrevShowSearch = false;
    report.Font = MakeFont({});
}

TRepBand &AddPrintoutBand(TBandReport &report, TRepBandType type, double heightMm, const QString &name)
{
    auto b = std::make_unique<TRepBand>(type);
    b->Name = name;
    // Length is the band's height and Width spans the printable page width, both converted to 0.1
    // mm.
    b->Size.Length = heightMm * Mm;
    b->Size.Width = PageWidthMm(report) * Mm;
    b->Frame.Color = clBlack;
    b->Frame.DrawBottom = type != rbSummary;
    return report.AddBand(std::move(b));
}

TRepLabel &PlaceLabel(TRepCustomBand &band, const QString &name, const QString &caption, double left, double top,
                      double width, double height, TPrnFont font, TAlignment alignment)
{
    TRepLabel &l = PlaceText<TRepLabel>(band, name, left, top, width, height, font, alignment);
    l.SetCaption(caption);
    return l;
}

TRepDBText &PlaceDBText(TRepCustomBand &band, const QString &name, TDataSet *dataSet, const QString &field,
                        const QString &mask, double left, double top, double width, double height, TPrnFont font,
                        TAlignment alignment)
{
    TRepDBText &t = PlaceText<TRepDBText>(band, name, left, top, width, height, font, alignment);
    t.DataSet = dataSet;
    t.SetDataField(field);
    t.Mask = mask;
    return t;
}

TRepExpr &PlaceExpr(TRepCustomBand &band, const QString &name, const QString &expression, const QString &mask,
                    double left, double top, double width, double height, TPrnFont font)
{
    TRepExpr &e = PlaceText<TRepExpr>(band, name, left, top, width, height, font, TAlignment::taRightJustify);
    e.SetExpression(expression);
    e.Mask = mask;
    e.ResetAfterPrint = false;
    return e;
}

TRepSysData &PlaceSysData(TRepCustomBand &band, const QString &name, TRepSysDataType kind, const QString &text,
                          double left, double top, double width, double height, TPrnFont font, TAlignment alignment)
{
    TRepSysData &s = PlaceText<TRepSysData>(band, name, left, top, width, height, font, alignment);
    s.SetData(kind);
    s.SetText(text);
    return s;
}

TRepShape &PlaceRectangle(TRepCustomBand &band, const QString &name, double left, double top, double width,
                          double height)
{
    TRepShape &s = Place<TRepShape>(band, name, left, top, width, height);
    // With a clear brush only the rectangle's outline prints, over whatever lies beneath it.
    s.Shape = TRepShape::qrsRectangle;
    s.Brush.Style = TBrushStyle::bsClear;
    return s;
}

// The money mask groups thousands with two decimals; the quantity mask adds an optional third
// decimal.
const QString PrnMoneyMask = QStringLiteral("#,###,###,##0.00");
const QString PrnQuantityMask = QStringLiteral("#,###,###,##0.00#");

// Uses a shorter pattern than PrnMoneyMask with the same two decimals, through FigureText.
QString PrnAmount(const TFigure &x) { return FigureText(QStringLiteral("#,##0.00"), x); }

QString PrnQuantity(const TFigure &x) { return FigureText(QStringLiteral("#,##0.00#"), x); }

} // namespace zorbel
