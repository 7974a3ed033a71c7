#pragma once

// What the secondary screens' tests share: the in-process HTTPS service with an access
// link to it, short clocks, a record of the toasts and opened addresses, and a tunnel
// core whose log is a script.

#include "api/access.h"
#include "api/api.h"
#include "base/error.h"
#include "base/launcher.h"
#include "core/core.h"
#include "pages/page_state.h"
#include "test_server.h"

#include <QHostAddress>
#include <QStringList>
#include <QTcpServer>
#include <QTest>
#include <QUrl>
#include <deque>

namespace pagestest {

using namespace tamrik;
using tamrik::test::Reply;
using tamrik::test::TestServer;

// A service client of a test's server, kept to the end of the run: a screen's controller
// lives on until the QML engine frees it, after its test and its server are gone, and its
// poll may still ask (and fail: nothing listens there any more).
inline Api& keptClient(const QString& origin) {
    static std::deque<Api> clients;
    return clients.emplace_back(origin, origin + "/generate_204", TestServer::caFile());
}

// The service on loopback and the account's access link to it.
struct HttpsService {
    TestServer server;
    Api* api = nullptr; // the service client pointed at it
    QStringList opened; // addresses handed to the browser

    HttpsService() {
        if (!server.listen())
            qFatal("the test server did not listen");
        api = &keptClient(server.origin());
        setUrlOpener([this](const QUrl& url) {
            opened << url.toString();
            return true;
        });
    }
    ~HttpsService() {
        setUrlOpener({});
        QTest::qWait(20); // let late replies land while the server still exists
    }
    Api& client() { return *api; }
    Access access() const { return Access{server.origin(), "tok", QString(64, u'b')}; }

    // The requests to one path, in order.
    QList<tamrik::test::Request> to(const QByteArray& path) const {
        QList<tamrik::test::Request> out;
        for (const auto& r : server.requests())
            if (r.path == path)
                out << r;
        return out;
    }
    // The text field of each JSON body posted to one path.
    QStringList texts(const QByteArray& path, const char* field = "text") const {
        QStringList out;
        for (const auto& r : to(path))
            if (r.method == "POST")
                out << QString::fromStdString(Json::parse(r.body.constData()).value(field, ""));
        return out;
    }
};

// An access link to a port where nothing listens.
inline Access nowhere() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return Access{QStringLiteral("https://127.0.0.1:%1").arg(port), "tok", QString(64, u'b')};
}

inline PageTiming quick() {
    PageTiming t;
    t.toastMs = 40;
    t.chatPollMs = 80;
    return t;
}

// Every toast a screen asks for, in order.
struct ToastLog {
    QStringList seen;
    explicit ToastLog(PageState& page) {
        QObject::connect(page.toasts(), &tamrik::Toasts::asked, page.toasts(),
                         [this](const QString& t) { seen << t; });
    }
};

// The tunnel core as far as the log screen sees it.
class LogCore : public Core {
public:
    QString text;
    bool broken = false; // log() fails
    int reads = 0;

    QCoro::Task<> start(QString) override { co_return; }
    QCoro::Task<> stop() override { co_return; }
    QCoro::Task<CoreState> state() override { co_return CoreState::stopped; }
    QCoro::Task<std::optional<std::array<qint64, 2>>> traffic() override { co_return std::nullopt; }
    QCoro::Task<QString> lastError() override { co_return QString(); }
    QCoro::Task<QString> log() override {
        ++reads;
        if (broken)
            throw AppError(QStringLiteral("журнал недоступен"));
        co_return QString(text);
    }
    QString note() const override { return {}; }
};

} // namespace pagestest
