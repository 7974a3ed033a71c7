// The home controller with the real service client against an in-process HTTPS server:
// the replies the service really sends decide the flows (refusals, expired logins,
// unreadable answers, the trial and the code login, payment and deletion).
#include "api/api.h"
#include "base/launcher.h"
#include "home_fixture.h"
#include "test_server.h"

#include <QCoroTask>
#include <QProcess>
#include <QTemporaryDir>

using namespace tamrik;
using namespace hometest;
using tamrik::test::Reply;
using tamrik::test::TestServer;

namespace {

struct ServiceRig {
    Store store;
    ScriptedCore core;
    TestServer server;
    std::unique_ptr<HomeState> home;
    std::unique_ptr<ToastLog> toasts;

    ServiceRig() {
        if (!server.listen())
            qFatal("the test server did not listen");
        Api::addTrustedCa(TestServer::caFile());
        Api::setServiceUrl(server.origin());
        Api::setCheckUrl(server.origin() + "/generate_204");
        server.on("GET", "/generate_204", Reply::text(204, "", ""));
    }
    ~ServiceRig() {
        home.reset();
        toasts.reset();
        QTest::qWait(50);
    }

    QString link() const { return server.origin() + "/sub/tok?d=" + QString(64, u'b'); }
    void signedIn() { QCoro::waitFor(store.prefs().setString("access", link())); }
    HomeState& startHome() {
        home = std::make_unique<HomeState>(core, HomeBackend::service(), quickTiming());
        toasts = std::make_unique<ToastLog>(*home);
        QCoro::waitFor(home->init());
        return *home;
    }
    int count(const QByteArray& path) const {
        int n = 0;
        for (const auto& r : server.requests())
            n += r.path == path;
        return n;
    }
};

bool settles(HomeState& home) {
    return QTest::qWaitFor([&] { return !home.busy(); }, 15000);
}

} // namespace

class TestHomeService : public QObject {
    Q_OBJECT

private slots:
    void connectFetchesStoresAndChecksTheLink() {
        ServiceRig rig;
        rig.signedIn();
        QCoro::waitFor(rig.store.prefs().setBool("adblock", true));
        rig.server.on("GET", "/app/info/tok", Reply::json(200, R"({"ok":true,"brand":"Тамрик"})"));
        rig.server.on("GET", "/app/xray/tok",
                      Reply::text(200, R"({"outbounds":[]})", "text/plain"));
        HomeState& home = rig.startHome();
        home.toggle();
        QVERIFY(settles(home));
        QCOMPARE(rig.core.configs, QStringList{R"({"outbounds":[]})"});
        QCOMPARE(rig.store.prefs().getString("config_xray"), QString(R"({"outbounds":[]})"));
        QCOMPARE(home.buttonState(), HomeState::Protected);
        QCOMPARE(home.tunnel().online(), Online::yes);
        for (const auto& r : rig.server.requests())
            if (r.path == "/app/xray/tok")
                QCOMPARE(r.query, "d=" + QByteArray(64, 'b') + "&ads=1");
        QVERIFY(rig.toasts->seen.isEmpty());
    }

    void refusedConnectShowsTheServiceMessageAndRefreshes() {
        ServiceRig rig;
        rig.signedIn();
        rig.server.on("GET", "/app/info/tok", Reply::json(200, R"({"ok":true,"blocked":true})"));
        // "ok" does not matter for a refusal of the configuration.
        rig.server.on("GET", "/app/xray/tok",
                      Reply::json(403, R"({"ok":true,"msg":"Доступ закончился — продлите его"})"));
        QCoro::waitFor(rig.store.prefs().setString("config_xray", "{\"cached\":1}"));
        HomeState& home = rig.startHome();
        QTRY_COMPARE(rig.count("/app/info/tok"), 1);
        home.toggle();
        QVERIFY(settles(home));
        QVERIFY(rig.core.configs.isEmpty()); // not even with the cached one
        QCOMPARE(rig.toasts->seen, QStringList{"Доступ закончился — продлите его"});
        QCOMPARE(home.tunnel().error(), QString());
        QCOMPARE(rig.count("/app/info/tok"), 2);
        QCOMPARE(home.cardStatus(), QString("Доступ закончился — продлите его"));
    }

