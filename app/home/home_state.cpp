#include "home_state.h"

#include "base/detach.h"
#include "home_texts.h"

#include <cstdio>

namespace tamrik {

HomeState::HomeState(Core& core, HomeBackend backend, HomeTiming timing, QObject* parent)
    : QObject(parent), toastBar(timing.toastMs),
      tunnelSide(core, backend, timing, toastBar,
                 AccountForTunnel{
                     .access = [this] { return accountSide.access(); },
                     .hasRecord = [this] { return accountSide.info().has_value(); },
                     .ads = [this] { return accountSide.ads(); },
                     .saveAds = [this](bool on) { return accountSide.saveAds(on); },
                     .keptConfig = [this] { return accountSide.keptConfig(); },
                     .keepConfig = [this](QString config) {
                         return accountSide.keepConfig(std::move(config));
                     },
                     .reloadRecord = [this] { return accountSide.loadInfo(); },
                 }),
      accountSide(backend, toastBar,
                  TunnelForAccount{
                      .connect = [this] { return tunnelSide.toggle(); },
                      .stopForSignOut = [this] { return tunnelSide.stopForSignOut(); },
                      .signedOut = [this] { tunnelSide.signedOut(); },
                  }) {
    connect(&tunnelSide, &TunnelController::changed, this, &HomeState::changed);
    connect(&tunnelSide, &TunnelController::batteryChanged, this, &HomeState::changed);
    connect(&accountSide, &AccountController::storeChanged, this, &HomeState::changed);
    connect(&accountSide, &AccountController::accessChanged, this, &HomeState::changed);
    connect(&accountSide, &AccountController::recordChanged, this, &HomeState::changed);
    connect(&accountSide, &AccountController::adsChanged, this, &HomeState::changed);
    connect(&accountSide, &AccountController::registeringChanged, this, &HomeState::changed);
    connect(&accountSide, &AccountController::updatingChanged, this, &HomeState::changed);
    connect(&accountSide, &AccountController::refreshingChanged, this, &HomeState::changed);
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

HomeState::~HomeState() = default;

// Start-up.
QCoro::Task<> HomeState::init() {
    if (initStarted)
        co_return;
    initStarted = true;
    QPointer<HomeState> self(this);
    tunnelSide.followLifecycle();
    co_await accountSide.openStore();
    if (!self)
        co_return;
    // The core's state check runs even without the store: it adopts an engine left by an
    // earlier run or puts the user's proxy back.
    tunnelSide.startPolling();
    detach(tunnelSide.checkBattery());
    co_await tunnelSide.readCore();
    if (!self)
        co_return;
    detach(accountSide.loadInfo());
}

QCoro::Task<> HomeState::reopen() {
    return accountSide.reopen();
}

QString HomeState::codeInput(const QString& typed) {
    return codeDigits(typed);
}

void HomeState::run(const QString& action, const QVariant& arg) {
    if (action == u"init")
        detach(init());
    else if (action == u"toggle")
        detach(tunnelSide.toggle());
    else if (action == u"ads")
        detach(tunnelSide.setAds(arg.toBool()));
    else if (action == u"refresh")
        detach(accountSide.refresh());
    else if (action == u"start")
        detach(accountSide.start());
    else if (action == u"loginDialog")
        emit askLoginCode();
    else if (action == u"login")
        detach(accountSide.login(arg.toString()));
    else if (action == u"privacy")
        accountSide.privacy();
    else if (action == u"pay") {
        if (info())
            emit askPayment();
    } else if (action == u"paid")
        detach(accountSide.markPaid());
    else if (action == u"deleteAccount")
        emit askDeleteConfirm();
    else if (action == u"deleteConfirmed")
        detach(accountSide.deleteAccount());
    else if (action == u"invite")
        accountSide.invite();
    else if (action == u"simplex")
        accountSide.simplex();
    else if (action == u"devices" || action == u"support" || action == u"log")
        emit openPage(action);
    else if (action == u"pageClosed")
        detach(accountSide.loadInfo());
    else if (action == u"logout")
        detach(accountSide.userLogout());
    else if (action == u"update")
        detach(accountSide.update());
    else if (action == u"closeNotices")
        detach(accountSide.closeNotices());
    else if (action == u"batteryFree")
        detach(tunnelSide.requestBatteryFree());
    else if (action == u"reopen")
        detach(accountSide.reopen());
    else if (action == u"copyPayId")
        accountSide.copyPayId();
}

// What the screens show.

QString HomeState::screen() const {
    if (!accountSide.storeOpen())
        return storeError().isEmpty() ? QStringLiteral("loading") : QStringLiteral("unopened");
    return access() ? QStringLiteral("home") : QStringLiteral("welcome");
}

QString HomeState::startLabel() const {
    return registering() ? homeText::registering : homeText::startTrial;
}

QString HomeState::buttonState() const {
    switch (look().kind) {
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

bool HomeState::updateBanner() const {
    return updateOffered(info(), TAMRIK_BUILD_NUMBER);
}

QString HomeState::updateLabel() const {
    return updating() ? homeText::updateRunning : homeText::updateButton;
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
    for (const MenuRow& row : menuRows(info()))
        rows << QVariantMap{{QStringLiteral("text"), row.text},
                            {QStringLiteral("action"), row.action}};
    return rows;
}

QString HomeState::payAmount() const {
    const std::optional<Info>& record = info();
    return record ? homeText::payAmountPrefix + QString::number(record->amount()) +
                        homeText::payAmountSuffix
                  : QString();
}

QString HomeState::payText() const {
    return info() ? info()->payText() : QString();
}

QString HomeState::payIdLine() const {
    return info() ? homeText::payIdPrefix + info()->id() : QString();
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
