// TUN mode on Linux, as root, inside two network namespaces the test makes and removes:
// a client one, where the app's core and the engine run, and an "internet" one, with an
// HTTP origin and the tunnel server (the engine as a VLESS server over TLS, its keys and
// certificate made here), joined by a pair of virtual Ethernet links. Neither namespace has
// a route out to the machine's own network.
//
// The core runs as an app of its own (this program with --app, inside the client
// namespace), so that it can be killed as the app would be; it takes commands on its
// standard input ("start", "stop", "state") and answers one line each.
#include "base/error.h"
#include "base/support_dir.h"
#include "core/desktop_core.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/mount.h>
#include <unistd.h>

using namespace tamrik;
using json = nlohmann::ordered_json;

namespace {

constexpr int skipped = 77; // ctest's skip code for this test

// The internet namespace's addresses: the origin and the tunnel server each on an address
// of their own, reached from the client by its default route, as on the internet.
const QString originAddress = "203.0.113.80";
const QString serverAddress = "198.51.100.1";
const QString origin = "http://" + originAddress + ":8080/hello.txt";
const QString adapter = "Tamrik";

// ---- the app: the core, driven line by line -------------------------------------------

QCoro::Task<> answer(DesktopCore* core, QString command, QString configFile) {
    QString reply;
    try {
        if (command == "start") {
            QFile f(configFile);
            if (!f.open(QIODevice::ReadOnly))
                throw AppError("no configuration at " + configFile);
            co_await core->start(QString::fromUtf8(f.readAll()));
            reply = "ok";
        } else if (command == "stop") {
            co_await core->stop();
            reply = "ok";
        } else if (command == "state") {
            const CoreState s = co_await core->state();
            reply = s == CoreState::started    ? "started"
                    : s == CoreState::starting ? "starting"
                                               : "stopped";
        } else {
            reply = "error: unknown command " + command;
        }
    } catch (const std::exception& e) {
        reply = "error: " + errorMessage(e);
    }
    std::printf("= %s\n", reply.toUtf8().constData());
    std::fflush(stdout);
}

// --app SUPPORT ENGINE_DIR CONFIG [--hide-tun]
int appMode(int argc, char** argv) {
    if (argc >= 6 && std::strcmp(argv[5], "--hide-tun") == 0) {
        // A system without the TUN device: /dev/net empty in a mount namespace of our own.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", "/dev/net", "tmpfs", 0, nullptr) != 0) {
            std::perror("hiding /dev/net/tun");
            return 1;
        }
    }
    QCoreApplication app(argc, argv);
    setSupportDirOverride(QString::fromLocal8Bit(argv[2]));
    DesktopCore::Options options;
    options.engineDir = QString::fromLocal8Bit(argv[3]);
    options.system = System::native; // the mode by the rights: root's is TUN mode
    auto* core = new DesktopCore(options);
    const QString configFile = QString::fromLocal8Bit(argv[4]);
    QFile in;
    in.open(stdin, QIODevice::ReadOnly);
    QSocketNotifier notifier(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        const QByteArray line = in.readLine();
        if (line.isEmpty()) {
            notifier.setEnabled(false); // the test went away: stay, as an app would
            return;
        }
        answer(core, QString::fromUtf8(line).trimmed(), configFile);
    });
    return app.exec();
}

// ---- the test's side --------------------------------------------------------------------

struct Run {
    int code = -1;
    QString out;
    QString err;
};

