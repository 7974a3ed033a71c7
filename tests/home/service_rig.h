#pragma once

// One way to script the service for a home scenario, with two implementations: the
// scripted service of home_fixture.h, and the real service client against the in-process
// HTTPS server. A scenario written against ServiceScript plays the same against both.

#include "await.h"
#include "api/api.h"
#include "home_fixture.h"
#include "test_server.h"

#include <memory>

namespace hometest {

using tamrik::test::Reply;
using tamrik::test::TestServer;

// What the client asks the service for.
enum class Op { info, config, registration, code, paid, remove };

class ServiceScript {
public:
    virtual ~ServiceScript() = default;
    // The service the controller is given, and this computer.
    virtual tamrik::Service& client() = 0;
    virtual HomeDevice device() = 0;
    // The access link a signed-in account keeps, and the one a new sign-in receives.
    virtual QString link() const = 0;
    virtual void answerInfo(const tamrik::Json& record) = 0;
    virtual void answerConfig(const QString& text) = 0;
    // A refusal with the service's message; `saysOk` puts "ok":true in the body.
    virtual void refuse(Op op, int status, const QString& message, bool saysOk = false) = 0;
    // The mark of payment or the deletion goes through.
    virtual void accept(Op op) = 0;
    // The call never gets an answer: the connection fails.
    virtual void unreachable(Op op) = 0;
    // Whether the check behind the tunnel gets through.
    virtual void linkUp(bool up) = 0;
    virtual int requests(Op op) const = 0;
};

class ScriptedBackend : public ServiceScript {
public:
    ScriptedService script;

    ScriptedBackend() {
        script.registered = someAccess();
        script.byCode = someAccess();
    }
    tamrik::Service& client() override { return script; }
    HomeDevice device() override { return script.device(); }
    QString link() const override { return someAccess().url(); }
    void answerInfo(const tamrik::Json& record) override {
        script.infoData = record;
        script.infoFailure = nullptr;
    }
    void answerConfig(const QString& text) override {
        script.config = text;
        script.xrayFailure = nullptr;
    }
    void refuse(Op op, int status, const QString& message, bool) override {
        failure(op) = fail(ApiError(message, status));
    }
    void accept(Op op) override { failure(op) = nullptr; }
    void unreachable(Op op) override {
        failure(op) = fail(AppError(QStringLiteral("Exception: Нет соединения")));
    }
    void linkUp(bool up) override { script.up = up; }
    int requests(Op op) const override {
        switch (op) {
        case Op::info: return script.infoCalls;
        case Op::config: return int(script.xrayCalls.size());
        case Op::registration: return script.registerCalls;
        case Op::code: return int(script.codes.size());
        case Op::paid: return script.paidCalls;
        case Op::remove: return script.deleteCalls;
        }
        return 0;
    }

private:
    std::exception_ptr& failure(Op op) {
        switch (op) {
        case Op::info: return script.infoFailure;
        case Op::config: return script.xrayFailure;
        case Op::registration: return script.registerFailure;
        case Op::code: return script.codeFailure;
        case Op::paid: return script.paidFailure;
        case Op::remove: return script.deleteFailure;
        }
        return script.infoFailure;
    }
};

class HttpsBackend : public ServiceScript {
public:
    TestServer server;
    std::optional<tamrik::Api> api;

    HttpsBackend() {
        if (!server.listen())
            qFatal("the test server did not listen");
        api.emplace(server.origin(), server.origin() + "/generate_204", TestServer::caFile());
        linkUp(true);
        // The scripted backend's answers until a test says otherwise.
        answerInfo(tamrik::Json::object({{"ok", true}}));
        answerConfig(QStringLiteral("{\"fresh\":true}"));
        const QByteArray handedOut = "{\"ok\":true,\"url\":\"" + link().toUtf8() + "\"}";
        server.on("POST", "/app/register", Reply::json(200, handedOut));
        server.on("POST", "/app/code", Reply::json(200, handedOut));
        accept(Op::paid);
        accept(Op::remove);
    }

