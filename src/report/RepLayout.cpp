/*
 * Converts report measurements between the native unit of 0.1 mm (10 per millimetre, 254 per inch)
 * and the units a user works in: millimetres, inches, screen pixels at a zoom, or character cells
 * of the report font. TRepUnitBase supplies FromNative and ToNative. The band, page and printable
 * sizes store their values natively and convert them with the current units_ on every get and set.
 * Page changes that alter the layout call back into the owning report so it rearranges its bands
 * and repaints. TRepFrame draws a border as filled strips and, during an export, also hands
 * matching shapes to the report's export filter.
 */
#include "report/RepLayout.h"

#include "report/RepReport.h"

#include <QLocale>
#include <cmath>

namespace zorbel {

bool IsImperialLocale()
{
    // The static caches the first answer for the whole process, so a later change of the system
    // locale is not seen.
    static const bool imperial = QLocale::system().measurementSystem() == QLocale::ImperialUSSystem;
    return imperial;
}

TRepUnitBase::TRepUnitBase(TCustomBandReport *report) : Report(report)
{
    // StoredUnits starts equal to units_, so BeginPixels before any unit change stores the locale
    // default.
    units_ = IsImperialLocale() ? TRepUnit::Inches : TRepUnit::MM;
    StoredUnits = units_;
}

// Millimetres per character column (horizontal) or line at the report's font.
static double CharacterSize(const TCustomBandReport *report, bool horizontal)
{
    // A negative point size is taken by its magnitude. A missing report or a zero size falls back
    // to 10 points, so the division below never divides by zero. At 10 pt the horizontal result is
    // 80/10/2.54 ≈ 3.15 mm per column.
    double s = report ? std::abs(report->Font.pointSizeF()) : 10;
    if (s <= 0)
        s = 10;
    return (horizontal ? 80.0 : 145.3) / s / 2.54;
}

// Example for 254 native: MM gives 25.4 and Inches gives 1. Pixels at UnitResolution 96 and Zoom
// 100 gives 96. Characters at 10 pt horizontal gives 254/3.15/10 ≈ 8.06 columns.
double TRepUnitBase::FromNative(TRepUnit unit, bool horizontal, double v) const
{
    switch (unit) {
    case TRepUnit::MM: return v / 10;
    case TRepUnit::Inches: return v / 254;
    case TRepUnit::Pixels: return v / (254.0 / UnitResolution) * Zoom / 100;
    case TRepUnit::Characters: return v / CharacterSize(Report, horizontal) / 10;
    case TRepUnit::Native: break;
    }
    return v;
}

double TRepUnitBase::ToNative(TRepUnit unit, bool horizontal, double x) const
{
    switch (unit) {
    case TRepUnit::MM: return x * 10;
    case TRepUnit::Inches: return x * 254;
    // A zero zoom returns 0 instead of dividing by zero. FromNative has no such guard because it
    // multiplies by Zoom.
    case TRepUnit::Pixels: return Zoom ? x * (254.0 / UnitResolution) / Zoom * 100 : 0;
    case TRepUnit::Characters: return x * CharacterSize(Report, horizontal) * 10;
    case TRepUnit::Native: break;
    }
    return x;
}

// The current units are saved in StoredUnits before switching to pixels.
void TRepUnitBase::BeginPixels()
{
    StoredUnits = units_;
    SetUnits(TRepUnit::Pixels);
}

TRepBandSize::TRepBandSize(TRepCustomBand *) {}

double TRepBandSize::GetMeasure(int index) const
{
    // Index 1 is the width and converts horizontally. Every other index returns the length, which
    // converts vertically.
    return index == 1 ? FromNative(units_, true, Width) : FromNative(units_, false, Length);
}

void TRepBandSize::SetMeasure(int index, double value)
{
    // Only index 0 (length) and index 1 (width) are stored. Any other index is ignored without
    // error.
    if (index == 0)
        Length = ToNative(units_, false, value);
    else if (index == 1)
        Width = ToNative(units_, true, value);
}

// The axis a page measure converts on depends on its position in Values: iWidth and every index
// after it count as horizontal.
static bool Horizontal(int index) { return index >= TRepPage::iWidth; }

TRepPage::TRepPage(TCustomBandReport *report) : TRepUnitBase(report)
{
    const double margin = IsImperialLocale() ? 127 : 100; // 0.5 in or 10 mm
    // A new page gets paper code 1 on an imperial locale and A4 elsewhere. The table sizes are in
    // millimetres and are stored times 10, in portrait.
    paperSize_ = IsImperialLocale() ? 1 : rpA4;
    Values[iTopMargin] = Values[iBottomMargin] = Values[iLeftMargin] = Values[iRightMargin] = margin;
    Values[iWidth] = kRepPapers[paperSize_].Width * 10;
    Values[iLength] = kRepPapers[paperSize_].Height * 10;
}

double TRepPage::GetMeasure(int index) const
{
    // Indexes past iColumnSpace read the column space instead.
    if (index > iColumnSpace)
        index = iColumnSpace;
    return FromNative(units_, Horizontal(index), Values[index]);
}

void TRepPage::SetMeasure(int index, double value)
{
    if (index < 0 || index > iColumnSpace)
        return;
    // Width and length follow the chosen paper unless the paper is custom. For other papers the
    // call is ignored and nothing is rearranged.
    if ((index == iLength || index == iWidth) && paperSize_ != rpCustom)
        return;
    Values[index] = ToNative(units_, Horizontal(index), value);
    // Every accepted change re-lays the report's bands and repaints it.
    Rearrange();
}

void TRepPage::SetColumns(int n)
{
    // Counts of zero or less are ignored, and so is an unchanged count, so no needless rearrange
    // happens.
    if (n <= 0 || n == columns_)
        return;
    columns_ = n;
    Rearrange();
}

void TRepPage::Rearrange() const
{
    // A page without an owning report only keeps its values.
    if (!Report)
        return;
    Report->ArrangeBands();
    Report->Repaint();
}

void TRepPage::SetRuler(bool on)
{
    if (on == ruler_)
        return;
    ruler_ = on;
    if (!Report)
        return;
    Report->Repaint();
    // The report's own current units are applied to it again after the repaint.
    Report->SetUnits(Report->Units());
}

void TRepPage::SetOrientation(TPrinterOrientation o)
{
    orientation_ = o;
    // Re-applying the current paper recomputes width and length for the new orientation.
    SetPaperSize(paperSize_);
}

void TRepPage::SetPaperSize(TRepPaperSize p)
{
    // Only table codes below 28, other than Default and Custom, set width and length. Those two
    // keep the current values but still become the paper size. Example: landscape A4 stores the
    // table height times 10 as the width.
    if (p != rpDefault && p != rpCustom && p < 28) {
        const double w = kRepPapers[p].Width * 10, h = kRepPapers[p].Height * 10;
        Values[iWidth] = orientation_ == poLandscape ? h : w;
        Values[iLength] = orientation_ == poLandscape ? w : h;
    }
    paperSize_ = p;
    Rearrange();
}

TRepPrintableSize::TRepPrintableSize(TRepPrintable *printable) : printable_(printable) {}

double TRepPrintableSize::GetMeasure(int index) const
{
    // Out-of-range indexes are clamped: -1 reads index 0 and 7 reads index 3. The setter below
    // ignores such indexes instead.
    index = std::clamp(index, 0, 3);
    return FromNative(units_, index == iLeft || index == iWidth, Values[index]);
}

void TRepPrintableSize::SetMeasure(int index, double value)
{
    if (index >= 0 && index <= 3)
        Values[index] = ToNative(units_, index == iLeft || index == iWidth, value);
}

void TRepFrame::ApplyPen(TCanvas::TPen &pen) const
{
    // Pen width stays 1 because the border is drawn as filled rectangles of the computed
    // thickness, not with the pen.
    pen.Width = 1;
    pen.Style = Style;
    pen.Color = Color;
}

// Width -1 always gives 1 pixel. Otherwise the width is scaled, for example scale 300/254 and
// width 1 gives 1.18/72*254 ≈ 4.17, which rounds to 4. A positive width that rounds to 0 is raised
// to 1, while width 0 stays 0.
static int LineThickness(double scale, int width)
{
    if (width == -1)
        return 1;
    const int t = int(std::lround(scale / 72 * 254 * width));
    return t < 1 && width > 0 ? 1 : t;
}

int TRepFrame::VerticalLineWidth(double xScale) const { return LineThickness(xScale, Width); }
int TRepFrame::HorizontalLineHeight(double yScale) const { return LineThickness(yScale, Width); }

void TRepFrame::Draw(TCanvas &canvas, const QRect &r, double yScale, double xScale, TCustomBandReport *report,
                     TRepPrintable *printable) const
{
    const int w = VerticalLineWidth(xScale), h = HorizontalLineHeight(yScale);
    // right and bottom lie one past the rectangle's last pixel, because QRect::right() is
    // inclusive. The strips therefore end exactly at the rectangle's edge.
    const int left = r.left(), top = r.top(), right = r.left() + r.width(), bottom = r.top() + r.height();
    canvas.Brush.Style = TBrushStyle::bsSolid;
    canvas.Brush.Color = Color;
    ApplyPen(canvas.Pen);
    auto fill = [&](int l, int t, int rr, int b) { canvas.FillRect(QRect(l, t, rr - l, b - t)); };
    if (DrawTop)
        fill(left, top, right, top + h);
    if (DrawBottom)
        fill(left, bottom - h, right, bottom);
    if (DrawLeft)
        fill(left, top, left + w, bottom);
    if (DrawRight)
        fill(right - w, top, right, bottom);
    // The brush is cleared afterwards, so later drawing on the same canvas is not filled in the
    // frame colour.
    canvas.Brush.Style = TBrushStyle::bsClear;

    // Shapes go to the filter only while the report is exporting and has a filter.
    if (!report || !report->Exporting || !report->ExportFilter)
        return;
    TRepExportFilter &filter = *report->ExportFilter;
    // Units are set to Native before the values are assigned, so the coordinates are stored as
    // given. A negative pen gives no outline. clearBrush gives an outline only, while a solid
    // brush takes the printable's colour when there is a printable.
    auto put = [&](TRepShape::TShapeType type, int l, int t, int width, int height, bool clearBrush, int pen) {
        TRepShape shape;
        shape.Shape = type;
        shape.Size.SetUnits(TRepUnit::Native);
        shape.Size.Values[TRepPrintableSize::iLeft] = l;
        shape.Size.Values[TRepPrintableSize::iTop] = t;
        shape.Size.Values[TRepPrintableSize::iWidth] = width;
        shape.Size.Values[TRepPrintableSize::iHeight] = height;
        shape.Brush.Style = clearBrush ? TBrushStyle::bsClear : TBrushStyle::bsSolid;
        shape.Brush.Color = clearBrush ? Color : (printable ? printable->Color : Color);
        shape.Pen.Style = pen < 0 ? TPenStyle::psClear : TPenStyle::psSolid;
        shape.Pen.Width = std::max(pen, 0);
        shape.Pen.Color = Color;
        filter.PutGraphic(shape, l, t);
    };
    if (printable && !printable->Transparent())
        put(TRepShape::qrsRectangle, left, top, r.width(), r.height(), false, -1);
    // With all four sides on, one outlined rectangle of pen width w replaces four separate lines.
    if (DrawTop && DrawBottom && DrawLeft && DrawRight) {
        put(TRepShape::qrsRectangle, left, top, r.width(), r.height(), true, w);
        return;
    }
    if (DrawTop)
        put(TRepShape::qrsHorLine, left, top, r.width(), h, true, h);
    if (DrawBottom)
        put(TRepShape::qrsHorLine, left, bottom - h, r.width(), h, true, h);
    if (DrawLeft)
        put(TRepShape::qrsVertLine, left, top, w, r.height(), true, w);
    if (DrawRight)
        put(TRepShape::qrsVertLine, right - w, top, w, r.height(), true, w);
}

} // namespace zorbel
