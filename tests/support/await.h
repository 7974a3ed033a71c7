#pragma once

// Runs a coroutine to its end from plain test code, spinning the event loop meanwhile,
// and hands back its value or rethrows its failure:
//
//   const QString id = tamrik::test::await(tamrik::Device::id());
//   QVERIFY_THROWS_EXCEPTION(tamrik::ApiError, tamrik::test::await(api.info(a)));
//
// (QCoro::waitFor of this QCoro version never returns when the task throws.) A task that
// is still running after timeoutMs ends the test program: its frame refers to this one.

#include <QCoreApplication>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <exception>
#include <optional>
#include <type_traits>

namespace tamrik::test {

namespace detail {
inline void spinUntil(const bool& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    if (!done)
        qFatal("await: the task did not end within %d ms", timeoutMs);
}
} // namespace detail

template <typename T> T await(QCoro::Task<T> task, int timeoutMs = 60000) {
    bool done = false;
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        auto runner = [](QCoro::Task<T> t, std::exception_ptr& e, bool& d) -> QCoro::Task<> {
            try {
                co_await t;
            } catch (...) {
                e = std::current_exception();
            }
            d = true;
        }(std::move(task), error, done);
        detail::spinUntil(done, timeoutMs);
        if (error)
            std::rethrow_exception(error);
    } else {
        std::optional<T> value;
        auto runner = [](QCoro::Task<T> t, std::optional<T>& v, std::exception_ptr& e,
                         bool& d) -> QCoro::Task<> {
            try {
                v.emplace(co_await t);
            } catch (...) {
                e = std::current_exception();
            }
            d = true;
        }(std::move(task), value, error, done);
        detail::spinUntil(done, timeoutMs);
        if (error)
            std::rethrow_exception(error);
        return std::move(*value);
    }
}

} // namespace tamrik::test
