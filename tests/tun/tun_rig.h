#pragma once
// What the TUN test and the tunnel benchmark share: two network namespaces joined by a
// pair of virtual Ethernet links, with an HTTP origin and the tunnel server (the engine as
// a VLESS server over TLS, its CA and certificate made here) in the "internet" one; or,
// for a run without root, the same two on 127.0.0.1. The app's core runs as a program of
// its own (--app), so that it can be killed as the app would be; it takes commands on its
// standard input ("start", "stop", "state") and answers one line each, "= " first.
#include "base/error.h"
#include "base/support_dir.h"
#include "core/desktop_core.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>
#include <sys/mount.h>
#include <unistd.h>

namespace tamrik::tunrig {

using json = nlohmann::ordered_json;

inline const QString adapter = QStringLiteral("Tamrik");

// ---- the app: the core, driven line by line -------------------------------------------

inline QCoro::Task<> answer(DesktopCore* core, QString command, QString configFile) {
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
        reply = "error: " + failureText(e);
    }
    std::printf("= %s\n", reply.toUtf8().constData());
    std::fflush(stdout);
}

// --app SUPPORT ENGINE_DIR CONFIG [--hide-tun | --proxy]
inline int appMode(int argc, char** argv) {
    const char* extra = argc >= 6 ? argv[5] : "";
    if (std::strcmp(extra, "--hide-tun") == 0) {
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
    if (std::strcmp(extra, "--proxy") == 0)
        options.mode = TunnelMode::proxy;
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

inline Run runTool(const QString& program, const QStringList& args, int timeoutMs = 20000) {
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

inline bool running(qint64 pid) {
    QFile f(QString("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray stat = f.readAll();
    const qsizetype close = stat.lastIndexOf(')');
    return close > 0 && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

inline QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Why this machine cannot run the test, or empty.
inline QString missingHere() {
    if (::geteuid() != 0)
        return "not root: network namespaces and TUN mode need root";
    const QString probe = QString("tamrik-probe-%1").arg(::getpid());
    if (runTool("ip", {"netns", "add", probe}).code != 0)
        return "no `ip netns` here";
    runTool("ip", {"netns", "delete", probe});
    return {};
}

// The two namespaces, their link, the origin and the tunnel server; all gone with it.
// Not isolated (a run without root): the origin and the server on 127.0.0.1, and the
// client's commands run as they are.
class Network {
public:
    explicit Network(bool isolated = true) : isolated(isolated) {
        const QString id = QString::number(::getpid());
        if (isolated) {
            client = "tamrik-c" + id;
            internet = "tamrik-i" + id;
        } else {
            originAddress = serverAddress = "127.0.0.1";
            originPort = freePort();
            serverPort = freePort();
        }
    }
    ~Network() {
        for (QProcess* p : {&originServer, &tunnelServer}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(3000);
            }
        }
        if (isolated) {
            runTool("ip", {"netns", "delete", client});
            runTool("ip", {"netns", "delete", internet});
        }
    }

    // A command as it runs in the client's place or in the internet's.
    QStringList inClient(const QStringList& command) const {
        return isolated ? QStringList{"ip", "netns", "exec", client} + command : command;
    }
    QStringList inInternet(const QStringList& command) const {
        return isolated ? QStringList{"ip", "netns", "exec", internet} + command : command;
    }
    static Run run(const QStringList& command, int timeoutMs = 20000) {
        return runTool(command.first(), command.mid(1), timeoutMs);
    }
    QString url(const QString& file) const {
        return QString("http://%1:%2/%3").arg(originAddress).arg(originPort).arg(file);
    }
    // A file of that many bytes at the origin.
    bool serve(const QString& name, qint64 size) {
        QFile f(dir.filePath("www/" + name));
        return f.open(QIODevice::WriteOnly) && f.resize(size);
    }

    // Makes everything; an empty answer when it all came up, else what failed.
    QString make(const QString& engine) {
        if (!dir.isValid())
            return "no temporary folder";
        if (isolated) {
            if (QString why = makeNamespaces(); !why.isEmpty())
                return why;
        }
        if (QString why = makeKeys(); !why.isEmpty())
            return why;

        QDir().mkpath(dir.filePath("www"));
        writeAll(dir.filePath("www/hello.txt"), "hello through whatever way\n");
        // Quiet: the origin's lines would fill the output of a benchmark.
        originServer.setStandardOutputFile(QProcess::nullDevice());
        originServer.setStandardErrorFile(QProcess::nullDevice());
        const QStringList originCommand =
            inInternet({"python3", "-m", "http.server", "--bind", originAddress, "--directory",
                        dir.filePath("www"), QString::number(originPort)});
        originServer.start(originCommand.first(), originCommand.mid(1));
        return startServer(engine);
    }

private:
    QString makeNamespaces() {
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
        return {};
    }

    static int freePort() {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        return server.serverPort();
    }

    QString startServer(const QString& engine) {

        const json serverConfig = {
            {"log", {{"access", accessLog().toStdString()}, {"loglevel", "warning"}}},
            {"inbounds",
             {{{"listen", serverAddress.toStdString()},
               {"port", serverPort},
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
        const QStringList serverCommand =
            inInternet({engine, "run", "-c", dir.filePath("server.json")});
        tunnelServer.start(serverCommand.first(), serverCommand.mid(1));

        // Both answer before the test goes on.
        const bool up = QTest::qWaitFor(
            [&] {
                return run(inInternet({"curl", "-s", "-m", "1", "-o", "/dev/null",
                                       url("hello.txt")}))
                               .code == 0 &&
                       run(inInternet({"curl", "-s", "-m", "1", "-o", "/dev/null", "-k",
                                       QString("https://%1:%2/").arg(serverAddress).arg(serverPort)}))
                               .code != 7; // 7: nothing listens yet
            },
            15000);
        if (!up)
            return "the origin or the tunnel server did not come up: " +
                   QString::fromUtf8(readAll(dir.filePath("server.out")));
        return {};
    }

public:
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
                    {"port", serverPort},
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
        return QString::fromUtf8(readAll(accessLog()))
            .count(QString("accepted tcp:%1:%2").arg(originAddress).arg(originPort));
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
        const Run r = run(inClient({"curl", "-sS", "-m", "5", url("hello.txt")}));
        return r.code == 0 ? r.out.trimmed() : "curl " + QString::number(r.code) + ": " + r.err;
    }

    const bool isolated;
    QString client;
    QString internet;
    // The internet namespace's addresses: the origin and the tunnel server each on an
    // address of their own, reached from the client by its default route, as on the
    // internet.
    QString originAddress = "203.0.113.80";
    QString serverAddress = "198.51.100.1";
    int originPort = 8080;
    int serverPort = 8443;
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
        const QStringList command =
            net.inClient(before + QStringList{QCoreApplication::applicationFilePath(), "--app",
                                              support, engineDir,
                                              net.dir.filePath("service.json")} +
                         after);
        proc.start(command.first(), command.mid(1));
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

} // namespace tamrik::tunrig
