// The report's band list and its design-time arrangement.
//
// The list follows the kinds of the bands and the main controller: page
// headers, titles, column headers, then what the controller prints (its
// header, group headers, the bands of the controllers before the detail,
// the detail, those after it, group footers innermost first, its footer),
// page footers, and last every band not reached so far, in the order the
// report holds them. A band brings its chain of child bands along; a band
// reached twice (the title is both a title and the controller's header) is
// listed once.
#include "report/RepDesign.h"

#include "platform/canvas/Metafile.h"
#include "report/RepReport.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <cmath>

namespace zorbel {

namespace {

// Collects bands in order, each at most once; List is what BandList returns.
class TBandListBuilder {
public:
    std::vector<TRepCustomBand *> List;

    // Appends band and its chain of child bands, each once.
    void Add(TRepCustomBand *band)
    {
        // The walk follows the child chain even past a band already listed, so a listed band's
        // children are still reached.
        for (; band; band = band->ChildBand())
            if (std::find(List.begin(), List.end(), band) == List.end())
                List.push_back(band);
    }
    // What a controller prints, in print order; a controller of a
    // sub-detail lists its header, its own band and its footer.
    void AddController(TRepCustomController &controller)
    {
        // Only a TRepController has header, detail and footer bands. Any other controller adds
        // only its groups and nested controllers.
        auto *c = dynamic_cast<TRepController *>(&controller);
        if (c)
            Add(c->HeaderBand);
        // A group is itself a band (its header) and is added outer first. Footers come later in
        // reverse, so with groups A and B the order is A, B, then B's footer, then A's footer.
        for (TRepGroup *g : controller.Groups)
            Add(g);
        // Nested controllers are listed recursively, each in the same header, groups, detail,
        // footer order.
        for (TRepCustomController *before : controller.BeforeList)
            AddController(*before);
        if (c)
            Add(c->DetailBand);
        for (TRepCustomController *after : controller.AfterList)
            AddController(*after);
        for (auto g = controller.Groups.rbegin(); g != controller.Groups.rend(); ++g)
            Add((*g)->FooterBand);
        if (c)
            Add(c->FooterBand);
    }
};

} // namespace

std::vector<TRepCustomBand *> TCustomBandReport::BandList()
{
    TBandListBuilder b;
    // The bands the main controller prints, by kind (as a run assigns them).
    MainController.Report = this;
    MainController.HeaderBand = BandOfType(rbTitle);
    MainController.DetailBand = BandOfType(rbDetail);
    MainController.FooterBand = BandOfType(rbSummary);
    MainController.Prepare();
    // Adds every band of one kind, in the report's order, each with its chain of children.
    const auto addKind = [&](TRepBandType type) {
        for (const auto &band : bands_)
            if (band->BandType == type)
                b.Add(band.get());
    };
    addKind(rbPageHeader);
    addKind(rbTitle);
    addKind(rbColumnHeader);
    b.AddController(MainController);
    addKind(rbPageFooter);
    // This last pass reaches every band; Add skips those already listed, so only bands missed so
    // far are appended.
    for (const auto &band : bands_)
        b.Add(band.get());
    // Rotates left by BandListRotation modulo the list size; 5 bands with rotation 7 start at the
    // third band. The empty check avoids a modulo by zero.
    if (!b.List.empty())
        std::rotate(b.List.begin(), b.List.begin() + std::ptrdiff_t(BandListRotation % b.List.size()), b.List.end());
    return b.List;
}

void TCustomBandReport::ArrangeBands()
{
    // Not while loading, nor while a run (perhaps on another thread) walks
    // the bands and the main controller that the band list rebuilds.
    if (loading_ || !Available)
        return;
    // Converts a native page measure to whole pixels, rounded, along the given axis.
    const auto px = [this](bool horizontal, double native) {
        return int(std::lround(Page.FromNative(TRepUnit::Pixels, horizontal, native)));
    };
    // The bands stack from the top margin at the left margin, each directly below the one before
    // it by its pixel height.
    int top = px(false, Page.Values[TRepPage::iTopMargin]);
    const int left = px(true, Page.Values[TRepPage::iLeftMargin]);
    for (TRepCustomBand *band : BandList()) {
        // Rearranging is raised while the position is set; TRepCustomBand::SetBounds checks it so
        // it does not call ArrangeBands again.
        band->Rearranging = true;
        band->DesignPos = QPoint(left, top);
        band->Rearranging = false;
        top += band->Bounds().height();
    }
}

// ---- design colours and grid ----

namespace {

// Half away from zero, as in the paint helpers.
int Round(double v) { return int(std::lround(v)); }

// Every design pen is one pixel wide.
TCanvas::TPen MakePen(TPenStyle style, TColor color) { return TCanvas::TPen{color, 1, style}; }

void VerticalLine(TCanvas &canvas, int x, int top, int bottom)
{
    canvas.MoveTo(x, top);
    canvas.LineTo(x, bottom);
}

// The painter of a surface draws each control in its own client
// coordinates, clipped to it.
class TClientScope {
public:
    // Saves the painter state, moves the origin to the bounds' top-left and intersects the clip
    // with the client area. The destructor restores both, so nested scopes add their offsets and
    // clips and undo them in reverse order. Copying is deleted so each save gets exactly one
    // restore.
    TClientScope(TCanvas &canvas, const QRect &bounds) : painter_(canvas.Painter())
    {
        painter_->save();
        painter_->translate(bounds.topLeft());
        painter_->setClipRect(QRect(QPoint(0, 0), bounds.size()), Qt::IntersectClip);
    }
    ~TClientScope() { painter_->restore(); }
    TClientScope(const TClientScope &) = delete;
    TClientScope &operator=(const TClientScope &) = delete;

private:
    QPainter *painter_;
};

} // namespace

void DrawOutline(TCanvas &canvas, const QRect &r)
{
    // The last pixel row and column inside r: r at 0,0 of size 10 by 5 ends at (9,4).
    const int right = r.left() + r.width() - 1, bottom = r.top() + r.height() - 1;
    canvas.Polyline({r.topLeft(), QPoint(right, r.top()), QPoint(right, bottom), QPoint(r.left(), bottom),
                     r.topLeft()});
}

TRepDesignColours ChooseDesignColours(int numColors)
{
    // More than 256 colours, or a negative count (unknown), selects the high-colour set; exactly
    // 256 still gets the low set.
    const bool high = numColors > 256 || numColors < 0;
    TRepDesignColours c;
    c.GridMinor = high ? MakePen(TPenStyle::psSolid, 16382457) : MakePen(TPenStyle::psDot, 12632256);
    c.GridMajor = MakePen(TPenStyle::psSolid, high ? 15790320 : 12632256);
    c.Margin = high ? MakePen(TPenStyle::psDot, 16744576) : MakePen(TPenStyle::psDash, 8421504);
    c.BandOutline = high ? MakePen(TPenStyle::psDot, 6316128) : MakePen(TPenStyle::psSolid, 8421504);
    c.LabelFont = QFont(QStringLiteral("Small Fonts"));
    c.LabelFont.setPointSize(6);
    c.LabelColor = high ? 7368816 : 12632256;
    return c;
}

const TRepDesignColours &DesignColours()
{
    // Computed once, on the first call, and kept for the rest of the process; later screen changes
    // do not alter it.
    static const TRepDesignColours colours = [] {
        // The colour count of the screen: up to 8 bits a pixel count their
        // colours, deeper screens are high colour.
        int numColors = -1;
        // With no application, or only a non-GUI one, the cast gives null and the count stays -1,
        // which selects high colours. A depth of 8 bits gives 256; a depth of 0 is treated as 1
        // bit, giving 2.
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            if (const QScreen *screen = QGuiApplication::primaryScreen(); screen && screen->depth() <= 8)
                numColors = 1 << std::max(screen->depth(), 1);
        return ChooseDesignColours(numColors);
    }();
    return colours;
}

void DrawRuler(TCanvas &canvas, QSize size, TRepUnit unit, int zoom, int fontSize)
{
    const TRepDesignColours &colours = DesignColours();
    // Screen pixels per millimetre at the given zoom percent.
    const double pixelsPerMM = ScreenPixelsPerInch / 25.4 * zoom / 100;
    double step = 0;   // pixels between lines
    int perMajor = 0;  // lines from one major line to the next (0: no major lines)
    bool labels = false;
    switch (unit) {
    case TRepUnit::Inches:
        // Lines every quarter inch, with a major line each inch; the labels are whole inches and
        // appear from zoom 50.
        step = pixelsPerMM * 25.4 / 4;
        perMajor = 4;
        labels = zoom >= 50;
        break;
    case TRepUnit::MM:
        step = pixelsPerMM * 5;
        perMajor = 2;
        labels = zoom >= 60;
        break;
    case TRepUnit::Characters:
        // The spacing follows the font size: 10 pt gives 80/10/2.54, about 3.15 mm. The absolute
        // value, kept at least 1, prevents a division by zero. This unit has no major lines or
        // labels.
        step = pixelsPerMM * 80.0 / std::max(std::abs(fontSize), 1) / 2.54;
        break;
    default:
        return;
    }
    if (step < 2) // lines closer than that would fill the surface
        return;
    // The caller's pen, font, colour and brush are saved here and restored after the loop.
    const TCanvas::TPen pen = canvas.Pen;
    const QFont font = canvas.Font;
    const TColor fontColor = canvas.FontColor;
    const TCanvas::TBrush brush = canvas.Brush;
    canvas.Brush.Style = TBrushStyle::bsClear;
    canvas.Font = colours.LabelFont;
    canvas.FontColor = colours.LabelColor;
    // The count starts at 1, so no line falls at x 0. Each x is rounded from i times step, not
    // added up, so rounding errors do not build up. The loop stops at the first line at or past
    // the width.
    for (int i = 1;; ++i) {
        const int x = Round(i * step);
        if (x >= size.width())
            break;
        const bool major = perMajor && i % perMajor == 0;
        canvas.Pen = unit == TRepUnit::Characters ? MakePen(TPenStyle::psDot, colours.GridMinor.Color)
                     : major                      ? colours.GridMajor
                                                  : colours.GridMinor;
        VerticalLine(canvas, x, 0, size.height());
        if (major && labels)
            canvas.TextOut(x + 2, 1, QString::number(unit == TRepUnit::Inches ? i / perMajor : i * 5));
    }
    canvas.Pen = pen;
    canvas.Font = font;
    canvas.FontColor = fontColor;
    canvas.Brush = brush;
}

// ---- printable on the design surface ----

QRect TRepPrintable::BoundsRect() const
{
    // Converts a stored native measure to rounded pixels; left and width use the horizontal axis.
    const auto px = [this](int index, bool horizontal) {
        return Round(Size.FromNative(TRepUnit::Pixels, horizontal, Size.Values[index]));
    };
    return {px(TRepPrintableSize::iLeft, true), px(TRepPrintableSize::iTop, false), px(TRepPrintableSize::iWidth, true),
            px(TRepPrintableSize::iHeight, false)};
}

void TRepPrintable::SetBounds(int left, int top, int width, int height)
{
    // While loading, nonzero pixel values are kept in LoadedBounds for Loaded to use; a 0 leaves
    // the earlier entry.
    if (Loading) {
        const int values[4] = {left, top, width, height};
        for (int i = 0; i < 4; ++i)
            if (values[i])
                LoadedBounds[i] = values[i];
    } else {
        // The values are written in pixel units, and Size's own unit is switched back afterwards.
        const TRepUnit units = Size.GetUnits();
        Size.SetUnits(TRepUnit::Pixels);
        Size.SetMeasure(TRepPrintableSize::iHeight, height);
        Size.SetMeasure(TRepPrintableSize::iWidth, width);
        Size.SetMeasure(TRepPrintableSize::iTop, top);
        Size.SetMeasure(TRepPrintableSize::iLeft, left);
        Size.SetUnits(units);
    }
    if (AlignToBand && !Realigning)
        AlignInBand();
    Repaint();
}

void TRepPrintable::Loaded()
{
    Loading = false;
    // Only the measures Size left at 0 are written, so the stored values of
    // the others keep their precision.
    const QRect b = BoundsRect();
    const int current[4] = {b.left(), b.top(), b.width(), b.height()};
    const int index[4] = {TRepPrintableSize::iLeft, TRepPrintableSize::iTop, TRepPrintableSize::iWidth,
                          TRepPrintableSize::iHeight};
    for (int i = 0; i < 4; ++i)
        if (current[i] == 0 && LoadedBounds[i] != 0)
            Size.Values[index[i]] = Size.ToNative(TRepUnit::Pixels, i % 2 == 0, LoadedBounds[i]);
}

void TRepPrintable::SetZoomOf(int zoom)
{
    Size.Zoom = zoom;
    Repaint();
}

void TRepPrintable::Repaint() const
{
    if (Report)
        Report->Repaint();
}

void TRepPrintable::SetTransparent(bool on)
{
    // Setting the same value again causes no repaint.
    if (on == transparent_)
        return;
    transparent_ = on;
    Repaint();
}

void TRepPrintable::PaintCorners(TCanvas &canvas) const
{
    const QRect b = BoundsRect();
    const int w = b.width(), h = b.height();
    const TCanvas::TBrush brush = canvas.Brush;
    canvas.Brush = {clBlack, TBrushStyle::bsSolid};
    // Each corner gets an L of a 3-by-1 and a 1-by-3 rectangle, in client coordinates; the
    // caller's brush is restored afterwards.
    for (const QRect &r : {QRect(0, 0, 3, 1), QRect(0, 0, 1, 3), QRect(w - 3, 0, 3, 1), QRect(w - 1, 0, 1, 3),
                           QRect(0, h - 1, 3, 1), QRect(0, h - 3, 1, 3), QRect(w - 3, h - 1, 3, 1),
                           QRect(w - 1, h - 3, 1, 3)})
        canvas.FillRect(r);
    canvas.Brush = brush;
}

// Base design view: a white fill unless the control is transparent, then the corner marks and the
// frame.
void TRepPrintable::Paint(TCanvas &canvas)
{
    if (PrintingNow)
        return;
    const QSize size = BoundsRect().size();
    if (!Transparent()) {
        canvas.Brush = {clWhite, TBrushStyle::bsSolid};
        canvas.FillRect(QRect(QPoint(0, 0), size));
    }
    PaintOutline(canvas);
}

void TRepPrintable::PaintOutline(TCanvas &canvas) const
{
    const QSize size = BoundsRect().size();
    PaintCorners(canvas);
    // Both axes use screen pixels per 254th of an inch, times the zoom percent.
    const double scale = GetZoom() * (ScreenPixelsPerInch / 254.0) / 100;
    Frame.Draw(canvas, QRect(0, 0, size.width() - 1, size.height() - 1), scale, scale);
}

// ---- band on the design surface ----

QRect TRepCustomBand::Bounds() const
{
    // The position comes from DesignPos, which ArrangeBands sets; the size comes from Size,
    // converted to pixels.
    return {DesignPos, QSize(Round(Size.FromNative(TRepUnit::Pixels, true, Size.Width)),
                             Round(Size.FromNative(TRepUnit::Pixels, false, Size.Length)))};
}

void TRepCustomBand::SetBounds(int left, int top, int width, int height)
{
    (void)width; // a band is as wide as its Size says
    // While loading, only a height other than 40 is remembered, and Loaded applies it; position
    // and width are ignored.
    if (Loading) {
        if (height != 40)
            StreamedHeight = height;
        return;
    }
    Size.Length = Size.ToNative(TRepUnit::Pixels, false, height);
    DesignPos = QPoint(left, top);
    if (!Report)
        return;
    // Restacks the report unless ArrangeBands itself is placing this band, then realigns the
    // printables aligned to the band for the new height.
    if (!Rearranging)
        Report->ArrangeBands();
    for (const auto &p : Printables())
        if (p->AlignToBand)
            p->AlignInBand();
    Report->Repaint();
}

void TRepCustomBand::Loaded()
{
    Loading = false;
    // The streamed height applies only while the band's own height is still 40, so a height that
    // Size already holds is kept.
    if (StreamedHeight != 40 && Bounds().height() == 40)
        Size.Length = Size.ToNative(TRepUnit::Pixels, false, StreamedHeight);
}

void TRepCustomBand::SetZoom(int zoom)
{
    // A zoom of 0 is ignored. Otherwise the band and every printable on it take the new zoom.
    if (zoom == 0)
        return;
    Zoom = zoom;
    Size.Zoom = zoom;
    for (const auto &p : Printables())
        p->Size.Zoom = zoom;
}

void TRepCustomBand::Paint(TCanvas &canvas)
{
    const TRepDesignColours &colours = DesignColours();
    const QRect r(QPoint(0, 0), Bounds().size());
    // A disabled band is painted silver instead of its colour.
    canvas.Brush = {Enabled ? Color : clSilver, TBrushStyle::bsSolid};
    canvas.FillRect(r);
    if (Report && Report->Page.Ruler())
        DrawRuler(canvas, r.size(), Report->Units(), Zoom, Round(std::abs(Report->Font.pointSizeF())));
    canvas.Pen = colours.BandOutline;
    DrawOutline(canvas, r);
    const double scale = ScreenPixelsPerInch / 254.0;
    Frame.Draw(canvas, r, scale, scale);
    canvas.Font = colours.LabelFont;
    canvas.FontColor = colours.LabelColor;
    canvas.Brush.Style = TBrushStyle::bsClear;
    canvas.TextAlign = TA_LEFT | TA_TOP;
    // The band type's name sits at the lower left, 4 pixels above the bottom edge.
    canvas.TextOut(2, r.height() - canvas.TextHeight(QStringLiteral("W")) - 4, RepBandTypeName(BandType));
}

// ---- report on the design surface ----

void TCustomBandReport::SetZoom(int zoom)
{
    // Only zoom values from 1 to 300 are accepted; any other value leaves everything unchanged.
    if (zoom < 1 || zoom > 300)
        return;
    Zoom = zoom;
    Page.Zoom = zoom;
    for (const auto &b : bands_)
        b->SetZoom(zoom);
    for (const auto &p : printables_)
        p->Size.Zoom = zoom;
    // Band heights change with zoom, so the bands are restacked before the repaint.
    ArrangeBands();
    Repaint();
}

void TCustomBandReport::Repaint() const
{
    if (OnRepaint)
        OnRepaint();
}

void TCustomBandReport::Changed()
{
    // Repeated changes do nothing more until Paint clears the flag, so a burst of changes asks for
    // one repaint. The cached first-page picture is dropped.
    if (repaintPending_)
        return;
    repaintPending_ = true;
    FirstPagePicture = TMetafile();
    Repaint();
}

QSize TCustomBandReport::PixelSize() const
{
    return {Round(Page.FromNative(TRepUnit::Pixels, true, Page.Values[TRepPage::iWidth])),
            Round(Page.FromNative(TRepUnit::Pixels, false, Page.Values[TRepPage::iLength]))};
}

namespace {
// The rectangle inside the four margins, in pixels.
QRect MarginRect(const TRepPage &page, QSize size)
{
    const auto px = [&page](int index, bool horizontal) {
        return Round(page.FromNative(TRepUnit::Pixels, horizontal, page.Values[index]));
    };
    const int left = px(TRepPage::iLeftMargin, true), top = px(TRepPage::iTopMargin, false);
    const int right = size.width() - px(TRepPage::iRightMargin, true);
    const int bottom = size.height() - px(TRepPage::iBottomMargin, false);
    // The corners are inclusive, so the rectangle ends one pixel inside the right and bottom
    // margins: width 800 with a right margin of 50 ends at x 749.
    return {QPoint(left, top), QPoint(right - 1, bottom - 1)};
}
} // namespace

void TCustomBandReport::Paint(TCanvas &canvas)
{
    repaintPending_ = false;
    const QSize size = PixelSize();
    canvas.Brush = {Color, TBrushStyle::bsSolid};
    canvas.FillRect(QRect(QPoint(0, 0), size));
    // A cached first-page picture is scaled over the whole page, but only when the canvas has a
    // painter.
    if (!FirstPagePicture.Empty() && canvas.Painter())
        PlayMetafile(*canvas.Painter(), FirstPagePicture.Data(), QRectF(QPointF(0, 0), QSizeF(size)));
    if (Page.Ruler())
        DrawRuler(canvas, size, Units(), Zoom, Round(std::abs(Font.pointSizeF())));
    PaintMargins(canvas);
    PaintFrame(canvas);
    PaintColumnLines(canvas);
}

void TCustomBandReport::PaintMargins(TCanvas &canvas)
{
    canvas.Pen = DesignColours().Margin;
    DrawOutline(canvas, MarginRect(Page, PixelSize()));
}

void TCustomBandReport::PaintFrame(TCanvas &canvas)
{
    if (!Frame.HasLines())
        return;
    const QRect r = MarginRect(Page, PixelSize());
    Frame.ApplyPen(canvas.Pen);
    const auto line = [&canvas](QPoint a, QPoint b) {
        canvas.MoveTo(a.x(), a.y());
        canvas.LineTo(b.x(), b.y());
    };
    if (Frame.DrawTop)
        line(r.topLeft(), r.topRight());
    if (Frame.DrawBottom)
        line(r.bottomLeft(), r.bottomRight());
    if (Frame.DrawLeft)
        line(r.topLeft(), r.bottomLeft());
    if (Frame.DrawRight)
        line(r.topRight(), r.bottomRight());
}

void TCustomBandReport::PaintColumnLines(TCanvas &canvas)
{
    const int columns = Page.Columns();
    if (columns <= 1)
        return;
    const QRect r = MarginRect(Page, PixelSize());
    const double space = Page.FromNative(TRepUnit::Pixels, true, Page.Values[TRepPage::iColumnSpace]);
    // The columns share what the gaps leave: a margin width of 600 with 3 columns and a space of
    // 30 gives columns of 180 pixels.
    const double columnWidth = (r.width() - space * (columns - 1)) / columns;
    canvas.Pen = DesignColours().Margin;
    for (int i = 1; i < columns; ++i) {
        // Each gap is marked by two lines running only from the page top down to the top margin.
        const double gapLeft = r.left() + i * columnWidth + (i - 1) * space;
        VerticalLine(canvas, Round(gapLeft), 0, r.top());
        VerticalLine(canvas, Round(gapLeft + space), 0, r.top());
    }
}

void TCustomBandReport::PaintSurface(TCanvas &canvas)
{
    // The page is painted first. Each band then paints in its own client scope, and its printables
    // paint inside it, so their bounds are relative to the band. Printables held by the report
    // itself come last, relative to the page, and invisible ones are skipped.
    Paint(canvas);
    const auto paintPrintable = [&canvas](TRepPrintable &p) {
        if (!p.Visible)
            return;
        TClientScope client(canvas, p.BoundsRect());
        p.Paint(canvas);
    };
    for (TRepCustomBand *band : BandList()) {
        TClientScope client(canvas, band->Bounds());
        band->Paint(canvas);
        for (const auto &p : band->Printables())
            paintPrintable(*p);
    }
    for (const auto &p : printables_)
        paintPrintable(*p);
}

void TCustomBandReport::SetBounds(int, int, int width, int height)
{
    // The position is ignored. A new size changes the page only for custom paper, in pixel units
    // between BeginPixels and EndPixels; bands are restacked either way.
    if (QSize(width, height) != PixelSize() && Page.PaperSize() == rpCustom) {
        Page.BeginPixels();
        Page.SetMeasure(TRepPage::iWidth, width);
        Page.SetMeasure(TRepPage::iLength, height);
        Page.EndPixels();
    }
    ArrangeBands();
    Repaint();
}

std::vector<TCustomBandReport::TChild> TCustomBandReport::GetChildren() const
{
    std::vector<TChild> children;
    // Bands first, then report-level printables, then owned components, each group in the order
    // the report holds it.
    for (const auto &b : bands_)
        children.push_back({TChild::Band, b->Name, b.get()});
    for (const auto &p : printables_)
        children.push_back({TChild::Printable, p->Name, p.get()});
    for (const auto &[name, component] : components_)
        children.push_back({TChild::Component, name, component.get()});
    return children;
}

void TCustomBandReport::OwnComponent(const QString &name, std::shared_ptr<void> component)
{
    // The report keeps a shared reference to the component, under the given name; names are not
    // checked for duplicates.
    components_.emplace_back(name, std::move(component));
}

void TCustomBandReport::BeginLoading()
{
    // Marks the report, every band, their printables and the report-level printables as loading.
    // Loaded clears the marks.
    loading_ = true;
    for (const auto &b : bands_) {
        b->Loading = true;
        for (const auto &p : b->Printables())
            p->Loading = true;
    }
    for (const auto &p : printables_)
        p->Loading = true;
}

void TCustomBandReport::Loaded()
{
    // A band's printables finish loading before the band itself; the report-level printables
    // finish last.
    for (const auto &b : bands_) {
        for (const auto &p : b->Printables())
            p->Loaded();
        b->Loaded();
    }
    for (const auto &p : printables_)
        p->Loaded();
    // Cleared before ArrangeBands, which returns early while loading.
    loading_ = false;
    ArrangeBands();
    Repaint();
}

} // namespace zorbel
