#include "home_state.h"

#include "api/api_error.h"
#include "base/detach.h"
#include "base/error.h"
#include "base/launcher.h"
#include "home_texts.h"
#include "platform/preferences.h"

#include <QClipboard>
#include <QCoroTimer>
#include <QDateTime>
#include <QGuiApplication>
#include <cstdio>

namespace tamrik {

namespace {

const QString keyAccess = QStringLiteral("access");
const QString keyConfig = QStringLiteral("config_xray");
const QString keyAds = QStringLiteral("adblock");
const QString keySeen = QStringLiteral("notice_seen");

// The status of a service refusal, or -1 for any other failure.
int apiStatus(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const ApiError& api) {
        return api.status();
    } catch (...) {
        return -1;
    }
}

// What the service said, as it said it: a refusal's message is shown whole (only the
// error text of a failed connect drops a leading "Exception: "). Anything else gives its
// error text.
QString serviceMessage(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const ApiError& api) {
        return api.message();
    } catch (...) {
        return errorMessage(e);
    }
}

bool isTypeError(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const TypeError&) {
        return true;
    } catch (...) {
        return false;
    }
}

// A failure's text form as it is, with no marker removed.
QString textForm(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const AppError& app) {
        return app.message();
    } catch (const std::exception& ex) {
        return QString::fromUtf8(ex.what());
    } catch (...) {
        return QStringLiteral("Неизвестная ошибка");
    }
}

} // namespace

HomeState::HomeState(Core& c, HomeBackend b, HomeTiming t, QObject* parent)
    : QObject(parent), core(c), backend(std::move(b)), timing(std::move(t)),
      toastBar(timing.toastMs) {
    pollTimer.setInterval(timing.pollMs);
    // A tick does not wait for the read of the tick before.
    connect(&pollTimer, &QTimer::timeout, this, [this] { detach(readCore()); });
    // A trace of what the screen shows, for the benchmarks and a look from outside.
    if (qEnvironmentVariableIsSet("TAMRIK_TRACE"))
        connect(this, &HomeState::changed, this, [this, last = QString()]() mutable {
            const QString shown = screen() + u' ' + buttonState();
            if (shown == last)
                return;
            last = shown;
            std::fprintf(stderr, "home: %s\n", qPrintable(shown));
        });
}

HomeState::~HomeState() {
    if (qGuiApp)
        disconnect(qGuiApp, nullptr, this, nullptr);
    pollTimer.stop();
}

qint64 HomeState::now() const {
    return timing.nowMs ? timing.nowMs() : QDateTime::currentMSecsSinceEpoch();
}

void HomeState::toast(const QString& text) {
    toastBar.show(text);
}

bool HomeState::ads() const {
    return prefs && prefs->getBool(keyAds).value_or(false);
}

qint64 HomeState::noticeSeen() const {
    return prefs ? prefs->getInt(keySeen).value_or(0) : 0;
}

std::vector<Json> HomeState::fresh() const {
    return freshNotices(record, noticeSeen());
}

// Start-up.

QCoro::Task<> HomeState::init() {
    if (initStarted)
        co_return;
    initStarted = true;
    QPointer<HomeState> self(this);
    if (qGuiApp)
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                &HomeState::lifecycleChanged);
    co_await openStore();
    if (!self)
        co_return;
    // The core's state check runs even without the store: it adopts an engine left by an
    // earlier run or puts the user's proxy back.
    pollTimer.start();
    detach(checkBattery());
    co_await readCore();
    if (!self)
        co_return;
    detach(loadInfo());
}

// Opens the store and restores the access link; a store that cannot be opened leaves
// its reason on the screen, since no window may be there yet for a toast.
QCoro::Task<> HomeState::openStore() {
    QPointer<HomeState> self(this);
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
        storeErr.clear();
        acc = Access::parse(prefs->getString(keyAccess).value_or(QString()));
    } else {
        storeErr = why.isEmpty() ? homeText::storeUnopened : why;
    }
    emit changed();
}

QCoro::Task<> HomeState::reopen() {
    if (prefs || isReopening || !initStarted)
        co_return;
    QPointer<HomeState> self(this);
    isReopening = true;
    emit changed();
    co_await openStore();
    if (!self)
        co_return;
    isReopening = false;
    emit changed();
    if (prefs)
        co_await loadInfo();
}

