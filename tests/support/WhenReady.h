// Acting on a state that the code under test reaches inside an event loop:
// a modal dialog open, the program's window up and its message loop running.
// The test waits for the state it needs, never for a fixed time: Ready is
// asked every 10 ms, and Act runs once, as soon as it holds inside an event
// loop started after this object (a dialog's own loop, the program's: not
// the events a window passes while it is being shown, when closing it would
// leave its loop, started afterwards, waiting). When the state does not come
// within the bound, or Act fails an assertion, the test fails and every
// event loop is ended (QCoreApplication::exit, again at each later poll, so
// a loop that starts late ends too): a failed precondition never leaves a
// loop waiting for a person. A loop still running a bound after Act (a
// dialog Act meant to close that stayed open) fails the test the same way.
// Polling stops when the object goes.
#pragma once

#include "support/WallClock.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace zorbel::test {

class TWhenReady {
public:
    TWhenReady(std::string What, std::function<bool()> Ready, std::function<void()> Act,
               int64_t BoundMs = WallClockBound(60000))
        : what_(std::move(What)), ready_(std::move(Ready)), act_(std::move(Act)), bound_(BoundMs),
          level_(QThread::currentThread()->loopLevel())
    {
        clock_.start();
        timer_.callOnTimeout([this] { Poll(); });
        timer_.start(10);
    }
    TWhenReady(const TWhenReady &) = delete;
    TWhenReady &operator=(const TWhenReady &) = delete;

    // Whether Act has run.
    bool Done() const { return done_; }

private:
    void Poll()
    {
        if (done_) {
            // Act answered the state; a loop it should have ended (a dialog
            // that refused to close) still running after the bound fails
            // the test instead of waiting for a person.
            if (!failed_ && QThread::currentThread()->loopLevel() > level_ && clock_.elapsed() > bound_) {
                failed_ = true;
                ADD_FAILURE() << "an event loop still running " << bound_ << " ms after acting on: " << what_;
            }
            if (failed_)
                QCoreApplication::exit(1);
            return;
        }
        if (!failed_ && QThread::currentThread()->loopLevel() > level_ && ready_()) {
            done_ = true;
            timer_.stop(); // before Act: it may open a loop of its own
            act_();
            if (testing::Test::HasFatalFailure())
                QCoreApplication::exit(1);
            clock_.restart();
            timer_.start(100);
            return;
        }
        if (!failed_ && clock_.elapsed() > bound_) {
            failed_ = true;
            ADD_FAILURE() << "not reached within " << bound_ << " ms: " << what_;
        }
        if (failed_)
            QCoreApplication::exit(1);
    }

    std::string what_;
    std::function<bool()> ready_;
    std::function<void()> act_;
    int64_t bound_;
    int level_; // the loop depth at construction
    QElapsedTimer clock_;
    QTimer timer_;
    bool done_ = false, failed_ = false;
};

// The modal window of class T (a QPrintDialog, a QFileDialog) open and
// shown; null while there is none.
template <class T> T *OpenModal()
{
    auto *window = qobject_cast<T *>(QApplication::activeModalWidget());
    return window && window->isVisible() ? window : nullptr;
}

// Acts on the next modal window of class T once it is open and shown, while
// the returned object lives.
template <class T> TWhenReady WhenModal(std::string What, std::function<void(T &)> Act)
{
    return TWhenReady(std::move(What), [] { return OpenModal<T>() != nullptr; },
                      [Act = std::move(Act)] { Act(*OpenModal<T>()); });
}

// Handles events until the condition holds (at most ten seconds).
template <class F> bool WaitFor(F done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < WallClockBound(10000))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

} // namespace zorbel::test
