// The real tunnel engine behind the "xray" wrapper, end to end in proxy mode.
#include "core/engine_end.h"
#include "core/reg_proxy_settings.h"
#include "engine_fixture.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

using namespace tamrik;
using namespace tamrik::testing;

namespace {
// A local origin server answering every request with a fixed body.
class Origin : public QTcpServer {
public:
    Origin() {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [s] {
                    if (!s->readAll().contains("\r\n\r\n"))
                        return;
                    // Content-Length counts the bytes of the body: "hello from origin" is 5 + 1 +
                    // 4 + 1 + 6 = 17, so the two must change together.
                    s->write("HTTP/1.1 200 OK\r\nContent-Length: 17\r\nConnection: "
                             "close\r\n\r\nhello from origin");
                    s->disconnectFromHost();
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        // Port 0 lets the system pick a free port, which the test reads back with serverPort().
        listen(QHostAddress::LocalHost, 0);
    }
};

// There are no inbounds here: the port the test connects to comes from the configuration the start
// writes. The freedom outbound connects straight to the requested address, so no remote server is
// needed.
const QString serviceConfig = QStringLiteral(
    R"({"log":{"loglevel":"warning"},"outbounds":[{"protocol":"freedom","tag":"direct","settings":{}}]})");
} // namespace

// The engine process and the sockets are real; the registry is a FakeMachine's, a new one for each
// run.
class TestEngine : public QObject {
    Q_OBJECT

private slots:
    void proxyModeEndToEnd() {
        FakeMachine m;
        // ProxyServer stays unset, so a missing value is covered too: it is saved as null and must
        // be absent again after the stop.
        m.setValue("ProxyEnable", "REG_DWORD", "0x0");
        m.setValue("ProxyOverride", "REG_SZ", "<local>;*.corp");
        const auto userValues = m.values();
        Origin origin;
        QVERIFY(origin.isListening());

        DesktopCore core({TAMRIK_ENGINE_DIR, {}});
        run(core.start(serviceConfig));
        QCOMPARE(run(core.state()), CoreState::started);
        const int port = writtenPort(m);
        const qint64 pid = pidIn(m.supportFile("core.pid"));
        QVERIFY(running(pid));

        const QString bypass = RegProxySettings::bypassList();
        // The user's values are exported before the import overwrites them, and another export
        // follows the write. One import carries all three values.
        QCOMPARE(m.calls("reg"), (QList<QStringList>{regExportKey(), m.regImport(), regExportKey()}));
        QCOMPARE(m.values(), (QMap<QString, QString>{
                                 {"ProxyEnable", "REG_DWORD|0x1"},
                                 {"ProxyOverride", "REG_SZ|" + bypass},
                                 {"ProxyServer", QString("REG_SZ|127.0.0.1:%1").arg(port)}}));
        QCOMPARE(readAll(m.supportFile("proxy-prev.json")),
                 QByteArray(R"({"ProxyEnable":"REG_DWORD|0x0","ProxyServer":null,)"
                            R"("ProxyOverride":"REG_SZ|<local>;*.corp"})"));
        QCOMPARE(m.notices(), (QList<int>{39, 37}));

        // A request through 127.0.0.1:port reaches the origin.
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, quint16(port));
        QVERIFY(client.waitForConnected(3000));
        const QByteArray target = "127.0.0.1:" + QByteArray::number(origin.serverPort());
        // The request line holds the full URL, the form HTTP uses towards a proxy: the socket goes
        // to the engine's port, the URL names the origin's.
        client.write("GET http://" + target + "/ HTTP/1.1\r\nHost: " + target +
                     "\r\nConnection: close\r\n\r\n");
        QByteArray reply;
        // The origin lives on this same thread, so the wait has to keep the event loop turning; a
        // blocking read would leave the origin unable to answer. The reply may come in pieces and
        // is gathered across the polls.
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         reply += client.readAll();
                         return reply.contains("hello from origin");
                     },
                     10000),
                 reply.constData());
        QVERIFY(reply.startsWith("HTTP/1.1 200"));

        // This empties the notices as well as the calls, so the lists below hold only what stop
        // did; otherwise the notices would read 39, 37, 39, 37.
        m.clearCalls();
        run(core.stop());
        QVERIFY(!running(pid));
        QCOMPARE(m.calls("reg"), (QList<QStringList>{m.regImport(), regExportKey()}));
        QCOMPARE(m.values(), userValues);
        QVERIFY(!QFile::exists(m.supportFile("proxy-prev.json")));
        QVERIFY(!QFile::exists(m.supportFile("core.pid")));
        QCOMPARE(m.notices(), (QList<int>{39, 37}));
        QCOMPARE(run(core.state()), CoreState::stopped);
    }

    // A configuration the engine cannot work with (an unknown protocol, a bad key): it
    // exits within the settle, its own words are in the log and in the typed failure's
    // engineWords(), and the failure says so in the user's words.
    void engineRefusingItsConfig_data() {
        QTest::addColumn<QString>("config");
        // A fragment of the engine's own output, looked for in engineWords() and in the log; the
        // user's message is the same for both rows.
        QTest::addColumn<QString>("said");
        QTest::newRow("unknown protocol")
            << R"({"outbounds":[{"protocol":"no-such-protocol"}]})"
            << "unknown config id: no-such-protocol";
        QTest::newRow("bad REALITY key")
            << R"({"outbounds":[{"protocol":"vless","settings":{"vnext":[{"address":"127.0.0.1",)"
               R"("port":9,"users":[{"id":"b831381d-6324-4d53-ad4f-8cda48b30811",)"
               R"("encryption":"none"}]}]},"streamSettings":{"network":"tcp","security":)"
               R"("reality","realitySettings":{"serverName":"localhost","fingerprint":"chrome",)"
               R"("publicKey":"not-a-key","shortId":""}}}]})"
            << "not-a-key";
    }
    void engineRefusingItsConfig() {
        QFETCH(QString, config);
        QFETCH(QString, said);
        FakeMachine m;
        DesktopCore core({TAMRIK_ENGINE_DIR, {}});
        // The failure is caught by its type because the kind and the engine's words are checked
        // besides the message.
        try {
            run(core.start(config));
            QFAIL("the start succeeded");
        } catch (const EngineEndedError& e) {
            QCOMPARE(e.kind(), EngineEndedError::Kind::refusedConfig);
            QCOMPARE(e.message(), QString("Ядро не запустилось: ядро не приняло настройки "
                                          "подключения (подробности — в журнале подключения)"));
            QVERIFY2(e.engineWords().contains(said), qPrintable(e.engineWords()));
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
        QVERIFY(run(core.log()).contains(said));
        QCOMPARE(run(core.state()), CoreState::stopped);
        // Only imports are looked for: the engine ended before the proxy switch, so nothing was
        // written to the registry.
        QCOMPARE(m.calls("reg", "import"), QList<QStringList>{});
    }
};

QTEST_GUILESS_MAIN(TestEngine)
#include "test_engine.moc"
