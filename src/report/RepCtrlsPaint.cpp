// The design views of the text, shape and picture printables.
#include "platform/dataset/DataSet.h"
#include "report/RepCtrls.h"
#include "report/RepDesign.h"

#include <cmath>

namespace zorbel {

namespace {
// Rounds half away from zero, as std::lround does, so 2.5 gives 3 and -2.5 gives -3.
int Round(double v) { return int(std::lround(v)); }
} // namespace

// Scales the point size by zoom percent, never below 1 pt. A font with no point size (pointSizeF 0
// or less), or zoom 100, comes back unchanged. Example: 10 pt at zoom 150 gives 15 pt; 1 pt at
// zoom 40 gives 0.4, which rounds to 0 and is raised to 1.
QFont ZoomedFont(const QFont &font, int zoom)
{
    QFont f = font;
    if (zoom != 100 && font.pointSizeF() > 0)
        f.setPointSize(std::max(1, Round(font.pointSizeF() * zoom / 100)));
    return f;
}

void PaintDesignLines(TCanvas &canvas, const QStringList &lines, QSize size, TAlignment alignment,
                      const TRepFrame &frame, int zoom)
{
    // Each line moves down by the height of "W" in the canvas font, which BeginDesignText has
    // already zoomed.
    const int lineHeight = canvas.TextHeight(QStringLiteral("W"));
    // The frame width is divided by 72 and turned into zoomed screen pixels. Example: width 2 at
    // 96 screen pixels per inch and zoom 100 gives 2.67, rounded to 3.
    const int inset = Round(frame.Width / 72.0 * ScreenPixelsPerInch * zoom / 100);
    // Only left-aligned text is indented by the left frame line; right and centred text reset x
    // below with no inset.
    int x = frame.DrawLeft ? inset : 0;
    const int top = frame.DrawTop && frame.Width > 0 ? inset : 0;
    unsigned align = TA_LEFT;
    // x is the anchor point the text alignment measures from: the right edge for right-justified
    // text, the middle for centred text.
    if (alignment == TAlignment::taRightJustify) {
        x = size.width();
        align = TA_RIGHT;
    } else if (alignment == TAlignment::taCenter) {
        x = size.width() / 2;
        align = TA_CENTER;
    }
    canvas.TextAlign = align | TA_TOP;
    canvas.Brush.Style = TBrushStyle::bsClear;
    // An empty line is not drawn but still takes its row, so blank lines keep the spacing of the
    // lines below them.
    for (int i = 0; i < lines.size(); ++i)
        if (!lines[i].isEmpty())
            canvas.TextOut(x, top + i * lineHeight, lines[i]);
    // Puts the default alignment back, so later drawing on the shared canvas is not anchored right
    // or centre.
    canvas.TextAlign = TA_LEFT | TA_TOP;
}

// Prepares the canvas for a text control's design view: the zoomed font, the font colour and,
// unless the control is transparent, a fill of its client area in the control's colour.
void BeginDesignText(TCanvas &canvas, const TRepPrintable &control, const QFont &font, TColor fontColor)
{
    canvas.Font = ZoomedFont(font, control.GetZoom());
    canvas.FontColor = fontColor;
    if (!control.Transparent()) {
        canvas.Brush = {control.Color, TBrushStyle::bsSolid};
        canvas.FillRect(QRect(QPoint(0, 0), control.BoundsRect().size()));
    }
}

// Design view of a data-bound control. It fills the area in the control's colour, even when the
// control is transparent, and centres "(text)". The text is the field's display label when the
// dataset has that field, and the control's name otherwise.
void PaintFieldPlaceholder(TCanvas &canvas, const TRepPrintable &control, const TDataSet *dataSet,
                           const QString &dataField)
{
    const QSize size = control.BoundsRect().size();
    canvas.Brush = {control.Color, TBrushStyle::bsSolid};
    canvas.FillRect(QRect(QPoint(0, 0), size));
    const TField *field = dataSet ? dataSet->FindField(dataField) : nullptr;
    const QString text = QLatin1Char('(') + (field ? field->DisplayLabel() : control.Name) + QLatin1Char(')');
    canvas.Brush.Style = TBrushStyle::bsClear;
    canvas.FontColor = clBlack;
    canvas.TextAlign = TA_LEFT | TA_TOP;
    // Centred by integer division; text wider or taller than the area gets a negative offset and
    // runs past both sides.
    canvas.TextOut((size.width() - canvas.TextWidth(text)) / 2, (size.height() - canvas.TextHeight(text)) / 2, text);
}

void PaintDesignPicture(TCanvas &canvas, const TRepPicture &picture, QSize size, bool stretch, bool center, int zoom)
{
    canvas.Pen = {clBlack, 1, TPenStyle::psDash};
    DrawOutline(canvas, QRect(QPoint(0, 0), size));
    if (picture.Empty())
        return;
    // Without stretch the picture keeps its own pixel size, in the corner or centred. Centring a
    // picture larger than the area gives a negative offset.
    QRect target(QPoint(0, 0), stretch ? size : QSize(picture.Width(), picture.Height()));
    if (!stretch && center)
        target.moveTopLeft(QPoint((size.width() - picture.Width()) / 2, (size.height() - picture.Height()) / 2));
    // Zoom scales the edges, using right+1 and bottom+1 as exclusive edges, so the span stays
    // whole. Example: a 100-pixel-wide picture at x 0 and zoom 150 spans 0 to 149. A stretched
    // target already fills the area and is left alone.
    if (zoom != 100 && !stretch)
        target = QRect(QPoint(Round(target.left() * zoom / 100.0), Round(target.top() * zoom / 100.0)),
                       QPoint(Round((target.right() + 1) * zoom / 100.0) - 1, Round((target.bottom() + 1) * zoom / 100.0) - 1));
    // The clip keeps a picture that is larger than the area, or centred past its edges, inside the
    // control.
    picture.Draw(canvas, target, QRect(QPoint(0, 0), size));
}

void PaintShapeFigure(TCanvas &canvas, TRepShape::TShapeType shape, QSize size, int roundCorner)
{
    const int w = size.width(), h = size.height();
    const auto line = [&canvas](int x1, int y1, int x2, int y2) {
        canvas.MoveTo(x1, y1);
        canvas.LineTo(x2, y2);
    };
    switch (shape) {
    case TRepShape::qrsRectangle: canvas.Rectangle(QRect(0, 0, w, h)); break;
    case TRepShape::qrsCircle: canvas.Ellipse(QRect(0, 0, w, h)); break;
    // The centre lines sit at the integer half of the size; for an odd width of 7 that is x 3.
    case TRepShape::qrsVertLine: line(w / 2, 0, w / 2, h); break;
    case TRepShape::qrsHorLine: line(0, h / 2, w, h / 2); break;
    case TRepShape::qrsTopAndBottom:
        line(0, 0, w, 0);
        // The second line goes at h-1, as at w-1 below, so it lies inside the client clip that
        // begins at 0.
        line(0, h - 1, w, h - 1);
        break;
    case TRepShape::qrsRightAndLeft:
        line(0, 0, 0, h);
        line(w - 1, 0, w - 1, h);
        break;
    case TRepShape::qrsRoundRect: canvas.RoundRect(QRect(0, 0, w, h), QSize(roundCorner, roundCorner)); break;
    }
}

// Draws only at design time. The corner size is RoundFactor times the width, rounded: a width of
// 200 with a factor of 0.1 gives 20.
void TRepShape::Paint(TCanvas &canvas)
{
    if (PrintingNow)
        return;
    canvas.Brush = Brush;
    canvas.Pen = Pen;
    const QSize size = BoundsRect().size();
    PaintShapeFigure(canvas, Shape, size, Round(size.width() * RoundFactor));
}

void TRepCustomLabel::Paint(TCanvas &canvas)
{
    if (PrintingNow)
        return;
    // The label's own colour is the background, the corner marks and the
    // frame go over it, the text over both.
    BeginDesignText(canvas, *this, Font, FontColor);
    PaintOutline(canvas);
    // Wrapping on every paint refills WrappedLines, so the view follows any change of text, font
    // or size since the last paint.
    WrapText();
    PaintDesignLines(canvas, WrappedLines, BoundsRect().size(), MirroredAlignment(), Frame, GetZoom());
}

void TRepMemo::Paint(TCanvas &canvas)
{
    // Joining with no separator tests whether any line holds a character. A leftover caption is
    // then cleared, and SetCaption wraps again and repaints.
    if (!Caption().isEmpty() && !Lines.join(QString()).isEmpty())
        SetCaption(QString());
    TRepCustomLabel::Paint(canvas);
}

// Design view only; the printed picture comes from Print.
void TRepImage::Paint(TCanvas &canvas)
{
    if (PrintingNow)
        return;
    PaintDesignPicture(canvas, Picture, BoundsRect().size(), Stretch, Center, GetZoom());
}

void TRepDBImage::Paint(TCanvas &canvas)
{
    if (PrintingNow)
        return;
    // The blob's picture is not loaded at design time. The placeholder is drawn first, then the
    // corner marks and frame over it.
    PaintFieldPlaceholder(canvas, *this, DataSet, DataField);
    PaintOutline(canvas);
}

} // namespace zorbel
