// TUN mode on Linux, as root, inside two network namespaces the test makes and removes:
// a client one, where the app's core and the engine run, and an "internet" one, with an
// HTTP origin and the tunnel server (the engine as a VLESS server over TLS, its keys and
// certificate made here), joined by a pair of virtual Ethernet links. Neither namespace has
// a route out to the machine's own network.
//
// The core runs as an app of its own (this program with --app, inside the client
// namespace), so that it can be killed as the app would be (tun_rig.h).
#include "tun_rig.h"

#include <QScopeGuard>
#include <csignal>
#include <memory>

using namespace tamrik;
using namespace tamrik::tunrig;
using json = nlohmann::ordered_json;

namespace {
constexpr int skipped = 77; // ctest's skip code for this test
}

class TestTun : public QObject {
    Q_OBJECT

    std::unique_ptr<Network> net;
    QTemporaryDir engineDir;
    QString support;
    int supports = 0;

    // A support folder of its own for each app's history.
    QString freshSupport() {
        const QString dir = engineDir.filePath(QString("support-%1").arg(++supports));
        QDir().mkpath(dir);
        return dir;
    }
    qint64 enginePid() const { return readAll(support + "/core.pid").trimmed().toLongLong(); }

    // Connected: the adapter, its routes and rules in place, and a plain request goes
    // through the adapter and the tunnel.
    void verifyTunnelled(const char* when) {
        const int before = net->tunnelled();
        QVERIFY2(net->adapterThere(), when);
        QVERIFY2(net->rules("-4").contains("not from all fwmark 0x746d lookup 29805"),
                 qPrintable(net->rules("-4")));
        QVERIFY2(net->rules("-4").contains("lookup main suppress_prefixlength 0"),
                 qPrintable(net->rules("-4")));
        QVERIFY2(net->adapterRoutes().contains("default dev Tamrik table 29805"),
                 qPrintable(net->adapterRoutes()));
        QCOMPARE(net->fetch(), QString("hello through whatever way"));
        QVERIFY2(QTest::qWaitFor([&] { return net->tunnelled() > before; }, 5000),
                 "the tunnel server's access log does not show the request");
    }
    // Nothing of TUN mode left, and the origin answers directly, past the tunnel.
    void verifyDirect(const char* when) {
        QVERIFY2(!net->adapterThere(), when);
        QVERIFY2(!net->ourRulesThere(), qPrintable(net->rules("-4")));
        QVERIFY2(!net->rules("-6").contains("fwmark 0x746d"), qPrintable(net->rules("-6")));
        QVERIFY2(!net->adapterRoutes().contains("Tamrik"), qPrintable(net->adapterRoutes()));
        const int before = net->tunnelled();
        QCOMPARE(net->fetch(), QString("hello through whatever way"));
        QTest::qWait(200);
        QCOMPARE(net->tunnelled(), before);
    }

private slots:
    void initTestCase() {
        net = std::make_unique<Network>();
        const QString engine = qEnvironmentVariable("TAMRIK_TUN_ENGINE");
        QVERIFY2(QFileInfo(engine).isExecutable(), qPrintable("no engine at " + engine));
        const QString why = net->make(engine);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QVERIFY(writeAll(net->dir.filePath("service.json"), net->serviceConfig().toUtf8()));
        // The engine as it is installed: a file of its own in the app's folder.
        QVERIFY(QFile::copy(engine, engineDir.filePath("xray")));
        QVERIFY(QFile::setPermissions(engineDir.filePath("xray"),
                                      QFile::permissions(engine) | QFile::ExeOwner));
        QCOMPARE(net->fetch(), QString("hello through whatever way"));
        QCOMPARE(net->tunnelled(), 0);
    }
    void cleanupTestCase() {
        if (!support.isEmpty() && enginePid() > 0 && running(enginePid()))
            ::kill(pid_t(enginePid()), SIGKILL);
        net.reset();
    }
    void cleanup() {
        // An engine a failed check left behind goes before the next case.
        if (!support.isEmpty() && enginePid() > 0 && running(enginePid()))
            ::kill(pid_t(enginePid()), SIGKILL);
    }

    // Connect, disconnect, connect again: in TUN mode the whole namespace goes through the
    // tunnel; after the stop the adapter and everything routed into it are gone.
    void connectAndDisconnect() {
        support = freshSupport();
        App app(*net, support, engineDir.path());
        for (const char* round : {"first connect", "second connect"}) {
            QCOMPARE(app.ask("start"), QString("ok"));
            QCOMPARE(app.ask("state"), QString("started"));
            verifyTunnelled(round);
            // The configuration the engine runs has the TUN inbound and no HTTP one.
            const auto written = json::parse(readAll(support + "/config.json").toStdString());
            QCOMPARE(written["inbounds"].back().value("tag", ""), std::string("tun"));
            QCOMPARE(app.ask("stop"), QString("ok"));
            QCOMPARE(app.ask("state"), QString("stopped"));
            verifyDirect(round);
            QVERIFY(!QFile::exists(support + "/core.pid"));
        }
    }

