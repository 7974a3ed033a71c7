/*
 * Turns the state of the tunnel and the account into what the welcome and home screens show, and
 * passes each tap on to the routine that answers it. Taps go down to one of the two sides or to
 * the flow that spans both; changes come back as their signals, which the constructor relays as
 * this object's own, so bound properties are read again. The getters hardly store anything: they
 * work out their value from the sides at each read. Only the notices and the menu are kept, to
 * tell a real change from a mere reload. init() must run once to open the store before the account
 * has anything to show.
 */
#include "home_state.h"

#include "base/detach.h"
#include "base/log.h"
#include "home_display.h"
#include "home_texts.h"

#include <QGuiApplication>
#include <QMetaEnum>
#include <QPointer>
#include <QQuickWindow>

namespace tamrik {

namespace {

// An enum value's name in lowerCamelCase: "home", "noLink", "deleteAccount".
template <typename Enum> QString nameOf(Enum value) {
    // valueToKey gives null for a value the enum does not declare; the name is then empty, and the
    // check below keeps name[0] from reading past its end.
    QString name = QString::fromLatin1(QMetaEnum::fromType<Enum>().valueToKey(value));
    if (!name.isEmpty())
        name[0] = name[0].toLower();
    return name;
}

} // namespace

// Members are built in the order the class declares them, not the order written here: the toasts
// before the two sides that take them, both sides before the flow that takes them. Moving a
// declaration in the header can hand out a reference to an object not yet built.
HomeState::HomeState(Core& core, Service& service, HomeDevice device, HomeTiming timing,
                     QObject* parent)
    : QObject(parent), client(service), toastBar(timing.toastMs),
      tunnelSide(core, service, timing, toastBar), accountSide(service, std::move(device), toastBar),
      flowOfBoth(tunnelSide, accountSide, service, toastBar) {
    connect(&tunnelSide, &TunnelController::changed, this, &HomeState::tunnelChanged);
    connect(&tunnelSide, &TunnelController::batteryChanged, this, &HomeState::batteryChanged);
    connect(&accountSide, &AccountController::storeChanged, this, &HomeState::storeChanged);
    // screen() depends on the store being open, on its error and on the access link, so both
    // storeChanged and accessChanged must announce it.
    connect(&accountSide, &AccountController::storeChanged, this, &HomeState::screenChanged);
    connect(&accountSide, &AccountController::accessChanged, this, &HomeState::screenChanged);
    connect(&accountSide, &AccountController::recordChanged, this, &HomeState::accountChanged);
    // The starting contents are taken before the slot below is connected, so the first record
    // announces the lists only if it really alters them.
    noticesShown = notices();
    menuShown = menu();
    menuRowsShown.show(menuShown);
    connect(this, &HomeState::accountChanged, this, [this] {
        if (QStringList now = notices(); now != noticesShown) {
            noticesShown = std::move(now);
            emit noticesChanged();
        }
        // Rows compare by value: text, action and name. The list model is filled before
        // menuChanged goes out, so a listener finds menu and menuList in agreement.
        if (QVariantList now = menu(); now != menuShown) {
            menuShown = std::move(now);
            menuRowsShown.show(menuShown);
            emit menuChanged();
        }
    });
    connect(&accountSide, &AccountController::adsChanged, this, &HomeState::adsChanged);
    connect(&flowOfBoth, &HomeFlow::registeringChanged, this, &HomeState::registeringChanged);
    connect(&accountSide, &AccountController::updatingChanged, this, &HomeState::updatingChanged);
    connect(&flowOfBoth, &HomeFlow::refreshingChanged, this, &HomeState::refreshingChanged);
    // A trace of what the screen shows, for the benchmarks and a look from outside.
    if (logHome().isDebugEnabled()) {
        // One line holds the screen and the button, such as "home protected"; a signal that leaves
        // both as they were prints nothing.
        const auto trace = [this, last = QString()]() mutable {
            const QString shown = nameOf(screen()) + u' ' + nameOf(buttonState());
            if (shown == last)
                return;
            last = shown;
            qCDebug(logHome).noquote() << shown;
        };
        connect(this, &HomeState::screenChanged, this, trace);
        connect(this, &HomeState::tunnelChanged, this, trace);
        // The first frame that shows the signed-in home screen with the account's card
        // filled: the one swapped after the scene took the change in.
        const auto cardShown = [this, said = false]() mutable {
            if (said || screen() != Home || cardLoading())
                return;
            said = true;
            qCDebug(logHome) << "card filled";
            for (QWindow* w : QGuiApplication::allWindows())
                if (auto* window = qobject_cast<QQuickWindow*>(w)) {
                    // With a threaded render loop both signals come from the render thread, so
                    // direct connections run there at once. Waiting for the synchronizing step
                    // first skips the swap of a frame begun before the change; single shot keeps
                    // later frames quiet.
                    connect(
                        window, &QQuickWindow::afterSynchronizing, window,
                        [window] {
                            connect(
                                window, &QQuickWindow::frameSwapped, window,
                                [] { qCDebug(logHome) << "card on screen"; },
                                Qt::ConnectionType(Qt::DirectConnection |
                                                   Qt::SingleShotConnection));
                        },
                        Qt::ConnectionType(Qt::DirectConnection | Qt::SingleShotConnection));
                    // Asks for a frame: a scene with nothing to redraw might otherwise send
                    // neither signal.
                    window->update();
                }
        };
        connect(this, &HomeState::screenChanged, this, cardShown);
        connect(this, &HomeState::accountChanged, this, cardShown);
    }
}

// Members go in reverse order: the flow before the two sides it works on, and the toasts after all
// three.
HomeState::~HomeState() = default;

// Start-up.
QCoro::Task<> HomeState::init() {
    if (initStarted)
        co_return;
    // Set before the first co_await, so a second call made while the store is still opening
    // returns at once.
    initStarted = true;
    // The object can be destroyed while this coroutine is suspended; self is checked after each
    // co_await before a member is touched.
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
    // Started but not awaited: init() can finish while the record is still loading.
    detach(flowOfBoth.loadInfo());
}

// The taps.

void HomeState::startUp() {
    // The callback holds a QPointer and starts nothing if the object is gone by the time it runs.
    whenStartUpFree(this, [self = QPointer<HomeState>(this)] {
        if (self)
            detach(self->init());
    });
}

void HomeState::reopen() {
    detach(flowOfBoth.reopen());
}

void HomeState::startTrial() {
    detach(flowOfBoth.startTrial());
}

void HomeState::login(const QString& code) {
    detach(flowOfBoth.login(code));
}

void HomeState::privacy() {
    accountSide.privacy();
}

void HomeState::toggle() {
    detach(flowOfBoth.toggle());
}

void HomeState::setAds(bool on) {
    detach(flowOfBoth.setAds(on));
}

void HomeState::allowBattery() {
    detach(tunnelSide.requestBatteryFree());
}

void HomeState::refresh() {
    detach(flowOfBoth.refresh());
}

void HomeState::update() {
    detach(accountSide.update());
}

void HomeState::closeNotices() {
    detach(accountSide.closeNotices());
}

void HomeState::markPaid() {
    detach(flowOfBoth.markPaid());
}

void HomeState::copyPayId() {
    accountSide.copyPayId();
}

void HomeState::confirmDelete() {
    detach(flowOfBoth.deleteAccount());
}

void HomeState::choose(MenuAction action) {
    // There is no default, so a compiler that checks enum switches points here when an action is
    // added.
    switch (action) {
    case Devices:
    case Support:
    case Log:
    case DeleteAccount:
        return; // the view opens these
    case Simplex:
        accountSide.simplex();
        return;
    case Invite:
        accountSide.invite();
        return;
    case Logout:
        detach(flowOfBoth.userLogout());
        return;
    }
}

void HomeState::pageClosed() {
    detach(flowOfBoth.loadInfo());
}

QString HomeState::codeInput(const QString& typed) {
    return codeDigits(typed);
}

// What the screens show.

HomeState::Screen HomeState::screen() const {
    // The store comes first: until it is open there is no access link, and a signed-in user would
    // see the welcome screen. An empty error means it is still opening.
    if (!accountSide.storeOpen())
        return storeError().isEmpty() ? Loading : Unopened;
    return accountSide.access() ? Home : Welcome;
}

QString HomeState::startLabel() const {
    return flowOfBoth.registering() ? homeText::registering : homeText::startTrial;
}

namespace {

// The four button getters each take one field of this look, so text, colour and spoken action
// follow from the same state.
ButtonLook look(const TunnelController& tunnel) {
    return buttonLook(tunnel.state(), tunnel.unroutedPort());
}

AccessCard card(const AccountController& account) {
    return accessCard(account.record(), account.recordError());
}

} // namespace

HomeState::ButtonState HomeState::buttonState() const {
    return look(tunnelSide).kind;
}

QString HomeState::stateText() const {
    return look(tunnelSide).text;
}

QString HomeState::connectName() const {
    return look(tunnelSide).action;
}

QColor HomeState::stateColor() const {
    return look(tunnelSide).color;
}

QString HomeState::trafficLine() const {
    // The tamrik:: prefix is needed: inside the class the plain name finds this getter, not the
    // free function.
    return tamrik::trafficLine(tunnelSide.running(), tunnelSide.traffic());
}

QString HomeState::trafficName() const {
    return trafficSpoken(tunnelSide.running(), tunnelSide.traffic());
}

QString HomeState::coreNote() const {
    return coreNoteLine(tunnelSide.running(), tunnelSide.coreNote());
}

QString HomeState::failureLine() const {
    return tamrik::failureLine(tunnelSide.error(), tunnelSide.running());
}

QString HomeState::title() const {
    return homeTitle(accountSide.record());
}

QString HomeState::deviceLine() const {
    return tamrik::deviceLine(accountSide.record());
}

bool HomeState::updateBanner() const {
    return updateOffered(accountSide.record(), TAMRIK_BUILD_NUMBER);
}

QStringList HomeState::notices() const {
    return shownNotices(accountSide.unseenNotices());
}

bool HomeState::cardLoading() const {
    return card(accountSide).loading;
}

QString HomeState::cardStatus() const {
    return card(accountSide).status;
}

QColor HomeState::cardStatusColor() const {
    return card(accountSide).statusColor;
}

QString HomeState::cardConnections() const {
    return card(accountSide).connections;
}

HomeState::CardPayment HomeState::cardPayment() const {
    return card(accountSide).payment;
}

bool HomeState::cardPayPrimary() const {
    return card(accountSide).payPrimary;
}

QVariantList HomeState::menu() const {
    QVariantList rows;
    // The action travels as its number and its name: DeleteAccount gives 5 and "deleteAccount".
    // Reordering the enum changes the numbers but not the names.
    for (const MenuRow& row : menuRows(accountSide.record()))
        rows << QVariantMap{{QStringLiteral("text"), row.text},
                            {QStringLiteral("action"), int(row.action)},
                            {QStringLiteral("name"), nameOf(row.action)}};
    return rows;
}

QString HomeState::payAmount() const {
    const std::optional<Info>& record = accountSide.record();
    // An amount that could not be read is said to be so, rather than shown as a price; without a
    // record the line is empty.
    if (record && record->unreadable("amount"))
        return homeText::payAmountUnreadable;
    return record ? homeText::payAmount.arg(record->amount()) : QString();
}

QString HomeState::payText() const {
    return accountSide.record() ? accountSide.record()->payText() : QString();
}

QString HomeState::payIdLine() const {
    return accountSide.record() ? homeText::payId.arg(accountSide.record()->id()) : QString();
}

QString HomeState::updateLabel() const {
    return accountSide.updating() ? homeText::updateRunning : homeText::updateButton;
}


} // namespace tamrik
