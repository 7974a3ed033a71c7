// The app's service client against the local development service itself, and the real
// engine running the configuration that service hands out, straight out and through a
// local tunnel server.
#include "api/api.h"
#include "await.h"
#include "core/config_rewrite.h"
#include "device/device.h"
#include "devservice.h"
#include "machine_guid.h"
#include "tunnel_server.h"

#include <QFile>
#include <QNetworkProxy>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

using namespace tamrik;

namespace {

int freePort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

template <typename T> int apiStatus(QCoro::Task<T> task) {
    try {
        test::await(std::move(task));
    } catch (const ApiError& e) {
        return e.status();
    }
    return -1;
}

} // namespace

class TestDevService : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    test::DevService service;
    QString origin;
    QString caFile;
    std::optional<Api> client; // pointed at the service once it runs
    Api& api() { return *client; }

    void runEngineCheck(const Json& config, const QString& name) {
        const QString path = dir.filePath(name);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(config.dump(2)));
        f.close();
        QProcess check;
        check.start(QStringLiteral(TAMRIK_ENGINE_DIR "/xray"), {"run", "-test", "-c", path});
        QVERIFY(check.waitForFinished(20000));
        const QByteArray out = check.readAllStandardOutput() + check.readAllStandardError();
        QVERIFY2(check.exitCode() == 0 && out.contains("Configuration OK"), out.constData());
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        qputenv("TAMRIK_FAKE_WIN", dir.filePath("win").toUtf8());
        QDir().mkpath(dir.filePath("win"));
        qputenv("PATH", QByteArray(TAMRIK_FAKE_BIN ":") + qgetenv("PATH"));
        QVERIFY(test::setMachineGuid("8f1d2c3b-aaaa-4bbb-9ccc-0123456789ab", TAMRIK_FAKE_BIN "/reg"));

        QVERIFY2(service.start({"--state", dir.filePath("state"), "--port", "0",
                                "--support-reply-ms", "200"}),
                 qPrintable(service.why));
        origin = service.origin;
        caFile = service.ca;
        client.emplace(origin, origin + "/generate_204", caFile);
    }

    void cleanupTestCase() {
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        service.stop();
    }

    void wholeAccountLife() {
        // A trial from one click.
        const QString id = test::await(Device::id());
        const Access owner = test::await(api().registerDevice(id, test::await(Device::name())));
        QCOMPARE(owner.origin, origin);
        QVERIFY(!owner.token.isEmpty() && !owner.deviceId.isEmpty());
        // The same computer again gets the same account, not a second trial.
        QCOMPARE(test::await(api().registerDevice(id, "Windows")), owner);

        const Info info = test::await(api().info(owner));
        QVERIFY(info.trial() && info.owner() && !info.blocked());
        QCOMPARE(info.daysLeft(), std::optional<qint64>(7));
        QCOMPARE(info.logins().size(), size_t(1));
        QVERIFY(info.logins()[0]["current"] == Json(true));
        QVERIFY(info.canAdd());
        QCOMPARE(info.site(api().serviceUrl()), origin);
        QVERIFY(info.notices().size() >= 1);

        // A new device by code: single use.
        const QString code = test::await(api().addDevice(owner, "Ноутбук"));
        QVERIFY2(QRegularExpression("^[0-9]{8}$").match(code).hasMatch(), qPrintable(code));
        const Access laptop = test::await(api().code(code));
        QCOMPARE(laptop.token, owner.token);
        QVERIFY(laptop.deviceId != owner.deviceId);
        QCOMPARE(apiStatus(api().code(code)), 400);
        QCOMPARE(apiStatus(api().code("00000000")), 400);
        const Info seen = test::await(api().info(laptop));
        QVERIFY(!seen.owner());
        QCOMPARE(seen.device(), QStringLiteral("Ноутбук"));
        QCOMPARE(seen.devices(), (QStringList{"Windows", "Ноутбук"}));

        // A login code for an existing device.
        const QString login = QString::fromStdString(seen.logins()[1]["login"].get<std::string>());
        const Access again = test::await(api().code(test::await(api().deviceCode(owner, login))));
        QCOMPARE(again.deviceId, laptop.deviceId);
        QVERIFY(test::await(api().cisco(owner, login)).startsWith(origin + "/cisco/"));

        // Support answers in the chat.
        QCOMPARE(test::await(api().chat(owner)).size(), size_t(0));
        test::await(api().chatSend(owner, "Здравствуйте, не открывается сайт"));
        // The answer comes a while later, however late this machine is; reading the chat
        // counts it as read, so the chat is read once the answer is there.
        QTRY_COMPARE_WITH_TIMEOUT(test::await(api().info(owner)).chatUnread(), qint64(1), 10000);
        std::vector<Json> messages = test::await(api().chat(owner));
        QCOMPARE(messages.size(), size_t(2));
        QVERIFY(messages[0]["from"] == Json("me"));
        QVERIFY(messages[0]["text"] == Json("Здравствуйте, не открывается сайт"));
        QVERIFY(messages[1]["from"] != Json("me"));
        QVERIFY(!messages[1]["text"].get<std::string>().empty());
        QCOMPARE(test::await(api().info(owner)).chatUnread(), qint64(0));

        // A payment mark, then deletion: the link is then unknown.
        QVERIFY(!test::await(api().paid(owner)).isEmpty());
        QVERIFY(test::await(api().info(owner)).paidReq());
        QCOMPARE(apiStatus(api().deleteAccount(owner)), -1);
        QCOMPARE(apiStatus(api().info(owner)), 404);
        QCOMPARE(apiStatus(api().xray(owner, false)), 404);
    }

    // The engine this tree builds is the Xray-core release go.mod pins.
    void engineIsThePinnedRelease() {
        QProcess engine;
        engine.start(QStringLiteral(TAMRIK_ENGINE_DIR "/xray"), {"version"});
        QVERIFY(engine.waitForFinished(10000));
        const QString out = QString::fromUtf8(engine.readAllStandardOutput());
        qInfo().noquote() << "xray version:" << out.section('\n', 0, 0);
        QVERIFY2(engine.exitCode() == 0 && out.startsWith("Xray " + test::pinnedEngineVersion() + " "),
                 qPrintable(out));
    }

    // The configuration the service hands out runs in the real engine, with the app's own
    // inbound added: traffic goes out through the tunnel server when the service knows one
    // (its access log shows the request, the engine's the outbound), else directly; ad
    // domains go into the block rule either way.
    void engineRunsTheConfiguration_data() {
        QTest::addColumn<bool>("tunnelled");
        QTest::newRow("straight out") << false;
        QTest::newRow("through the tunnel server") << true;
    }
    void engineRunsTheConfiguration() {
        QFETCH(bool, tunnelled);
        test::TunnelServer tunnel;
        const auto noTunnel = qScopeGuard([this] { QFile::remove(dir.filePath("state/tunnel.json")); });
        if (tunnelled)
            QVERIFY2(tunnel.start(dir.filePath("tunnel"), dir.filePath("state")), qPrintable(tunnel.why));

        const Access access = test::await(api().registerDevice(QString(64, 'a'), "Windows"));
        for (const bool ads : {false, true}) {
            Json config = Json::parse(test::await(api().xray(access, ads)).toStdString());
            QVERIFY(config["outbounds"][0]["tag"] == Json(tunnelled ? "proxy" : "direct"));
            rewriteConfig(config, true, freePort());
            runEngineCheck(config, ads ? "ads.json" : "plain.json");
            if (QTest::currentTestFailed())
                return;
        }

        Json config = Json::parse(test::await(api().xray(access, true)).toStdString());
        const int port = freePort();
        rewriteConfig(config, true, port);
        const QString path = dir.filePath("config.json");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(config.dump()));
        f.close();
        QProcess engine;
        engine.setProcessChannelMode(QProcess::MergedChannels);
        engine.start(QStringLiteral(TAMRIK_ENGINE_DIR "/xray"), {"run", "-c", path});
        QVERIFY(engine.waitForStarted(5000));
        QTcpSocket probe;
        QTRY_VERIFY_WITH_TIMEOUT(
            (probe.abort(), probe.connectToHost("127.0.0.1", port), probe.waitForConnected(200)),
            10000);
        probe.write("CONNECT doubleclick.net:443 HTTP/1.1\r\nHost: doubleclick.net:443\r\n\r\n");

        // The connectivity check through the engine's inbound reaches the service.
        QSslSocket check;
        check.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", quint16(port)));
        QSslConfiguration tls = check.sslConfiguration();
        tls.addCaCertificates(QSslCertificate::fromPath(caFile));
        check.setSslConfiguration(tls);
        const QUrl url(origin);
        check.connectToHostEncrypted(url.host(), quint16(url.port()));
        QVERIFY2(check.waitForEncrypted(10000), qPrintable(check.errorString()));
        check.write("GET /generate_204 HTTP/1.1\r\nHost: " + url.authority().toUtf8() +
                    "\r\nConnection: close\r\n\r\n");
        QByteArray answer;
        QTRY_VERIFY_WITH_TIMEOUT(
            (check.waitForReadyRead(100), answer += check.readAll(), answer.contains("\r\n\r\n")),
            10000);
        QVERIFY2(answer.startsWith("HTTP/1.1 204"), answer.constData());

        const QString out = tunnelled ? "proxy" : "direct";
        QString log;
        QTRY_VERIFY_WITH_TIMEOUT(
            (log += QString::fromUtf8(engine.readAll()),
             log.contains("doubleclick.net:443 [proxy-in -> block]") &&
                 log.contains(QRegularExpression(R"(127\.0\.0\.1:\d+ \[proxy-in >> )" + out + "\\]"))),
            10000);
        if (tunnelled) {
            QVERIFY2(tunnel.carried(url.authority()) == 1, qPrintable(tunnel.accessLog()));
            QVERIFY2(!tunnel.accessLog().contains("doubleclick"), qPrintable(tunnel.accessLog()));
        }
        engine.terminate();
        QVERIFY(engine.waitForFinished(5000));
    }

    // A tunnel.json that describes no server: the service names the fault and hands out
    // nothing rather than a configuration that goes astray.
    void brokenTunnelDescriptionIsRefused() {
        const auto noTunnel = qScopeGuard([this] { QFile::remove(dir.filePath("state/tunnel.json")); });
        QFile f(dir.filePath("state/tunnel.json"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(R"({"address": "127.0.0.1", "port": "443", "id": "x"})");
        f.close();
        const Access access = test::await(api().registerDevice(QString(64, 'b'), "Windows"));
        QCOMPARE(apiStatus(api().xray(access, false)), 500);
    }
};

QTEST_GUILESS_MAIN(TestDevService)
#include "test_devservice.moc"
