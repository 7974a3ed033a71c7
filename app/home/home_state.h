#pragma once

#include "account_controller.h"
#include "home_backend.h"
#include "home_display.h"
#include "tunnel_controller.h"
#include "ui/toasts.h"

#include <QColor>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QtQml/qqml.h>
#include <functional>
#include <optional>

namespace tamrik {

// The object the welcome and home screens bind to: it owns the home controller's two
// sides, the tunnel (TunnelController) and the account (AccountController), wires the few
// calls between them, and derives what the screens show from their state. Everything a
// screen shows is a property here; taps come in through run().
class HomeState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Which screen shows: "loading" (a spinner), "unopened" (the preferences could not be
    // opened: storeError says why), "welcome" or "home".
    Q_PROPERTY(QString screen READ screen NOTIFY changed)
    Q_PROPERTY(QString storeError READ storeError NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)
    Q_PROPERTY(tamrik::Toasts* toasts READ toasts CONSTANT)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

    // Welcome.
    Q_PROPERTY(QString startLabel READ startLabel NOTIFY changed)
    Q_PROPERTY(bool startEnabled READ startEnabled NOTIFY changed)

    // Home: the top, the button and the lines under it.
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString deviceLine READ deviceLine NOTIFY changed)
    Q_PROPERTY(QString buttonState READ buttonState NOTIFY changed)
    Q_PROPERTY(QString stateText READ stateText NOTIFY changed)
    // What a press of the connect button does, as a screen reader says it.
    Q_PROPERTY(QString connectName READ connectName NOTIFY changed)
    Q_PROPERTY(QColor stateColor READ stateColor NOTIFY changed)
    Q_PROPERTY(QString trafficLine READ trafficLine NOTIFY changed)
    // The traffic line in words, for a screen reader.
    Q_PROPERTY(QString trafficName READ trafficName NOTIFY changed)
    Q_PROPERTY(QString coreNote READ coreNote NOTIFY changed)
    Q_PROPERTY(QString failureLine READ failureLine NOTIFY changed)

    // Banners and notices.
    Q_PROPERTY(bool batteryBanner READ batteryBanner NOTIFY changed)
    Q_PROPERTY(bool updateBanner READ updateBanner NOTIFY changed)
    Q_PROPERTY(QString updateLabel READ updateLabel NOTIFY changed)
    Q_PROPERTY(bool updateEnabled READ updateEnabled NOTIFY changed)
    Q_PROPERTY(QStringList notices READ notices NOTIFY changed)
    Q_PROPERTY(bool noticesDismissable READ noticesDismissable NOTIFY changed)

    // The access card.
    Q_PROPERTY(bool cardLoading READ cardLoading NOTIFY changed)
    Q_PROPERTY(QString cardStatus READ cardStatus NOTIFY changed)
    Q_PROPERTY(QColor cardStatusColor READ cardStatusColor NOTIFY changed)
    Q_PROPERTY(QString cardConnections READ cardConnections NOTIFY changed)
    // "none", "note" (payment marked) or "button" ("Оплатить").
    Q_PROPERTY(QString cardPayment READ cardPayment NOTIFY changed)
    Q_PROPERTY(bool cardPayPrimary READ cardPayPrimary NOTIFY changed)

    // The ad switch and the menu: a list of {text, action}.
    Q_PROPERTY(bool ads READ ads NOTIFY changed)
    Q_PROPERTY(bool adsEnabled READ adsEnabled NOTIFY changed)
    Q_PROPERTY(QVariantList menu READ menu NOTIFY changed)

    // The payment sheet.
    Q_PROPERTY(QString payAmount READ payAmount NOTIFY changed)
    Q_PROPERTY(QString payText READ payText NOTIFY changed)
    Q_PROPERTY(QString payIdLine READ payIdLine NOTIFY changed)

public:
    HomeState(Core& core, HomeBackend backend, HomeTiming timing = {}, QObject* parent = nullptr);
    // The product's own: the core of the run, the real service and clocks.
    explicit HomeState(QObject* parent = nullptr);
    // Teardown: stops listening and polling; a running tunnel keeps running.
    ~HomeState() override;

    // Start-up: opens the store, restores the access link, starts the poll, reads the core
    // and loads the account record. Started once by whoever creates the screen. A store
    // that cannot be opened ends on the "unopened" screen; the poll runs all the same.
    QCoro::Task<> init();
    // Tries the store again after it could not be opened.
    QCoro::Task<> reopen();

    // A tap or a dialog's result from a screen. Actions: "init" (start-up, once), "toggle", "ads"
    // (arg: the new flag), "refresh", "start", "loginDialog", "login" (arg: the typed code),
    // "privacy", "pay", "paid", "deleteAccount", "deleteConfirmed", "invite", "simplex", "devices",
    // "support", "log", "pageClosed", "logout", "update", "closeNotices", "batteryFree",
    // "copyPayId", "reopen". Unknown actions are ignored.
    Q_INVOKABLE void run(const QString& action, const QVariant& arg = {});
    // What the code field keeps of the typed or pasted text: digits only, at most 8.
    Q_INVOKABLE static QString codeInput(const QString& typed);