    // "Выйти" while the service is still answering the configuration fetch: its late
    // answer is not written back and nothing is started for the signed-out account.
    void signOutWhileTheConfigurationIsOnItsWay() {
        ServiceRig rig;
        rig.signedIn();
        rig.server.on("GET", "/app/info/tok", Reply::json(200, R"({"ok":true})"));
        Reply slow = Reply::text(200, R"({"outbounds":[]})", "text/plain");
        slow.delayMs = 1500;
        rig.server.on("GET", "/app/xray/tok", slow);
        HomeState& home = rig.startHome();
        home.toggle();
        QTRY_COMPARE(rig.count("/app/xray/tok"), 1);
        home.choose(HomeState::Logout);
        QTRY_COMPARE(home.screen(), HomeState::Welcome);
        QVERIFY(settles(home));
        QTest::qWait(2000); // past the late answer
        QVERIFY(rig.core.configs.isEmpty());
        QCOMPARE(rig.core.current, CoreState::stopped);
        QCOMPARE(rig.store.prefs().getString("config_xray"), std::nullopt);
        QVERIFY(rig.toasts->seen.isEmpty());
    }

    void unreachableServiceFallsBackToTheCachedConfiguration() {
        ServiceRig rig;
        // A link whose host answers nothing: the port is closed.
        QString closed;
        {
            TestServer gone;
            QVERIFY(gone.listen());
            closed = gone.origin();
        }
        QCoro::waitFor(rig.store.prefs().setString("access", closed + "/sub/tok"));
        QCoro::waitFor(rig.store.prefs().setString("config_xray", "{\"cached\":1}"));
        HomeState& home = rig.startHome();
        QTRY_COMPARE(home.cardStatus(), QString("Нет связи с сервером"));
        home.toggle();
        QVERIFY(settles(home));
        QCOMPARE(rig.core.configs, QStringList{"{\"cached\":1}"});
        QVERIFY(rig.toasts->seen.isEmpty());
        QCOMPARE(home.tunnel().state(), CoreState::started);
    }

