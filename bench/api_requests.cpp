// What the service client's own connection per request costs against a keep-alive
// client over the same TLS server in the same run, and what reading an account record
// through its getters costs against decoding the reply it wraps.
#include "api/api.h"
#include "await.h"
#include "test_server.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <cstdio>

using namespace tamrik;
using tamrik::test::Reply;
using tamrik::test::TestServer;

namespace {

constexpr int rounds = 60;

// A reply with long lists, 100 logins (number 3 is the current one) and 100 devices, so that
// decoding it has a cost worth measuring; the request rounds use a much smaller reply.
QByteArray bigRecord() {
    Json info = Json::object();
    info["ok"] = true;
    info["brand"] = "Тамрик";
    info["days_left"] = 5;
    Json logins = Json::array();
    for (int i = 0; i < 100; ++i)
        logins.push_back({{"name", "Устройство " + std::to_string(i)},
                          {"current", i == 3},
                          {"login", "l" + std::to_string(i)}});
    info["logins"] = logins;
    info["devices"] = Json::array();
    for (int i = 0; i < 100; ++i)
        info["devices"].push_back({{"name", "Устройство " + std::to_string(i)}});
    info["notices"] = Json::array({{{"ts", 1}, {"text", "Новость"}}});
    return QByteArray::fromStdString(info.dump());
}

// Sends n requests strictly one after another, so an idle connection in the manager's pool can
// serve the next one. With `close` the server is asked to end the connection after each reply,
// which forces a new handshake. The manager is held by reference and must outlive the task.
QCoro::Task<> keepAliveRounds(QNetworkAccessManager& nam, QUrl url, int n, bool close = false) {
    for (int i = 0; i < n; ++i) {
        QNetworkRequest req(url);
        // Keeps the exchange on HTTP/1.1, where the Connection header below has a meaning; HTTP/2
        // does not allow it.
        req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        if (close)
            req.setRawHeader("Connection", "close");
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(QSslCertificate::fromPath(TestServer::caFile()));
        req.setSslConfiguration(tls);
        QNetworkReply* reply = nam.get(req);
        co_await reply;
        reply->readAll();
        // The coroutine may resume from within the reply's own finished signal, so the deletion is
        // left to the event loop.
        reply->deleteLater();
    }
}

QCoro::Task<> clientRounds(Api& api, Access access, int n) {
    for (int i = 0; i < n; ++i)
        co_await api.info(access);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TestServer server;
    if (!server.listen())
        return 1;
    Api api(server.origin(), server.origin() + "/generate_204", TestServer::caFile());
    const QByteArray record = bigRecord();
    // A short body, so that the connection rather than the transfer or decoding dominates the time
    // per request.
    server.setReply(Reply::json(200, R"({"ok":true,"brand":"Тамрик"})"));
    const Access access{server.origin(), "tok", "dev"};

    QNetworkAccessManager nam;
    test::await(keepAliveRounds(nam, QUrl(access.operationUrl("info")), 3)); // warm both up
    test::await(clientRounds(api, access, 3));
    QElapsedTimer clock;
    clock.start();
    test::await(keepAliveRounds(nam, QUrl(access.operationUrl("info")), rounds));
    // Nanoseconds over all rounds become milliseconds per request: 120,000,000 ns over 60 rounds
    // gives 2.00.
    const double keepAlive = double(clock.nsecsElapsed()) / rounds / 1e6;
    // Counted after the warm-up, so `opened` covers the measured client rounds alone.
    const int before = server.connections();
    clock.restart();
    test::await(clientRounds(api, access, rounds));
    const double own = double(clock.nsecsElapsed()) / rounds / 1e6;
    const int opened = server.connections() - before;
    // A fresh TLS connection per request that the server closes, without the client
    // dropping its pool: the share of the handshake alone.
    clock.restart();
    test::await(keepAliveRounds(nam, QUrl(access.operationUrl("info")), rounds, true));
    const double handshake = double(clock.nsecsElapsed()) / rounds / 1e6;

    std::printf("api-keepalive-ms-per-request: %.2f (baseline)\n", keepAlive);
    std::printf(
        "api-own-connection-ms-per-request: %.2f (measured, %d connections for %d requests)\n", own,
        opened, rounds);
    std::printf("api-server-closes-ms-per-request: %.2f (reference)\n", handshake);
    std::printf("api-own-connection: %.2f (target 10)\n", own / keepAlive);
    // Near 1 means the client's request costs about as much as a plain one on a fresh TLS
    // connection; 1.5 means half as much again.
    std::printf("api-own-connection-over-handshake: %.2f (target 1.5)\n", own / handshake);

    // Reading every getter of a record of 100 logins, against decoding that reply.
    constexpr int reads = 300;
    clock.restart();
    // Gathers a result from each read; the last printf depends on it, so the optimiser cannot drop
    // the loops as unused work.
    qint64 sink = 0;
    for (int i = 0; i < reads; ++i)
        sink += Json::parse(record.begin(), record.end()).size();
    // Left in nanoseconds per read, unlike the request figures; the printing below divides by 1000
    // for microseconds.
    const double parse = double(clock.nsecsElapsed()) / reads;
    // Built before the clock restarts, so the getters' time holds no decoding done by this parse.
    const Info info(Json::parse(record.begin(), record.end()));
    clock.restart();
    for (int i = 0; i < reads; ++i) {
        sink += info.owner() + info.trial() + info.blocked() + info.daysLeft().value_or(0) +
                info.chatUnread();
        sink += info.brand().size() + info.site(api.serviceUrl()).size() + info.appBuild() + info.canAdd();
        sink += info.devices().size() + info.logins().size() + info.notices().size();
    }
    const double getters = double(clock.nsecsElapsed()) / reads;
    std::printf("info-decode-us: %.1f (baseline)\n", parse / 1000);
    std::printf("info-all-getters-us: %.1f (measured)\n", getters / 1000);
    // The ratio compares one pass over all these getters with one decode: 30 us against 20 us
    // prints 1.50. The comparison of `sink` adds at most a trailing space.
    std::printf("info-getters: %.2f (target 2)%s\n", getters / parse, sink == 42 ? " " : "");
    return 0;
}
