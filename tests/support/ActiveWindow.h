// Makes a shown window the application's active one, as a click on it would:
// the window system is asked, and its answer delivered (offscreen, at once).
#pragma once

#include "support/WallClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>

namespace zorbel::test {

inline bool ActivateWindow(QWidget *window)
{
    window->activateWindow();
    QElapsedTimer clock;
    for (clock.start(); !window->isActiveWindow() && clock.elapsed() < WallClockBound(2000);)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return window->isActiveWindow();
}

} // namespace zorbel::test