Run runTool(const QString& program, const QStringList& args, int timeoutMs = 20000) {
    QProcess p;
    p.start(program, args);
    Run r;
    if (!p.waitForStarted(5000)) {
        r.err = "cannot start " + program;
        return r;
    }
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(2000);
        r.err = program + " did not end";
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

bool running(qint64 pid) {
    QFile f(QString("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray stat = f.readAll();
    const qsizetype close = stat.lastIndexOf(')');
    return close > 0 && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Why this machine cannot run the test, or empty.
QString missingHere() {
    if (::geteuid() != 0)
        return "not root: network namespaces and TUN mode need root";
    const QString engine = qEnvironmentVariable("TAMRIK_TUN_ENGINE");
    if (engine.isEmpty() || !QFileInfo(engine).isExecutable())
        return "no engine (TAMRIK_TUN_ENGINE names none)";
    const QString probe = QString("tamrik-probe-%1").arg(::getpid());
    if (runTool("ip", {"netns", "add", probe}).code != 0)
        return "no `ip netns` here";
    runTool("ip", {"netns", "delete", probe});
    return {};
}

// The two namespaces, their link, the origin and the tunnel server; all gone with it.
class Network {
public:
    Network() {
        const QString id = QString::number(::getpid());
        client = "tamrik-c" + id;
        internet = "tamrik-i" + id;
    }
    ~Network() {
        for (QProcess* p : {&originServer, &tunnelServer}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(3000);
            }
        }
        runTool("ip", {"netns", "delete", client});
        runTool("ip", {"netns", "delete", internet});
    }

    // Makes everything; an empty answer when it all came up, else what failed.
    QString make(const QString& engine) {
        if (!dir.isValid())
            return "no temporary folder";
        const QString cIf = "tmk" + QString::number(::getpid()) + "c";
        const QString iIf = "tmk" + QString::number(::getpid()) + "i";
        const QList<QStringList> steps = {
            {"netns", "add", client},
            {"netns", "add", internet},
            {"link", "add", cIf, "netns", client, "type", "veth", "peer", "name", iIf, "netns",
             internet},
            {"-n", client, "link", "set", "lo", "up"},
            {"-n", internet, "link", "set", "lo", "up"},
            {"-n", client, "address", "add", "10.200.0.1/24", "dev", cIf},
            {"-n", internet, "address", "add", "10.200.0.2/24", "dev", iIf},
            {"-n", client, "link", "set", cIf, "up"},
            {"-n", internet, "link", "set", iIf, "up"},
            {"-n", internet, "address", "add", originAddress + "/32", "dev", "lo"},
            {"-n", internet, "address", "add", serverAddress + "/32", "dev", "lo"},
            // The client's way "out" leads into the internet namespace and ends there.
            {"-n", client, "route", "add", "default", "via", "10.200.0.2"},
        };
        for (const QStringList& step : steps) {
            const Run r = runTool("ip", step);
            if (r.code != 0)
                return "ip " + step.join(' ') + ": " + r.err;
        }
        // The reverse-path check desktops have (loose: a reply must come in where some route
        // leads back).
        for (const QString& key : {"net.ipv4.conf.all.rp_filter", "net.ipv4.conf.default.rp_filter"}) {
            const Run r = runTool("ip", {"netns", "exec", client, "sysctl", "-w", key + "=2"});
            if (r.code != 0)
                return "sysctl " + key + ": " + r.err;
        }
        if (QString why = makeKeys(); !why.isEmpty())
            return why;

        QDir().mkpath(dir.filePath("www"));
        writeAll(dir.filePath("www/hello.txt"), "hello through whatever way\n");
        originServer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        originServer.start("ip", {"netns", "exec", internet, "python3", "-m", "http.server",
                                  "--bind", originAddress, "--directory", dir.filePath("www"),
                                  "8080"});
        originServer.setStandardOutputFile(QProcess::nullDevice());

        const json serverConfig = {
            {"log", {{"access", accessLog().toStdString()}, {"loglevel", "warning"}}},
            {"inbounds",
             {{{"listen", serverAddress.toStdString()},
               {"port", 8443},
               {"protocol", "vless"},
               {"settings", {{"clients", {{{"id", uuid.toStdString()}}}}, {"decryption", "none"}}},
               {"streamSettings",
                {{"network", "tcp"},
                 {"security", "tls"},
                 {"tlsSettings",
                  {{"certificates",
                    {{{"certificateFile", dir.filePath("server.pem").toStdString()},
                      {"keyFile", dir.filePath("server.key").toStdString()}}}}}}}}}}},
            {"outbounds", {{{"protocol", "freedom"}}}}};
        writeAll(dir.filePath("server.json"), QByteArray::fromStdString(serverConfig.dump()));
        tunnelServer.setProcessChannelMode(QProcess::MergedChannels);
        tunnelServer.setStandardOutputFile(dir.filePath("server.out"));
        tunnelServer.start("ip", {"netns", "exec", internet, engine, "run", "-c",
                                  dir.filePath("server.json")});

        // Both answer before the test goes on.
        const bool up = QTest::qWaitFor(
            [&] {
                return runTool("ip", {"netns", "exec", internet, "curl", "-s", "-m", "1", "-o",
                                      "/dev/null", origin})
                               .code == 0 &&
                       runTool("ip", {"netns", "exec", internet, "curl", "-s", "-m", "1", "-o",
                                      "/dev/null", "-k", "https://" + serverAddress + ":8443/"})
                               .code != 7; // 7: nothing listens yet
            },
            15000);
        if (!up)
            return "the origin or the tunnel server did not come up: " +
                   QString::fromUtf8(readAll(dir.filePath("server.out")));
        return {};
    }

    // The service's configuration for this client: one VLESS outbound over TLS to the
    // tunnel server, verified against the test's own CA.
    QString serviceConfig() const {
        const json config = {
            {"log", {{"loglevel", "warning"}}},
            {"outbounds",
             {{{"protocol", "vless"},
               {"tag", "proxy"},
               {"settings",
                {{"vnext",
                  {{{"address", serverAddress.toStdString()},
                    {"port", 8443},
                    {"users", {{{"id", uuid.toStdString()}, {"encryption", "none"}}}}}}}}},
               {"streamSettings",
                {{"network", "tcp"},
                 {"security", "tls"},
                 {"tlsSettings",
                  {{"serverName", "tunnel.test"},
                   {"certificates",
                    {{{"usage", "verify"},
                      {"certificateFile", dir.filePath("ca.pem").toStdString()}}}}}}}}}}}};
        return QString::fromStdString(config.dump());
    }

    QString accessLog() const { return dir.filePath("access.log"); }
    // How many requests the tunnel server carried to the origin.
    int tunnelled() const {
        return QString::fromUtf8(readAll(accessLog())).count("accepted tcp:" + originAddress);
    }

    // What the client namespace says: the adapter, its rules.
    bool adapterThere() const {
        return runTool("ip", {"-n", client, "link", "show", adapter}).code == 0;
    }
    QString rules(const QString& family) const {
        return runTool("ip", {"-n", client, family, "rule", "show"}).out;
    }
    bool ourRulesThere() const {
        return rules("-4").contains("fwmark 0x746d") ||
               rules("-4").contains("suppress_prefixlength");
    }
    QString adapterRoutes() const {
        return runTool("ip", {"-n", client, "route", "show", "table", "all"}).out;
    }
    // A plain request from the client namespace: what came back, or the failure.
    QString fetch() const {
        const Run r = runTool("ip", {"netns", "exec", client, "curl", "-sS", "-m", "5", origin});
        return r.code == 0 ? r.out.trimmed() : "curl " + QString::number(r.code) + ": " + r.err;
    }

    QString client;
    QString internet;
    QTemporaryDir dir;
    QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);

private:
    QString makeKeys() {
        const QString ca = dir.filePath("ca");
        const QString server = dir.filePath("server");
        writeAll(dir.filePath("ext"), "subjectAltName=DNS:tunnel.test\n");
        const QList<QStringList> steps = {
            {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
             "-nodes", "-keyout", ca + ".key", "-out", ca + ".pem", "-days", "2", "-subj",
             "/CN=Tamrik test CA"},
            {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
             "-keyout", server + ".key", "-out", server + ".csr", "-subj", "/CN=tunnel.test"},
            {"x509", "-req", "-in", server + ".csr", "-CA", ca + ".pem", "-CAkey", ca + ".key",
             "-CAcreateserial", "-out", server + ".pem", "-days", "2", "-extfile",
             dir.filePath("ext")},
        };
        for (const QStringList& step : steps) {
            const Run r = runTool("openssl", step);
            if (r.code != 0)
                return "openssl " + step.first() + ": " + r.err;
        }
        return {};
    }

    QProcess originServer;
    QProcess tunnelServer;
};

// One run of the app inside the client namespace.
class App {
public:
    App(const Network& net, const QString& support, const QString& engineDir,
        const QStringList& before = {}, const QStringList& after = {}) {
        proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proc.start("ip", QStringList{"netns", "exec", net.client} + before +
                             QStringList{QCoreApplication::applicationFilePath(), "--app",
                                         support, engineDir, net.dir.filePath("service.json")} +
                             after);
    }
    ~App() {
        if (proc.state() != QProcess::NotRunning) {
            proc.kill();
            proc.waitForFinished(3000);
        }
    }
    // Sends a command; its one-line answer.
    QString ask(const QString& command, int timeoutMs = 30000) {
        proc.write(command.toUtf8() + "\n");
        // Answers begin with "= "; any other line is passed on as the app's own output.
        QString line;
        const bool answered = QTest::qWaitFor(
            [&] {
                buffer += proc.readAllStandardOutput();
                for (qsizetype end; (end = buffer.indexOf('\n')) >= 0;) {
                    const QByteArray got = buffer.left(end);
                    buffer.remove(0, end + 1);
                    if (got.startsWith("= ")) {
                        line = QString::fromUtf8(got.mid(2));
                        return true;
                    }
                    qInfo("app: %s", got.constData());
                }
                return proc.state() == QProcess::NotRunning;
            },
            timeoutMs);
        if (!answered || line.isNull())
            return proc.state() == QProcess::NotRunning
                       ? QString("no answer: the app ended with %1").arg(proc.exitCode())
                       : QString("no answer");
        return line;
    }
    void kill() {
        proc.kill();
        proc.waitForFinished(5000);
    }

private:
    QProcess proc;
    QByteArray buffer;
};

} // namespace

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
