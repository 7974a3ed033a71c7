// The home controller with the real tunnel core running the real engine: connect switches
// the system proxy to the engine, the ad switch restarts it with a fresh configuration,
// leaving the screen leaves the engine running for the next start to adopt, and the
// button then stops it and puts the proxy back. Then a whole account life against the
// development service.
#include "await.h"
#include "api/api.h"
#include "core/desktop_core.h"
#include "core/reg_proxy_settings.h"
#include "devservice.h"
#include "home_fixture.h"
#include "machine_guid.h"
#include "service_client.h"
#include "test_server.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace tamrik;
using namespace hometest;
using tamrik::test::Reply;
using tamrik::test::TestServer;

namespace {

const QString internetSettings =
    QStringLiteral(R"(HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings)");

// A value of the Internet Settings as the registry stand-in prints it; "" when missing.
QString setting(const QString& name) {
    QProcess reg;
    reg.start("reg", {"query", internetSettings, "/v", name});
    if (!reg.waitForFinished(10000) || reg.exitCode() != 0)
        return {};
    const QRegularExpression line(name + R"(\s+REG_\w+\s+(\S*))");
    const auto m = line.match(QString::fromUtf8(reg.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1) : QString();
}

// An engine configuration the real engine runs: straight out, no servers needed.
const QByteArray engineConfig =
    R"({"log":{"loglevel":"warning"},"outbounds":[{"protocol":"freedom"}]})";

// The home controller over a core that runs the real engine, the registry and console
// stand-ins in a folder of their own, the preferences in another, and the service the test
// server (listen()) or one the case names. Whatever fails, no engine outlives the case.
struct EngineHome {
    struct FakeWindows {
        QTemporaryDir dir;
        FakeWindows() { qputenv("TAMRIK_FAKE_WIN", dir.path().toUtf8()); }
        ~FakeWindows() { qunsetenv("TAMRIK_FAKE_WIN"); }
    } win;
    Store store;
    TestServer server;
    std::optional<Api> api;
    std::unique_ptr<DesktopCore> core;
    std::unique_ptr<HomeState> home;
    std::optional<ToastLog> toasts;

    ~EngineHome() {
        home.reset();
        try {
            if (core)
                tamrik::test::await(core->stop());
        } catch (...) {
        }
        core.reset();
    }

    // The test server as the service: it answers the connectivity check and the record of
    // the access link saved in the preferences; each case serves the engine's configuration.
    bool listen() {
        if (!server.listen())
            return false;
        api.emplace(test::clientOf(server.origin(), TestServer::caFile()));
        server.on("GET", "/generate_204", Reply::text(204, "", ""));
        server.on("GET", "/app/info/tok", Reply::json(200, R"({"ok":true})"));
        tamrik::test::await(store.prefs().setString("access", server.origin() + "/sub/tok"));
        return true;
    }

    // A start of the app: a new core and controller, their start-up done.
    void start() {
        home.reset();
        core.reset();
        DesktopCore::Options options;
        options.engineDir = TAMRIK_ENGINE_DIR;
        core = std::make_unique<DesktopCore>(options);
        home = std::make_unique<HomeState>(*core, *api, HomeDevice::thisComputer(), quickTiming());
        toasts.emplace(*home);
        tamrik::test::await(home->init());
    }
};

} // namespace

class TestHomeEngine : public QObject {
    Q_OBJECT

private slots:
    void connectRestartAdoptAndStop() {
        EngineHome rig;
        QVERIFY(rig.listen());
        rig.server.setHandler([](const tamrik::test::Request& r) {
            if (r.path == "/app/xray/tok")
                return Reply::text(200,
                                   r.query.contains("ads=1")
                                       ? engineConfig.chopped(1) + R"(,"routing":{}})"
                                       : engineConfig,
                                   "text/plain");
            return Reply::json(404, R"({"ok":false})");
        });
        rig.start();
        auto& home = rig.home;
        auto& store = rig.store;
        QCOMPARE(home->buttonState(), HomeState::Off);

        tamrik::test::await(home->flow().toggle());
        QVERIFY2(home->tunnel().error().isEmpty(), qPrintable(home->tunnel().error()));
        QVERIFY(tunnelRuns(home->tunnel().state()));
        QCOMPARE(home->buttonState(), HomeState::Protected);
        QCOMPARE(setting("ProxyEnable"), QString("0x1"));
        const QString proxied = setting("ProxyServer");
        QVERIFY2(proxied.startsWith("127.0.0.1:"), qPrintable(proxied));

        // The ad switch restarts the engine with the configuration for the new setting.
        tamrik::test::await(home->flow().setAds(true));
        QVERIFY(tunnelRuns(home->tunnel().state()));
        QVERIFY(store.prefs().getString("config_xray")->contains("routing"));
        QCOMPARE(setting("ProxyEnable"), QString("0x1"));

        // The screen goes; the engine stays, and the next start finds it running.
        rig.start();
        QVERIFY(tunnelRuns(home->tunnel().state()));

        tamrik::test::await(home->flow().toggle());
        QCOMPARE(home->tunnel().state(), TunnelState::Off);
        QCOMPARE(home->buttonState(), HomeState::Off);
        QVERIFY(setting("ProxyEnable") != "0x1");
        QVERIFY(!QFile::exists(store.dir.filePath("core.pid")));
    }

