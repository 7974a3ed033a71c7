#pragma once

#include "api/access.h"
#include "api/api_error.h"
#include "api/info.h"

#include <QCoroTask>
#include <QString>
#include <nlohmann/json.hpp>
#include <vector>

namespace tamrik {

// The service's HTTP API: static operations, one per endpoint, plus the connectivity
// probe. Refusals fail with ApiError; transport failures and timeouts with NetworkError
// (an AppError); ill-typed replies with TypeError.
class Api {
public:
    static QCoro::Task<Access> registerDevice(QString deviceId, QString deviceName);
    // Signs in with an eight-digit one-time code: the access link of this device.
    static QCoro::Task<Access> code(QString loginCode);
    static QCoro::Task<Info> info(Access access);
    // Fetches the account's tunnel configuration (the engine's config text).
    static QCoro::Task<QString> xray(Access access, bool ads);
    static QCoro::Task<QString> paid(Access access);
    static QCoro::Task<Json> deleteAccount(Access access);
    static QCoro::Task<std::vector<Json>> chat(Access access);
    static QCoro::Task<Json> chatSend(Access access, QString text);
    static QCoro::Task<QString> addDevice(Access access, QString name);
    static QCoro::Task<QString> deviceCode(Access access, QString login);
    static QCoro::Task<QString> cisco(Access access, QString login);
    // Never fails: true when the connectivity check answers 204 within three tries.
    static QCoro::Task<bool> online();

    // The service base URL and the connectivity-check URL in use: the build-time constants
    // unless a test set others.
    static QString serviceUrl();
    static QString checkUrl();

    // Test seams. addTrustedCa trusts one more CA (PEM file) beside the system's, as a
    // development build trusts its TAMRIK_DEV_CA; a release build refuses it (AppError).
    static void setServiceUrl(const QString& url);
    static void setCheckUrl(const QString& url);
    static void addTrustedCa(const QString& pemFile);

private:
    // Sends a JSON POST (at most 10 seconds); the decoded object when "ok" is true, else
    // ApiError with the reply's "msg" (or "Ошибка сервера") and status.
    static QCoro::Task<Json> post(QString address, Json body);
};

} // namespace tamrik
