/*
 * Shows a band report's design surface in a widget and keeps it current. The constructor takes
 * over the report's repaint and design-message callbacks, lays out the bands and fixes the widget
 * to the report's pixel size. The destructor clears both callbacks. Refresh follows size changes
 * and schedules a paint, reposting itself to the widget's thread when needed. Painting hands a
 * canvas over the widget to the report.
 */
#include "report/RepDesignView.h"

#include "platform/widgets/Forms.h"
#include "report/RepReport.h"

#include <QPainter>
#include <QThread>

namespace zorbel {

TRepDesignSurface::TRepDesignSurface(TCustomBandReport &report, QWidget *parent) : QWidget(parent), report_(report)
{
    report_.OnRepaint = [this] { Refresh(); };
    report_.OnDesignMessage = [](const QString &message) { Application().ShowException(ERepError(message)); };
    report_.ArrangeBands();
    setFixedSize(report_.PixelSize());
}

TRepDesignSurface::~TRepDesignSurface()
{
    report_.OnRepaint = nullptr;
    report_.OnDesignMessage = nullptr;
}

void TRepDesignSurface::Refresh()
{
    if (QThread::currentThread() != thread()) {
        // A change made on the report run's thread: painted on the window's.
        posted_.Post([this] { Refresh(); });
        return;
    }
    if (size() != report_.PixelSize())
        setFixedSize(report_.PixelSize());
    update();
}

void TRepDesignSurface::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    TCanvas canvas;
    canvas.Begin(&painter);
    report_.PaintSurface(canvas);
}

} // namespace zorbel
