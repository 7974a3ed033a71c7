#pragma once

#include "api/access.h"
#include "api/info.h"
#include "home_backend.h"
#include "home_sides.h"
#include "ui/toasts.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <optional>
#include <vector>

namespace tamrik {

class Preferences;

// The account side of the home controller: the preferences store, the access link and
// the account record; the free trial, the code login, sign-out, the payment mark, the
// deletion, the update, the notices and the invitation. What it needs of the tunnel (the
// trial's connect, the stop at sign-out) comes through `TunnelForAccount`.
class AccountController : public QObject {
    Q_OBJECT

public:
    AccountController(HomeBackend backend, Toasts& toasts, TunnelForAccount tunnel,
                      QObject* parent = nullptr);

    // Opens the store and restores the access link; a store that cannot be opened leaves
    // its reason in storeError(), since no window may be there yet for a toast.
    QCoro::Task<> openStore();
    // Tries the store again after it could not be opened (once start-up has run).
    QCoro::Task<> reopen();

    // The routines behind the taps; each completes when its work is done.
    QCoro::Task<> loadInfo();
    // loadInfo() with the refreshing flag up.
    QCoro::Task<> refresh();
    QCoro::Task<> logout(bool quiet = false);
    // The user's sign-out: a failure is shown.
    QCoro::Task<> userLogout();
    QCoro::Task<> start();
    QCoro::Task<> login(QString code);
    QCoro::Task<> markPaid();
    QCoro::Task<> deleteAccount();
    QCoro::Task<> update();
    QCoro::Task<> closeNotices();
    void invite();
    void simplex();
    void privacy();
    void copyPayId();
    void openAddress(const QString& address);

    // The stored ad flag and the configuration kept from the last fetch: see
    // AccountForTunnel.
    bool ads() const;
    QCoro::Task<bool> saveAds(bool on);
    QString keptConfig() const;
    QCoro::Task<> keepConfig(QString config);

    bool storeOpen() const { return prefs != nullptr; }
    // Why the store could not be opened; "" while it is open or still opening.
    const QString& storeError() const { return storeProblem; }
    const std::optional<Access>& access() const { return accessLink; }
    const std::optional<Info>& info() const { return record; }
    // Why the last record load failed; "" when it did not.
    const QString& infoError() const { return recordError; }
    bool registering() const { return isRegistering; }
    bool updating() const { return isUpdating; }
    bool refreshing() const { return isRefreshing; }
    // The notices dismissed up to this mark.
    qint64 noticeSeen() const;
    // The notices newer than that mark.
    std::vector<Json> fresh() const;

signals:
    // The store opened or failed to.
    void storeChanged();
    // Signed in or out.
    void accessChanged();
    // The record, its load failure or the dismissed notices changed.
    void recordChanged();
    void adsChanged();
    void registeringChanged();
    void updatingChanged();
    void refreshingChanged();

private:
    QCoro::Task<> keepAccess(Access access);

    HomeBackend backend;
    Toasts& toasts;
    TunnelForAccount tunnel;

    Preferences* prefs = nullptr;
    QString storeProblem;
    bool storeTried = false; // openStore() has run once
    bool isReopening = false;
    std::optional<Access> accessLink;
    std::optional<Info> record;
    QString recordError;
    bool isRegistering = false;
    bool isUpdating = false;
    bool isRefreshing = false;
};

} // namespace tamrik