    // "Выйти" while the core's start waits for the administrator check: the engine that
    // start goes on to launch is stopped, and the user's proxy is left as it was.
    void signOutWhileTheRightsAreCheckedLeavesNoEngine() {
        EngineHome rig;
        {
            QFile delays(rig.win.dir.filePath("delays"));
            QVERIFY(delays.open(QIODevice::WriteOnly));
            delays.write("net session 1500\n");
        }
        QVERIFY(rig.listen());
        rig.server.on("GET", "/app/xray/tok", Reply::text(200, engineConfig, "text/plain"));
        rig.start();
        auto& home = rig.home;
        const auto rightsAsked = [&] {
            QFile calls(rig.win.dir.filePath("calls.log"));
            return calls.open(QIODevice::ReadOnly) && calls.readAll().contains("\"net\"");
        };
        home->toggle();
        QTRY_VERIFY_WITH_TIMEOUT(rightsAsked(), 10000);
        home->choose(HomeState::Logout);
        QTRY_COMPARE(home->screen(), HomeState::Welcome);
        QVERIFY(QTest::qWaitFor([&] { return !home->busy(); }, 30000));
        QTest::qWait(500);
        QCOMPARE(tamrik::test::await(rig.core->state()), CoreState::stopped);
        QCOMPARE(home->tunnel().state(), TunnelState::Off);
        QVERIFY(setting("ProxyEnable") != "0x1");
        QVERIFY(!QFile::exists(rig.store.dir.filePath("core.pid")));
        QCOMPARE(rig.store.prefs().getString("config_xray"), std::nullopt);
        QVERIFY2(rig.toasts->seen.isEmpty(), qPrintable(rig.toasts->seen.join(" | ")));
    }

    // A saved proxy file that does not read is set aside and our own proxy switched off;
    // the user is told so once, in those words, whether the start-up's poll found it (no
    // engine running) or the disconnect of a running engine did.
    void damagedSavedProxyIsToldOnceInItsOwnWords_data() {
        QTest::addColumn<bool>("connected");
        QTest::newRow("found by the start-up, no engine") << false;
        QTest::newRow("found by the disconnect") << true;
    }
    void damagedSavedProxyIsToldOnceInItsOwnWords() {
        QFETCH(bool, connected);
        EngineHome rig;
        QVERIFY(rig.listen());
        rig.server.on("GET", "/app/xray/tok", Reply::text(200, engineConfig, "text/plain"));
        const QString saved = rig.store.dir.filePath("proxy-prev.json");
        const auto damage = [&] {
            QFile f(saved);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("{\"ProxyEnable\":");
        };
        if (!connected) {
            // An earlier run left our proxy on, and its saved file is cut short.
            for (const QStringList& v :
                 {QStringList{"ProxyServer", "REG_SZ", "127.0.0.1:9"},
                  QStringList{"ProxyOverride", "REG_SZ", RegProxySettings::bypassList()},
                  QStringList{"ProxyEnable", "REG_DWORD", "1"}})
                QCOMPARE(QProcess::execute("reg", {"add", internetSettings, "/v", v[0], "/t",
                                                   v[1], "/d", v[2], "/f"}),
                         0);
            damage();
        }

        rig.start();
        auto& home = rig.home;
        const QStringList& seen = rig.toasts->seen;
        if (connected) {
            tamrik::test::await(home->flow().toggle());
            QVERIFY(tunnelRuns(home->tunnel().state()));
            damage();
            tamrik::test::await(home->flow().toggle());
            QCOMPARE(home->tunnel().state(), TunnelState::Off);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!seen.isEmpty(), 10000);
        QTest::qWait(300); // a dozen polls more
        const QString told = "Сохранённые настройки прокси не читаются, поэтому прокси Тамрика "
                             "просто выключен. Повреждённый файл отложен: " +
                             QDir::toNativeSeparators(rig.store.dir.filePath("proxy-prev.damaged.json"));
        QCOMPARE(seen, QStringList{told});
        QVERIFY(home->tunnel().error().isEmpty());
        QCOMPARE(setting("ProxyEnable"), QString("0x0"));
        QVERIFY(!QFile::exists(saved));
    }

