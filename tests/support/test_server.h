#pragma once

// An in-process HTTPS server for tests, on 127.0.0.1 with a port of the system's choice.
//
// It speaks plain HTTP/1.1 over TLS, written by hand so that a test decides every byte of
// the reply and sees every byte of the request:
//
//   tamrik::test::TestServer server;            // certificate signed by the test CA
//   QVERIFY(server.listen());
//   tamrik::Api api = tamrik::test::clientOf(server.origin(), // "https://127.0.0.1:<port>"
//                                            tamrik::test::TestServer::caFile());
//   server.on("POST", "/app/register", Reply::json(200, R"({"ok":true,"url":"..."})"));
//   ... run the client: tamrik::test::await(task) (await.h) spins the event loop and
//       rethrows a failure; QCoro::waitFor never returns when the task throws ...
//   const Request& r = server.requests().at(0);  // method, path, query, headers, body
//
// Replies are chosen in this order: a route set with on() for the method and the path
// (the query is not part of it), then the handler, then the fixed reply of setReply(),
// else 404 {"ok":false,"msg":"нет такого адреса"}. A Reply can wait before answering,
// never answer, hang up without a byte of reply, or send its body one byte at a time
// ("drip").
//
// The server keeps a connection open between requests (HTTP/1.1 keep-alive) unless the
// request asks "Connection: close"; setKeepAlive(true) makes it ignore that request, so
// a test can tell whether the client itself closes its connection. connections() counts
// the TLS connections that completed their handshake.
//
// Request bodies are read by their Content-Length (chunked bodies are not understood).
//
// Cert::untrusted serves a self-signed certificate for the same names that no CA vouches
// for: a verifying client must give up during the handshake, before any request.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <utility>

class QSslServer;
class QSslSocket;

namespace tamrik::test {

using Header = std::pair<QByteArray, QByteArray>;

struct Request {
    QByteArray method;     // "GET"
    QByteArray target;     // as sent: "/app/info/tok?d=ab"
    QByteArray path;       // before the "?": "/app/info/tok"
    QByteArray query;      // after the "?", still encoded; empty when there is none
    bool hasQuery = false; // a "?" was sent (even with nothing after it)
    QList<Header> headers; // in the order sent, names as sent
    QByteArray body;
    int connection = 0; // 1 for the first TLS connection, 2 for the second...

    // The value of a header (names compared without letter case); empty when absent.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
};

struct Reply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json"; // empty: no Content-Type line
    QList<Header> headers;                       // further header lines
    int delayMs = 0;                             // wait this long before the status line
    bool never = false;                          // read the request and never answer
    bool hangUp = false;                         // read the request and close, answering nothing
    bool openEnded = false; // no Content-Length, and the body never ends: the connection stays
    int dripMs = 0;         // > 0: send the body one byte every dripMs milliseconds

    static Reply json(int status, QByteArray body);
    static Reply text(int status, QByteArray body, QByteArray contentType = "text/html");
};

enum class Cert { trusted, untrusted };

class TestServer : public QObject {
    Q_OBJECT

public:
    explicit TestServer(Cert cert = Cert::trusted, QObject* parent = nullptr);
    ~TestServer() override;

    bool listen();
    quint16 port() const;
    QString origin() const; // "https://127.0.0.1:<port>"

    void on(const QByteArray& method, const QByteArray& path, Reply reply);
    void setHandler(std::function<Reply(const Request&)> handler);
    void setReply(Reply reply);
    void setKeepAlive(bool ignoreClose);

    const QList<Request>& requests() const { return seen; }
    int connections() const { return accepted; }
    // Spins the event loop until n requests have arrived; false after timeoutMs.
    bool waitForRequests(int n, int timeoutMs = 5000);

    // The PEM file of the CA that signs the trusted certificate.
    static QString caFile();

signals:
    void requestArrived(int index);

private:
    struct Conn;
    void accept();
    void readFrom(Conn* conn);
    void answer(Conn* conn, const Request& request);
    Reply choose(const Request& request) const;

    QSslServer* server;
    std::map<std::pair<QByteArray, QByteArray>, Reply> routes;
    std::function<Reply(const Request&)> handler;
    std::unique_ptr<Reply> fixed;
    bool keepAlive = false;
    int accepted = 0;
    QList<Request> seen;
};

} // namespace tamrik::test
