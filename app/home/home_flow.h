#pragma once

#include "account_controller.h"
#include "api/service.h"
#include "tunnel_controller.h"
#include "ui/toasts.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

namespace tamrik {

// The sequences of the home controller that need both of its sides, the tunnel
// (TunnelController) and the account (AccountController): the connect (the configuration
// fetch with the ad flag, the kept configuration as fallback, the record reload on a 403,
// the connectivity check), the ad switch's restart, the free trial, a sign-in, the record
// loads that may end in a sign-out, and the sign-out itself. Each side answers it by its
// return values and signals; neither calls the other.
class HomeFlow : public QObject {
    Q_OBJECT

public:
    HomeFlow(TunnelController& tunnel, AccountController& account, Service& service,
             Toasts& toasts, QObject* parent = nullptr);

    // The routines; each completes when its work is done.
    // Connect when stopped, else disconnect.
    QCoro::Task<> toggle();
    QCoro::Task<> setAds(bool on);
    // The free trial: registers this computer, loads the record and connects.
    QCoro::Task<> startTrial();
    QCoro::Task<> login(QString code);
    // Loads the account record; a login the service no longer knows signs out quietly.
    QCoro::Task<> loadInfo();
    // loadInfo() with the refreshing flag up.
    QCoro::Task<> refresh();
    QCoro::Task<> reopen();
    QCoro::Task<> markPaid();
    QCoro::Task<> deleteAccount();
    // Stops the tunnel and forgets the access link; `quiet` (an expired login) says so in
    // a toast.
    QCoro::Task<> logout(bool quiet = false);
    // The user's sign-out: a failure is shown.
    QCoro::Task<> userLogout();

    bool registering() const { return isRegistering; }
    bool refreshing() const { return isRefreshing; }

signals:
    void registeringChanged();
    void refreshingChanged();

private:
    QCoro::Task<> connectAs(Access access);

    TunnelController& tunnel;
    AccountController& account;
    Service& service;
    Toasts& toasts;
    bool isRegistering = false;
    bool isRefreshing = false;
};

} // namespace tamrik