    void accountLifeAgainstTheDevelopmentService() {
        QTemporaryDir state;
        test::DevService service;
        EngineHome rig;
        QVERIFY(test::setMachineGuid("0c1d2e3f-4a5b-4c6d-8e7f-8091a2b3c4d5"));
        QVERIFY2(service.start({"--state", state.path(), "--port", "0"}), qPrintable(service.why));
        const QString origin = service.origin;
        rig.api.emplace(test::clientOf(origin, service.ca));
        rig.start();
        auto& home = rig.home;
        auto& store = rig.store;
        const QStringList& seen = rig.toasts->seen;
        QCOMPARE(home->screen(), HomeState::Welcome);

        // One click: a trial, and the tunnel comes up on the service's configuration.
        tamrik::test::await(home->flow().startTrial());
        QVERIFY2(seen.isEmpty(), qPrintable(seen.join(" | ")));
        QCOMPARE(home->screen(), HomeState::Home);
        QVERIFY(tunnelRuns(home->tunnel().state()));
        QCOMPARE(home->buttonState(), HomeState::Protected);
        QCOMPARE(setting("ProxyEnable"), QString("0x1"));
        QTRY_VERIFY(home->account().record().has_value());
        // The service hands out the end date alone: "Пробный период до 27.12.2026 (7 дн.)".
        static const QRegularExpression trialLine(
            QStringLiteral("^Пробный период до \\d\\d\\.\\d\\d\\.\\d{4} \\(7 дн\\.\\)$"));
        QVERIFY2(trialLine.match(home->cardStatus()).hasMatch(), qPrintable(home->cardStatus()));
        QCOMPARE(home->cardPayment(), HomeState::PayButton);
        QVERIFY(!home->updateBanner());
        QCOMPARE(home->notices().size(), 1);

        // The welcome notice goes away for good.
        tamrik::test::await(home->account().closeNotices());
        QVERIFY(home->notices().isEmpty());
        QVERIFY(*store.prefs().getInt("notice_seen") > 0);

        // Marking the payment shows the service's thanks and the card's note.
        tamrik::test::await(home->flow().markPaid());
        QCOMPARE(seen.last(), QString("Спасибо! Проверим перевод и продлим доступ"));
        QCOMPARE(home->cardPayment(), HomeState::PaymentNote);

        home->choose(HomeState::Invite);
        QVERIFY(QGuiApplication::clipboard()->text().endsWith(": " + origin));

        // Deleting the account stops the tunnel and signs out.
        tamrik::test::await(home->flow().deleteAccount());
        QCOMPARE(seen.last(), QString("Аккаунт удалён"));
        QCOMPARE(home->screen(), HomeState::Welcome);
        QVERIFY(setting("ProxyEnable") != "0x1");
        QTRY_COMPARE(home->tunnel().state(), TunnelState::Off);
    }
};

QTEST_MAIN(TestHomeEngine)
#include "test_home_engine.moc"
