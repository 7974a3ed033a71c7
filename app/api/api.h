#pragma once

#include "api/access.h"
#include "api/api_error.h"
#include "api/info.h"
#include "api/service.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QPointer>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

class QNetworkAccessManager;

namespace tamrik {

// The service's client over HTTPS: the service base URL (the origin of the two calls made
// before an account exists; every account operation goes to its access link's origin),
// the connectivity-check URL, and the network access: the CAs it trusts beside the
// system's, and a network access manager of its own for every exchange (see api.cpp).
// Every operation reads what it needs of the client before its first wait, so a task runs
// on when the client is gone.
class Api final : public Service {
public:
    // The product's client: the build's service base URL and connectivity-check URL, the
    // system's CAs and, in a development build, the CA named at build time
    // (TAMRIK_DEV_CA).
    Api();
    // A client of another service (a test's, the development service): `caFile` (PEM) is
    // trusted beside the system's CAs and the build's own, as a development build trusts
    // its TAMRIK_DEV_CA; a release build refuses it, as it refuses a file it cannot read
    // (AppError).
    Api(QString serviceUrl, QString checkUrl, const QString& caFile = {});

    // The product's one client for the run, made at first use.
    static Api& product();

    QCoro::Task<Access> registerDevice(QString deviceId, QString deviceName) override;
    QCoro::Task<Access> code(QString loginCode) override;
    QCoro::Task<Info> info(Access access) override;
    QCoro::Task<QString> xray(Access access, bool ads) override;
    QCoro::Task<QString> paid(Access access) override;
    QCoro::Task<Json> deleteAccount(Access access) override;
    QCoro::Task<std::vector<Json>> chat(Access access) override;
    QCoro::Task<Json> chatSend(Access access, QString text) override;
    QCoro::Task<QString> addDevice(Access access, QString name) override;
    QCoro::Task<QString> deviceCode(Access access, QString login) override;
    QCoro::Task<QString> cisco(Access access, QString login) override;
    QCoro::Task<bool> online() override;

    QString serviceUrl() const override { return baseUrl; }
    QString checkUrl() const { return checkAddress; }

    // Sends the record request of `access` now, before anyone asks for it (the start-up
    // asks while the first screen is being built); the next info() for that link takes
    // its answer, any other info() sends its own.
    void askInfoEarly(Access access);

    // Loads the TLS library and the system's TLS settings that every request starts from,
    // so that the first request does not wait for them.
    static void prepareTls();
    // Loads them and opens a verified connection to the service's origin, ahead of the
    // early record request: the start-up calls it once the first frame is up, while the
    // sign-in is still being read. askInfoEarly() takes that connection when its link has
    // this origin and the connection is a few seconds old at most; else it goes.
    void connectEarly();
    // The connection opened ahead goes unused (no sign-in).
    void dropEarlyConnection();

private:
    QString baseUrl;
    QString checkAddress;
    // The CAs trusted beside the system's: the build's own, read at the first request, and
    // the one a test named.
    const QList<QSslCertificate>& cas();
    QList<QSslCertificate> trusted;
    bool buildCaRead = false;
    std::optional<Access> earlyAccess;
    std::optional<QCoro::Task<Info>> earlyInfo;
    QPointer<QNetworkAccessManager> opened;
    QElapsedTimer openedAt;
    QPointer<QNetworkAccessManager> takeOpened(const QString& origin);
};

} // namespace tamrik
