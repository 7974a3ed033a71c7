#pragma once

#include "api/access.h"
#include "api/api_error.h"
#include "api/info.h"

#include <QString>

#include <QCoroTask>
#include <nlohmann/json.hpp>

#include <vector>

namespace tamrik {

using Json = nlohmann::ordered_json;

// The service's HTTP API: static operations, one per endpoint, plus the connectivity
// probe. Refusals fail with ApiError; transport failures and timeouts with AppError.
class Api {
public:
    static QCoro::Task<Access> registerDevice(QString deviceId, QString deviceName);
    static QCoro::Task<Access> code(QString loginCode);
    static QCoro::Task<Info> info(Access access);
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

    // Test seams: the base URL, the check URL and an extra trusted CA. Defaults are the
    // build-time constants.
    static void setServiceUrl(const QString& url);
    static void setCheckUrl(const QString& url);
    static void addTrustedCa(const QString& pemFile);
};

} // namespace tamrik
