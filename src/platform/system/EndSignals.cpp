// Ending signals through a self-pipe; see EndSignals.h.
#include "platform/system/EndSignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <dlfcn.h>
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
// once; exit() calls it before anything else.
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

} // namespace

TEndSignals::TEndSignals()
{
    if (pipeFds[0] >= 0 || ::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    watchedThread = ::pthread_self();
    watched = this;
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

// The C library's exit, as every library the program loads calls it (the
// executable exports this definition): the watch runs first, then the C
// library's own exit.
extern "C" [[noreturn]] void exit(int status) noexcept
{
    zorbel::RunExitWatch();
    using TExit = void (*)(int);
    static const TExit next = reinterpret_cast<TExit>(::dlsym(RTLD_NEXT, "exit"));
    if (next)
        next(status);
    ::_exit(status);
}
