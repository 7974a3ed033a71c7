// The service client over real HTTPS against the in-process test server: the exact
// requests, the reply rules, timeouts, TLS and connection handling.
#include "api/api.h"
#include "api/reply.h"
#include "await.h"
#include "message_log.h"
#include "test_server.h"

#include <QCoroTask>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QScopeGuard>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QThread>
#include <atomic>
#include <functional>
#include <optional>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace tamrik;
using tamrik::test::Cert;
using tamrik::test::Reply;
using tamrik::test::Request;
using tamrik::test::TestServer;

namespace {

using Op = std::function<QCoro::Task<QString>(Access)>;

// The client under test, the test CA trusted: each test points it at its own server.
std::optional<Api>& client() {
    static std::optional<Api> c;
    return c;
}
void pointAt(const QString& serviceUrl, const QString& checkUrl) {
    client().emplace(serviceUrl, checkUrl, TestServer::caFile());
}
Api& api() {
    return *client();
}

QCoro::Task<QString> asText(QCoro::Task<Access> t) {
    co_return (co_await t).url();
}
QCoro::Task<QString> asText(QCoro::Task<Json> t) {
    co_return QString::fromStdString((co_await t).dump());
}
QCoro::Task<QString> asText(QCoro::Task<Info> t) {
    co_return QString::fromStdString((co_await t).data().dump());
}
QCoro::Task<QString> asText(QCoro::Task<std::vector<Json>> t) {
    const std::vector<Json> list = co_await t;
    co_return QString::fromStdString(Json(list).dump());
}
QCoro::Task<QString> asText(QCoro::Task<bool> t) {
    co_return (co_await t) ? QStringLiteral("true") : QStringLiteral("false");
}

// Every operation, each with the arguments the request table names.
Op op(const QString& name) {
    static const std::map<QString, Op> ops = {
        {"register", [](Access) { return asText(api().registerDevice("d1", "Ноутбук \"Маши\"")); }},
        {"code", [](Access) { return asText(api().code("12345678")); }},
        {"info", [](Access a) { return asText(api().info(a)); }},
        {"xray", [](Access a) { return api().xray(a, false); }},
        {"xray ads", [](Access a) { return api().xray(a, true); }},
        {"paid", [](Access a) { return api().paid(a); }},
        {"delete", [](Access a) { return asText(api().deleteAccount(a)); }},
        {"chat", [](Access a) { return asText(api().chat(a)); }},
        {"chatSend", [](Access a) { return asText(api().chatSend(a, "Привет 👋 \n\"ok\"")); }},
        {"addDevice", [](Access a) { return api().addDevice(a, "Ноутбук"); }},
        {"deviceCode", [](Access a) { return api().deviceCode(a, "l-1"); }},
        {"cisco", [](Access a) { return api().cisco(a, "l-1"); }},
        {"online", [](Access) { return asText(api().online()); }},
    };
    return ops.at(name);
}

struct Outcome {
    QString value;
    std::exception_ptr error;
};

Outcome run(QCoro::Task<QString> task) {
    Outcome o;
    try {
        o.value = test::await(std::move(task));
    } catch (...) {
        o.error = std::current_exception();
    }
    return o;
}

// Kind and text of a failure: "api 403 text", "type", "network[ timeout] text".
QString describe(std::exception_ptr e) {
    if (!e)
        return QStringLiteral("no failure");
    try {
        std::rethrow_exception(e);
    } catch (const ApiError& x) {
        return QStringLiteral("api %1 %2").arg(x.status()).arg(x.message());
    } catch (const TypeError&) {
        return QStringLiteral("type");
    } catch (const NetworkError& x) {
        return (x.timedOut() ? QStringLiteral("network timeout ") : QStringLiteral("network ")) +
               x.message();
    } catch (const std::exception& x) {
        return QStringLiteral("other ") + QString::fromUtf8(x.what());
    }
}

Access accessAt(const TestServer& s, const QString& device = QStringLiteral("dev1")) {
    return Access{s.origin(), QStringLiteral("tok"), device};
}

// A TCP relay in front of the test server that, while it holds, accepts connections and
// never answers them (the client's TLS hello goes nowhere), as a firewall that drops
// handshakes does; connections it accepted while holding stay dead, later ones reach the
// server. It notes when the client closed each dead connection.
class HoldingRelay : public QObject {
public:
    explicit HoldingRelay(quint16 target) : to(target) {
        connect(&listener, &QTcpServer::newConnection, this, [this] { accept(); });
    }
    bool listen() { return listener.listen(QHostAddress::LocalHost); }
    QString origin() const {
        return QStringLiteral("https://127.0.0.1:%1").arg(listener.serverPort());
    }
    void release() { holding = false; }
    // Milliseconds on the clock when each held connection was accepted and closed (-1:
    // still open).
    struct Held {
        qint64 acceptedMs = 0;
        qint64 closedMs = -1;
    };
    const std::vector<Held>& held() const { return dead; }
    QElapsedTimer clock;

private:
    void accept() {
        while (QTcpSocket* in = listener.nextPendingConnection()) {
            in->setParent(this);
            if (holding) {
                const size_t i = dead.size();
                dead.push_back({clock.elapsed(), -1});
                connect(in, &QIODevice::readyRead, in, [in] { in->readAll(); });
                connect(in, &QAbstractSocket::disconnected, this,
                        [this, i] { dead[i].closedMs = clock.elapsed(); });
                continue;
            }
            auto* out = new QTcpSocket(in);
            connect(in, &QIODevice::readyRead, out, [in, out] { out->write(in->readAll()); });
            connect(out, &QIODevice::readyRead, in, [in, out] { in->write(out->readAll()); });
            connect(in, &QAbstractSocket::disconnected, out, [out] { out->disconnectFromHost(); });
            connect(out, &QAbstractSocket::disconnected, in, [in] { in->disconnectFromHost(); });
            out->connectToHost(QHostAddress::LocalHost, to);
        }
    }

