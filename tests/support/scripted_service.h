#pragma once

// The service as a script, for the controllers of both rooms: each operation answers a
// value or a failure to throw, after a pause of its own if asked, and every call is
// recorded. It implements the same interface as the client over HTTPS, so a controller
// takes either. Header-only: link what holds the service client (tamrik_api).

#include "api/api_error.h"
#include "api/service.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <exception>
#include <optional>

namespace tamrik::test {

// The stand-ins' pauses under way. A test may end while a call still waits (a start or a
// record that "never" comes); its fixture then ends them all (endPauses), so that the
// suspended callers run on to their end and free their frames instead of staying
// suspended for good.
inline QList<QPointer<QTimer>>& pausesUnderWay() {
    static QList<QPointer<QTimer>> timers;
    return timers;
}

inline QCoro::Task<> pause(int ms) {
    if (ms <= 0)
        co_return;
    QTimer timer;
    timer.setSingleShot(true);
    pausesUnderWay() << &timer;
    timer.start(ms);
    co_await timer;
    pausesUnderWay().removeAll(&timer);
}

// Ends every pause under way and lets what waited on them finish. Call it once the
// controller is gone and while the stand-ins still live.
inline void endPauses() {
    for (int round = 0; round < 100 && !pausesUnderWay().isEmpty(); ++round) {
        for (const QPointer<QTimer>& timer : pausesUnderWay())
            if (timer)
                timer->start(0);
        QTest::qWait(10);
    }
}

template <class E> std::exception_ptr fail(E e) {
    return std::make_exception_ptr(std::move(e));
}

// The script outlives every controller given it. (Values are returned as copies: a task's
// co_return of a named member moves from it.)
struct ScriptedService : Service {
    QString baseUrl = QStringLiteral("https://service.tamrik.example");

    QString config = QStringLiteral("{\"fresh\":true}");
    std::exception_ptr xrayFailure;
    QList<bool> xrayCalls; // the ads flag of each

    Json infoData = Json::object();
    std::exception_ptr infoFailure;
    QString expiredToken; // info() for this token answers 404
    int infoCalls = 0;

    bool up = true;
    int onlineCalls = 0;
    int onlineDelayMs = 0;

    std::optional<Access> registered;
    std::exception_ptr registerFailure;
    int registerCalls = 0;
    int registerDelayMs = 0;

    std::optional<Access> byCode;
    std::exception_ptr codeFailure;
    QStringList codes;

    QString paidText = QStringLiteral("Отмечено");
    std::exception_ptr paidFailure;
    int paidCalls = 0;

    std::exception_ptr deleteFailure;
    int deleteCalls = 0;

    std::vector<Json> messages;
    std::exception_ptr chatFailure;
    int chatCalls = 0;
    QStringList sent; // each chatSend's text
    std::exception_ptr sendFailure;

    QString deviceCodeText = QStringLiteral("12345678");
    QString ciscoUrl = QStringLiteral("https://service.tamrik.example/cisco/1");
    QStringList added; // each addDevice's name
    QStringList codeLogins; // each deviceCode's and cisco's login
    std::exception_ptr deviceFailure; // addDevice, deviceCode and cisco throw this when set

    int delayMs = 0; // every service call but online and register waits this long

    // What deleteAccount and chatSend answer.
    Json done = Json::object({{"ok", true}});
    static inline const std::exception_ptr noFailure{}; // online() never fails

    // An operation's answer once its call is recorded: after a pause of ms, the failure
    // thrown when one is set, else a copy of the value. Both are the script's own members
    // and are read when the pause ends, so a test may still set them while a call waits.
    template <class T>
    static QCoro::Task<T> answer(const std::exception_ptr& failure, const T& value, int ms) {
        co_await pause(ms);
        if (failure)
            std::rethrow_exception(failure);
        co_return T(value);
    }
    // An access the test has set by the time the pause ends.
    template <class T>
    static QCoro::Task<T> answer(const std::exception_ptr& failure, const std::optional<T>& value,
                                 int ms) {
        co_return *co_await answer<std::optional<T>>(failure, value, ms);
    }

    QCoro::Task<QString> xray(Access, bool ads) override {
        xrayCalls << ads;
        return answer(xrayFailure, config, delayMs);
    }
    QCoro::Task<Info> info(Access access) override {
        ++infoCalls;
        co_await pause(delayMs);
        if (!expiredToken.isEmpty() && access.token == expiredToken)
            throw ApiError(QStringLiteral("Нет такого входа"), 404);
        if (infoFailure)
            std::rethrow_exception(infoFailure);
        co_return Info(infoData);
    }
    QCoro::Task<bool> online() override {
        ++onlineCalls;
        return answer(noFailure, up, onlineDelayMs);
    }
    QCoro::Task<Access> registerDevice(QString, QString) override {
        ++registerCalls;
        return answer(registerFailure, registered, registerDelayMs);
    }
    QCoro::Task<Access> code(QString c) override {
        codes << c;
        return answer(codeFailure, byCode, delayMs);
    }
    QCoro::Task<QString> paid(Access) override {
        ++paidCalls;
        return answer(paidFailure, paidText, delayMs);
    }
    QCoro::Task<Json> deleteAccount(Access) override {
        ++deleteCalls;
        return answer(deleteFailure, done, delayMs);
    }
    QCoro::Task<std::vector<Json>> chat(Access) override {
        ++chatCalls;
        return answer(chatFailure, messages, delayMs);
    }
    QCoro::Task<Json> chatSend(Access, QString text) override {
        sent << text;
        return answer(sendFailure, done, delayMs);
    }
    QCoro::Task<QString> addDevice(Access, QString name) override {
        added << name;
        return answer(deviceFailure, deviceCodeText, delayMs);
    }
    QCoro::Task<QString> deviceCode(Access, QString login) override {
        codeLogins << login;
        return answer(deviceFailure, deviceCodeText, delayMs);
    }
    QCoro::Task<QString> cisco(Access, QString login) override {
        codeLogins << login;
        return answer(deviceFailure, ciscoUrl, delayMs);
    }
    QString serviceUrl() const override { return baseUrl; }
};

} // namespace tamrik::test
