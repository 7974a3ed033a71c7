/*
 * Keeps the signed-in account in step between the preferences store, the service and the
 * interface. openStore() comes first: it restores the access link, which loadInfo() then uses to
 * fetch the record, and sign-in needs the open store too. Changes are written to the store before
 * the members follow and the signals go out. The routines are coroutines that the controller may
 * not outlive, so those that touch its members after a suspension first check a QPointer to it.
 */
#include "account_controller.h"

#include "base/detach.h"
#include "base/error.h"
#include "base/launcher.h"
#include "base/log.h"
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

// HomeBackend::startEarly() spells out "access" itself, so the two must change together, or the
// early account request would no longer find the stored link.
const QString keyAccess = QStringLiteral("access");
const QString keyConfig = QStringLiteral("config_xray");
const QString keyAds = QStringLiteral("adblock");
const QString keySeen = QStringLiteral("notice_seen");

} // namespace

// The service and the toasts are held by reference and must outlive the controller.
AccountController::AccountController(Service& s, HomeDevice d, Toasts& bar, QObject* parent)
    : QObject(parent), service(s), device(std::move(d)), toasts(bar) {}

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
    // ads() reads the store itself, so the signal waits for the write; a write that throws sends
    // no signal.
    emit adsChanged();
    co_return true;
}

QString AccountController::keptConfig() const {
    return prefs ? prefs->getString(keyConfig).value_or(QString()) : QString();
}

QCoro::Task<> AccountController::keepConfig(QString config) {
    qCDebug(logHome) << "account: keeping the configuration";
    // Without an open store the configuration is dropped quietly, and keptConfig() goes on
    // answering an empty text.
    if (prefs)
        co_await prefs->setString(keyConfig, config);
}

qint64 AccountController::noticeSeen() const {
    // Zero stands both for a store that is not open and for one that holds no mark yet.
    return prefs ? prefs->getInt(keySeen).value_or(0) : 0;
}

std::vector<Json> AccountController::unseenNotices() const {
    // The qualified name is needed: inside the class, the member of the same name hides the free
    // function.
    return tamrik::unseenNotices(accountRecord, noticeSeen());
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
        why = failureText(std::current_exception());
    }
    if (!self)
        co_return;
    if (store) {
        prefs = store;
        storeProblem.clear();
        // A missing link is parsed as an empty text, so a first run takes the same path as a
        // stored link.
        accessLink = Access::parse(prefs->getString(keyAccess).value_or(QString()));
    } else {
        storeProblem = why.isEmpty() ? homeText::storeUnopened : why;
    }
    emit storeChanged();
    // The link, the notice mark and the ad flag are all read from the store, so its opening
    // changes what their getters answer. A failed opening changes only the store's state.
    if (store) {
        emit accessChanged();
        emit recordChanged();
        emit adsChanged();
    }
}

QCoro::Task<bool> AccountController::reopen() {
    if (prefs || isReopening || !storeTried)
        co_return false;
    QPointer<AccountController> self(this);
    // Set across the suspension, so that a second call made meanwhile is turned away instead of
    // starting another attempt.
    isReopening = true;
    co_await openStore();
    if (!self)
        co_return false;
    isReopening = false;
    co_return prefs != nullptr;
}

// The account record.
QCoro::Task<bool> AccountController::loadInfo() {
    if (!accessLink)
        co_return false;
    qCDebug(logHome) << "account: loading the record";
    QPointer<AccountController> self(this);
    // A copy, because the member may be reset or replaced while the request is under way; the
    // reply is checked against this copy.
    const Access access = *accessLink;
    std::optional<Info> got;
    std::exception_ptr failure;
    try {
        got = co_await service.info(access);
    } catch (...) {
        failure = std::current_exception();
    }
    // A reply for a link that is no longer the user's (signed out, or another account
    // signed in meanwhile) says nothing about the current one.
    if (!self || accessLink != access)
        co_return false;
    if (got) {
        accountRecord = std::move(got);
        recordFailure.clear();
        emit recordChanged();
        co_return false;
    }
    const int status = apiStatus(failure);
    // Nothing is recorded or signalled here: the caller's sign-out clears the link and the record
    // through forgetAccess().
    if (status == 404)
        co_return true;
    // A failed load leaves the previous record in place and changes only the failure text. A
    // status of 500, say, gives the failure's own text; below zero, a type error is told as an
    // unreadable record and anything else as an unreachable server.
    if (status >= 0)
        recordFailure = failureText(failure, FailureText::TextForm);
    else if (isTypeError(failure))
        recordFailure = homeText::recordUnreadable.arg(failureText(failure));
    else
        recordFailure = homeText::noServer;
    emit recordChanged();
    co_return false;
}

QCoro::Task<bool> AccountController::forgetAccess() {
    if (!prefs)
        co_return false;
    qCDebug(logHome) << "account: forgetting the access link";
    QPointer<AccountController> self(this);
    co_await prefs->remove(keyAccess);
    if (!self)
        co_return false;
    co_await prefs->remove(keyConfig);
    if (!self)
        co_return false;
    // The members are cleared only after both removals, so if either throws, the link and the
    // record stay in memory and no signal is sent.
    accessLink.reset();
    accountRecord.reset();
    emit accessChanged();
    emit recordChanged();
    co_return true;
}

