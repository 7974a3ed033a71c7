#pragma once

#include "api/access.h"
#include "api/info.h"
#include "api/service.h"
#include "home_device.h"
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
// deletion, the update, the notices and the invitation. It knows nothing of the tunnel:
// where a routine of this side is one step of a longer sequence (the trial, a sign-in, a
// sign-out), HomeFlow runs the sequence, and this side answers by its return values and
// its signals.
class AccountController : public QObject {
    Q_OBJECT

public:
    AccountController(Service& service, HomeDevice device, Toasts& toasts,
                      QObject* parent = nullptr);

    // Opens the store and restores the access link; a store that cannot be opened leaves
    // its reason in storeError(), since no window may be there yet for a toast.
    QCoro::Task<> openStore();
    // Tries the store again after it could not be opened (once start-up has run); whether
    // the store is open now.
    QCoro::Task<bool> reopen();

    // The routines; each completes when its work is done.
    // Loads the account record of the signed-in link; true when the service no longer
    // knows the login (a 404), which the caller answers with a sign-out.
    QCoro::Task<bool> loadInfo();
    // Forgets the access link and the kept configuration; whether it did (the store is
    // open and this side still there). A failure to remove them is thrown.
    QCoro::Task<bool> forgetAccess();
    // Registers this computer for the free trial and keeps its access link; whether it
    // did. A failure is shown as a toast.
    QCoro::Task<bool> registerTrial();
    // Signs in with an eight-digit code; whether it did. A failure is shown as a toast.
    QCoro::Task<bool> login(QString code);
    // Marks the payment and shows the service's answer; whether it was asked.
    QCoro::Task<bool> markPaid();
    // Asks the service to delete the account; a refusal or failure is thrown.
    QCoro::Task<> deleteAccount();
    QCoro::Task<> update();
    QCoro::Task<> closeNotices();
    void invite();
    void simplex();
    void privacy();
    void copyPayId();
    void openAddress(const QString& address);

    // The stored ad flag and its change (false when the store is not open), the
    // configuration kept from the last fetch ("" when none) and keeping a new one.
    bool ads() const;
    QCoro::Task<bool> saveAds(bool on);
    QString keptConfig() const;
    QCoro::Task<> keepConfig(QString config);

    bool storeOpen() const { return prefs != nullptr; }
    // Why the store could not be opened; "" while it is open or still opening.
    const QString& storeError() const { return storeProblem; }
    const std::optional<Access>& access() const { return accessLink; }
    const std::optional<Info>& record() const { return accountRecord; }
    // Why the last record load failed; "" when it did not.
    const QString& recordError() const { return recordFailure; }
    bool updating() const { return isUpdating; }
    // The notices dismissed up to this mark.
    qint64 noticeSeen() const;
    // The notices newer than that mark.
    std::vector<Json> unseenNotices() const;

signals:
    // The store opened or failed to.
    void storeChanged();
    // Signed in or out.
    void accessChanged();
    // The record, its load failure or the dismissed notices changed.
    void recordChanged();
    void adsChanged();
    void updatingChanged();

private:
    QCoro::Task<> keepAccess(Access access);

    Service& service;
    HomeDevice device;
    Toasts& toasts;

    Preferences* prefs = nullptr;
    QString storeProblem;
    bool storeTried = false; // openStore() has run once
    bool isReopening = false;
    std::optional<Access> accessLink;
    std::optional<Info> accountRecord;
    QString recordFailure;
    bool isUpdating = false;
};

} // namespace tamrik
