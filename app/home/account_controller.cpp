#include "account_controller.h"

#include "base/detach.h"
#include "base/error.h"
#include "base/launcher.h"
#include "home_display.h"
#include "home_failures.h"
#include "home_texts.h"
#include "platform/preferences.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

namespace tamrik {

using namespace homeFailure;

namespace {

const QString keyAccess = QStringLiteral("access");
const QString keyConfig = QStringLiteral("config_xray");
const QString keyAds = QStringLiteral("adblock");
const QString keySeen = QStringLiteral("notice_seen");

} // namespace

AccountController::AccountController(HomeBackend b, Toasts& bar, TunnelForAccount t,
                                     QObject* parent)
    : QObject(parent), backend(std::move(b)), toasts(bar), tunnel(std::move(t)) {}

bool AccountController::ads() const {
    return prefs && prefs->getBool(keyAds).value_or(false);
}

QCoro::Task<bool> AccountController::saveAds(bool on) {
    if (!prefs)
        co_return false;
    QPointer<AccountController> self(this);
    co_await prefs->setBool(keyAds, on);
    if (!self)
        co_return false;
    emit adsChanged();
    co_return true;
}

QString AccountController::keptConfig() const {
    return prefs ? prefs->getString(keyConfig).value_or(QString()) : QString();
}

QCoro::Task<> AccountController::keepConfig(QString config) {
    if (prefs)
        co_await prefs->setString(keyConfig, config);
}

qint64 AccountController::noticeSeen() const {
    return prefs ? prefs->getInt(keySeen).value_or(0) : 0;
}

std::vector<Json> AccountController::fresh() const {
    return freshNotices(record, noticeSeen());
}

// The store.

QCoro::Task<> AccountController::openStore() {
    storeTried = true;
    QPointer<AccountController> self(this);
    Preferences* store = nullptr;
    QString why;
    try {
        store = co_await Preferences::instance();
    } catch (...) {
        why = errorMessage(std::current_exception());
    }
    if (!self)
        co_return;
    if (store) {
        prefs = store;
        storeProblem.clear();
        accessLink = Access::parse(prefs->getString(keyAccess).value_or(QString()));
    } else {
        storeProblem = why.isEmpty() ? homeText::storeUnopened : why;
    }
    emit storeChanged();
    if (store) {
        emit accessChanged();
        emit recordChanged();
        emit adsChanged();
    }
}

QCoro::Task<> AccountController::reopen() {
    if (prefs || isReopening || !storeTried)
        co_return;
    QPointer<AccountController> self(this);
    isReopening = true;
    co_await openStore();
    if (!self)
        co_return;
    isReopening = false;
    if (prefs)
        co_await loadInfo();
}

// The account record.
QCoro::Task<> AccountController::loadInfo() {
    if (!accessLink)
        co_return;
    QPointer<AccountController> self(this);
    const Access access = *accessLink;
    std::optional<Info> got;
    std::exception_ptr failure;
    try {
        got = co_await backend.info(access);
    } catch (...) {
        failure = std::current_exception();
    }
    // A reply for a link that is no longer the user's (signed out, or another account
    // signed in meanwhile) says nothing about the current one.
    if (!self || accessLink != access)
        co_return;
    if (got) {
        record = std::move(got);
        recordError.clear();
        emit recordChanged();
        co_return;
    }
    const int status = apiStatus(failure);
    if (status == 404) {
        co_await logout(true);
        co_return;
    }
    if (status >= 0)
        recordError = serviceMessage(failure);
    else if (isTypeError(failure))
        recordError = QStringLiteral("Сервер ответил непонятно: ") + errorMessage(failure);
    else
        recordError = homeText::noServer;
    emit recordChanged();
}

QCoro::Task<> AccountController::refresh() {
    QPointer<AccountController> self(this);
    isRefreshing = true;
    emit refreshingChanged();
    co_await loadInfo();
    if (!self)
        co_return;
    isRefreshing = false;
    emit refreshingChanged();
}

QCoro::Task<> AccountController::logout(bool quiet) {
    QPointer<AccountController> self(this);
    co_await tunnel.stopForSignOut();
    if (!self || !prefs)
        co_return;
    co_await prefs->remove(keyAccess);
    if (!self)
        co_return;
    co_await prefs->remove(keyConfig);
    if (!self)
        co_return;
    accessLink.reset();
    record.reset();
    tunnel.signedOut();
    emit accessChanged();
    emit recordChanged();
    if (quiet)
        toasts.show(homeText::loginExpired);
}

QCoro::Task<> AccountController::userLogout() {
    QPointer<AccountController> self(this);
    std::exception_ptr failure;
    try {
        co_await logout();
    } catch (...) {
        failure = std::current_exception();
    }
    // The link could not be removed: the user is still signed in and is told so.
    if (failure && self)
        toasts.show(homeText::failed + textForm(failure));
}

// Welcome and login.

// A new sign-in: the link is stored under "access", then it is the user's.
QCoro::Task<> AccountController::keepAccess(Access access) {
    QPointer<AccountController> self(this);
    co_await prefs->setString(keyAccess, access.url());
    if (!self)
        co_return;
    accessLink = access;
    emit accessChanged();
}

QCoro::Task<> AccountController::start() {
    if (isRegistering || !prefs)
        co_return;
    QPointer<AccountController> self(this);
    isRegistering = true;
    emit registeringChanged();
    std::exception_ptr failure;
    try {
        const QString id = co_await backend.deviceId();
        if (!self)
            co_return;
        const QString name = co_await backend.deviceName();
        if (!self)
            co_return;
        const Access access = co_await backend.registerDevice(id, name);
        if (!self)
            co_return;
        co_await keepAccess(access);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        toasts.show(errorMessage(failure));
    } else {
        co_await loadInfo();
        if (!self)
            co_return;
        co_await tunnel.connect();
        if (!self)
            co_return;
    }
    isRegistering = false;
    emit registeringChanged();
}

QCoro::Task<> AccountController::login(QString code) {
    if (code.size() != 8 || codeDigits(code) != code || !prefs)
        co_return;
    QPointer<AccountController> self(this);
    try {
        const Access access = co_await backend.code(code);
        if (!self)
            co_return;
        co_await keepAccess(access);
    } catch (...) {
        if (self)
            toasts.show(textForm(std::current_exception()));
        co_return;
    }
    if (self)
        co_await loadInfo();
}

// Account actions.
QCoro::Task<> AccountController::markPaid() {
    if (!accessLink)
        co_return;
    QPointer<AccountController> self(this);
    QString shown;
    try {
        shown = co_await backend.paid(*accessLink);
    } catch (...) {
        shown = homeText::failed + textForm(std::current_exception());
    }
    if (!self)
        co_return;
    toasts.show(shown);
    co_await loadInfo();
}

QCoro::Task<> AccountController::deleteAccount() {
    if (!accessLink)
        co_return;
    QPointer<AccountController> self(this);
    try {
        co_await backend.deleteAccount(*accessLink);
        if (!self)
            co_return;
        co_await logout();
        if (!self)
            co_return;
        toasts.show(homeText::deleted);
    } catch (...) {
        if (self)
            toasts.show(homeText::failed + textForm(std::current_exception()));
    }
}

void AccountController::invite() {
    const QString site = record ? record->site() : Info::serviceUrl();
    if (auto clipboard = QGuiApplication::clipboard())
        clipboard->setText(homeText::invitePrefix + site);
    toasts.show(homeText::inviteCopied);
}

void AccountController::simplex() {
    openAddress(QStringLiteral(TAMRIK_SIMPLEX_URL));
}

void AccountController::privacy() {
    openAddress(Info::serviceUrl() + QStringLiteral("/privacy"));
}

void AccountController::copyPayId() {
    if (auto clipboard = QGuiApplication::clipboard())
        clipboard->setText(record ? record->id() : QString());
}

void AccountController::openAddress(const QString& address) {
    try {
        openUrl(address);
    } catch (...) {
        // The browser's answer is not the user's concern here.
    }
}

QCoro::Task<> AccountController::update() {
    if (isUpdating)
        co_return;
    QPointer<AccountController> self(this);
    isUpdating = true;
    emit updatingChanged();
    const QString site = accessLink ? accessLink->origin : Info::serviceUrl();
    // Named, not a temporary inside the co_await: the compiler would destroy that twice.
    const std::function<void(QString)> show = [self](QString text) {
        if (self)
            self->toasts.show(text);
    };
    try {
        QCoro::Task<> download = backend.installUpdate(site, show);
        co_await std::move(download);
    } catch (...) {
        if (self)
            toasts.show(homeText::updateFailed + errorMessage(std::current_exception()));
    }
    if (!self)
        co_return;
    isUpdating = false;
    emit updatingChanged();
}

QCoro::Task<> AccountController::closeNotices() {
    if (!prefs)
        co_return;
    QPointer<AccountController> self(this);
    co_await prefs->setInt(keySeen, noticeMark(record));
    if (self)
        emit recordChanged();
}

} // namespace tamrik