// The poll of the tunnel core; every failure is swallowed, the next tick tries again.
QCoro::Task<> HomeState::readCore() {
    QPointer<HomeState> self(this);
    try {
        const CoreState s = co_await core.state();
        if (!self)
            co_return;
        if (s != coreState) {
            const bool freshStart = s == CoreState::started && !isBusy;
            coreState = s;
            if (s != CoreState::started)
                onlineState = Online::unchecked;
            emit changed();
            if (freshStart)
                detach(recheck());
        }
        if (isResumed && s == CoreState::started && onlineState != Online::yes &&
            (now() - checkedAt) / 1000 > timing.recheckSeconds - 1)
            detach(recheck());
        Traffic t;
        if (s == CoreState::started) {
            t = co_await core.traffic();
            if (!self)
                co_return;
        }
        if (t != traf) {
            traf = t;
            emit changed();
        }
    } catch (...) {
    }
}

QCoro::Task<> HomeState::recheck() {
    if (isChecking || isBusy || coreState != CoreState::started)
        co_return;
    QPointer<HomeState> self(this);
    isChecking = true;
    checkedAt = now();
    try {
        const bool up = co_await backend.online();
        if (!self)
            co_return;
        if (coreState == CoreState::started) {
            onlineState = up ? Online::yes : Online::no;
            emit changed();
            if (up && !record)
                detach(loadInfo());
        }
    } catch (...) {
    }
    if (self)
        isChecking = false;
}

QCoro::Task<> HomeState::readThenRecheck() {
    QPointer<HomeState> self(this);
    co_await readCore();
    if (self)
        co_await recheck();
}

