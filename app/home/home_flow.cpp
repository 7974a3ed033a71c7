#include "home_flow.h"

#include "base/detach.h"
#include "base/error.h"
#include "base/log.h"
#include "home_failures.h"
#include "home_texts.h"

#include <QPointer>

namespace tamrik {

using namespace homeFailure;

HomeFlow::HomeFlow(TunnelController& t, AccountController& a, Service& s, Toasts& bar,
                   QObject* parent)
    : QObject(parent), tunnel(t), account(a), service(s), toasts(bar) {
    // The internet answers through a tunnel that came up before the record did.
    connect(&tunnel, &TunnelController::linkUp, this, [this] {
        if (!account.record())
            detach(loadInfo());
    });
    connect(&tunnel, &TunnelController::cameBack, this, [this] { detach(loadInfo()); });
}

// Connect and disconnect.
QCoro::Task<> HomeFlow::toggle() {
    const std::optional<Access> link = account.access();
    if (tunnel.busy() || !link)
        co_return;
    if (tunnel.state() == TunnelState::Off) {
        qCDebug(logHome) << "flow: connect";
        co_await connectAs(*link);
        co_return;
    }
    qCDebug(logHome) << "flow: disconnect";
    QPointer<HomeFlow> self(this);
    const quint64 turn = tunnel.turn();
    const Access access = *link;
    try {
        co_await tunnel.disconnect();
    } catch (...) {
        // A disconnect for an account that is gone has no one to tell.
        if (self && tunnel.turn() == turn && account.access() == access)
            tunnel.connectFailed(failureText(std::current_exception()));
    }
}

QCoro::Task<> HomeFlow::connectAs(Access access) {
    if (!tunnel.beginConnect())
        co_return;
    QPointer<HomeFlow> self(this);
    // Once the user has signed out (or another account is in), this connect is no one's:
    // it stops at its next step, and whatever its start launched is stopped.
    const quint64 turn = tunnel.turn();
    const auto accountGone = [this, turn, access] {
        return tunnel.turn() != turn || account.access() != access;
    };
    struct AccountGone {};
    const auto stillTheAccount = [&] {
        if (accountGone())
            throw AccountGone{};
    };
    std::exception_ptr failure;
    bool launched = false; // the core was asked to start
    try {
        QString config;
        std::exception_ptr fetchFailure;
        try {
            qCDebug(logHome) << "flow: fetching the configuration";
            config = co_await service.xray(access, account.ads());
        } catch (...) {
            fetchFailure = std::current_exception();
        }
        if (!self)
            co_return;
        stillTheAccount();
        // A fresh configuration is kept only once the engine came up on it (below): until
        // then the kept one stays, for the next connect that needs it.
        const bool fresh = !fetchFailure;
        if (fetchFailure) {
            const int status = apiStatus(fetchFailure);
            if (status == 403) {
                // The account may not connect now: its record says why.
                co_await loadInfo();
                if (!self)
                    co_return;
                stillTheAccount();
                toasts.show(failureText(fetchFailure, FailureText::TextForm));
                co_await tunnel.dropConnect(false);
                co_return;
            }
            if (status >= 0)
                std::rethrow_exception(fetchFailure);
            // No connection, a time-out or an unreadable answer: the configuration of an
            // earlier run still serves.
            config = account.keptConfig();
            if (config.isEmpty())
                std::rethrow_exception(fetchFailure);
        }
        launched = true;
        const bool online = co_await tunnel.launch(config);
        if (!self)
            co_return;
        stillTheAccount();
        if (fresh && tunnel.engineCameUp()) {
            co_await account.keepConfig(config);
            if (!self)
                co_return;
            stillTheAccount();
        }
        detach(loadInfo());
        co_await tunnel.settle(online);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (accountGone()) {
        // Signed out while connecting: no failure to show on the welcome screen, and no
        // tunnel left running for an account that is gone.
        co_await tunnel.dropConnect(launched);
        co_return;
    }
    tunnel.connectFailed(failureText(failure));
    co_await tunnel.dropConnect(false);
}

// Ad blocking.
QCoro::Task<> HomeFlow::setAds(bool on) {
    if (tunnel.busy())
        co_return;
    QPointer<HomeFlow> self(this);
    const bool saved = co_await account.saveAds(on);
    if (!self || !saved || tunnel.state() == TunnelState::Off)
        co_return;
    // Restart, so the service hands out a configuration for the new setting; a sign-out
    // meanwhile ends the restart.
    const quint64 turn = tunnel.turn();
    co_await toggle();
    if (!self || tunnel.turn() != turn)
        co_return;
    co_await tunnel.waitStopped();
    if (!self || tunnel.turn() != turn)
        co_return;
    tunnel.takeAsStopped();
    co_await toggle();
}

// The account record and sign-out.
QCoro::Task<> HomeFlow::loadInfo() {
    QPointer<HomeFlow> self(this);
    const bool expired = co_await account.loadInfo();
    if (self && expired)
        co_await logout(true);
}

QCoro::Task<> HomeFlow::refresh() {
    QPointer<HomeFlow> self(this);
    isRefreshing = true;
    emit refreshingChanged();
    co_await loadInfo();
    if (!self)
        co_return;
    isRefreshing = false;
    emit refreshingChanged();
}

QCoro::Task<> HomeFlow::reopen() {
    QPointer<HomeFlow> self(this);
    const bool opened = co_await account.reopen();
    if (self && opened)
        co_await loadInfo();
}

QCoro::Task<> HomeFlow::logout(bool quiet) {
    qCDebug(logHome) << "flow: sign-out";
    QPointer<HomeFlow> self(this);
    co_await tunnel.stopForSignOut();
    if (!self)
        co_return;
    const bool forgotten = co_await account.forgetAccess();
    if (!self || !forgotten)
        co_return;
    tunnel.signedOut();
    if (quiet)
        toasts.show(homeText::loginExpired);
}

QCoro::Task<> HomeFlow::userLogout() {
    QPointer<HomeFlow> self(this);
    std::exception_ptr failure;
    try {
        co_await logout();
    } catch (...) {
        failure = std::current_exception();
    }
    // The link could not be removed: the user is still signed in and is told so.
    if (failure && self)
        toasts.show(homeText::failed.arg(failureText(failure, FailureText::TextForm)));
}

// Welcome and login.
QCoro::Task<> HomeFlow::startTrial() {
    if (isRegistering || !account.storeOpen())
        co_return;
    qCDebug(logHome) << "flow: free trial";
    QPointer<HomeFlow> self(this);
    isRegistering = true;
    emit registeringChanged();
    const bool registered = co_await account.registerTrial();
    if (!self)
        co_return;
    if (registered) {
        co_await loadInfo();
        if (!self)
            co_return;
        co_await toggle();
        if (!self)
            co_return;
    }
    isRegistering = false;
    emit registeringChanged();
}

QCoro::Task<> HomeFlow::login(QString code) {
    QPointer<HomeFlow> self(this);
    const bool signedIn = co_await account.login(code);
    if (self && signedIn)
        co_await loadInfo();
}

// Account actions.
QCoro::Task<> HomeFlow::markPaid() {
    QPointer<HomeFlow> self(this);
    const bool asked = co_await account.markPaid();
    if (self && asked)
        co_await loadInfo();
}

QCoro::Task<> HomeFlow::deleteAccount() {
    if (!account.access())
        co_return;
    QPointer<HomeFlow> self(this);
    try {
        co_await account.deleteAccount();
        if (!self)
            co_return;
        co_await logout();
        if (!self)
            co_return;
        toasts.show(homeText::deleted);
    } catch (...) {
        if (self)
            toasts.show(
                homeText::failed.arg(failureText(std::current_exception(), FailureText::TextForm)));
    }
}

} // namespace tamrik
