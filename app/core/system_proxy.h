#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <coroutine>
#include <deque>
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

// The Windows per-user proxy settings, switched through "reg" and announced through
// "wininet.dll". The user's own values are saved in "proxy-prev.json" before the first
// change and put back (then the file deleted) once all three are verified.
class SystemProxy {
public:
    static const QString key;
    // Always handled in this order.
    static const QStringList names;
    // The addresses that bypass the proxy: local ones and the private ranges.
    static QString bypassList();
    static QString proxyPrev();

    // The value as "TYPE|data", or none when it does not exist or cannot be read.
    QCoro::Task<std::optional<QString>> regGet(QString name);
    // Throws AppError "Не получилось включить системный прокси: " + the tool's error.
    QCoro::Task<> regSet(QString name, QString type, QString data);

    // Saves the user's values once, then points the proxy at 127.0.0.1:port.
    QCoro::Task<> setProxy(quint16 port);
    // Puts the saved values back; answers whether a saved file was there and handled.
    QCoro::Task<bool> restoreProxy();

    // Tells running programs that the settings changed; never fails.
    static void notifyProxy();

private:
    detail::AsyncLock lock;
};

} // namespace tamrik
