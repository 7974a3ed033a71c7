#pragma once

// The development service's behaviour, apart from HTTP: every endpoint of the service's API
// with believable state kept in one JSON file of the state folder.
//
// Beside the API, POST /dev/<token> with a JSON object puts an account into a state the
// app must show: {"manual_block": true}, {"free": true}, {"days": 2}, {"expire": true},
// {"notice": "text"}, {"support": "a support message"}, {"refused_config": true} (its engine
// configurations then hold an outbound the engine refuses).
//
// The engine configurations it issues go through the tunnel server that tunnel.json of the
// state folder describes (address, port, id, flow, serverName, publicKey, shortId of a
// VLESS over REALITY server; tests/support/tunnel_server.py starts one and writes it),
// read at every request; without that file they go straight out.

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrlQuery>
#include <functional>
#include <nlohmann/json.hpp>

namespace devservice {

using Json = nlohmann::ordered_json;

struct Request {
    QByteArray method; // "GET", "POST"
    QString path;      // decoded path
    QUrlQuery query;
    QByteArray body;
};

struct Response {
    int status = 200;
    QByteArray contentType = "application/json; charset=utf-8";
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;
};

struct Settings {
    QString stateDir;
    QString origin;            // "https://127.0.0.1:8443": base of the links handed out
    int supportReplyMs = 1500; // support answers a chat message after this long
    int trialDays = 7;
    int paymentConfirmMs = 60000; // a payment mark is confirmed after this long
};

class Service : public QObject {
    Q_OBJECT

public:
    explicit Service(Settings settings, QObject* parent = nullptr);

    Response handle(const Request& request);

    // The clock the service reads (tests of the tool may move it).
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };

private:
    Response api(const Request& r, const QString& op, const QString& token);
    Response registerDevice(const Json& body);
    Response loginByCode(const Json& body);
    Response info(Json& account, const QString& login);
    Response engineConfig(const Json& account, bool ads);
    Response paid(Json& account, const QString& token);
    Response chat(Json& account);
    Response chatSend(Json& account, const QString& token, const Json& body);
    Response addDevice(Json& account, const QString& token, const Json& body);
    Response deviceCode(Json& account, const QString& token, const Json& body);
    Response cisco(Json& account, const Json& body);
    Response page(const QString& path);
    Response control(const QString& token, const QByteArray& body);

    QString link(const QString& token, const QString& login) const;
    QString newCode(const QString& token, const QString& login);
    QString newLogin(Json& account, const QString& name, const QString& device);
    bool blocked(const Json& account) const;
    qint64 nowSecs() const;
    void load();
    void save();

    Settings settings;
    Json state; // {"accounts": {token: {...}}, "codes": {code: {...}}, "devices": {device id:
                // token}, "cisco": {...}}
};

// The answer of the service to any failure: {"ok": false, "msg": text}.
Response refuse(int status, const QString& msg);

// A zip archive holding one text file, stored without compression.
QByteArray zipWithOneFile(const QByteArray& name, const QByteArray& content);

} // namespace devservice
