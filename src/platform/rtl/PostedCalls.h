// Calls handed from any thread to the thread an object lives on (the window
// thread), run there one by one, in the order they were posted: the report
// run's notices to its report, its preview and its progress window.
//
// Each call waits in a queue of ours under a std::mutex, and the event Qt
// delivers for it is Qt's own, made and read inside Qt, holding nothing of
// ours (a functor given to Qt would be made on the posting thread and read on
// the receiving one): the receiving thread takes the mutex before it touches
// a call. So whatever the posting thread wrote before posting happens before
// the call in a way ThreadSanitizer sees too (Qt's event list is locked where
// the sanitizer cannot look), and a race on data a call reads is reported
// rather than hidden behind Qt's lock.
//
// Requires: the object is destroyed on its own thread, after every thread
// that posts to it has stopped posting. Calls still waiting then are dropped.
#pragma once

#include <QObject>

#include <deque>
#include <functional>
#include <mutex>

namespace zorbel {

class TPostedCalls : public QObject {
    Q_OBJECT
public:
    TPostedCalls() = default;
    TPostedCalls(const TPostedCalls &) = delete;
    TPostedCalls &operator=(const TPostedCalls &) = delete;

    // Any thread: queues call to run on this object's thread (later, also
    // when posted from that thread).
    void Post(std::function<void()> call);

private:
    // Called once per posted call (through Qt's event, by name); runs the
    // oldest waiting call.
    Q_INVOKABLE void RunNext();

    std::mutex mutex_;
    std::deque<std::function<void()>> calls_; // guarded by mutex_
};

} // namespace zorbel
