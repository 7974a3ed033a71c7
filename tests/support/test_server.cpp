/*
 * Answers HTTP/1.1 requests over TLS on the loopback address with replies a test sets in advance,
 * and keeps each parsed request in seen. A connection's bytes collect in its buffer until readFrom
 * can cut out a whole request, which answer then pairs with a reply from choose and writes at
 * once, after a delay or byte by byte. One request per connection is handled at a time: the
 * waiting flag holds later ones in the buffer until the reply is done. Everything runs on the
 * event loop, so the test must keep it spinning, for instance through waitForRequests.
 */
#include "test_server.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>

namespace tamrik::test {

namespace {

QByteArray reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    default:
        return "Status";
    }
}

// A file that cannot be opened ends the test program through qFatal, so callers get no error to
// check.
QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("test server: cannot read %s", qPrintable(path));
    return f.readAll();
}

} // namespace

// The name's case is ignored and the first match wins. A missing header and an empty one both give
// an empty value; hasHeader tells them apart.
QByteArray Request::header(const QByteArray& name) const {
    for (const auto& [k, v] : headers)
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

bool Request::hasHeader(const QByteArray& name) const {
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

Reply Reply::json(int status, QByteArray body) {
    Reply r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

Reply Reply::text(int status, QByteArray body, QByteArray contentType) {
    Reply r;
    r.status = status;
    r.body = std::move(body);
    r.contentType = std::move(contentType);
    return r;
}

// Held by shared pointers inside the socket's signal connections, so code that runs later must
// check that the socket still exists before it touches the raw Conn pointer.
struct TestServer::Conn {
    QPointer<QSslSocket> socket;
    QByteArray buffer;
    int index = 0;
    bool waiting = false; // a request is being answered
};

QString TestServer::caFile() {
    return QStringLiteral(TAMRIK_TEST_CERTS "/ca.pem");
}

TestServer::TestServer(Cert cert, QObject* parent) : QObject(parent), server(new QSslServer(this)) {
    const QString base =
        QStringLiteral(TAMRIK_TEST_CERTS "/") +
        (cert == Cert::trusted ? QStringLiteral("server") : QStringLiteral("other"));
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setLocalCertificate(QSslCertificate(readAll(base + ".pem"), QSsl::Pem));
    conf.setPrivateKey(QSslKey(readAll(base + ".key"), QSsl::Ec, QSsl::Pem));
    conf.setPeerVerifyMode(QSslSocket::VerifyNone); // clients carry no certificate
    server->setSslConfiguration(conf);
    // QSslServer queues a connection after its TLS handshake, so accept takes sockets that are
    // already encrypted.
    connect(server, &QTcpServer::pendingConnectionAvailable, this, &TestServer::accept);
}

TestServer::~TestServer() = default;

bool TestServer::listen() {
    // Port 0 lets the system pick a free one, so port() and origin() are meaningful only after
    // this succeeds.
    return server->listen(QHostAddress::LocalHost, 0);
}

quint16 TestServer::port() const {
    return server->serverPort();
}

QString TestServer::origin() const {
    return QStringLiteral("https://127.0.0.1:%1").arg(port());
}

void TestServer::on(const QByteArray& method, const QByteArray& path, Reply reply) {
    routes[{method, path}] = std::move(reply);
}

void TestServer::setHandler(std::function<Reply(const Request&)> fn) {
    handler = std::move(fn);
}

void TestServer::setReply(Reply reply) {
    fixed = std::make_unique<Reply>(std::move(reply));
}

void TestServer::setKeepAlive(bool ignoreClose) {
    keepAlive = ignoreClose;
}

// Here n is a total over seen, not a number of new requests: with two already recorded, waiting
// for 3 returns after one more.
bool TestServer::waitForRequests(int n, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (seen.size() < n && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return seen.size() >= n;
}

void TestServer::accept() {
    while (server->hasPendingConnections()) {
        auto* socket = qobject_cast<QSslSocket*>(server->nextPendingConnection());
        if (!socket)
            continue;
        socket->setParent(this);
        auto conn = std::make_shared<Conn>();
        conn->socket = socket;
        conn->index = ++accepted;
        connect(socket, &QIODevice::readyRead, this, [this, conn] { readFrom(conn.get()); });
        connect(socket, &QAbstractSocket::disconnected, socket, [socket, conn] {
            (void)conn; // the connection state lives as long as its socket
            socket->deleteLater();
        });
        // Bytes that arrived before readyRead was connected would bring no signal of their own, so
        // they are read here.
        readFrom(conn.get());
    }
}

void TestServer::readFrom(Conn* conn) {
    if (!conn->socket)
        return;
    conn->buffer += conn->socket->readAll();
    // The new bytes are already in the buffer; finish calls readFrom again once the current reply
    // is out.
    if (conn->waiting)
        return;
    const qsizetype end = conn->buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    const QList<QByteArray> lines = conn->buffer.left(end).split('\n');
    Request r;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    r.method = first.value(0);
    r.target = first.value(1);
    const qsizetype q = r.target.indexOf('?');
    // Kept apart from query because "/a?" has a query that is empty, while "/a" has none; both
    // have the path "/a".
    r.hasQuery = q >= 0;
    r.path = q >= 0 ? r.target.left(q) : r.target;
    r.query = q >= 0 ? r.target.mid(q + 1) : QByteArray();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            r.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }
    // Without a Content-Length the conversion gives 0, and the request ends with its blank line.
    const qsizetype length = r.header("Content-Length").toLongLong();
    // The 4 is the blank-line separator: with end at 50 and a length of 10, 64 bytes are needed.
    // Until then nothing is removed, and the head is parsed afresh on the next read.
    if (conn->buffer.size() < end + 4 + length)
        return; // the body is still on its way
    r.body = conn->buffer.mid(end + 4, length);
    conn->buffer.remove(0, end + 4 + length);
    r.connection = conn->index;
    conn->waiting = true;
    seen.append(r);
    // The request is in seen before the signal, so the index is valid in a directly connected
    // slot, which can also still change the reply, as choose runs afterwards.
    emit requestArrived(int(seen.size() - 1));
    answer(conn, r);
}

// An exact method and path comes first, then the handler, then the fixed reply, then a 404. The
// query plays no part in the route lookup, so a route for "/a" also answers "/a?x=1".
Reply TestServer::choose(const Request& request) const {
    if (auto it = routes.find({request.method, request.path}); it != routes.end())
        return it->second;
    if (handler)
        return handler(request);
    if (fixed)
        return *fixed;
    return Reply::json(404, R"({"ok":false,"msg":"нет такого адреса"})");
}

void TestServer::answer(Conn* conn, const Request& request) {
    const Reply reply = choose(request);
    // The connection stays open with waiting set, so later requests on it are buffered but not
    // answered.
    if (reply.never)
        return;
    if (reply.hangUp) {
        conn->socket->disconnectFromHost();
        return;
    }
    const bool close = !keepAlive && request.header("Connection").toLower().contains("close");
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reason(reply.status) + "\r\n";
    if (!reply.contentType.isEmpty())
        head += "Content-Type: " + reply.contentType + "\r\n";
    // With no length given, the client cannot tell that the body is over; finish then leaves the
    // connection open and waiting.
    if (!reply.openEnded)
        head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    for (const auto& [k, v] : reply.headers)
        head += k + ": " + v + "\r\n";
    if (close)
        head += "Connection: close\r\n";
    head += "\r\n";

    QPointer<QSslSocket> socket = conn->socket;
    auto finish = [this, conn, socket, close, openEnded = reply.openEnded] {
        if (!socket || openEnded)
            return;
        if (close) {
            // Qt closes the socket only after the bytes already written have gone out.
            socket->disconnectFromHost();
            return;
        }
        conn->waiting = false;
        readFrom(conn); // a request that came in meanwhile
    };
    auto send = [socket, head, reply, finish] {
        if (!socket)
            return;
        if (reply.dripMs <= 0) {
            socket->write(head + reply.body);
            finish();
            return;
        }
        socket->write(head);
        auto* timer = new QTimer(socket);
        auto sent = std::make_shared<qsizetype>(0);
        // One byte goes out per tick and finish runs on the tick after the last: a 3-byte body at
        // 10 ms is written at about 10, 20 and 30 ms and finished at 40.
        QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, sent, reply, finish] {
            if (*sent >= reply.body.size()) {
                timer->deleteLater();
                finish();
                return;
            }
            socket->write(reply.body.mid((*sent)++, 1));
        });
        timer->start(reply.dripMs);
    };
    if (reply.delayMs > 0)
        QTimer::singleShot(reply.delayMs, socket, send);
    else
        send();
}

} // namespace tamrik::test