    tamrik::Service& client() override { return *api; }
    HomeDevice device() override { return HomeDevice::thisComputer(); }
    QString link() const override { return server.origin() + "/sub/tok?d=" + QString(64, u'b'); }
    void answerInfo(const tamrik::Json& record) override {
        server.on("GET", "/app/info/tok", Reply::json(200, QByteArray::fromStdString(record.dump())));
    }
    void answerConfig(const QString& text) override {
        server.on("GET", "/app/xray/tok", Reply::text(200, text.toUtf8(), "text/plain"));
    }
    void refuse(Op op, int status, const QString& message, bool saysOk) override {
        const tamrik::Json body = {{"ok", saysOk}, {"msg", message.toStdString()}};
        server.on(method(op), path(op), Reply::json(status, QByteArray::fromStdString(body.dump())));
    }
    void accept(Op op) override { server.on("POST", path(op), Reply::json(200, R"({"ok":true})")); }
    void unreachable(Op op) override {
        Reply gone;
        gone.hangUp = true;
        server.on(method(op), path(op), gone);
    }
    void linkUp(bool up) override {
        server.on("GET", "/generate_204", Reply::text(up ? 204 : 503, "", ""));
    }
    int requests(Op op) const override {
        int n = 0;
        for (const auto& r : server.requests())
            n += r.path == path(op);
        return n;
    }
    QList<tamrik::test::Request> requestsTo(Op op) const {
        QList<tamrik::test::Request> seen;
        for (const auto& r : server.requests())
            if (r.path == path(op))
                seen << r;
        return seen;
    }

    static QByteArray method(Op op) { return op == Op::info || op == Op::config ? "GET" : "POST"; }
    static QByteArray path(Op op) {
        switch (op) {
        case Op::info: return "/app/info/tok";
        case Op::config: return "/app/xray/tok";
        case Op::registration: return "/app/register";
        case Op::code: return "/app/code";
        case Op::paid: return "/app/paid/tok";
        case Op::remove: return "/app/delete/tok";
        }
        return {};
    }
};

// A controller over a scripted core and the service a test's row names ("scripted" or
// "https"), started like the screen starts it.
struct ScenarioRig {
    Store store;
    ScriptedCore core;
    std::unique_ptr<ServiceScript> service;
    HttpsBackend* https = nullptr;        // when the row plays the HTTPS service
    ScriptedBackend* scripted = nullptr;  // when it plays the scripted one
    std::unique_ptr<HomeState> home;
    std::unique_ptr<ToastLog> toasts;

    explicit ScenarioRig(const QString& kind) {
        if (kind == "https") {
            auto s = std::make_unique<HttpsBackend>();
            https = s.get();
            service = std::move(s);
        } else {
            auto s = std::make_unique<ScriptedBackend>();
            scripted = s.get();
            service = std::move(s);
        }
    }
    // The screen goes first; what it left under way ends before the service goes.
    ~ScenarioRig() {
        home.reset();
        toasts.reset();
        QTest::qWait(150);
        endPauses();
    }

    Preferences& prefs() { return store.prefs(); }
    void signedIn() { tamrik::test::await(prefs().setString("access", service->link())); }
    HomeState& startHome() {
        home = std::make_unique<HomeState>(core, service->client(), service->device(), quickTiming());
        toasts = std::make_unique<ToastLog>(*home);
        tamrik::test::await(home->init());
        return *home;
    }
};

// Whether the controller's work ends; generous, the HTTPS service takes its time.
inline bool settles(HomeState& home) {
    return QTest::qWaitFor([&] { return !home.busy(); }, 15000);
}

// The two services every scenario plays against.
inline void bothServices() {
    QTest::addColumn<QString>("service");
    QTest::addRow("scripted") << QStringLiteral("scripted");
    QTest::addRow("https") << QStringLiteral("https");
}

} // namespace hometest
