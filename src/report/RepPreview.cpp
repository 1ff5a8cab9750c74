/*
 * Shows one recorded page of a report printer in a scroll area and turns mouse hovers and clicks
 * over page areas into link events. TRepPreview owns the scroll area and an inner
 * TRepPreviewImage. It attaches itself as the printer's status window, sizes the image from the
 * printer's paper at the zoom, and keeps the page number and the zoom mode. The image asks the
 * printer for page metafiles by number, paints them through PaintRepPage, and maps mouse positions
 * back to page pixels at 100 % to find a link. Printer messages arrive through PostMessage or
 * SendMessage, and both end in Handle.
 */
#include "report/RepPreview.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <cmath>

namespace zorbel {

namespace {
// std::lround rounds halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
int Round(double v) { return int(std::lround(v)); }
// The page shown without a printer: a US letter taken as pixels.
constexpr double kDefaultWidth = 215.9, kDefaultLength = 279.4;
} // namespace

// ---- page image ----

TRepPreviewImage::TRepPreviewImage(QWidget *parent) : QWidget(parent)
{
    // Mouse tracking delivers move events without a pressed button, which the link enter and leave
    // events need.
    resize(100, 50);
    setMouseTracking(true);
}

void TRepPreviewImage::LoadPage(int n)
{
    PageNumber = n;
    // The old page is dropped first, so a page the printer does not return yet shows nothing
    // instead of the previous page.
    metafile_.reset();
    if (Printer)
        metafile_ = Printer->GetPageMetafile(n);
    update();
}

void TRepPreviewImage::PaintPage(QPainter &painter, const QRect &rect) const
{
    PaintRepPage(painter, rect, metafile_.get());
}

void PaintRepPage(QPainter &painter, const QRect &rect, const TMetafile *page)
{
    // r and b lie one past the last pixel. For a 100×50 rect at the origin, r is 100 and b is 50.
    const int l = rect.left(), t = rect.top(), r = rect.right() + 1, b = rect.bottom() + 1;
    // 1. The sheet.
    painter.setPen(Qt::white);
    painter.setBrush(Qt::white);
    // The sheet stops 4 pixels short of r and b, leaving room for the outline and shadow. With r =
    // 100 the sheet ends at x 96, the outline runs at 97 and the shadow covers 98 to 99.
    painter.drawRect(QRect(QPoint(l + 1, t + 1), QPoint(r - 4, b - 4)));
    // 2. The page.
    if (page) {
        try {
            // The page metafile is stretched over the whole rect, including the outline and shadow
            // pixels that are drawn over it afterwards.
            PlayMetafile(painter, page->Data(), QRectF(rect));
        } catch (const EMetafileError &) {
            // A damaged page shows as a blank sheet.
        }
    }
    // 3. The outline.
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(QPolygon({QPoint(l, t), QPoint(l, b - 3), QPoint(r - 3, b - 3), QPoint(r - 3, t), QPoint(l, t)}));
    // 4. The shadow.
    painter.fillRect(QRect(QPoint(r - 2, t + 2), QPoint(r - 1, b - 1)), Qt::black);
    painter.fillRect(QRect(QPoint(l + 2, b - 2), QPoint(r - 1, b - 1)), Qt::black);
}

void TRepPreviewImage::paintEvent(QPaintEvent *)
{
    // Without a page nothing is painted and the scroll area's dark background shows through.
    if (!metafile_)
        return;
    QPainter painter(this);
    PaintPage(painter, rect());
}

const TRepPreviewImage::TLinkArea *TRepPreviewImage::LinkAt(QPoint p) const
{
    // The mouse position is divided by the zoom to get page pixels at 100 %, the units of Links.
    // At zoom 200, the point (300,100) becomes (150,50). Edges count as inside, and the first
    // matching area in the list wins.
    const QPoint at(Round(p.x() / double(Zoom) * 100), Round(p.y() / double(Zoom) * 100));
    for (const TLinkArea &a : Links)
        if (at.x() >= a.Area.left() && at.x() <= a.Area.right() && at.y() >= a.Area.top() && at.y() <= a.Area.bottom())
            return &a;
    return nullptr;
}

void TRepPreviewImage::mouseMoveEvent(QMouseEvent *event)
{
    const TLinkArea *a = LinkAt(event->position().toPoint());
    setCursor(a ? Qt::PointingHandCursor : Qt::ArrowCursor);
    bool handled = false;
    // Enter fires on reaching a link or on moving straight to a link with another target. Leave
    // fires only when no link is under the mouse. Moves within one link fire nothing, and handled
    // is not read here.
    if (a && (!overLink_ || a->Link != link_)) {
        overLink_ = true;
        link_ = a->Link;
        if (OnHyperlink)
            OnHyperlink(TRepHyperlinkEventType::Enter, link_, handled);
    } else if (!a && overLink_) {
        overLink_ = false;
        link_.clear();
        if (OnHyperlink)
            OnHyperlink(TRepHyperlinkEventType::Leave, QString(), handled);
    }
    QWidget::mouseMoveEvent(event);
}

void TRepPreviewImage::mousePressEvent(QMouseEvent *event)
{
    // A click reaches the printer's FollowLink only when OnHyperlink is set and leaves handled
    // false. Without a handler, clicks on links do nothing.
    if (const TLinkArea *a = LinkAt(event->position().toPoint()); a && OnHyperlink) {
        bool handled = false;
        OnHyperlink(TRepHyperlinkEventType::Click, a->Link, handled);
        if (!handled && Printer)
            Printer->FollowLink(a->Link);
    }
    QWidget::mousePressEvent(event);
}

// ---- preview ----

TRepPreview::TRepPreview(QWidget *parent) : QScrollArea(parent), image_(new TRepPreviewImage)
{
    resize(250, 250);
    // The image keeps its own size, so a zoomed page scrolls instead of being stretched to the
    // viewport.
    setWidgetResizable(false);
    setAlignment(Qt::AlignCenter); // a page smaller than the window sits in its middle
    setWidget(image_);
    verticalScrollBar()->setSingleStep(5);
    setBackgroundRole(QPalette::Dark);
}

// Detaching here clears this control as the printer's status window before it is destroyed.
TRepPreview::~TRepPreview() { SetPrinter(nullptr); }

void TRepPreview::SetPrinter(TRepPrinter *printer)
{
    // The old printer is released only if this control is still its status window.
    // SetClient(false) may cancel a busy run and call OnClientClosed.
    if (printer_ && printer_->StatusWindow == this) {
        printer_->SetClient(false);
        printer_->StatusWindow = nullptr;
    }
    printer_ = printer;
    image_->Printer = printer;
    if (printer) {
        printer->StatusWindow = this;
        printer->SetClient(true);
        // An outline set before the printer is handed to the new printer.
        if (outline_)
            printer->SetOutlineView(outline_);
    }
    pageNumber_ = 1;
    // The view always restarts at page 1 and resizes, even with no printer, in which case the
    // image stays empty.
    image_->LoadPage(1);
    ResizeImage();
}

void TRepPreview::SetPageNumber(int n)
{
    // An unchanged page number is skipped only when its page is loaded, so asking again retries a
    // page that was not stored yet.
    if ((n == pageNumber_ && image_->Metafile()) || n <= 0 || !printer_ || n > printer_->RecordedPages())
        return;
    image_->LoadPage(n);
    pageNumber_ = n;
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
}

void TRepPreview::SetZoom(int zoom)
{
    if (zoom < 2 || zoom > 2000)
        return;
    // An explicit zoom switches to qrZoomOther, so resizing no longer refits. ZoomToFit and
    // ZoomToWidth set their own mode after calling this.
    zoomState_ = TRepZoomState::qrZoomOther;
    zoom_ = zoom;
    ResizeImage();
}

QSizeF TRepPreview::PageSize() const
{
    if (!printer_)
        return {kDefaultWidth, kDefaultLength};
    return QSizeF(printer_->WidthToDevice(printer_->PaperWidthValue()),
                  printer_->HeightToDevice(printer_->PaperLengthValue()));
}

void TRepPreview::ResizeImage()
{
    int w, h;
    if (printer_) {
        // The zoom scales the paper size in 0.1 mm before it is converted to device pixels. For
        // example, width 2100 at zoom 50 converts 1050. The 4 extra pixels hold the outline and
        // shadow.
        w = Round(printer_->WidthToDevice(printer_->PaperWidthValue() / 100.0 * zoom_)) + 4;
        h = Round(printer_->HeightToDevice(printer_->PaperLengthValue() / 100.0 * zoom_)) + 4;
    } else {
        // Without a printer, the default size is used directly as pixels.
        w = Round(kDefaultWidth / 100 * zoom_) + 4;
        h = Round(kDefaultLength / 100 * zoom_) + 4;
    }
    image_->resize(w, h);
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    // The image receives the zoom so LinkAt can map the mouse back to 100 %.
    image_->Zoom = zoom_;
    image_->update();
}

void TRepPreview::ZoomToFit()
{
    const QSizeF page = PageSize();
    // Each axis allows 95 % of the window, and the smaller zoom wins so the whole page fits. A
    // 500×600 window over an 800×1100 page gives 59 and 52, so the zoom is 52.
    const int a = Round(width() / page.width() * 95), b = Round(height() / page.height() * 95);
    // SetZoom ignores a result outside 2..2000 and keeps the old zoom. The mode is still set to
    // fit below.
    SetZoom(std::min(a, b));
    ResizeImage();
    zoomState_ = TRepZoomState::qrZoomToFit;
}

void TRepPreview::ZoomToWidth()
{
    // With a printer the page takes 90 % of the width, and without one 95 % of the default width.
    SetZoom(printer_ ? Round(width() / PageSize().width() * 90) : Round(width() / kDefaultWidth * 95));
    ResizeImage();
    zoomState_ = TRepZoomState::qrZoomToWidth;
}

void TRepPreview::SetOutline(TRepOutlineNodes *outline)
{
    outline_ = outline;
    if (printer_)
        printer_->SetOutlineView(outline);
}

void TRepPreview::resizeEvent(QResizeEvent *event)
{
    // In fit or width mode the zoom is recomputed for the new size. The image is resized in every
    // mode.
    QScrollArea::resizeEvent(event);
    if (zoomState_ == TRepZoomState::qrZoomToFit)
        ZoomToFit();
    else if (zoomState_ == TRepZoomState::qrZoomToWidth)
        ZoomToWidth();
    ResizeImage();
}

void TRepPreview::PostMessage(unsigned msg, intptr_t wParam, intptr_t)
{
    // May come from the run's thread: handled later on the window thread.
    posted_.Post([this, msg, wParam] { Handle(msg, wParam); });
}

// A sent message is handled at once, on the caller's thread.
void TRepPreview::SendMessage(unsigned msg, intptr_t wParam, intptr_t) { Handle(msg, wParam); }

void TRepPreview::Handle(unsigned msg, intptr_t wParam)
{
    // Only the low 16 bits of wParam are read, so 65537 arrives as 1.
    const int value = int(wParam & 0xFFFF);
    if (msg == RP_AVAILABLEPAGES) {
        // If the shown page was asked for before it was stored, it is reloaded when the available
        // count equals its number and the printer has that many pages.
        if (value == pageNumber_ && !image_->Metafile() && printer_ && printer_->AvailablePages() >= image_->PageNumber)
            image_->LoadPage(image_->PageNumber);
        if (OnPageAvailable)
            OnPageAvailable(*this, value);
    } else if (msg == WM_USER) {
        if (OnProgressUpdate)
            OnProgressUpdate(*this, value);
    }
}

} // namespace zorbel
