// The ending signals turned into calls of the window thread.
#include "platform/system/EndSignals.h"

#include "support/ChildProcess.h"
#include "support/WallClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <unistd.h>

using namespace zorbel;

// Each ending signal reaches the window thread as one call, not as the end
// of the process; the old handlers come back afterwards.
TEST(EndSignals, EachEndingSignalBecomesOneCallInTheEventLoop)
{
    struct sigaction before {};
    ::sigaction(SIGTERM, nullptr, &before);
    {
        TEndSignals ending;
        ASSERT_TRUE(ending.Installed());
        TEndSignals second; // one at a time
        EXPECT_FALSE(second.Installed());
        QList<int> seen;
        ending.OnSignal = [&](int signal) { seen << signal; };
        for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
            ASSERT_EQ(::raise(signal), 0);
            EXPECT_TRUE(seen.isEmpty() || seen.last() != signal); // not inside the handler
            QElapsedTimer timer;
            timer.start();
            while (!seen.contains(signal) && timer.elapsed() < test::WallClockBound(5000))
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        EXPECT_EQ(seen, (QList<int>{SIGTERM, SIGHUP, SIGINT}));
    }
    struct sigaction after {};
    ::sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

// The display's end (Qt warns that the X connection broke, then calls
// exit()) runs OnExit once, before exit() destroys the thread's objects; an
// exit() without the warning still runs it, once. A forked child ends so.
TEST(EndSignals, TheDisplaysEndAndAnExitRunOnExitOnce)
{
    struct TLive {
        bool Alive = true;
        ~TLive() { Alive = false; }
    };
    // The tests' wait takes no failed fork's -1 (every process) or 0 (a group) for a child.
    int refused = 0;
    EXPECT_FALSE(test::WaitChild(-1, 1, refused));
    EXPECT_FALSE(test::WaitChild(0, 1, refused));
    for (const bool warned : {true, false}) {
        SCOPED_TRACE(warned ? "the X connection broke" : "exit() alone");
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            thread_local TLive live;
            TEndSignals ending;
            ending.OnExit = [&, fd = fds[1]] {
                const char seen = live.Alive ? 'A' : 'D';
                [[maybe_unused]] const ssize_t n = ::write(fd, &seen, 1);
            };
            if (warned)
                qWarning("The X11 connection broke (error 1). Did the X11 server die?");
            std::exit(1);
        }
        ::close(fds[1]);
        int status = 0;
        EXPECT_TRUE(test::WaitChild(child, 10000, status));
        QByteArray seen(8, 0);
        seen.truncate(qMax<ssize_t>(0, ::read(fds[0], seen.data(), seen.size())));
        ::close(fds[0]);
        if (warned)
            EXPECT_EQ(seen, "A");
        else
            EXPECT_EQ(seen.size(), 1);
    }
}
