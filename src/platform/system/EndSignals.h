// The signals that end a desktop program from outside (SIGTERM at logout or
// shutdown, SIGHUP when the terminal goes, SIGINT from Ctrl+C), turned into a
// call in the window thread: the handler only writes the signal's number into
// a pipe, and a notifier on the pipe's other end runs OnSignal from the event
// loop, where the program can close as it normally does.
//
// The display's end comes another way: when the connection to the X server
// breaks (the server crashed or was restarted, a remote session dropped, a
// logout that ends the server first), Qt's window-system plugin warns "The
// X11 connection broke" and calls exit() from inside the event loop, and no
// signal arrives. exit() then destroys thread-local and static objects the
// program's close road still uses, so OnExit runs on that warning, in the
// thread that made the live TEndSignals, while everything is intact. An
// exit() on that thread without the warning (another library's, or a Qt
// whose words differ) still runs OnExit, through a handler registered with
// the C library: after the thread's own thread-local objects and the static
// ones made since the first TEndSignals are gone, but before the rest.
#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace zorbel {

class TEndSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; the previous ones come back at destruction.
    // One object at a time.
    TEndSignals();
    ~TEndSignals() override;
    TEndSignals(const TEndSignals &) = delete;
    TEndSignals &operator=(const TEndSignals &) = delete;

    // True when the handlers are in place.
    bool Installed() const { return installed_; }

    // Called in the window thread with the signal's number.
    std::function<void(int Signal)> OnSignal;
    // Called when the display's connection breaks, or exit() is called, on
    // the thread that made this object while it lives, at most once. The
    // process ends when it returns.
    std::function<void()> OnExit;

private:
    void Drain();
    bool installed_ = false;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace zorbel