    QTcpServer listener;
    quint16 to;
    bool holding = true;
    std::vector<Held> dead;
};

} // namespace

class TestApi : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { pointAt("https://127.0.0.1:1", "https://127.0.0.1:1/generate_204"); }

    // Method, path, query, headers and the exact body bytes of every operation.
    void requestTable_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("body"); // null: no body and no content type
        const QByteArray none;
        QTest::newRow("register") << "register"
                                  << "dev1" << QByteArray("POST") << QByteArray("/app/register")
                                  << QByteArray(
                                         "{\"device\":\"d1\",\"platform\":\"windows\",\"name\":"
                                         "\"Ноутбук \\\"Маши\\\"\",\"consent\":true}");
        QTest::newRow("code") << "code"
                              << "dev1" << QByteArray("POST") << QByteArray("/app/code")
                              << QByteArray(R"({"code":"12345678"})");
        QTest::newRow("info") << "info"
                              << "dev1" << QByteArray("GET") << QByteArray("/app/info/tok?d=dev1")
                              << none;
        QTest::newRow("info, no device")
            << "info"
            << "" << QByteArray("GET") << QByteArray("/app/info/tok") << none;
        QTest::newRow("info, device encoded")
            << "info"
            << "a b/ü+" << QByteArray("GET") << QByteArray("/app/info/tok?d=a+b%2F%C3%BC%2B")
            << none;
        QTest::newRow("xray") << "xray"
                              << "dev1" << QByteArray("GET") << QByteArray("/app/xray/tok?d=dev1")
                              << none;
        QTest::newRow("xray, ads")
            << "xray ads"
            << "dev1" << QByteArray("GET") << QByteArray("/app/xray/tok?d=dev1&ads=1") << none;
        QTest::newRow("xray, ads, no device")
            << "xray ads"
            << "" << QByteArray("GET") << QByteArray("/app/xray/tok?ads=1") << none;
        QTest::newRow("xray, no query at all")
            << "xray"
            << "" << QByteArray("GET") << QByteArray("/app/xray/tok") << none;
        QTest::newRow("paid") << "paid"
                              << "dev1" << QByteArray("POST") << QByteArray("/app/paid/tok")
                              << none;
        QTest::newRow("delete") << "delete"
                                << "dev1" << QByteArray("POST") << QByteArray("/app/delete/tok")
                                << QByteArray(R"({"confirm":true})");
        QTest::newRow("chat") << "chat"
                              << "dev1" << QByteArray("GET") << QByteArray("/app/chat/tok") << none;
        QTest::newRow("chatSend") << "chatSend"
                                  << "dev1" << QByteArray("POST") << QByteArray("/app/chat/tok")
                                  << QByteArray("{\"text\":\"Привет 👋 \\n\\\"ok\\\"\"}");
        QTest::newRow("addDevice") << "addDevice"
                                   << "dev1" << QByteArray("POST") << QByteArray("/app/device/tok")
                                   << QByteArray(R"({"name":"Ноутбук"})");
        QTest::newRow("deviceCode")
            << "deviceCode"
            << "dev1" << QByteArray("POST") << QByteArray("/app/devcode/tok")
            << QByteArray(R"({"login":"l-1"})");
        QTest::newRow("cisco") << "cisco"
                               << "dev1" << QByteArray("POST") << QByteArray("/app/cisco/tok")
                               << QByteArray(R"({"login":"l-1"})");
        QTest::newRow("online") << "online"
                                << "dev1" << QByteArray("GET") << QByteArray("/generate_204")
                                << none;
    }
    void requestTable() {
        QFETCH(QString, name);
        QFETCH(QString, device);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, body);
        TestServer server;
        QVERIFY(server.listen());
        pointAt(server.origin(), server.origin() + "/generate_204");
        server.setHandler([&](const Request& r) {
            if (r.path == "/generate_204")
                return Reply::text(204, {}, {});
            return Reply::json(200, QByteArray("{\"ok\":true,\"url\":\"") +
                                        server.origin().toUtf8() +
                                        "/sub/t2\",\"code\":\"1\",\"messages\":[]}");
        });
        const Outcome o = run(op(name)(accessAt(server, device)));
        QVERIFY2(!o.error, qPrintable(describe(o.error)));
        QCOMPARE(server.requests().size(), 1);
        const Request& r = server.requests().first();
        QCOMPARE(r.method, method);
        QCOMPARE(r.target, target);
        QCOMPARE(r.hasQuery, target.contains('?'));
        QCOMPARE(r.body, body.isNull() ? QByteArray() : body);
        QCOMPARE(r.header("Content-Type"),
                 body.isNull() ? QByteArray() : QByteArray("application/json; charset=utf-8"));
        QCOMPARE(r.header("Host"), QStringLiteral("127.0.0.1:%1").arg(server.port()).toUtf8());
        QCOMPARE(r.header("Connection").toLower(), QByteArray("close"));
        QVERIFY(!r.hasHeader("Cookie"));
        QVERIFY(!r.hasHeader("Authorization"));
        if (method == "POST")
            QCOMPARE(r.header("Content-Length"), QByteArray::number(r.body.size()));
    }

    // What each operation makes of a reply: status, body, result or failure.
    void replyRules_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected"); // the result, or describe() of the failure
        QTest::newRow("ok true with 500 succeeds")
            << "info" << 500 << QByteArray(R"({"ok":true})") << R"({"ok":true})";
        QTest::newRow("ok as a string fails")
            << "info" << 200 << QByteArray(R"({"ok":"true"})") << "api 200 Ошибка сервера";
        QTest::newRow("ok as a number fails")
            << "info" << 200 << QByteArray(R"({"ok":1})") << "api 200 Ошибка сервера";
        QTest::newRow("msg shown as text")
            << "info" << 200 << QByteArray(R"({"ok":false,"msg":5})") << "api 200 5";
        QTest::newRow("msg null") << "info" << 404 << QByteArray(R"({"ok":false,"msg":null})")
                                  << "api 404 Ошибка сервера";
        QTest::newRow("msg of an unknown link")
            << "info" << 404 << QByteArray(R"({"ok":false,"msg":"Ссылка устарела"})")
            << "api 404 Ссылка устарела";
        QTest::newRow("html 502") << "info" << 502
                                  << QByteArray("<html><body>Bad gateway</body></html>")
                                  << "api 502 Сервер ответил непонятно (код 502)";
        QTest::newRow("array, not object")
            << "info" << 200 << QByteArray("[1]") << "api 200 Сервер ответил непонятно (код 200)";
        QTest::newRow("broken utf-8")
            << "info" << 200 << QByteArray("{\"ok\":true,\"brand\":\"\xff\"}")
            << "api 200 Сервер ответил непонятно (код 200)";
        const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
        const auto nested = [](int levels) { // an object with "x" nested to that depth
            return "{\"ok\":true,\"x\":" + QByteArray(levels - 1, '[') +
                   QByteArray(levels - 1, ']') + "}";
        };
        const auto members = [](int n) { // an object of n members, "ok" the first
            QByteArray o = "{\"ok\":true";
            for (int i = 1; i < n; ++i)
                o += ",\"k" + QByteArray::number(i) + "\":0";
            return o + "}";
        };
        QTest::newRow("nested 100000 deep") << "info" << 200 << "{\"ok\":true,\"x\":" + deep + "}"
                                            << "api 200 Сервер ответил непонятно (код 200)";
        QTest::newRow("chat nested 100000 deep")
            << "chat" << 200 << "{\"ok\":true,\"messages\":[{\"text\":" + deep + "}]}"
            << "api 200 Сервер ответил непонятно (код 200)";
        QTest::newRow("refusal nested 100000 deep") << "xray" << 403 << "{\"msg\":" + deep + "}"
                                                    << "api 403 Сервер ответил непонятно (код 403)";
        QTest::newRow("nested 256 deep") << "info" << 200 << nested(256) << QString(nested(256));
        QTest::newRow("nested 257 deep")
            << "info" << 200 << nested(257) << "api 200 Сервер ответил непонятно (код 200)";
        QTest::newRow("1000 members") << "info" << 200 << members(1000) << QString(members(1000));
        QTest::newRow("1001 members")
            << "info" << 200 << members(1001) << "api 200 Сервер ответил непонятно (код 200)";
        QTest::newRow("xray config nested 100000 deep")
            << "xray" << 200 << deep << "network Сервер ответил непонятно";
        QTest::newRow("xray config broken utf-8")
            << "xray" << 200 << QByteArray("{\"log\":\"\xc3\x28\"}")
            << "network Сервер ответил непонятно";
        QTest::newRow("xray config cut inside a character")
            << "xray" << 200 << QByteArray("{\"log\":\"\xe2\x82")
            << "network Сервер ответил непонятно";
        QTest::newRow("xray config in utf-8")
            << "xray" << 200 << QByteArray("{\"tag\":\"ы€\"}") << "{\"tag\":\"ы€\"}";
        QTest::newRow("empty body")
            << "chat" << 200 << QByteArray() << "api 200 Сервер ответил непонятно (код 200)";
        // Only an object can run: anything else is no configuration, and the kept one serves.
        QTest::newRow("xray 200 empty")
            << "xray" << 200 << QByteArray() << "network Сервер ответил непонятно";
        QTest::newRow("xray 200 a text")
            << "xray" << 200 << QByteArray("not json, ы") << "network Сервер ответил непонятно";
        QTest::newRow("xray 200 a list")
            << "xray" << 200 << QByteArray(R"([{"outbounds":[]}])")
            << "network Сервер ответил непонятно";
        QTest::newRow("xray 200 cut short")
            << "xray" << 200 << QByteArray(R"({"outbounds":[)") << "network Сервер ответил непонятно";
        QTest::newRow("xray 200 object among blanks")
            << "xray" << 200 << QByteArray(" \n{\"log\":{}}\n") << " \n{\"log\":{}}\n";
        QTest::newRow("xray 403 whatever ok says")
            << "xray" << 403 << QByteArray(R"({"ok":true,"msg":"Доступ закончился"})")
            << "api 403 Доступ закончился";
        QTest::newRow("xray 500 html") << "xray" << 500 << QByteArray("<h1>oops</h1>")
                                       << "api 500 Сервер ответил непонятно (код 500)";
        QTest::newRow("code without url")
            << "code" << 200 << QByteArray(R"({"ok":true})") << "api 0 Ошибка сервера";
        QTest::newRow("code with an http url")
            << "code" << 200 << QByteArray(R"({"ok":true,"url":"http:\/\/h/sub/t"})")
            << "api 0 Ошибка сервера";
        QTest::newRow("code refused")
            << "code" << 400 << QByteArray(R"({"ok":false,"msg":"Код не подошёл"})")
            << "api 400 Код не подошёл";
        QTest::newRow("code ok")
            << "code" << 200
            << QByteArray(R"({"ok":true,"url":" https:\/\/h.example:8443/sub/t?d=x&z=1 "})")
            << "https://h.example:8443/sub/t?d=x";
        QTest::newRow("register bad url")
            << "register" << 201 << QByteArray(R"({"ok":true,"url":"nonsense"})")
            << "api 201 Ошибка сервера";
        QTest::newRow("register bad url, msg")
            << "register" << 200 << QByteArray(R"({"ok":true,"url":null,"msg":"Позже"})")
            << "api 200 Позже";
        QTest::newRow("paid default")
            << "paid" << 200 << QByteArray(R"({"ok":true})") << "Отмечено";
        QTest::newRow("paid null msg")
            << "paid" << 200 << QByteArray(R"({"ok":true,"msg":null})") << "Отмечено";
        QTest::newRow("paid msg") << "paid" << 200 << QByteArray(R"({"ok":true,"msg":"Проверим"})")
                                  << "Проверим";
        QTest::newRow("chat ok, no messages")
            << "chat" << 200 << QByteArray(R"({"ok":true})") << "[]";
        QTest::newRow("chat null messages")
            << "chat" << 200 << QByteArray(R"({"ok":true,"messages":null})") << "[]";
        QTest::newRow("chat messages")
            << "chat" << 200
            << QByteArray(R"({"ok":true,"messages":[{"from":"me","text":"a"},{"text":"b"}]})")
            << R"([{"from":"me","text":"a"},{"text":"b"}])";
        QTest::newRow("chat messages not a list")
            << "chat" << 200 << QByteArray(R"({"ok":true,"messages":"a"})") << "type";
        QTest::newRow("chat message not an object")
            << "chat" << 200 << QByteArray(R"({"ok":true,"messages":[1]})") << "type";
        QTest::newRow("delete refused")
            << "delete" << 200 << QByteArray(R"({"ok":false})") << "api 200 Ошибка сервера";
        QTest::newRow("chatSend ok")
            << "chatSend" << 200 << QByteArray(R"({"ok":true,"id":3})") << R"({"ok":true,"id":3})";
        QTest::newRow("addDevice code as number")
            << "addDevice" << 200 << QByteArray(R"({"ok":true,"code":12345678})") << "12345678";
        QTest::newRow("deviceCode without code")
            << "deviceCode" << 200 << QByteArray(R"({"ok":true})") << "";
        QTest::newRow("cisco url")
            << "cisco" << 200 << QByteArray(R"({"ok":true,"url":"https:\/\/c.example/x"})")
            << "https://c.example/x";
        QTest::newRow("cisco refused")
            << "cisco" << 403 << QByteArray(R"({"ok":false,"msg":"Нет Cisco"})")
            << "api 403 Нет Cisco";
    }
    void replyRules() {
        QFETCH(QString, name);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        TestServer server;
        QVERIFY(server.listen());
        pointAt(server.origin(), api().checkUrl());
        server.setReply(Reply::json(status, body));
        const Outcome o = run(op(name)(accessAt(server)));
        QCOMPARE(o.error ? describe(o.error) : o.value, expected);
    }

    // A reply is read up to its bound and no further: a longer one is unreadable, and the
    // request ends as soon as the reply says or shows it is longer, even when it never ends.
    void sizeBounds_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("how"); // "", "open-ended", "deflate"
        QTest::addColumn<QString>("expected");
        const auto padded = [](qint64 size) { // a JSON object of exactly that many bytes
            const QByteArray head = "{\"ok\":true,\"pad\":\"", tail = "\"}";
            return head + QByteArray(size - head.size() - tail.size(), 'a') + tail;
        };
        const qint64 json = ReplyBounds::jsonBytes, config = ReplyBounds::configBytes;
        const QString unreadable = "api 200 Сервер ответил непонятно (код 200)";
        QTest::newRow("info at the bound") << "info" << padded(json) << ""
                                           << "ok";
        QTest::newRow("info past the bound") << "info" << padded(json + 1) << "" << unreadable;
        QTest::newRow("chat past the bound") << "chat" << padded(json + 1) << "" << unreadable;
        QTest::newRow("refusal past the bound")
            << "addDevice" << padded(json + 1) << "" << unreadable;
        QTest::newRow("endless info") << "info" << padded(2 * json) << "open-ended" << unreadable;
        QTest::newRow("info inflating past the bound")
            << "info" << padded(2 * json) << "deflate" << unreadable;
        QTest::newRow("config at the bound") << "xray" << padded(config) << ""
                                             << "ok";
        QTest::newRow("config past the bound") << "xray" << padded(config + 1) << ""
                                               << "network Сервер ответил непонятно";
        QTest::newRow("endless config") << "xray" << padded(2 * config) << "open-ended"
                                        << "network Сервер ответил непонятно";
    }
    void sizeBounds() {
        QFETCH(QString, name);
        QFETCH(QByteArray, body);
        QFETCH(QString, how);
        QFETCH(QString, expected);
        TestServer server;
        QVERIFY(server.listen());
        Reply reply = Reply::json(200, body);
        reply.openEnded = how == "open-ended";
        if (how == "deflate") {
            reply.body = qCompress(body).mid(4); // the zlib stream alone
            reply.headers.append(test::Header{"Content-Encoding", "deflate"});
        }
        server.setReply(reply);
        // A body without end that is waited for, not cut, ends as a timeout instead.
        const Outcome o = run(op(name)(accessAt(server)));
        QCOMPARE(o.error ? describe(o.error) : QStringLiteral("ok"), expected);
        if (!o.error)
            QCOMPARE(o.value.size(), body.size());
    }

    // A record with fields of another kind arrives whole; the debug output names each such
    // field once, and nothing of the account's address.
    void illTypedFieldsNamedOnce() {
        TestServer server;
        QVERIFY(server.listen());
        server.setReply(Reply::json(
            200, R"({"ok":true,"can_add":1,"app_ver":48,"chat_unread":2.5,"brand":"Щит"})"));
        const test::MessageLog debug;
        const Info info = test::await(api().info(accessAt(server)));
        QCOMPARE(info.brand(), QStringLiteral("Щит"));
        QCOMPARE(info.chatUnread(), 0);
        QVERIFY(info.canAdd());
        const QString all = debug.lines().join('\n');
        for (const char* key : {"can_add", "app_ver", "chat_unread"})
            QVERIFY2(all.count(QLatin1String(key)) == 1, qPrintable(all));
        QVERIFY(!all.contains("brand") && !all.contains("tok") && !all.contains("127.0.0.1"));
    }

    // With the traces on, each exchange names its operation and outcome, and nothing of
    // the account's address: neither the token nor the origin.
    void tracesNameTheOperationNotTheAccount() {
        TestServer server;
        QVERIFY(server.listen());
        server.setReply(Reply::json(200, R"({"ok":true})"));
        QLoggingCategory::setFilterRules(QStringLiteral("tamrik.*.debug=true"));
        const auto rulesBack = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
        const test::MessageLog debug;
        test::await(api().info(accessAt(server)));
        server.setReply(Reply::text(404, "<html>gone</html>"));
        QVERIFY_THROWS_EXCEPTION(ApiError, test::await(api().xray(accessAt(server), true)));
        const QString all = debug.lines().join('\n');
        QVERIFY2(all.contains("GET /app/info 200") && all.contains("GET /app/xray 404"),
                 qPrintable(all));
        QVERIFY2(!all.contains("tok") && !all.contains("127.0.0.1") && !all.contains("dev1") &&
                     !all.contains("ads"),
                 qPrintable(all));
    }

    // A redirect is a reply like any other: no second request.
    void redirectIsNotFollowed() {
        TestServer server;
        QVERIFY(server.listen());
        Reply moved = Reply::text(302, "<a>moved</a>");
        moved.headers.append(test::Header{"Location", server.origin().toUtf8() + "/elsewhere"});
        server.setReply(moved);
        const Outcome o = run(op("chat")(accessAt(server)));
        QCOMPARE(describe(o.error), QStringLiteral("api 302 Сервер ответил непонятно (код 302)"));
        QTest::qWait(200);
        QCOMPARE(server.requests().size(), 1);
    }

    // Each request opens its own connection and ends it, even when the server would keep
    // it; cookies the server sets are never sent back.
    void ownConnectionNoCookies() {
        TestServer server;
        QVERIFY(server.listen());
        server.setKeepAlive(true);
        Reply r = Reply::json(200, R"({"ok":true})");
        r.headers.append(test::Header{"Set-Cookie", "sid=secret; Path=/; Secure"});
        server.setReply(r);
        for (int i = 0; i < 3; ++i) {
            const Outcome o = run(op(i == 1 ? "chat" : "info")(accessAt(server)));
            QVERIFY2(!o.error, qPrintable(describe(o.error)));
        }
        QCOMPARE(server.requests().size(), 3);
        QCOMPARE(server.connections(), 3);
        for (const Request& req : server.requests())
            QVERIFY(!req.hasHeader("Cookie"));
    }

    // No usable reply: our own text, never the address, never an ApiError.
    void transportFailures_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("untrusted certificate")
            << "untrusted"
            << "network Не удалось проверить подлинность сервера";
        QTest::newRow("nobody listening") << "closed"
                                          << "network Нет связи с сервером";
        QTest::newRow("connection dropped") << "dropped"
                                            << "network Нет связи с сервером";
    }
    void transportFailures() {
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        TestServer server(kind == "untrusted" ? Cert::untrusted : Cert::trusted);
        QVERIFY(server.listen());
        QString origin = server.origin();
        if (kind == "closed") {
            TestServer gone;
            QVERIFY(gone.listen());
            origin = gone.origin();
        }
        if (kind == "dropped") {
            Reply half = Reply::json(200, R"({"ok":true,"brand":"long enough"})");
            half.dripMs = 50;
            server.setReply(half);
            connect(&server, &TestServer::requestArrived, this, [&server] {
                QTimer::singleShot(120, &server, [&server] {
                    for (auto* s : server.findChildren<QSslSocket*>())
                        s->abort();
                });
            });
        }
        const Access access{origin, QStringLiteral("SECRET-TOKEN"), QStringLiteral("dev1")};
        const Outcome o = run(op("info")(access));
        QVERIFY(o.error);
        const QString text = describe(o.error);
        QCOMPARE(text, expected);
        QVERIFY(!text.contains("SECRET") && !text.contains("127.0.0.1"));
        if (kind == "untrusted")
            QCOMPARE(server.requests().size(), 0); // nothing was sent before the check
    }

    // A server that reads the request and hangs up without a byte of reply: the request
    // left once, and the operation fails as having no connection; online makes its three
    // probes and no more. A second copy of a POST would add a device or post a message
    // twice.
    void sentOnce_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("expected");
        for (const char* name : {"register", "code", "info", "xray", "paid", "delete", "chat",
                                 "chatSend", "addDevice", "deviceCode", "cisco"})
            QTest::addRow("%s", name) << name << 1 << "network Нет связи с сервером";
        QTest::addRow("online") << "online" << 3 << "false";
    }
    void sentOnce() {
        QFETCH(QString, name);
        QFETCH(int, requests);
        QFETCH(QString, expected);
        TestServer server;
        QVERIFY(server.listen());
        pointAt(server.origin(), server.origin() + "/generate_204");
        Reply hangUp;
        hangUp.hangUp = true;
        server.setReply(hangUp);
        const Outcome o = run(op(name)(accessAt(server)));
        QCOMPARE(o.error ? describe(o.error) : o.value, expected);
        QTest::qWait(500); // a copy sent late would still be counted
        QCOMPARE(server.requests().size(), requests);
        QCOMPARE(server.connections(), requests);
    }

    // Why every GET of the client carries "Content-Length: 0": this Qt sends a request
    // that has no body again, on a new connection, when the server closes before a byte
    // of reply, whichever way it is asked for; only a body that cannot be rewound stops
    // it, and a body comes with its length. Should a Qt send these once, the client's GET
    // can lose the header.
    void qtSendsABodylessRequestAgain_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<bool>("lengthHeader");
        QTest::newRow("get()") << "get" << false;
        QTest::newRow("custom GET without a body") << "custom" << false;
        QTest::newRow("custom GET, empty body") << "empty" << true;
        QTest::newRow("head()") << "head" << false;
    }
    void qtSendsABodylessRequestAgain() {
        QFETCH(QString, form);
        QFETCH(bool, lengthHeader);
        TestServer server;
        QVERIFY(server.listen());
        Reply hangUp;
        hangUp.hangUp = true;
        server.setReply(hangUp);
        QNetworkRequest req(QUrl(server.origin() + "/app/chat/tok"));
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(QSslCertificate::fromPath(TestServer::caFile()));
        req.setSslConfiguration(tls);
        req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        req.setRawHeader("Connection", "close");
        QNetworkAccessManager nam;
        QNetworkReply* reply = form == "get"      ? nam.get(req)
                               : form == "custom" ? nam.sendCustomRequest(req, "GET")
                               : form == "empty"  ? nam.sendCustomRequest(req, "GET", QByteArray())
                                                  : nam.head(req);
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
        QTest::qWait(300);
        QCOMPARE(server.requests().size(), 2);
        QCOMPARE(server.requests().first().hasHeader("Content-Length"), lengthHeader);
        delete reply;

        // The client's own GET: sent once, with its empty body's length.
        const int before = server.requests().size();
        const Outcome o = run(op("chat")(accessAt(server)));
        QCOMPARE(describe(o.error), QStringLiteral("network Нет связи с сервером"));
        QTest::qWait(300);
        QCOMPARE(server.requests().size(), before + 1);
        QCOMPARE(server.requests().last().header("Content-Length"), QByteArray("0"));
    }

    // A server that never answers, and one that drips its body past the limit, both fail
    // as timeouts near 10 s and leave no connection behind; each probe of online gives up
    // after 6 s.
    void slowServersTimeOut() {
        TestServer silent, dripping, probe;
        QVERIFY(silent.listen() && dripping.listen() && probe.listen());
        Reply never;
        never.never = true;
        silent.setReply(never);
        probe.setReply(never);
        Reply drip =
            Reply::json(200, QByteArray("{\"ok\":true,\"brand\":\"") + QByteArray(60, 'x') + "\"}");
        drip.dripMs = 250; // about 18 s for the whole body, its first byte at once
        dripping.setReply(drip);
        pointAt(api().serviceUrl(), probe.origin() + "/generate_204");

        QElapsedTimer clock;
        clock.start();
        // More hanging calls than connections Qt opens to one host at once.
        constexpr int hanging = 7;
        std::vector<Outcome> a(hanging);
        std::vector<qint64> aMs(hanging, 0);
        Outcome b;
        qint64 bMs = 0, onlineMs = 0;
        bool onlineDone = false, result = true;
        auto track = [](QCoro::Task<QString> t, Outcome& out, qint64& ms,
                        QElapsedTimer& c) -> QCoro::Task<> {
            try {
                out.value = co_await t;
            } catch (...) {
                out.error = std::current_exception();
            }
            ms = c.elapsed();
        };
        std::vector<QCoro::Task<>> silentCalls;
        for (int i = 0; i < hanging; ++i)
            silentCalls.push_back(track(op("info")(accessAt(silent)), a[i], aMs[i], clock));
        auto t2 = track(op("chat")(accessAt(dripping)), b, bMs, clock);
        // Captureless: a coroutine lambda's captures die with the temporary lambda.
        auto t3 = [](bool& out, qint64& ms, bool& done, QElapsedTimer& c) -> QCoro::Task<> {
            out = co_await api().online();
            ms = c.elapsed();
            done = true;
        }(result, onlineMs, onlineDone, clock);
        // The probe refers to this frame: it ends before the frame does, even on a failure.
        const auto waitForProbe = qScopeGuard([&] {
            QDeadlineTimer deadline(40000);
            while (!onlineDone && !deadline.hasExpired())
                QCoreApplication::processEvents(
                    QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        });
        for (auto& t : silentCalls)
            test::await(std::move(t));
        for (int i = 0; i < hanging; ++i) {
            QCOMPARE(describe(a[i].error),
                     QStringLiteral("network timeout Сервер не ответил вовремя"));
            QVERIFY2(aMs[i] >= 9500 && aMs[i] < 13000, qPrintable(QString::number(aMs[i])));
        }
        // The server is back: the calls that gave up hold no connection, so the next one
        // goes out at once (the probes are still under way meanwhile).
        silent.setReply(Reply::json(200, R"({"ok":true})"));
        QElapsedTimer again;
        again.start();
        const Outcome recovered = run(op("info")(accessAt(silent)));
        QVERIFY2(!recovered.error, qPrintable(describe(recovered.error)));
        QVERIFY2(again.elapsed() < 3000, qPrintable(QString::number(again.elapsed())));
        QVERIFY(!onlineDone);

        QTRY_VERIFY_WITH_TIMEOUT(onlineDone, 40000);
        test::await(std::move(t2));
        QCOMPARE(describe(b.error), QStringLiteral("network timeout Сервер не ответил вовремя"));
        QVERIFY2(bMs >= 9500 && bMs < 13000, qPrintable(QString::number(bMs)));
        QVERIFY(dripping.requests().size() == 1);
        // Three probes of 6 s with 2 s between them.
        QCOMPARE(result, false);
        QCOMPARE(probe.requests().size(), 3);
        QVERIFY2(onlineMs >= 21500 && onlineMs < 27000, qPrintable(QString::number(onlineMs)));
    }

    // Handshakes that the network drops: each exchange ends at its own deadline with its
    // connection closed then, while later ones are still under way (as the chat's poll
    // overlaps its earlier requests), and once the service answers again the next request
    // reaches it at once instead of waiting behind a dead handshake.
    void hungHandshakesEndAtTheirDeadline() {
        TestServer server;
        QVERIFY(server.listen());
        server.setReply(Reply::json(200, R"({"ok":true,"messages":[]})"));
        HoldingRelay relay(server.port());
        QVERIFY(relay.listen());
        const Access access{relay.origin(), QStringLiteral("tok"), QStringLiteral("dev1")};
        relay.clock.start();

        constexpr int held = 3;
        std::vector<Outcome> out(held);
        std::vector<qint64> startMs(held, 0), endMs(held, 0);
        auto track = [](Access a, Outcome& o, qint64& ms, QElapsedTimer& c) -> QCoro::Task<> {
            try {
                o.value = co_await asText(api().chat(a));
            } catch (...) {
                o.error = std::current_exception();
            }
            ms = c.elapsed();
        };
        std::vector<QCoro::Task<>> calls;
        for (int i = 0; i < held; ++i) {
            if (i > 0)
                QTest::qWait(2000);
            startMs[i] = relay.clock.elapsed();
            calls.push_back(track(access, out[i], endMs[i], relay.clock));
        }
        // Each waits on a connection of its own (checked below); none is let through.
        (void)QTest::qWaitFor([&] { return int(relay.held().size()) == held; }, 3000);
        relay.release();
        QTest::qWait(1000);

        // The next request goes out while the held ones are still under way.
        const qint64 nextMs = relay.clock.elapsed();
        const Outcome next = run(op("chat")(access));
        QVERIFY2(!next.error, qPrintable(describe(next.error)));
        QCOMPARE(server.requests().size(), 1);
        QVERIFY2(relay.clock.elapsed() - nextMs < 3000,
                 qPrintable(QString::number(relay.clock.elapsed() - nextMs)));
        QVERIFY(endMs[0] == 0 || endMs[held - 1] == 0); // some were still waiting

        for (auto& t : calls)
            test::await(std::move(t));
        QTest::qWait(500);
        QCOMPARE(int(relay.held().size()), held); // each on a connection of its own
        for (int i = 0; i < held; ++i) {
            QCOMPARE(describe(out[i].error),
                     QStringLiteral("network timeout Сервер не ответил вовремя"));
            const qint64 took = endMs[i] - startMs[i];
            QVERIFY2(took >= 9500 && took < 12000, qPrintable(QString::number(took)));
            const qint64 closed = relay.held()[i].closedMs - startMs[i];
            QVERIFY2(relay.held()[i].closedMs >= 0 && closed < 11500,
                     qPrintable(QStringLiteral("connection %1 closed %2 ms after its start")
                                    .arg(i)
                                    .arg(relay.held()[i].closedMs < 0 ? -1 : closed)));
        }
    }

    // A request leaves when it is made, not after the work the UI thread had queued
    // before it (at start-up, the screen being built): its connection is open while that
    // work still runs.
    void requestLeavesBeforeQueuedWork() {
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof at;
        QVERIFY(::bind(listener, reinterpret_cast<sockaddr*>(&at), size) == 0);
        QVERIFY(::listen(listener, 4) == 0);
        QVERIFY(::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size) == 0);
        // The accepting side has a thread of its own: the UI thread is busy meanwhile.
        std::atomic<bool> reached{false};
        std::thread acceptor([&] {
            const int in = ::accept(listener, nullptr, nullptr);
            if (in >= 0) {
                reached = true;
                ::close(in);
            }
        });
        const auto done = qScopeGuard([&] {
            ::shutdown(listener, SHUT_RDWR);
            acceptor.join();
            ::close(listener);
        });

        std::optional<bool> reachedDuringWork;
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                const QDeadlineTimer limit(5000);
                while (!reached && !limit.hasExpired())
                    QThread::msleep(2);
                reachedDuringWork = bool(reached);
            },
            Qt::QueuedConnection);
        const Access access{QStringLiteral("https://127.0.0.1:%1").arg(ntohs(at.sin_port)),
                            QStringLiteral("tok"), QStringLiteral("dev1")};
        QCoro::Task<Outcome> call = [](Access a) -> QCoro::Task<Outcome> {
            Outcome o;
            try {
                o.value = co_await asText(api().info(a));
            } catch (...) {
                o.error = std::current_exception();
            }
            co_return o;
        }(access);
        QVERIFY(QTest::qWaitFor([&] { return reachedDuringWork.has_value(); }, 10000));
        QVERIFY(*reachedDuringWork);
        // The connection was closed unanswered: a transport failure, in our words.
        const Outcome o = test::await(std::move(call));
        QVERIFY(o.error);
    }

    // The connection opened ahead at the first frame carries the early record request
    // when the link has the service's origin: one connection for both. A link at another
    // origin gets a connection of its own, and the one opened ahead goes unused.
    void earlyConnectionCarriesTheEarlyRequest_data() {
        QTest::addColumn<bool>("serviceOrigin");
        QTest::newRow("the service's origin") << true;
        QTest::newRow("another origin") << false;
    }
    void earlyConnectionCarriesTheEarlyRequest() {
        QFETCH(bool, serviceOrigin);
        TestServer service, other;
        QVERIFY(service.listen() && other.listen());
        for (TestServer* s : {&service, &other})
            s->setReply(Reply::json(200, R"({"ok":true,"brand":"Тамрик Плюс"})"));
        pointAt(service.origin(), service.origin() + "/generate_204");
        api().connectEarly();
        QTRY_COMPARE(service.connections(), 1);
        const Access access = accessAt(serviceOrigin ? service : other);
        api().askInfoEarly(access);
        const Info record = test::await(api().info(access));
        QCOMPARE(record.brand(), QStringLiteral("Тамрик Плюс"));
        QCOMPARE(service.connections(), 1);
        QCOMPARE(service.requests().size(), serviceOrigin ? 1 : 0);
        QCOMPARE(other.connections(), serviceOrigin ? 0 : 1);
        QCOMPARE(other.requests().size(), serviceOrigin ? 0 : 1);
    }

    // online: true at the first 204; false after three answers of 200, paused 2 s apart.
    void onlineProbe() {
        TestServer yes, no;
        QVERIFY(yes.listen() && no.listen());
        yes.setReply(Reply::text(204, {}, {}));
        no.setReply(Reply::text(200, "ok", "text/plain"));
        pointAt(api().serviceUrl(), yes.origin() + "/generate_204");
        QCOMPARE(test::await(api().online()), true);
        QCOMPARE(yes.requests().size(), 1);
        QCOMPARE(yes.requests().first().target, QByteArray("/generate_204"));

        pointAt(api().serviceUrl(), no.origin() + "/generate_204");
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(test::await(api().online()), false);
        QCOMPARE(no.requests().size(), 3);
        QVERIFY2(clock.elapsed() >= 3900 && clock.elapsed() < 9000,
                 qPrintable(QString::number(clock.elapsed())));

        // Nothing listening: false, never a failure.
        pointAt(api().serviceUrl(), "https://127.0.0.1:1/generate_204");
        QCOMPARE(test::await(api().online()), false);
    }
};

QTEST_GUILESS_MAIN(TestApi)
#include "test_api.moc"
