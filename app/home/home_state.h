#pragma once

#include "account_controller.h"
#include "api/service.h"
#include "home_device.h"
#include "home_flow.h"
#include "menu_list.h"
#include "tunnel_controller.h"
#include "ui/toasts.h"

#include <QColor>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqml.h>

namespace tamrik {

// The object the welcome and home screens bind to: it owns the home controller's two
// sides, the tunnel (TunnelController) and the account (AccountController), with the
// sequences that need both (HomeFlow), and derives what the screens show from their state. Everything a
// screen shows is a property here, each group with its own change signal; every tap is a
// method of its own.
class HomeState : public QObject {
    Q_OBJECT
    QML_ELEMENT

public:
    // Which screen shows: a spinner while the store opens, why it could not be opened
    // (storeError), the welcome screen while signed out, else the home screen.
    enum Screen { Loading, Unopened, Welcome, Home };
    Q_ENUM(Screen)
    // The connect button's four looks.
    enum ButtonState { Working, NoLink, Protected, Off };
    Q_ENUM(ButtonState)
    // What the access card offers for payment: nothing, the note that it is marked, or
    // the "Оплатить" button.
    enum CardPayment { NoPayment, PaymentNote, PayButton };
    Q_ENUM(CardPayment)
    // What a row of the menu does.
    enum MenuAction { Devices, Support, Simplex, Invite, Log, DeleteAccount, Logout };
    Q_ENUM(MenuAction)

    Q_PROPERTY(Screen screen READ screen NOTIFY screenChanged)
    Q_PROPERTY(QString storeError READ storeError NOTIFY storeChanged)
    Q_PROPERTY(tamrik::Toasts* toasts READ toasts CONSTANT)

    // Welcome: the free trial under way.
    Q_PROPERTY(QString startLabel READ startLabel NOTIFY registeringChanged)
    Q_PROPERTY(bool startEnabled READ startEnabled NOTIFY registeringChanged)

    // The tunnel: the button and the lines under it, the ad switch's availability.
    Q_PROPERTY(bool busy READ busy NOTIFY tunnelChanged)
    Q_PROPERTY(ButtonState buttonState READ buttonState NOTIFY tunnelChanged)
    Q_PROPERTY(QString stateText READ stateText NOTIFY tunnelChanged)
    // What a press of the connect button does, as a screen reader says it.
    Q_PROPERTY(QString connectName READ connectName NOTIFY tunnelChanged)
    Q_PROPERTY(QColor stateColor READ stateColor NOTIFY tunnelChanged)
    Q_PROPERTY(QString trafficLine READ trafficLine NOTIFY tunnelChanged)
    // The traffic line in words, for a screen reader.
    Q_PROPERTY(QString trafficName READ trafficName NOTIFY tunnelChanged)
    Q_PROPERTY(QString coreNote READ coreNote NOTIFY tunnelChanged)
    Q_PROPERTY(QString failureLine READ failureLine NOTIFY tunnelChanged)
    Q_PROPERTY(bool adsEnabled READ adsEnabled NOTIFY tunnelChanged)
    Q_PROPERTY(bool batteryBanner READ batteryBanner NOTIFY batteryChanged)

    // The account record: the top, the notices, the access card, the menu (a list of
    // {text, action: a MenuAction, name}) and the payment sheet.
    Q_PROPERTY(QString title READ title NOTIFY accountChanged)
    Q_PROPERTY(QString deviceLine READ deviceLine NOTIFY accountChanged)
    Q_PROPERTY(bool updateBanner READ updateBanner NOTIFY accountChanged)
    Q_PROPERTY(QStringList notices READ notices NOTIFY noticesChanged)
    Q_PROPERTY(bool noticesDismissable READ noticesDismissable NOTIFY accountChanged)
    Q_PROPERTY(bool cardLoading READ cardLoading NOTIFY accountChanged)
    Q_PROPERTY(QString cardStatus READ cardStatus NOTIFY accountChanged)
    Q_PROPERTY(QColor cardStatusColor READ cardStatusColor NOTIFY accountChanged)
    Q_PROPERTY(QString cardConnections READ cardConnections NOTIFY accountChanged)
    Q_PROPERTY(CardPayment cardPayment READ cardPayment NOTIFY accountChanged)
    Q_PROPERTY(bool cardPayPrimary READ cardPayPrimary NOTIFY accountChanged)
    Q_PROPERTY(QVariantList menu READ menu NOTIFY menuChanged)
    // The same rows as the list model the screen shows them from.
    Q_PROPERTY(tamrik::MenuList* menuList READ menuList CONSTANT)
    Q_PROPERTY(QString payAmount READ payAmount NOTIFY accountChanged)
    Q_PROPERTY(QString payText READ payText NOTIFY accountChanged)
    Q_PROPERTY(QString payIdLine READ payIdLine NOTIFY accountChanged)

