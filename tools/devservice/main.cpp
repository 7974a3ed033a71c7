// tamrik-devservice: the service's API on loopback over HTTPS, with a throw-away CA of its
// own, so the app runs against it on one machine.
//
//   tamrik-devservice --state DIR [--port 8443] [--host 127.0.0.1]
//
// On first start it makes DIR/ca.pem (the CA a development build may trust through
// TAMRIK_DEV_CA) and the server certificate, and prints where they are. POST /dev/<token>
// changes an account's state by hand (see service.h). DIR/tunnel.json, when present, names
// the tunnel server the engine configurations reach (see service.h).

#include "service.h"

#include <QAbstractHttpServer>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <cstdio>

using namespace devservice;

namespace {

// Prints the text to stderr and ends the process with status 1. Since it does not return, callers
// carry on after a failed check without an error path of their own.
[[noreturn]] void fail(const QString& text) {
    std::fprintf(stderr, "tamrik-devservice: %s\n", qPrintable(text));
    std::exit(1);
}

// Runs one openssl command and blocks until it ends: up to 10 seconds to start and 60 to finish. A
// crash, a timeout or a nonzero exit code ends the program, so a step in makeCertificates may
// count on the files of the step before. The message names the subcommand, as in "openssl genpkey
// failed"; openssl's own errors pass through to stderr.
void openssl(const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral("openssl"), args);
    if (!p.waitForStarted(10000) || !p.waitForFinished(60000) ||
        p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        fail(QStringLiteral("openssl %1 failed").arg(args.value(0)));
}

// A CA of this state folder and a server certificate for the host it signs, made once.
void makeCertificates(const QString& dir, const QString& host) {
    const QString ca = dir + "/ca.pem", caKey = dir + "/ca.key", cert = dir + "/server.pem",
                  key = dir + "/server.key";
    // The four files belong together: the server certificate is signed with ca.key and matches
    // server.key. If one is missing, the whole set is made anew, and an app that was given the
    // earlier ca.pem needs the new one.
    if (QFile::exists(ca) && QFile::exists(caKey) && QFile::exists(cert) && QFile::exists(key))
        return;
    // Work happens in a subfolder of the state folder, so the moves below stay on one file system.
    // The folder removes itself on return, and the request, the extension file and the serial file
    // go with it.
    QTemporaryDir tmp(dir + "/.certs-XXXXXX");
    if (!tmp.isValid())
        fail(QStringLiteral("cannot write to %1").arg(dir));
    const QString t = tmp.path();
    const bool ip = !QHostAddress(host).isNull();
    QString san = QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1");
    if (host != u"localhost" && host != u"127.0.0.1")
        san += (ip ? QStringLiteral(",IP:") : QStringLiteral(",DNS:")) + host;
    QFile ext(t + "/ext.cnf");
    if (!ext.open(QIODevice::WriteOnly))
        fail(QStringLiteral("cannot write to %1").arg(t));
    ext.write(
        "basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature,keyEncipherment\n"
        "extendedKeyUsage=serverAuth\n" +
        san.toUtf8() + "\n");
    // Closing flushes the text to disk; openssl reads this file by its path further down.
    ext.close();
    const QStringList ec = {"-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256"};
    openssl(QStringList{"genpkey"} + ec + QStringList{"-out", t + "/ca.key"});
    openssl({"req", "-new", "-x509", "-key", t + "/ca.key", "-subj", "/CN=Tamrik development CA",
             "-days", "825", "-addext", "keyUsage=critical,keyCertSign,cRLSign", "-out",
             t + "/ca.pem"});
    openssl(QStringList{"genpkey"} + ec + QStringList{"-out", t + "/server.key"});
    openssl({"req", "-new", "-key", t + "/server.key", "-subj", "/CN=" + host, "-out",
             t + "/server.csr"});
    // The extensions come from ext.cnf because openssl x509 -req does not take them from the
    // request by default. Without the file the certificate would lack the subjectAltName entries
    // that clients check the host against.
    openssl({"x509", "-req", "-in", t + "/server.csr", "-CA", t + "/ca.pem", "-CAkey",
             t + "/ca.key", "-CAcreateserial", "-days", "825", "-extfile", t + "/ext.cnf", "-out",
             t + "/server.pem"});
    // QFile::rename does not replace an existing file, hence the remove first. In a fresh folder
    // server.pem arrives last, so a move cut short leaves the set incomplete and the next start
    // makes it again.
    for (const QString name : {"ca.key", "server.key", "ca.pem", "server.pem"}) {
        QFile::remove(dir + "/" + name);
        if (!QFile::rename(t + "/" + name, dir + "/" + name))
            fail(QStringLiteral("cannot move %1 into %2").arg(name, dir));
        if (name.endsWith(u".key"))
            QFile::setPermissions(dir + "/" + name,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1").arg(path));
    return f.readAll();
}

// Turns Qt's method value into the text that Service compares with "GET" and "POST", and that the
// request log prints.
QByteArray methodName(QHttpServerRequest::Method m) {
    switch (m) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    default:
        return "OTHER";
    }
}

// Bridges Qt's HTTP server and Service: it copies a request into the plain Request struct, lets
// Service::handle decide, and writes the Response back to the socket. Service thus needs no
// knowledge of sockets or TLS.
class Http : public QAbstractHttpServer {
public:
    // Not owned. handleRequest uses it without a null check, so it must be set before the event
    // loop starts delivering requests.
    Service* service = nullptr;

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
        Request r;
        r.method = methodName(request.method());
        r.path = request.url().path();
        r.query = QUrlQuery(request.url());
        r.body = request.body();
        Response resp;
        // The JSON library throws when a field has another type than the one asked for. Caught
        // here, that becomes a 500 for one request instead of an exception running through Qt's
        // event loop, which does not support it.
        try {
            resp = service->handle(r);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "tamrik-devservice: %s\n", e.what());
            resp = refuse(500, QStringLiteral("Ошибка сервиса разработки"));
        }
        // Paths carry the account token: the log shows the operation only.
        const QString shown = r.path.section(u'/', 0, r.path.startsWith(u"/app/") ? 2 : 1);
        // For /app/info/TOKEN the log shows "/app/info", and for /sub/TOKEN it shows "/sub".
        std::fprintf(stderr, "%s %s -> %d\n", r.method.constData(), qPrintable(shown), resp.status);
        QHttpServerResponder responder = makeResponder(request, socket);
        responder.writeStatusLine(QHttpServerResponder::StatusCode(resp.status));
        // Service clears the content type for its 204 reply, which has no body to describe.
        if (!resp.contentType.isEmpty())
            responder.writeHeader("Content-Type", resp.contentType);
        // The size is counted in bytes of the encoded body, not in characters; Cyrillic text takes
        // two bytes a letter in UTF-8.
        responder.writeHeader("Content-Length", QByteArray::number(resp.body.size()));
        for (const auto& [k, v] : resp.headers)
            responder.writeHeader(k, v);
        responder.writeBody(resp.body);
        return true;
    }
    // Nothing is left for this handler, since handleRequest returns true for whatever it gets.
    void missingHandler(const QHttpServerRequest&, QTcpSocket*) override {}
};

} // namespace