    // The engine killed while connected: its adapter goes with it and the core takes the
    // rules back at once, so nothing leads into a tunnel that is no more.
    void engineKilled() {
        support = freshSupport();
        App app(*net, support, engineDir.path());
        QCOMPARE(app.ask("start"), QString("ok"));
        verifyTunnelled("connected");
        const qint64 engine = enginePid();
        QVERIFY(running(engine));
        ::kill(pid_t(engine), SIGKILL);
        QVERIFY2(QTest::qWaitFor([&] { return !net->ourRulesThere() && !net->adapterThere(); },
                                 3000),
                 qPrintable(net->rules("-4")));
        QCOMPARE(app.ask("state"), QString("stopped"));
        verifyDirect("after the engine was killed");
    }

    // The app killed while connected: the engine goes on carrying everything, and the next
    // run adopts it and can stop it, which leaves nothing behind.
    void appKilledEngineAdopted() {
        support = freshSupport();
        auto first = std::make_unique<App>(*net, support, engineDir.path());
        QCOMPARE(first->ask("start"), QString("ok"));
        const qint64 engine = enginePid();
        first->kill();
        first.reset();
        QVERIFY(running(engine));
        verifyTunnelled("after the app was killed");

        App second(*net, support, engineDir.path());
        QCOMPARE(second.ask("state"), QString("started"));
        QCOMPARE(enginePid(), engine);
        verifyTunnelled("adopted");
        QCOMPARE(second.ask("stop"), QString("ok"));
        QVERIFY(QTest::qWaitFor([&] { return !running(engine); }, 5000));
        verifyDirect("after the adopted engine was stopped");
    }

    // What keeps TUN mode from working is said in the user's words before anything runs,
    // and nothing is left behind: no engine, no rules, no configuration written.
    void obstacles_data() {
        QTest::addColumn<QStringList>("before"); // run ahead of the app inside the namespace
        QTest::addColumn<QStringList>("after");  // the app's own extra arguments
        QTest::addColumn<bool>("nameTaken");
        QTest::addColumn<QString>("reason");
        QTest::newRow("the adapter's name taken by another program's")
            << QStringList{} << QStringList{} << true
            << "Сетевой адаптер с именем Tamrik уже есть в системе";
        QTest::newRow("no /dev/net/tun") << QStringList{} << QStringList{"--hide-tun"} << false
                                         << "В системе нет устройства /dev/net/tun";
        QTest::newRow("no CAP_NET_ADMIN")
            << QStringList{"setpriv", "--inh-caps=-net_admin", "--bounding-set=-net_admin", "--"}
            << QStringList{} << false << "У Тамрика нет права CAP_NET_ADMIN";
    }
    void obstacles() {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(bool, nameTaken);
        QFETCH(QString, reason);
        if (nameTaken)
            QCOMPARE(runTool("ip", {"-n", net->client, "tuntap", "add", "dev", adapter, "mode",
                                    "tun"})
                         .code,
                     0);
        const auto removeTaken = qScopeGuard([&] {
            if (nameTaken)
                runTool("ip", {"-n", net->client, "link", "delete", adapter});
        });
        support = freshSupport();
        App app(*net, support, engineDir.path(), before, after);
        const QString said = app.ask("start");
        QVERIFY2(said.startsWith("error: " + reason), qPrintable(said));
        QCOMPARE(app.ask("state"), QString("stopped"));
        QVERIFY(!QFile::exists(support + "/core.pid"));
        QVERIFY(!QFile::exists(support + "/config.json"));
        QVERIFY2(!net->ourRulesThere(), qPrintable(net->rules("-4")));
        // Somebody else's adapter of that name is left as it was.
        QCOMPARE(net->adapterThere(), nameTaken);
        const int through = net->tunnelled();
        QCOMPARE(net->fetch(), QString("hello through whatever way"));
        QCOMPARE(net->tunnelled(), through);
    }
};

int main(int argc, char** argv) {
    if (argc >= 5 && std::strcmp(argv[1], "--app") == 0)
        return appMode(argc, argv);
    QCoreApplication app(argc, argv);
    if (const QString why = missingHere(); !why.isEmpty()) {
        std::printf("SKIP: %s\n", why.toUtf8().constData());
        return skipped;
    }
    TestTun test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_tun.moc"
