// Internal links between the sources of RepReport (not for other units).
#pragma once

#include "report/RepReport.h"

#include "platform/dataset/DataSet.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <vector>

namespace zorbel {

// True on the window thread; a background run's events go through it.
inline bool OnMainThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Lets the window's events through during a run on the window thread, so
// that Cancel, closing the preview and its paging answer; at most every
// 50 ms, since handling the events costs far more than printing a record.
// The first call always lets them through.
class TRunEvents {
public:
    void Let()
    {
        if (!OnMainThread() || (timer_.isValid() && timer_.elapsed() < 50))
            return;
        QCoreApplication::processEvents();
        timer_.start();
    }

private:
    QElapsedTimer timer_;
};

// The report's datasets kept quiet through a run on the window thread, as a
// background run keeps them: their controls off, so a grid behind the
// preview does not follow and repaint every record the run moves to, and
// marked as walked by the run, so a paint the run's events let through
// reads nothing of them. The outermost EnableControls repaints the grid.
class TQuietDataSets {
public:
    explicit TQuietDataSets(const std::vector<TDataSet *> &sets)
    {
        for (TDataSet *d : sets)
            if (d) {
                d->DisableControls();
                d->BeginRunWalk();
                sets_.push_back(d);
            }
    }
    ~TQuietDataSets()
    {
        for (auto it = sets_.rbegin(); it != sets_.rend(); ++it) {
            (*it)->EndRunWalk();
            (*it)->EnableControls();
        }
    }
    TQuietDataSets(const TQuietDataSets &) = delete;
    TQuietDataSets &operator=(const TQuietDataSets &) = delete;

private:
    std::vector<TDataSet *> sets_;
};

// A refused link, parent or master: false, and the designer hears why when
// the report is on its design surface.
inline bool RefuseCircularLink(const TCustomBandReport *report)
{
    if (report && report->OnDesignMessage)
        report->OnDesignMessage(SCircularLinking);
    return false;
}

} // namespace zorbel