// Connect and disconnect.
QCoro::Task<> HomeState::toggle() {
    if (isBusy || !acc || !prefs)
        co_return;
    QPointer<HomeState> self(this);
    isBusy = true;
    emit changed();
    const Access access = *acc;
    // Once the user has signed out (or another account is in), this connect is no one's:
    // it stops at its next step, and whatever its start launched is stopped.
    const quint64 turn = accountTurn;
    const auto accountGone = [this, turn, access] {
        return accountTurn != turn || acc != access;
    };
    struct AccountGone {};
    const auto stillTheAccount = [&] {
        if (accountGone())
            throw AccountGone{};
    };
    std::exception_ptr failure;
    bool refused = false;  // a 403: the account may not connect now
    bool launched = false; // the core was asked to start
    try {
        if (coreState != CoreState::stopped) {
            co_await core.stop();
            if (!self)
                co_return;
        } else {
            QString config;
            std::exception_ptr fetchFailure;
            try {
                config = co_await backend.xray(access, ads());
            } catch (...) {
                fetchFailure = std::current_exception();
            }
            if (!self)
                co_return;
            stillTheAccount();
            if (!fetchFailure) {
                co_await prefs->setString(keyConfig, config);
                if (!self)
                    co_return;
                stillTheAccount();
            } else {
                const int status = apiStatus(fetchFailure);
                if (status == 403) {
                    refused = true;
                    co_await loadInfo();
                    if (!self)
                        co_return;
                    stillTheAccount();
                    toast(serviceMessage(fetchFailure));
                } else if (status >= 0) {
                    std::rethrow_exception(fetchFailure);
                } else {
                    // No connection, a time-out or an unreadable answer: the configuration
                    // of an earlier run still serves.
                    config = prefs->getString(keyConfig).value_or(QString());
                    if (config.isEmpty())
                        std::rethrow_exception(fetchFailure);
                }
            }
            if (!refused) {
                onlineState = Online::unchecked;
                emit changed();
                err.clear();
                emit changed();
                launched = true;
                co_await core.start(config);
                if (!self)
                    co_return;
                stillTheAccount();
                // The start has just reported its result: read the state at once, then
                // every 500 ms while it reads starting (at most 40 times).
                CoreState s = co_await core.state();
                if (!self)
                    co_return;
                stillTheAccount();
                for (int i = 0; i < 40 && s == CoreState::starting; ++i) {
                    co_await QCoro::sleepFor(std::chrono::milliseconds(timing.startPollMs));
                    if (!self)
                        co_return;
                    stillTheAccount();
                    s = co_await core.state();
                    if (!self)
                        co_return;
                    stillTheAccount();
                }
                if (s == CoreState::stopped) {
                    const QString last = co_await core.lastError();
                    throw AppError(last.isEmpty() ? homeText::coreStoppedSilently : last);
                }
                coreState = s;
                checkedAt = now();
                const bool up = co_await backend.online();
                if (!self)
                    co_return;
                stillTheAccount();
                onlineState = up ? Online::yes : Online::no;
                emit changed();
                detach(loadInfo());
            }
        }
        if (!refused) {
            co_await readCore();
            if (!self)
                co_return;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (launched && accountGone()) {
        // Signed out while connecting: no failure to show on the welcome screen, and no
        // tunnel left running for an account that is gone.
        failure = nullptr;
        try {
            co_await core.stop();
        } catch (...) {
        }
        if (!self)
            co_return;
        co_await readCore();
        if (!self)
            co_return;
    } else if (accountGone()) {
        failure = nullptr;
    }
    if (failure) {
        err = errorMessage(failure);
        emit changed();
        toast(homeText::connectFailed + err);
    }
    isBusy = false;
    emit changed();
}

// The account record.
QCoro::Task<> HomeState::loadInfo() {
    if (!acc)
        co_return;
    QPointer<HomeState> self(this);
    const Access access = *acc;
    std::optional<Info> got;
    std::exception_ptr failure;
    try {
        got = co_await backend.info(access);
    } catch (...) {
        failure = std::current_exception();
    }
    // A reply for a link that is no longer the user's (signed out, or another account
    // signed in meanwhile) says nothing about the current one.
    if (!self || acc != access)
        co_return;
    if (got) {
        record = std::move(got);
        infoErr.clear();
        emit changed();
        co_return;
    }
    const int status = apiStatus(failure);
    if (status == 404) {
        co_await logout(true);
        co_return;
    }
    if (status >= 0)
        infoErr = serviceMessage(failure);
    else if (isTypeError(failure))
        infoErr = QStringLiteral("Сервер ответил непонятно: ") + errorMessage(failure);
    else
        infoErr = homeText::noServer;
    emit changed();
}

QCoro::Task<> HomeState::refresh() {
    QPointer<HomeState> self(this);
    isRefreshing = true;
    emit changed();
    co_await loadInfo();
    if (!self)
        co_return;
    isRefreshing = false;
    emit changed();
}

QCoro::Task<> HomeState::logout(bool quiet) {
    QPointer<HomeState> self(this);
    // A connect under way stops at its next step from here on.
    ++accountTurn;
    try {
        co_await core.stop();
    } catch (...) {
    }
    if (!self || !prefs)
        co_return;
    co_await prefs->remove(keyAccess);
    if (!self)
        co_return;
    co_await prefs->remove(keyConfig);
    if (!self)
        co_return;
    acc.reset();
    record.reset();
    onlineState = Online::unchecked;
    emit changed();
    if (quiet)
        toast(homeText::loginExpired);
}

QCoro::Task<> HomeState::userLogout() {
    QPointer<HomeState> self(this);
    std::exception_ptr failure;
    try {
        co_await logout();
    } catch (...) {
        failure = std::current_exception();
    }
    // The link could not be removed: the user is still signed in and is told so.
    if (failure && self)
        toast(homeText::failed + textForm(failure));
}

// Ad blocking.
QCoro::Task<> HomeState::setAds(bool on) {
    if (isBusy || !prefs)
        co_return;
    QPointer<HomeState> self(this);
    co_await prefs->setBool(keyAds, on);
    if (!self)
        co_return;
    emit changed();
    if (coreState == CoreState::stopped)
        co_return;
    // Restart, so the service hands out a configuration for the new setting; a sign-out
    // meanwhile ends the restart.
    const quint64 turn = accountTurn;
    co_await toggle();
    if (!self || accountTurn != turn)
        co_return;
    for (int i = 0; i < 20; ++i) {
        CoreState s = CoreState::started;
        try {
            s = co_await core.state();
        } catch (...) {
        }
        if (!self)
            co_return;
        if (s == CoreState::stopped)
            break;
        co_await QCoro::sleepFor(std::chrono::milliseconds(timing.stopPollMs));
        if (!self)
            co_return;
    }
    if (accountTurn != turn)
        co_return;
    coreState = CoreState::stopped;
    co_await toggle();
}

QCoro::Task<> HomeState::checkBattery() {
    QPointer<HomeState> self(this);
    try {
        const bool free = co_await core.batteryFree();
        if (self && free != isBatteryFree) {
            isBatteryFree = free;
            emit changed();
        }
    } catch (...) {
    }
}

void HomeState::lifecycleChanged(Qt::ApplicationState state) {
    const bool wasResumed = isResumed;
    isResumed = state == Qt::ApplicationActive;
    if (!isResumed || wasResumed)
        return;
    detach(loadInfo());
    detach(checkBattery());
    detach(readThenRecheck());
}

// Welcome and login.
QCoro::Task<> HomeState::start() {
    if (isRegistering || !prefs)
        co_return;
    QPointer<HomeState> self(this);
    isRegistering = true;
    emit changed();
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
        co_await prefs->setString(keyAccess, access.url());
        if (!self)
            co_return;
        acc = access;
        emit changed();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        toast(errorMessage(failure));
    } else {
        co_await loadInfo();
        if (!self)
            co_return;
        co_await toggle();
        if (!self)
            co_return;
    }
    isRegistering = false;
    emit changed();
}

QString HomeState::codeInput(const QString& typed) {
    QString digits;
    for (const QChar c : typed)
        if (c >= u'0' && c <= u'9' && digits.size() < 8)
            digits += c;
    return digits;
}

QCoro::Task<> HomeState::login(QString code) {
    if (code.size() != 8 || codeInput(code) != code || !prefs)
        co_return;
    QPointer<HomeState> self(this);
    try {
        const Access access = co_await backend.code(code);
        if (!self)
            co_return;
        co_await prefs->setString(keyAccess, access.url());
        if (!self)
            co_return;
        acc = access;
        emit changed();
    } catch (...) {
        if (self)
            toast(textForm(std::current_exception()));
        co_return;
    }
    co_await loadInfo();
}

// Account actions.
QCoro::Task<> HomeState::markPaid() {
    if (!acc)
        co_return;
    QPointer<HomeState> self(this);
    QString shown;
    try {
        shown = co_await backend.paid(*acc);
    } catch (...) {
        shown = homeText::failed + textForm(std::current_exception());
    }
    if (!self)
        co_return;
    toast(shown);
    co_await loadInfo();
}

QCoro::Task<> HomeState::deleteAccount() {
    if (!acc)
        co_return;
    QPointer<HomeState> self(this);
    try {
        co_await backend.deleteAccount(*acc);
        if (!self)
            co_return;
        co_await logout();
        if (!self)
            co_return;
        toast(homeText::deleted);
    } catch (...) {
        if (self)
            toast(homeText::failed + textForm(std::current_exception()));
    }
}

void HomeState::invite() {
    const QString site = record ? record->site() : Info::serviceUrl();
    if (auto clipboard = QGuiApplication::clipboard())
        clipboard->setText(homeText::invitePrefix + site);
    toast(homeText::inviteCopied);
}

void HomeState::simplex() {
    openAddress(QStringLiteral(TAMRIK_SIMPLEX_URL));
}

void HomeState::openAddress(const QString& address) {
    try {
        openUrl(address);
    } catch (...) {
        // The browser's answer is not the user's concern here.
    }
}

QCoro::Task<> HomeState::update() {
    if (isUpdating)
        co_return;
    QPointer<HomeState> self(this);
    isUpdating = true;
    emit changed();
    const QString site = acc ? acc->origin : Info::serviceUrl();
    // Named, not a temporary inside the co_await: the compiler would destroy that twice.
    const std::function<void(QString)> show = [self](QString text) {
        if (self)
            self->toast(text);
    };
    try {
        QCoro::Task<> download = backend.installUpdate(site, show);
        co_await std::move(download);
    } catch (...) {
        if (self)
            toast(homeText::updateFailed + errorMessage(std::current_exception()));
    }
    if (!self)
        co_return;
    isUpdating = false;
    emit changed();
}

QCoro::Task<> HomeState::closeNotices() {
    if (!prefs)
        co_return;
    QPointer<HomeState> self(this);
    co_await prefs->setInt(keySeen, noticeMark(record));
    if (self)
        emit changed();
}

void HomeState::run(const QString& action, const QVariant& arg) {
    if (action == u"init")
        detach(init());
    else if (action == u"toggle")
        detach(toggle());
    else if (action == u"ads")
        detach(setAds(arg.toBool()));
    else if (action == u"refresh")
        detach(refresh());
    else if (action == u"start")
        detach(start());
    else if (action == u"loginDialog")
        emit askLoginCode();
    else if (action == u"login")
        detach(login(arg.toString()));
    else if (action == u"privacy")
        openAddress(Info::serviceUrl() + QStringLiteral("/privacy"));
    else if (action == u"pay") {
        if (record)
            emit askPayment();
    } else if (action == u"paid")
        detach(markPaid());
    else if (action == u"deleteAccount")
        emit askDeleteConfirm();
    else if (action == u"deleteConfirmed")
        detach(deleteAccount());
    else if (action == u"invite")
        invite();
    else if (action == u"simplex")
        simplex();
    else if (action == u"devices" || action == u"support" || action == u"log")
        emit openPage(action);
    else if (action == u"pageClosed")
        detach(loadInfo());
    else if (action == u"logout")
        detach(userLogout());
    else if (action == u"update")
        detach(update());
    else if (action == u"closeNotices")
        detach(closeNotices());
    else if (action == u"batteryFree")
        detach(core.requestBatteryFree());
    else if (action == u"reopen")
        detach(reopen());
    else if (action == u"copyPayId") {
        if (auto clipboard = QGuiApplication::clipboard())
            clipboard->setText(record ? record->id() : QString());
    }
}

// What the screens show.

QString HomeState::screen() const {
    if (!prefs)
        return storeErr.isEmpty() ? QStringLiteral("loading") : QStringLiteral("unopened");
    return acc ? QStringLiteral("home") : QStringLiteral("welcome");
}

QString HomeState::startLabel() const {
    return isRegistering ? homeText::registering : homeText::startTrial;
}

QString HomeState::buttonState() const {
    switch (buttonLook(isBusy, coreState, onlineState).kind) {
    case ButtonLook::working:
        return QStringLiteral("working");
    case ButtonLook::noLink:
        return QStringLiteral("noLink");
    case ButtonLook::isProtected:
        return QStringLiteral("protected");
    case ButtonLook::off:
        break;
    }
    return QStringLiteral("off");
}

QString HomeState::coreNote() const {
    return coreNoteLine(coreState, core.note());
}

bool HomeState::updateBanner() const {
    return updateOffered(record, TAMRIK_BUILD_NUMBER);
}

QString HomeState::updateLabel() const {
    return isUpdating ? homeText::updateRunning : homeText::updateButton;
}

QString HomeState::cardPayment() const {
    switch (card().payment) {
    case AccessCard::note:
        return QStringLiteral("note");
    case AccessCard::button:
        return QStringLiteral("button");
    case AccessCard::none:
        break;
    }
    return QStringLiteral("none");
}

QVariantList HomeState::menu() const {
    QVariantList rows;
    for (const MenuRow& row : menuRows(record))
        rows << QVariantMap{{QStringLiteral("text"), row.text},
                            {QStringLiteral("action"), row.action}};
    return rows;
}

QString HomeState::payAmount() const {
    return record ? homeText::payAmountPrefix + QString::number(record->amount()) +
                        homeText::payAmountSuffix
                  : QString();
}

QString HomeState::payText() const {
    return record ? record->payText() : QString();
}

QString HomeState::payIdLine() const {
    return record ? homeText::payIdPrefix + record->id() : QString();
}

QVariantMap HomeState::texts() const {
    using namespace homeText;
    return {
        {"appName", appName},
        {"storeUnopened", storeUnopened},
        {"storeHelp", storeHelp},
        {"storeRetry", storeRetry},
        {"subtitle", subtitle},
        {"consent", consent},
        {"haveAccount", haveAccount},
        {"loginTitle", loginTitle},
        {"loginHelp", loginHelp},
        {"loginHint", loginHint},
        {"cancel", cancel},
        {"loginButton", loginButton},
        {"batteryTitle", batteryTitle},
        {"batteryText", batteryText},
        {"batteryButton", batteryButton},
        {"updateTitle", updateTitle},
        {"noticesDone", noticesDone},
        {"paymentMarked", paymentMarked},
        {"pay", pay},
        {"adsTitle", adsTitle},
        {"adsSubtitle", adsSubtitle},
        {"paidButton", paidButton},
        {"deleteTitle", deleteTitle},
        {"deleteText", deleteText},
        {"deleteButton", deleteButton},
        {"copyNumber", copyNumber},
        {"refreshing", refreshingName},
    };
}

} // namespace tamrik