// The order of the steps matters: certificates exist before TLS is set up, TLS is set up before
// listening, and the port is known before Settings, because the origin in links contains it.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tamrik-devservice"));
    QCommandLineParser cli;
    cli.setApplicationDescription(
        QStringLiteral("The service's API on loopback, for development and tests."));
    cli.addHelpOption();
    cli.addOption({"state", "State folder: certificates and accounts.", "dir", "devservice-state"});
    cli.addOption({"port", "HTTPS port (0: any free one).", "port", "8443"});
    cli.addOption(
        {"host", "Host name or address to listen on and put in links.", "host", "127.0.0.1"});
    cli.addOption(
        {"support-reply-ms", "Support answers a chat message after this long.", "ms", "1500"});
    cli.addOption({"trial-days", "Length of the free trial.", "days", "7"});
    cli.addOption(
        {"payment-confirm-ms", "A payment mark is confirmed after this long.", "ms", "60000"});
    cli.process(app);

    // Made absolute so that the paths printed below work from another working directory too.
    const QString dir = QDir(cli.value("state")).absolutePath();
    if (!QDir().mkpath(dir))
        fail(QStringLiteral("cannot make %1").arg(dir));
    const QString host = cli.value("host");
    makeCertificates(dir, host);

    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(readAll(dir + "/server.pem"), QSsl::Pem));
    tls.setPrivateKey(QSslKey(readAll(dir + "/server.key"), QSsl::Ec, QSsl::Pem));
    // The server asks clients for no certificate; accounts are told apart by the token in the
    // path.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);

    Http http;
    http.sslSetup(tls);
    const QHostAddress address =
        host == u"localhost" ? QHostAddress(QHostAddress::LocalHost) : QHostAddress(host);
    if (address.isNull())
        fail(QStringLiteral("--host must be an address or localhost"));
    // Returns the port really bound. With --port 0 the system picks one, and that number, not the
    // 0, goes into the origin.
    const quint16 port = http.listen(address, quint16(cli.value("port").toUInt()));
    if (port == 0)
        fail(QStringLiteral("cannot listen on %1:%2").arg(host, cli.value("port")));

    Settings settings;
    settings.stateDir = dir;
    settings.origin = QStringLiteral("https://%1:%2").arg(host).arg(port);
    settings.supportReplyMs = cli.value("support-reply-ms").toInt();
    settings.trialDays = cli.value("trial-days").toInt();
    settings.paymentConfirmMs = cli.value("payment-confirm-ms").toInt();
    Service service(settings);
    // Connections are served from the event loop, so no request can reach Http between listen
    // above and this line.
    http.service = &service;

    std::printf("service %s\n", qPrintable(settings.origin));
    std::printf("ca %s\n", qPrintable(dir + "/ca.pem"));
    std::printf("state %s\n", qPrintable(dir + "/state.json"));
    std::printf("build the app with -DTAMRIK_SERVICE_URL=%s -DTAMRIK_CHECK_URL=%s/generate_204 "
                "-DTAMRIK_DEV_CA=%s\n",
                qPrintable(settings.origin), qPrintable(settings.origin),
                qPrintable(dir + "/ca.pem"));
    // Stdout is fully buffered when it is a pipe. Without the flush, a parent process waiting for
    // these lines would not see them while exec runs.
    std::fflush(stdout);
    return app.exec();
}
