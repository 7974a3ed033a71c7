#pragma once

#include <QCoroSignal>
#include <QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <vector>

namespace tamrik::detail {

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
    co_await qCoro(&timer, &QTimer::timeout);
    for (const auto& link : links)
        QObject::disconnect(link);
}

} // namespace tamrik::detail