// Welcome and login.

// A new sign-in: the link is stored under "access", then it is the user's.
QCoro::Task<> AccountController::keepAccess(Access access) {
    QPointer<AccountController> self(this);
    // prefs is not checked here: registerTrial() and login() do so before they ask the service. If
    // the write throws, accessLink keeps its old value and the caller shows the failure.
    co_await prefs->setString(keyAccess, access.url());
    if (!self)
        co_return;
    accessLink = access;
    emit accessChanged();
}

QCoro::Task<bool> AccountController::registerTrial() {
    if (!prefs)
        co_return false;
    qCDebug(logHome) << "account: registering this computer";
    QPointer<AccountController> self(this);
    std::exception_ptr failure;
    try {
        const QString id = co_await device.id();
        // Checked after each step, since the next one reads a member; device and service would be
        // gone along with the controller.
        if (!self)
            co_return false;
        const QString name = co_await device.name();
        if (!self)
            co_return false;
        const Access access = co_await service.registerDevice(id, name);
        if (!self)
            co_return false;
        co_await keepAccess(access);
    } catch (...) {
        failure = std::current_exception();
    }
    // keepAccess() returns normally even when the controller has gone, so this check must come
    // before the toasts are touched.
    if (!self)
        co_return false;
    if (failure)
        toasts.show(failureText(failure));
    co_return !failure;
}

QCoro::Task<bool> AccountController::login(QString code) {
    // A code of another length, or one that codeDigits() would alter, is turned down without a
    // request or a toast.
    if (code.size() != 8 || codeDigits(code) != code || !prefs)
        co_return false;
    qCDebug(logHome) << "account: signing in with a code";
    QPointer<AccountController> self(this);
    try {
        const Access access = co_await service.code(code);
        if (!self)
            co_return false;
        co_await keepAccess(access);
    } catch (...) {
        if (self)
            toasts.show(failureText(std::current_exception(), FailureText::TextForm));
        co_return false;
    }
    co_return bool(self);
}

// Account actions.
QCoro::Task<bool> AccountController::markPaid() {
    if (!accessLink)
        co_return false;
    QPointer<AccountController> self(this);
    QString shown;
    try {
        shown = co_await service.paid(*accessLink);
    } catch (...) {
        // The failure takes the place of the service's answer, so one toast serves both outcomes
        // and the result is true either way.
        shown = homeText::failed.arg(failureText(std::current_exception(), FailureText::TextForm));
    }
    if (!self)
        co_return false;
    toasts.show(shown);
    co_return true;
}

QCoro::Task<> AccountController::deleteAccount() {
    // The link and the record stay as they are; forgetAccess() is what clears them. Without a link
    // this completes without asking anything.
    if (accessLink)
        co_await service.deleteAccount(*accessLink);
}

void AccountController::invite() {
    // The loaded record may name its own site; until there is one, the service's address goes into
    // the invitation.
    const QString site = accountRecord ? accountRecord->site(service.serviceUrl()) : service.serviceUrl();
    if (auto clipboard = QGuiApplication::clipboard())
        clipboard->setText(homeText::invite.arg(site));
    toasts.show(homeText::inviteCopied);
}

void AccountController::simplex() {
    openAddress(QStringLiteral(TAMRIK_SIMPLEX_URL));
}

void AccountController::privacy() {
    openAddress(service.serviceUrl() + QStringLiteral("/privacy"));
}

void AccountController::copyPayId() {
    if (auto clipboard = QGuiApplication::clipboard())
        clipboard->setText(accountRecord ? accountRecord->id() : QString());
}

void AccountController::openAddress(const QString& address) {
    try {
        openUrl(address);
    } catch (...) {
        // The browser's answer is not the user's concern here.
    }
}

QCoro::Task<> AccountController::update() {
    // One update at a time: the flag is raised before the first suspension and lowered after
    // success and failure alike, so a failed download can be tried again.
    if (isUpdating)
        co_return;
    QPointer<AccountController> self(this);
    isUpdating = true;
    emit updatingChanged();
    // A signed-in user downloads from the origin of their own link, which may differ from the
    // service's current address.
    const QString site = accessLink ? accessLink->origin : service.serviceUrl();
    // Named, not a temporary inside the co_await: the compiler would destroy that twice.
    const std::function<void(QString)> show = [self](QString text) {
        if (self)
            self->toasts.show(text);
    };
    try {
        QCoro::Task<> download = device.installUpdate(site, show);
        co_await std::move(download);
    } catch (...) {
        if (self)
            toasts.show(homeText::updateFailed.arg(failureText(std::current_exception())));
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
    co_await prefs->setInt(keySeen, noticeMark(accountRecord));
    // unseenNotices() compares the record with the stored mark, so the same record now yields a
    // different list and its readers must ask again.
    if (self)
        emit recordChanged();
}

} // namespace tamrik
