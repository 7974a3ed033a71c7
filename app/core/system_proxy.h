#pragma once

#include "base/error.h"

#include "proxy_settings.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <coroutine>
#include <deque>
#include <memory>
#include <optional>
#include <utility>

namespace tamrik {

namespace detail {
// Lets one proxy operation at a time touch the registry, in the order they asked.
class AsyncLock {
public:
    class Guard {
    public:
        explicit Guard(AsyncLock& lock) : lock(&lock) {}
        Guard(Guard&& other) noexcept : lock(std::exchange(other.lock, nullptr)) {}
        Guard(const Guard&) = delete;
        ~Guard() {
            if (lock)
                lock->unlock();
        }

    private:
        AsyncLock* lock;
    };
    struct Awaiter {
        AsyncLock& lock;
        bool await_ready() noexcept;
        void await_suspend(std::coroutine_handle<> waiter) { lock.waiters.push_back(waiter); }
        Guard await_resume() noexcept { return Guard(lock); }
    };
    Awaiter acquire() { return Awaiter{*this}; }

private:
    void unlock();
    bool held = false;
    std::deque<std::coroutine_handle<>> waiters;
};
} // namespace detail

// The system proxy switch, the same rules on every system: the user's own values are
// saved in "proxy-prev.json" before the first change and put back (then the file
// deleted) once all of them are verified. What the values are and how they are reached
// is the ProxySettings' business.
// A saved file that could not be read, set aside: what was done about it, in the user's
// words. Not a failure of the operation that found it.
class ProxyMended : public AppError {
public:
    using AppError::AppError;
};

class SystemProxy {
public:
    // The Windows console tools and registry.
    SystemProxy();
    explicit SystemProxy(std::unique_ptr<ProxySettings> settings);

    static QString proxyPrev();
    // Where a saved file that cannot be read is set aside.
    static QString proxyPrevDamaged();

    // Saves the user's values once, then points the proxy at 127.0.0.1:port. Where this
    // session has no proxy setting it does nothing (absent() tells afterwards).
    QCoro::Task<> setProxy(quint16 port);
    // Puts the saved values back; answers whether a saved file was there and handled.
    // A saved file that cannot be read is set aside (our own proxy, if that is what the
    // values show, is switched off first), and the restore then throws ProxyMended once,
    // with a text that says so.
    QCoro::Task<bool> restoreProxy();

    // Whether the last switch found no proxy setting in this session.
    bool absent() const { return noSetting; }
    ProxySettings& settings() { return *values; }

private:
    std::unique_ptr<ProxySettings> values;
    detail::AsyncLock lock;
    bool noSetting = false;
};

} // namespace tamrik
