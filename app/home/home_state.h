#pragma once

#include "api/access.h"
#include "api/info.h"
#include "core/core.h"
#include "ui/toasts.h"
#include "home_display.h"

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

class Preferences;

// What the controller asks of the outside world besides the tunnel core: the service,
// the device identity and the update download. `service()` gives the real ones; tests
// hand in their own. Each function must return a task that does not depend on the
// function object staying alive (the controller may go while a call is under way).
struct HomeBackend {
    std::function<QCoro::Task<Access>(QString id, QString name)> registerDevice;
    std::function<QCoro::Task<Access>(QString code)> code;
    std::function<QCoro::Task<Info>(Access access)> info;
    std::function<QCoro::Task<QString>(Access access, bool ads)> xray;
    std::function<QCoro::Task<QString>(Access access)> paid;
    std::function<QCoro::Task<>(Access access)> deleteAccount;
    std::function<QCoro::Task<bool>()> online;
    std::function<QCoro::Task<QString>()> deviceId;
    std::function<QCoro::Task<QString>()> deviceName;
    std::function<QCoro::Task<>(QString site, std::function<void(QString)> show)> installUpdate;

    static HomeBackend service();
};

// The controller's clocks. The defaults are the product's; tests shorten them.
struct HomeTiming {
    int pollMs = 1000;             // the tunnel poll
    int startPollMs = 500;         // state reads while the engine comes up, at most 40
    int stopPollMs = 250;          // state reads while the ad switch restarts, at most 20
    int toastMs = 4000;            // one toast on show
    int recheckSeconds = 15;       // connectivity rechecks while the link is down
    std::function<qint64()> nowMs; // wall clock in ms; the system clock when empty
};

// The controller of the home screen: start-up, the one-second poll of the tunnel core,
// the connect button, connectivity rechecks, the account record, sign-out, ad blocking,
// the free trial and the code login, and the account actions. Everything a screen
// shows is a property here; taps come in through run().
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

    // The routines behind the taps; each completes when its work is done.
    QCoro::Task<> readCore();
    QCoro::Task<> recheck();
    QCoro::Task<> toggle();
    QCoro::Task<> loadInfo();
    QCoro::Task<> logout(bool quiet = false);
    QCoro::Task<> setAds(bool on);
    QCoro::Task<> checkBattery();
    QCoro::Task<> start();
    QCoro::Task<> login(QString code);
    QCoro::Task<> markPaid();
    QCoro::Task<> deleteAccount();
    QCoro::Task<> update();
    QCoro::Task<> closeNotices();
    void invite();
    void simplex();
    void openAddress(const QString& address);

    // The platform's lifecycle notification.
    void lifecycleChanged(Qt::ApplicationState state);

    // The controller's state, as the screens' properties derive it.
    const std::optional<Access>& access() const { return acc; }
    const std::optional<Info>& info() const { return record; }
    const QString& infoError() const { return infoErr; }
    CoreState state() const { return coreState; }
    Online online() const { return onlineState; }
    const QString& error() const { return err; }
    const Traffic& traffic() const { return traf; }
    bool busy() const { return isBusy; }
    bool registering() const { return isRegistering; }
    bool updating() const { return isUpdating; }
    bool refreshing() const { return isRefreshing; }
    bool resumed() const { return isResumed; }
    bool batteryFree() const { return isBatteryFree; }
    bool ads() const;
    qint64 noticeSeen() const;
    std::vector<Json> fresh() const;

    QString screen() const;
    const QString& storeError() const { return storeErr; }
    Toasts* toasts() { return &toastBar; }
    QVariantMap texts() const;
    QString startLabel() const;
    bool startEnabled() const { return !isRegistering; }
    QString title() const { return homeTitle(record); }
    QString deviceLine() const { return tamrik::deviceLine(record); }
    QString buttonState() const;
    QString stateText() const { return buttonLook(isBusy, coreState, onlineState).text; }
    QString connectName() const { return buttonLook(isBusy, coreState, onlineState).action; }
    QColor stateColor() const { return buttonLook(isBusy, coreState, onlineState).color; }
    QString trafficLine() const { return tamrik::trafficLine(coreState, traf); }
    QString trafficName() const { return trafficSpoken(coreState, traf); }
    QString coreNote() const;
    QString failureLine() const { return tamrik::failureLine(err, coreState); }
    bool batteryBanner() const { return !isBatteryFree; }
    bool updateBanner() const;
    QString updateLabel() const;
    bool updateEnabled() const { return !isUpdating; }
    QStringList notices() const { return shownNotices(fresh()); }
    bool noticesDismissable() const { return !fresh().empty(); }
    bool cardLoading() const { return card().loading; }
    QString cardStatus() const { return card().status; }
    QColor cardStatusColor() const { return card().statusColor; }
    QString cardConnections() const { return card().connections; }
    QString cardPayment() const;
    bool cardPayPrimary() const { return card().payPrimary; }
    bool adsEnabled() const { return !isBusy; }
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
    QCoro::Task<> openStore();
    QCoro::Task<> refresh();
    QCoro::Task<> readThenRecheck();
    QCoro::Task<> userLogout();
    AccessCard card() const { return accessCard(record, infoErr); }
    void toast(const QString& text);
    qint64 now() const;

    Core& core;
    HomeBackend backend;
    HomeTiming timing;
    Toasts toastBar;
    QTimer pollTimer;

    Preferences* prefs = nullptr;
    std::optional<Access> acc;
    std::optional<Info> record;
    QString infoErr;
    CoreState coreState = CoreState::stopped;
    bool isBusy = false;
    Traffic traf;
    QString err;
    Online onlineState = Online::unchecked;
    bool isResumed = true;
    bool isChecking = false;
    qint64 checkedAt = 0;
    bool isBatteryFree = true;
    bool isRegistering = false;
    bool isUpdating = false;
    bool isRefreshing = false;
    bool initStarted = false;
    QString storeErr;        // why the store could not be opened; "" once it is open
    bool isReopening = false;
    // Moves on at every sign-out: a connect under way for the account before stops at
    // its next step.
    quint64 accountTurn = 0;
};

} // namespace tamrik