    // A configuration the client cannot read (not UTF-8, nested past any sense, longer
    // than its bound) is no answer: the kept one stays and the tunnel starts on it.
    void unreadableConfigurationFallsBackToTheCachedOne_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("not utf-8") << QByteArray("{\"log\":\"\xff\xfe\"}");
        QTest::newRow("nested 100000 deep") << QByteArray(100000, '[') + QByteArray(100000, ']');
        QTest::newRow("past its bound") << QByteArray(5 << 20, ' ') + "{}";
    }
    void unreadableConfigurationFallsBackToTheCachedOne() {
        QFETCH(QByteArray, body);
        ServiceRig rig;
        rig.signedIn();
        rig.server.on("GET", "/app/info/tok", Reply::json(200, R"({"ok":true})"));
        rig.server.on("GET", "/app/xray/tok", Reply::text(200, body, "application/json"));
        QCoro::waitFor(rig.store.prefs().setString("config_xray", "{\"cached\":1}"));
        HomeState& home = rig.startHome();
        home.toggle();
        QVERIFY(settles(home));
        QCOMPARE(rig.count("/app/xray/tok"), 1);
        QCOMPARE(rig.core.configs, QStringList{"{\"cached\":1}"});
        QCOMPARE(rig.store.prefs().getString("config_xray"), QString("{\"cached\":1}"));
        QVERIFY(rig.toasts->seen.isEmpty());
        QCOMPARE(home.tunnel().state(), CoreState::started);
    }

    void expiredLoginSignsOutQuietly() {
        ServiceRig rig;
        rig.signedIn();
        QCoro::waitFor(rig.store.prefs().setBool("adblock", true));
        QCoro::waitFor(rig.store.prefs().setInt("notice_seen", 12));
        rig.server.on("GET", "/app/info/tok", Reply::json(404, R"({"ok":false,"msg":"нет"})"));
        HomeState& home = rig.startHome();
        QTRY_COMPARE(home.screen(), HomeState::Welcome);
        QCOMPARE(rig.toasts->seen, QStringList{"Вход устарел — войдите заново"});
        QCOMPARE(rig.store.prefs().getString("access"), std::nullopt);
        QCOMPARE(rig.store.prefs().getBool("adblock"), true);
        QCOMPARE(rig.store.prefs().getInt("notice_seen"), 12);
    }

    void unreadableRecordsKeepTheOldOne() {
        ServiceRig rig;
        rig.signedIn();
        rig.server.on("GET", "/app/info/tok",
                      Reply::json(200, R"({"ok":true,"free":true,"brand":"Щит"})"));
        HomeState& home = rig.startHome();
        QTRY_COMPARE(home.title(), QString("Щит"));
        const struct {
            Reply reply;
            QString shown;
        } cases[] = {
            {Reply::text(502, "<html>Bad gateway</html>"), "Сервер ответил непонятно (код 502)"},
            {Reply::json(503, R"({"ok":false,"msg":"Профилактика"})"), "Профилактика"},
        };
        for (const auto& c : cases) {
            rig.server.on("GET", "/app/info/tok", c.reply);
            QCoro::waitFor(home.account().loadInfo());
            QVERIFY2(home.account().infoError().startsWith(c.shown), qPrintable(home.account().infoError()));
            QCOMPARE(home.title(), QString("Щит"));
            QCOMPARE(home.cardStatus(), QString("Доступ без срока"));
        }
    }

    void trialRegistersAndConnectsAtOnce() {
        // The machine identity comes from the registry stand-in.
        QTemporaryDir win;
        qputenv("TAMRIK_FAKE_WIN", win.path().toUtf8());
        QCOMPARE(QProcess::execute("reg", {"add", R"(HKLM\SOFTWARE\Microsoft\Cryptography)", "/v",
                                           "MachineGuid", "/t", "REG_SZ", "/d",
                                           "5b4c3d2e-1f00-4a6b-8c9d-0e1f2a3b4c5d", "/f"}),
                 0);
        ServiceRig rig;
        rig.server.on("POST", "/app/register",
                      Reply::json(200, ("{\"ok\":true,\"url\":\"" + rig.link() + "\"}").toUtf8()));
        rig.server.on("GET", "/app/info/tok", Reply::json(200, R"({"ok":true,"trial":true})"));
        rig.server.on("GET", "/app/xray/tok", Reply::text(200, "{}", "text/plain"));
        HomeState& home = rig.startHome();
        home.startTrial();
        home.startTrial();
        QTRY_VERIFY_WITH_TIMEOUT(!home.account().registering(), 15000);
        QCOMPARE(rig.toasts->seen, QStringList());
        QCOMPARE(rig.count("/app/register"), 1);
        const auto body = Json::parse(rig.server.requests().at(0).body.toStdString());
        QCOMPARE(body["device"].get<std::string>().size(), size_t(64));
        QVERIFY(body["name"] == "Windows");
        QCOMPARE(home.screen(), HomeState::Home);
        QCOMPARE(rig.store.prefs().getString("access"), rig.link());
        QCOMPARE(rig.core.configs, QStringList{"{}"});
        QCOMPARE(home.tunnel().state(), CoreState::started);
        qunsetenv("TAMRIK_FAKE_WIN");
    }

    void codeLoginSignsInWithoutConnecting() {
        ServiceRig rig;
        rig.server.on("POST", "/app/code",
                      Reply::json(200, ("{\"ok\":true,\"url\":\"" + rig.link() + "\"}").toUtf8()));
        rig.server.on("GET", "/app/info/tok", Reply::json(200, R"({"ok":true})"));
        HomeState& home = rig.startHome();
        QCoro::waitFor(home.account().login("1234567"));
        QCOMPARE(rig.count("/app/code"), 0);
        QCoro::waitFor(home.account().login("12345678"));
        QCOMPARE(rig.count("/app/code"), 1);
        QCOMPARE(rig.server.requests().last().path, QByteArray("/app/info/tok"));
        QCOMPARE(home.screen(), HomeState::Home);
        QVERIFY(home.account().info().has_value());
        QVERIFY(rig.core.configs.isEmpty());

        // A refused code shows the service's message and stays signed out.
        rig.server.on("POST", "/app/code", Reply::json(200, R"({"ok":false,"msg":"Код устарел"})"));
        QCoro::waitFor(home.account().logout());
        QCoro::waitFor(home.account().login("87654321"));
        QCOMPARE(rig.toasts->seen, QStringList{"Код устарел"});
        QCOMPARE(home.screen(), HomeState::Welcome);
    }

    void paymentMarkRefreshesTheCardWhateverTheAnswer() {
        ServiceRig rig;
        rig.signedIn();
        rig.server.on("GET", "/app/info/tok", Reply::json(200, R"({"ok":true,"days_left":2})"));
        HomeState& home = rig.startHome();
        QTRY_COMPARE(home.cardPayment(), HomeState::PayButton);
        QVERIFY(home.cardPayPrimary());
        rig.server.on("POST", "/app/paid/tok", Reply::text(502, "<html>down</html>"));
        rig.server.on("GET", "/app/info/tok",
                      Reply::json(200, R"({"ok":true,"days_left":2,"paid_req":true})"));
        QCoro::waitFor(home.account().markPaid());
        QCOMPARE(rig.toasts->seen,
                 QStringList{"Не получилось: Сервер ответил непонятно (код 502)"});
        QCOMPARE(home.cardPayment(), HomeState::PaymentNote);
    }

    void updateOpensTheDownloadOfTheAccountsSite() {
        QStringList opened;
        bool browserWorks = true;
        setUrlOpener([&](const QUrl& u) {
            opened << u.toString();
            return browserWorks;
        });
        ServiceRig rig;
        rig.signedIn();
        rig.server.on("GET", "/app/info/tok",
                      Reply::json(200, R"({"ok":true,"app_ver":"1.0.48"})"));
        HomeState& home = rig.startHome();
        QTRY_VERIFY(home.updateBanner());
        QCoro::waitFor(home.account().update());
        QCOMPARE(opened, QStringList{rig.server.origin() + "/download/tamrik-windows.zip"});
        QCOMPARE(rig.toasts->seen.size(), 1);
        QVERIFY(rig.toasts->seen[0].startsWith("Скачивается новая версия"));
        browserWorks = false;
        QCoro::waitFor(home.account().update());
        QVERIFY2(rig.toasts->seen.last().startsWith("Не получилось обновить: "),
                 qPrintable(rig.toasts->seen.last()));
        QVERIFY(home.updateEnabled());
        setUrlOpener({});
    }

    void deletionSignsOut() {
        ServiceRig rig;
        rig.signedIn();
        rig.server.on("GET", "/app/info/tok", Reply::json(200, R"({"ok":true})"));
        rig.server.on("POST", "/app/delete/tok", Reply::json(200, R"({"ok":true})"));
        HomeState& home = rig.startHome();
        QCoro::waitFor(home.account().deleteAccount());
        QCOMPARE(home.screen(), HomeState::Welcome);
        QCOMPARE(rig.toasts->seen, QStringList{"Аккаунт удалён"});
        QCOMPARE(rig.server.requests().last().body, QByteArray(R"({"confirm":true})"));
        QCOMPARE(rig.store.prefs().getString("access"), std::nullopt);
    }
};

QTEST_MAIN(TestHomeService)
#include "test_home_service.moc"
