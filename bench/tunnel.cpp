// tunnel: a 100 MB download and 200 small requests through the tunnel as the app starts
// it (its core writes the configuration: the service's with its HTTP inbound, proxy mode)
// against the same engine started by hand with the service's configuration and a plain
// HTTP inbound, interleaved round by round. Beside the ratio, for scale: the same transfers
// straight to the origin, and, where the run is root, through TUN mode.
//
//   bench_tunnel ENGINE
//
// As root the origin and the tunnel server (the engine as a VLESS server over TLS) run in
// a network namespace of their own and everything else in a client one (tests/tun's rig);
// otherwise all of it runs on 127.0.0.1 and TUN mode is left out.
#include "tun_rig.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <csignal>
#include <memory>
#include <QTcpServer>
#include <algorithm>
#include <cstdio>

using namespace tamrik;
using namespace tamrik::tunrig;

namespace {

constexpr int rounds = 3;
constexpr qint64 bigBytes = 100 * 1000 * 1000;
constexpr int smallRequests = 200;

// A failure ends the run through main, so that what it started is ended on the way.
struct Failure {
    QString why;
};
[[noreturn]] void fail(const QString& why) {
    throw Failure{why};
}

int openPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// Seconds for the big download and the small requests, one after the other; through the
// HTTP proxy at the port, or (0) as the client's place routes them.
// A failure ends the run, unless `failed` takes its words (TUN mode, beside the figure).
double transfer(const Network& net, int proxyPort, QString* failed = nullptr) {
    QStringList proxy;
    if (proxyPort)
        proxy = {"-x", QString("http://127.0.0.1:%1").arg(proxyPort)};
    QStringList small = QStringList{"curl", "-sS", "--fail", "-m", "100"} + proxy;
    for (int i = 0; i < smallRequests; ++i)
        small << "-o" << "/dev/null" << net.url("hello.txt");
    const QStringList big =
        QStringList{"curl", "-sS", "--fail", "-m", "100", "-o", "/dev/null"} + proxy +
        QStringList{net.url("big.bin")};
    QElapsedTimer clock;
    clock.start();
    for (const QStringList& command : {big, small}) {
        const Run r = Network::run(net.inClient(command), 180000);
        if (r.code != 0 && failed) {
            *failed = "curl " + QString::number(r.code) + ": " + r.err.trimmed();
            return 0;
        }
        if (r.code != 0)
            fail(net.inClient(command).mid(0, 12).join(' ') + "…: " + QString::number(r.code) +
                 ": " + r.err);
    }
    return clock.nsecsElapsed() / 1e9;
}

QString seconds(double s) {
    return QString::number(s, 'f', 2) + " s";
}

} // namespace

