#pragma once

#include <QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <coroutine>
#include <vector>

namespace tamrik::detail {

// Suspends until the (started, single-shot) timer fires; resumed from the event loop,
// not from inside the timer's own signal, so the timer may go away with the waiter.
struct TimerFired {
    QTimer& timer;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter) {
        QObject::connect(
            &timer, &QTimer::timeout, &timer,
            [waiter] { QTimer::singleShot(0, [waiter] { waiter.resume(); }); },
            Qt::SingleShotConnection);
    }
    void await_resume() const noexcept {}
};

// Waits on the event loop until one of the object's signals fires or the time is up,
// whichever comes first. The caller then looks at the object's state: a wait never
// throws and never blocks the loop. The object must outlive the wait.
template <typename T, typename... Signals>
QCoro::Task<> waitForAny(T* obj, std::chrono::milliseconds timeout, Signals... sigs) {
    QTimer timer;
    timer.setSingleShot(true);
    std::vector<QMetaObject::Connection> links;
    (links.push_back(QObject::connect(obj, sigs, &timer, [&timer] { timer.start(0); })), ...);
    timer.start(timeout);
    co_await TimerFired{timer};
    for (const auto& link : links)
        QObject::disconnect(link);
}

} // namespace tamrik::detail
