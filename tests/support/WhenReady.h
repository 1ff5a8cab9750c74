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
// loop waiting for a person. A loop still running a bound after Act began
// (one Act opened itself, or a dialog Act meant to close that stayed open)
// fails the test the same way. Polling stops when the object goes; a state
// never reached by then fails the test too.
#pragma once

#include "support/WallClock.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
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
    ~TWhenReady()
    {
        if (!done_ && !failed_)
            ADD_FAILURE() << "never reached: " << what_;
    }

private:
    void Poll()
    {
        if (done_) {
            // Act answered the state; a loop it opened, or one it should
            // have ended (a dialog that refused to close), still running
            // after the bound fails the test instead of waiting for a person.
            if (!failed_ && QThread::currentThread()->loopLevel() > level_ && clock_.elapsed() > bound_) {
                failed_ = true;
                ADD_FAILURE() << "an event loop still running " << bound_ << " ms after acting on: " << what_;
            }
            if (failed_)
                QCoreApplication::exit(1);
            return;
        }
        if (!failed_ && QThread::currentThread()->loopLevel() > level_ && ready_()) {
            // Polling goes on while Act runs: a loop it opens is bounded too.
            done_ = true;
            clock_.restart();
            timer_.start(100);
            act_();
            if (testing::Test::HasFatalFailure())
                QCoreApplication::exit(1);
            clock_.restart();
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

// Handles events until Done holds, at most Ms milliseconds (ten seconds by
// default; every bound widens under the sanitizers): Done is asked every
// 5 ms from an event loop of the wait's own, which sleeps while no event
// comes. A loop that an event opens inside the wait (a dialog) is bounded
// too: past the bound every event loop ends, as a failed TWhenReady ends
// them.
template <class F> bool WaitFor(F Done, int64_t Ms = 10000)
{
    if (Done())
        return true;
    const int64_t bound = WallClockBound(Ms);
    QEventLoop loop;
    const int level = QThread::currentThread()->loopLevel() + 1; // the wait's own loop
    QElapsedTimer clock;
    QTimer poll;
    poll.callOnTimeout([&] {
        if (Done()) {
            loop.quit();
        } else if (clock.elapsed() > bound) {
            if (QThread::currentThread()->loopLevel() > level)
                QCoreApplication::exit(1);
            loop.quit();
        }
    });
    clock.start();
    poll.start(5);
    loop.exec();
    return Done();
}

} // namespace zorbel::test
