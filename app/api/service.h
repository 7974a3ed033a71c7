#pragma once

#include "api/access.h"
#include "api/api_error.h"
#include "api/info.h"

#include <QCoroTask>
#include <QString>
#include <vector>

namespace tamrik {

// What the app asks of the service: one operation per endpoint, plus the connectivity
// check. Api is the client over HTTPS; the tests script their own. Refusals fail with
// ApiError; transport failures and timeouts with NetworkError (an AppError); ill-typed
// replies with TypeError. A task runs to its end even when the object that started it
// is gone, so a screen may leave while its call is under way.
class Service {
public:
    virtual ~Service() = default;

    virtual QCoro::Task<Access> registerDevice(QString deviceId, QString deviceName) = 0;
    // Signs in with an eight-digit one-time code: the access link of this device.
    virtual QCoro::Task<Access> code(QString loginCode) = 0;
    virtual QCoro::Task<Info> info(Access access) = 0;
    // Fetches the account's tunnel configuration (the engine's config text).
    virtual QCoro::Task<QString> xray(Access access, bool ads) = 0;
    virtual QCoro::Task<QString> paid(Access access) = 0;
    virtual QCoro::Task<Json> deleteAccount(Access access) = 0;
    virtual QCoro::Task<std::vector<Json>> chat(Access access) = 0;
    virtual QCoro::Task<Json> chatSend(Access access, QString text) = 0;
    virtual QCoro::Task<QString> addDevice(Access access, QString name) = 0;
    virtual QCoro::Task<QString> deviceCode(Access access, QString login) = 0;
    virtual QCoro::Task<QString> cisco(Access access, QString login) = 0;
    // Never fails: true when the connectivity check answers 204 within three tries.
    virtual QCoro::Task<bool> online() = 0;

    // The service base URL: where the two calls before an account exists go, the
    // default of the record's site, the privacy page's and the update's origin.
    virtual QString serviceUrl() const = 0;
};

} // namespace tamrik
