#pragma once

// The local tunnel server (tunnel_server.py: the real engine serving VLESS over REALITY
// with keys of its own) as a child process of a test, ended with the object. start() gives
// it a work folder and, optionally, the development service's state folder, into which it
// writes tunnel.json, so that the service's configurations reach it:
//
//   tamrik::test::TunnelServer tunnel;
//   QVERIFY2(tunnel.start(dir + "/tunnel", serviceState), qPrintable(tunnel.why));
//   ...
//   const int before = tunnel.carried(origin);   // "127.0.0.1:PORT"
//   ... a request to origin through the engine ...
//   QVERIFY(tunnel.carriedMore(origin, before));
//
// Link tamrik_test_tunnel: it builds the engine and names the script and the engine.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTest>

#ifndef TAMRIK_TUNNEL_SERVER
#error "link tamrik_test_tunnel, which names the tunnel server's script and engine"
#endif

namespace tamrik::test {

// The version the engine prints ("xray version") for the Xray-core release that
// tunnel-engine/go.mod pins: v1.YYMMDD.0 prints as YY.M.D.
inline QString pinnedEngineVersion() {
    QFile mod(QStringLiteral(TAMRIK_ENGINE_GO_MOD));
    if (!mod.open(QIODevice::ReadOnly))
        return QStringLiteral("(no go.mod)");
    const auto m = QRegularExpression(R"(github\.com/xtls/xray-core v1\.(\d\d)(\d\d)(\d\d)\.\d+)")
                       .match(QString::fromUtf8(mod.readAll()));
    if (!m.hasMatch())
        return QStringLiteral("(no pinned release)");
    return QStringLiteral("%1.%2.%3")
        .arg(m.captured(1).toInt())
        .arg(m.captured(2).toInt())
        .arg(m.captured(3).toInt());
}

class TunnelServer {
public:
    int port = 0; // where it serves, on 127.0.0.1
    QString dir;  // its work folder: server.json, tunnel.json, access.log, error.log
    QString why;  // what it said when it did not come up

    TunnelServer() = default;
    TunnelServer(const TunnelServer&) = delete;
    TunnelServer& operator=(const TunnelServer&) = delete;
    ~TunnelServer() { stop(); }

    // True once it serves; otherwise why says what went wrong. The engine is the Linux
    // build of this tree unless another is named.
    bool start(const QString& workDir, const QString& serviceState = {},
               const QString& engine = QStringLiteral(TAMRIK_TUNNEL_ENGINE)) {
        stop();
        dir = workDir;
        QDir().mkpath(dir);
        QStringList args = {QStringLiteral(TAMRIK_TUNNEL_SERVER), "--xray", engine, "--dir", dir};
        if (!serviceState.isEmpty())
            args << "--service-state" << serviceState;
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QStringLiteral("python3"), args);
        while (port == 0 && child.waitForReadyRead(30000)) {
            while (child.canReadLine()) {
                const QString line = QString::fromUtf8(child.readLine()).trimmed();
                if (line.startsWith(QLatin1String("ready ")))
                    port = line.mid(6).toInt();
            }
        }
        if (port == 0) {
            child.waitForFinished(1000);
            why = QString::fromUtf8(child.readAllStandardError()).trimmed();
            if (why.isEmpty())
                why = QStringLiteral("the tunnel server never said it was ready");
            return false;
        }
        return true;
    }

    // The access log's lines so far: one per connection the server carried.
    QString accessLog() const {
        QFile f(dir + "/access.log");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // How many connections to target ("host:port") the log shows carried for the client
    // the server knows.
    int carried(const QString& target) const {
        const QRegularExpression line(QStringLiteral("accepted tcp:%1 \\[tunnel-in >> out\\] "
                                                     "email: user@tunnel")
                                          .arg(QRegularExpression::escape(target)));
        int n = 0;
        for (auto m = line.globalMatch(accessLog()); m.hasNext(); m.next())
            ++n;
        return n;
    }
    // Whether, within a few seconds, the log shows more such connections than before (the
    // engine writes its line once the connection is made).
    bool carriedMore(const QString& target, int before, int withinMs = 5000) const {
        return QTest::qWaitFor([&] { return carried(target) > before; }, withinMs);
    }

    void stop() {
        if (child.state() != QProcess::NotRunning) {
            child.terminate();
            if (!child.waitForFinished(8000)) {
                child.kill();
                child.waitForFinished(2000);
            }
        }
        port = 0;
        why.clear();
    }

private:
    QProcess child;
};

} // namespace tamrik::test