    Q_PROPERTY(bool ads READ ads NOTIFY adsChanged)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)
    Q_PROPERTY(QString updateLabel READ updateLabel NOTIFY updatingChanged)
    Q_PROPERTY(bool updateEnabled READ updateEnabled NOTIFY updatingChanged)

public:
    // `service` outlives the controller and every page opened from it.
    HomeState(Core& core, Service& service, HomeDevice device, HomeTiming timing = {},
              QObject* parent = nullptr);
    // The product's own: the core of the run, the product's service client, this
    // computer, the real clocks.
    explicit HomeState(QObject* parent = nullptr);
    // Teardown: stops listening and polling; a running tunnel keeps running.
    ~HomeState() override;

    // Start-up: opens the store, restores the access link, starts the poll, reads the core
    // and loads the account record. Runs once, however often it is started. A store that
    // cannot be opened ends on the Unopened screen; the poll runs all the same.
    QCoro::Task<> init();

    // The two sides and the sequences across them, for what C++ needs beyond the screens'
    // properties (the routines to wait for, the access link and the record).
    HomeFlow& flow() { return flowOfBoth; }
    TunnelController& tunnel() { return tunnelSide; }
    const TunnelController& tunnel() const { return tunnelSide; }
    AccountController& account() { return accountSide; }
    // The service client the controller and the pages opened from it use.
    Service& service() const { return client; }
    const AccountController& account() const { return accountSide; }

    // The taps and dialog results of the screens; each starts its routine and returns.
    // The root screen is made: start-up.
    Q_INVOKABLE void startUp();
    // The store again, after it could not be opened.
    Q_INVOKABLE void reopen();
    // Welcome.
    Q_INVOKABLE void startTrial();
    Q_INVOKABLE void login(const QString& code);
    Q_INVOKABLE void privacy();
    // The tunnel.
    Q_INVOKABLE void toggle();
    Q_INVOKABLE void setAds(bool on);
    Q_INVOKABLE void allowBattery();
    // The account.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void update();
    Q_INVOKABLE void closeNotices();
    Q_INVOKABLE void markPaid();
    Q_INVOKABLE void copyPayId();
    Q_INVOKABLE void confirmDelete();
    // A row of the menu that the controller acts on (SimpleX, the invitation, sign-out);
    // the view itself opens the secondary screens and the deletion question.
    Q_INVOKABLE void choose(tamrik::HomeState::MenuAction action);
    // A secondary screen was left: back on the home screen.
    Q_INVOKABLE void pageClosed();
    // What the code field keeps of the typed or pasted text: digits only, at most 8.
    Q_INVOKABLE static QString codeInput(const QString& typed);

    Screen screen() const;
    const QString& storeError() const { return accountSide.storeError(); }
    Toasts* toasts() { return &toastBar; }
    QString startLabel() const;
    bool startEnabled() const { return !flowOfBoth.registering(); }
    bool busy() const { return tunnelSide.busy(); }
    ButtonState buttonState() const;
    QString stateText() const;
    QString connectName() const;
    QColor stateColor() const;
    QString trafficLine() const;
    QString trafficName() const;
    QString coreNote() const;
    QString failureLine() const;
    bool adsEnabled() const { return !tunnelSide.busy(); }
    bool batteryBanner() const { return !tunnelSide.batteryFree(); }
    QString title() const;
    QString deviceLine() const;
    bool updateBanner() const;
    QStringList notices() const;
    bool noticesDismissable() const { return !accountSide.unseenNotices().empty(); }
    bool cardLoading() const;
    QString cardStatus() const;
    QColor cardStatusColor() const;
    QString cardConnections() const;
    CardPayment cardPayment() const;
    bool cardPayPrimary() const;
    QVariantList menu() const;
    MenuList* menuList() { return &menuRowsShown; }
    QString payAmount() const;
    QString payText() const;
    QString payIdLine() const;
    bool ads() const { return accountSide.ads(); }
    bool refreshing() const { return flowOfBoth.refreshing(); }
    QString updateLabel() const;
    bool updateEnabled() const { return !accountSide.updating(); }

signals:
    void screenChanged();
    void storeChanged();
    void registeringChanged();
    void tunnelChanged();
    void batteryChanged();
    void accountChanged();
    // The two lists the screen makes rows for: only when their contents change, so that a
    // record that arrives or is refreshed does not make the rows anew.
    void noticesChanged();
    void menuChanged();
    void adsChanged();
    void refreshingChanged();
    void updatingChanged();

private:
    Service& client;
    Toasts toastBar;
    TunnelController tunnelSide;
    AccountController accountSide;
    HomeFlow flowOfBoth;
    bool initStarted = false;
    QStringList noticesShown;
    QVariantList menuShown;
    MenuList menuRowsShown;
};

} // namespace tamrik