int measure(int argc, char** argv) {
    if (argc < 2)
        fail("usage: bench_tunnel ENGINE");
    const QString engine = QString::fromLocal8Bit(argv[1]);
    if (!QFileInfo(engine).isExecutable())
        fail("no engine at " + engine);
    qputenv("TAMRIK_TUN_ENGINE", engine.toLocal8Bit());
    Network net(missingHere().isEmpty()); // root, with network namespaces
    if (const QString why = net.make(engine); !why.isEmpty())
        fail(why);
    if (!net.serve("big.bin", bigBytes))
        fail("cannot write the origin's file");
    const QString service = net.serviceConfig();
    writeAll(net.dir.filePath("service.json"), service.toUtf8());

    QTemporaryDir engineDir;
    if (!QFile::copy(engine, engineDir.filePath("xray")))
        fail("cannot copy the engine");
    QFile::setPermissions(engineDir.filePath("xray"), QFile::permissions(engine));

    // The app, in proxy mode whatever its rights.
    const QString proxySupport = engineDir.filePath("proxy-support");
    const QString tunSupport = engineDir.filePath("tun-support");
    QDir().mkpath(proxySupport);
    QDir().mkpath(tunSupport);
    // Whatever way the run ends, the engines the apps started end with it.
    const auto endEngines = qScopeGuard([&] {
        for (const QString& support : {proxySupport, tunSupport}) {
            const qint64 pid = readAll(support + "/core.pid").trimmed().toLongLong();
            if (pid > 0 && running(pid))
                ::kill(pid_t(pid), SIGKILL);
        }
    });
    App product(net, proxySupport, engineDir.path(), {}, {"--proxy"});
    if (const QString said = product.ask("start"); said != "ok")
        fail("the app's start: " + said);
    const auto written = json::parse(readAll(proxySupport + "/config.json").toStdString());
    const int productPort = written["inbounds"].back().value("port", 0);

    // The bare engine: the service's configuration with a plain HTTP inbound.
    json bare = json::parse(service.toStdString());
    const int barePort = openPort();
    bare["inbounds"] = json::array(
        {{{"protocol", "http"}, {"listen", "127.0.0.1"}, {"port", barePort}, {"settings", json::object()}}});
    writeAll(net.dir.filePath("bare.json"), QByteArray::fromStdString(bare.dump()));
    QProcess bareEngine;
    bareEngine.setStandardOutputFile(QProcess::nullDevice());
    bareEngine.setStandardErrorFile(QProcess::nullDevice());
    const QStringList bareCommand = net.inClient({engine, "run", "-c", net.dir.filePath("bare.json")});
    bareEngine.start(bareCommand.first(), bareCommand.mid(1));
    QTest::qWait(1000);

    // TUN mode, where the run is root: an app of its own, started for each round.
    const bool tun = net.isolated;
    std::unique_ptr<App> tunApp;
    if (tun)
        tunApp = std::make_unique<App>(net, tunSupport, engineDir.path());

    // A warm-up of each way, not counted.
    transfer(net, productPort);
    transfer(net, barePort);
    double productTime = 0, bareTime = 0, directTime = 0, tunTime = 0;
    QString tunFailed;
    for (int round = 0; round < rounds; ++round) {
        // Which of the two goes first alternates, so that neither always follows the other.
        if (round % 2 == 0) {
            productTime += transfer(net, productPort);
            bareTime += transfer(net, barePort);
        } else {
            bareTime += transfer(net, barePort);
            productTime += transfer(net, productPort);
        }
        directTime += transfer(net, 0);
        if (tun) {
            if (const QString said = tunApp->ask("start"); said != "ok")
                fail("the app's start in TUN mode: " + said);
            if (tunFailed.isEmpty())
                tunTime += transfer(net, 0, &tunFailed);
            if (const QString said = tunApp->ask("stop"); said != "ok")
                fail("the app's stop in TUN mode: " + said);
        }
    }
    product.ask("stop");
    bareEngine.kill();
    bareEngine.waitForFinished(3000);

    QString line = QString("tunnel: %1 (1.1)   through the app %2, the bare engine %3, "
                           "straight to the origin %4")
                       .arg(productTime / bareTime, 0, 'f', 2)
                       .arg(seconds(productTime / rounds), seconds(bareTime / rounds),
                            seconds(directTime / rounds));
    if (!tun)
        line += ", TUN mode not run (not root)";
    else if (!tunFailed.isEmpty())
        line += ", TUN mode failed (" + tunFailed + ")";
    else
        line += ", TUN mode " + seconds(tunTime / rounds);
    line += QString(" (each: %1 MB and %2 small requests)").arg(bigBytes / 1000000).arg(smallRequests);
    std::printf("%s\n", line.toUtf8().constData());
    return 0;
}

int main(int argc, char** argv) {
    if (argc >= 5 && std::strcmp(argv[1], "--app") == 0)
        return appMode(argc, argv);
    QCoreApplication app(argc, argv);
    try {
        return measure(argc, argv);
    } catch (const Failure& f) {
        std::fprintf(stderr, "tunnel: %s\n", f.why.toUtf8().constData());
        return 1;
    }
}
