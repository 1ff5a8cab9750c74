#include "platform/rtl/PostedCalls.h"

#include <utility>

namespace zorbel {

void TPostedCalls::Post(std::function<void()> call)
{
    // Queued and announced under the lock: the call and Qt's event are both
    // made before the receiving thread can take the lock, and the order of
    // the events is the order of the queue.
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(std::move(call));
    QMetaObject::invokeMethod(this, "RunNext", Qt::QueuedConnection);
}

void TPostedCalls::RunNext()
{
    std::function<void()> call;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (calls_.empty())
            return;
        call = std::move(calls_.front());
        calls_.pop_front();
    }
    // Outside the lock: a call may post again or run a nested event loop.
    call();
}

} // namespace zorbel
