// Ending signals through a self-pipe; see EndSignals.h.
#include "platform/system/EndSignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace zorbel {

namespace {

constexpr int Signals[] = {SIGTERM, SIGHUP, SIGINT};
int pipeFds[2] = {-1, -1};
struct sigaction previous[std::size(Signals)];

extern "C" void OnEndSignal(int signal)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    // Async-signal-safe; a full pipe already holds a pending signal.
    [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], &byte, 1);
    errno = saved;
}

// The object whose OnExit an exit() on its thread runs, and that thread.
std::atomic<TEndSignals *> watched{nullptr};
pthread_t watchedThread{};

// Runs OnExit of the live object when called on the thread that made it,
// once.
void RunExitWatch()
{
    TEndSignals *ending = watched.load();
    if (!ending || !::pthread_equal(::pthread_self(), watchedThread) ||
        !watched.compare_exchange_strong(ending, nullptr) || !ending->OnExit)
        return;
    try {
        ending->OnExit();
    } catch (...) {
        // The process ends in any case: nothing is left to tell.
    }
}

// Qt's warnings pass on as before; the one that comes right before Qt ends
// the process for a broken X connection (its event loop's check and its
// Xlib I/O error handler both begin with these words) runs the watch first.
// Any thread may warn while the window thread installs or restores.
std::atomic<QtMessageHandler> previousMessages{nullptr};

void WatchMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (const QtMessageHandler previous = previousMessages.load())
        previous(type, context, message);
    if (type == QtWarningMsg && message.startsWith(QLatin1String("The X11 connection broke")))
        RunExitWatch();
}

extern "C" void RunExitWatchAtExit() { RunExitWatch(); }

} // namespace

TEndSignals::TEndSignals()
{
    if (pipeFds[0] >= 0 || ::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    watchedThread = ::pthread_self();
    watched = this;
    previousMessages = qInstallMessageHandler(nullptr); // the current one, passed on
    qInstallMessageHandler(WatchMessages);
    // Once for the process: the handler does nothing while no object lives.
    static const bool atExit [[maybe_unused]] = std::atexit(RunExitWatchAtExit) == 0;
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(Signals); ++i)
        ::sigaction(Signals[i], &action, &previous[i]);
    notifier_ = std::make_unique<QSocketNotifier>(pipeFds[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { Drain(); });
    installed_ = true;
}

TEndSignals::~TEndSignals()
{
    if (!installed_)
        return;
    TEndSignals *self = this;
    watched.compare_exchange_strong(self, nullptr);
    qInstallMessageHandler(previousMessages.load());
    for (size_t i = 0; i < std::size(Signals); ++i)
        ::sigaction(Signals[i], &previous[i], nullptr);
    notifier_.reset();
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    pipeFds[0] = pipeFds[1] = -1;
}

void TEndSignals::Drain()
{
    unsigned char byte = 0;
    int last = 0;
    while (::read(pipeFds[0], &byte, 1) == 1)
        last = byte;
    if (last != 0 && OnSignal)
        OnSignal(last);
}

} // namespace zorbel