    // The two sides, for whoever needs more than the screens' properties.
    TunnelController& tunnel() { return tunnelSide; }
    const TunnelController& tunnel() const { return tunnelSide; }
    AccountController& account() { return accountSide; }
    const AccountController& account() const { return accountSide; }

    // The routines behind the taps; each completes when its work is done.
    QCoro::Task<> readCore() { return tunnelSide.readCore(); }
    QCoro::Task<> recheck() { return tunnelSide.recheck(); }
    QCoro::Task<> toggle() { return tunnelSide.toggle(); }
    QCoro::Task<> loadInfo() { return accountSide.loadInfo(); }
    QCoro::Task<> logout(bool quiet = false) { return accountSide.logout(quiet); }
    QCoro::Task<> setAds(bool on) { return tunnelSide.setAds(on); }
    QCoro::Task<> checkBattery() { return tunnelSide.checkBattery(); }
    QCoro::Task<> start() { return accountSide.start(); }
    QCoro::Task<> login(QString code) { return accountSide.login(code); }
    QCoro::Task<> markPaid() { return accountSide.markPaid(); }
    QCoro::Task<> deleteAccount() { return accountSide.deleteAccount(); }
    QCoro::Task<> update() { return accountSide.update(); }
    QCoro::Task<> closeNotices() { return accountSide.closeNotices(); }
    void invite() { accountSide.invite(); }
    void simplex() { accountSide.simplex(); }
    void openAddress(const QString& address) { accountSide.openAddress(address); }

    // The platform's lifecycle notification.
    void lifecycleChanged(Qt::ApplicationState state) { tunnelSide.lifecycleChanged(state); }

    // The controller's state, as the screens' properties derive it.
    const std::optional<Access>& access() const { return accountSide.access(); }
    const std::optional<Info>& info() const { return accountSide.info(); }
    const QString& infoError() const { return accountSide.infoError(); }
    CoreState state() const { return tunnelSide.state(); }
    Online online() const { return tunnelSide.online(); }
    const QString& error() const { return tunnelSide.error(); }
    const Traffic& traffic() const { return tunnelSide.traffic(); }
    bool busy() const { return tunnelSide.busy(); }
    bool registering() const { return accountSide.registering(); }
    bool updating() const { return accountSide.updating(); }
    bool refreshing() const { return accountSide.refreshing(); }
    bool resumed() const { return tunnelSide.resumed(); }
    bool batteryFree() const { return tunnelSide.batteryFree(); }
    bool ads() const { return accountSide.ads(); }
    qint64 noticeSeen() const { return accountSide.noticeSeen(); }
    std::vector<Json> fresh() const { return accountSide.fresh(); }

    QString screen() const;
    const QString& storeError() const { return accountSide.storeError(); }
    Toasts* toasts() { return &toastBar; }
    QVariantMap texts() const;
    QString startLabel() const;
    bool startEnabled() const { return !registering(); }
    QString title() const { return homeTitle(info()); }
    QString deviceLine() const { return tamrik::deviceLine(info()); }
    QString buttonState() const;
    QString stateText() const { return look().text; }
    QString connectName() const { return look().action; }
    QColor stateColor() const { return look().color; }
    QString trafficLine() const { return tamrik::trafficLine(state(), traffic()); }
    QString trafficName() const { return trafficSpoken(state(), traffic()); }
    QString coreNote() const { return coreNoteLine(state(), tunnelSide.coreNote()); }
    QString failureLine() const { return tamrik::failureLine(error(), state()); }
    bool batteryBanner() const { return !batteryFree(); }
    bool updateBanner() const;
    QString updateLabel() const;
    bool updateEnabled() const { return !updating(); }
    QStringList notices() const { return shownNotices(fresh()); }
    bool noticesDismissable() const { return !fresh().empty(); }
    bool cardLoading() const { return card().loading; }
    QString cardStatus() const { return card().status; }
    QColor cardStatusColor() const { return card().statusColor; }
    QString cardConnections() const { return card().connections; }
    QString cardPayment() const;
    bool cardPayPrimary() const { return card().payPrimary; }
    bool adsEnabled() const { return !busy(); }
    QVariantList menu() const;
    QString payAmount() const;
    QString payText() const;
    QString payIdLine() const;

signals:
    // Any change of what the screens show: they redraw.
    void changed();
    // Requests to the view: push a secondary screen ("devices", "support" or "log") and
    // call run("pageClosed") once the user has left it; open the code dialog; open the
    // payment sheet; ask to confirm the deletion.
    void openPage(const QString& page);
    void askLoginCode();
    void askPayment();
    void askDeleteConfirm();

private:
    AccessCard card() const { return accessCard(info(), infoError()); }
    ButtonLook look() const { return buttonLook(busy(), state(), online()); }

    Toasts toastBar;
    TunnelController tunnelSide;
    AccountController accountSide;
    bool initStarted = false;
};

} // namespace tamrik
