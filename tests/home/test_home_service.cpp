// The home controller with the real service client against an in-process HTTPS server:
// what only the real client meets: unreadable answers, a host that answers nothing, a
// late answer. The flows both services play are in test_home_scenarios.cpp.
#include "await.h"
#include "base/launcher.h"
#include "service_rig.h"

#include <QCoroTask>

using namespace tamrik;
using namespace hometest;

Q_DECLARE_METATYPE(tamrik::test::Reply)

class TestHomeService : public QObject {
    Q_OBJECT

private slots:
    // "Выйти" while the service is still answering the configuration fetch: its late
    // answer is not written back and nothing is started for the signed-out account.
    void signOutWhileTheConfigurationIsOnItsWay() {
        ScenarioRig rig("https");
        rig.signedIn();
        rig.https->server.on("GET", "/app/info/tok", Reply::json(200, R"({"ok":true})"));
        Reply slow = Reply::text(200, R"({"outbounds":[]})", "text/plain");
        slow.delayMs = 1500;
        rig.https->server.on("GET", "/app/xray/tok", slow);
        HomeState& home = rig.startHome();
        home.toggle();
        QTRY_COMPARE(rig.service->requests(Op::config), 1);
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
        ScenarioRig rig("https");
        // A link whose host answers nothing: the port is closed.
        QString closed;
        {
            TestServer gone;
            QVERIFY(gone.listen());
            closed = gone.origin();
        }
        tamrik::test::await(rig.store.prefs().setString("access", closed + "/sub/tok"));
        tamrik::test::await(rig.store.prefs().setString("config_xray", "{\"cached\":1}"));
        HomeState& home = rig.startHome();
        QTRY_COMPARE(home.cardStatus(), QString("Нет связи с сервером"));
        home.toggle();
        QVERIFY(settles(home));
        QCOMPARE(rig.core.configs, QStringList{"{\"cached\":1}"});
        QVERIFY(rig.toasts->seen.isEmpty());
        QVERIFY(tunnelRuns(home.tunnel().state()));
    }

    // A configuration the client cannot read (not UTF-8, nested past any sense, longer
    // than its bound, not a JSON object) is no answer: the kept one stays and the tunnel
    // starts on it.
    void unreadableConfigurationFallsBackToTheCachedOne_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("a text") << QByteArray("service is busy, try later");
        QTest::newRow("a list") << QByteArray(R"([{"outbounds":[]}])");
        QTest::newRow("cut short") << QByteArray(R"({"outbounds":[)");
        QTest::newRow("not utf-8") << QByteArray("{\"log\":\"\xff\xfe\"}");
        QTest::newRow("nested 100000 deep") << QByteArray(100000, '[') + QByteArray(100000, ']');
        QTest::newRow("past its bound") << QByteArray(5 << 20, ' ') + "{}";
    }
    void unreadableConfigurationFallsBackToTheCachedOne() {
        QFETCH(QByteArray, body);
        ScenarioRig rig("https");
        rig.signedIn();
        rig.https->server.on("GET", "/app/info/tok", Reply::json(200, R"({"ok":true})"));
        rig.https->server.on("GET", "/app/xray/tok", Reply::text(200, body, "application/json"));
        tamrik::test::await(rig.store.prefs().setString("config_xray", "{\"cached\":1}"));
        HomeState& home = rig.startHome();
        home.toggle();
        QVERIFY(settles(home));
        QCOMPARE(rig.service->requests(Op::config), 1);
        QCOMPARE(rig.core.configs, QStringList{"{\"cached\":1}"});
        QCOMPARE(rig.store.prefs().getString("config_xray"), QString("{\"cached\":1}"));
        QVERIFY(rig.toasts->seen.isEmpty());
        QVERIFY(tunnelRuns(home.tunnel().state()));
    }

    void unreadableRecordsKeepTheOldOne_data() {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("shown");
        QTest::newRow("not JSON") << Reply::text(502, "<html>Bad gateway</html>")
                                  << "Сервер ответил непонятно (код 502)";
        QTest::newRow("refusal") << Reply::json(503, R"({"ok":false,"msg":"Профилактика"})")
                                 << "Профилактика";
    }
    // Fields the client cannot read, through the real client: each part of the screen
    // that depends on one says so, and the rest of the record loads.
    void illTypedFieldsAreNotShownAsDefaults() {
        ScenarioRig rig("https");
        rig.signedIn();
        rig.https->server.on(
            "GET", "/app/info/tok",
            Reply::json(200, R"({"ok":true,"brand":"Щит","device":"Ноутбук","days_left":"3",
                "until_text":"5 мая","chat_unread":2.5,"amount":"199","id":"A-17",
                "logins":{"name":"A"}})"));
        HomeState& home = rig.startHome();
        QTRY_COMPARE(home.title(), QString("Щит"));
        QCOMPARE(home.deviceLine(), QString("Устройство: Ноутбук"));
        QCOMPARE(home.cardStatus(), QString("Доступ: срок не удалось прочитать"));
        QStringList rows;
        for (const QVariant& row : home.menu())
            rows << row.toMap().value("text").toString();
        QVERIFY2(rows.contains("Поддержка • не удалось узнать о новых ответах"),
                 qPrintable(rows.join(", ")));
        QCOMPARE(home.payAmount(), QString("Сумму не удалось прочитать — уточните её в поддержке"));
        QCOMPARE(home.payIdLine(), QString("В комментарии к переводу укажите номер: A-17"));
    }

    void unreadableRecordsKeepTheOldOne() {
        QFETCH(Reply, reply);
        QFETCH(QString, shown);
        ScenarioRig rig("https");
        rig.signedIn();
        rig.https->server.on("GET", "/app/info/tok",
                      Reply::json(200, R"({"ok":true,"free":true,"brand":"Щит"})"));
        HomeState& home = rig.startHome();
        QTRY_COMPARE(home.title(), QString("Щит"));
        rig.https->server.on("GET", "/app/info/tok", reply);
        tamrik::test::await(home.flow().loadInfo());
        QVERIFY2(home.account().recordError().startsWith(shown), qPrintable(home.account().recordError()));
        QCOMPARE(home.title(), QString("Щит"));
        QCOMPARE(home.cardStatus(), QString("Доступ без срока"));
    }

    void updateOpensTheDownloadOfTheAccountsSite() {
        QStringList opened;
        bool browserWorks = true;
        setUrlOpener([&](const QUrl& u) {
            opened << u.toString();
            return browserWorks;
        });
        ScenarioRig rig("https");
        rig.signedIn();
        rig.https->server.on("GET", "/app/info/tok",
                      Reply::json(200, R"({"ok":true,"app_ver":"1.0.48"})"));
        HomeState& home = rig.startHome();
        QTRY_VERIFY(home.updateBanner());
        tamrik::test::await(home.account().update());
        QCOMPARE(opened, QStringList{rig.https->server.origin() + "/download/tamrik-windows.zip"});
        QCOMPARE(rig.toasts->seen.size(), 1);
        QVERIFY(rig.toasts->seen[0].startsWith("Скачивается новая версия"));
        browserWorks = false;
        tamrik::test::await(home.account().update());
        QVERIFY2(rig.toasts->seen.last().startsWith("Не получилось обновить: "),
                 qPrintable(rig.toasts->seen.last()));
        QVERIFY(home.updateEnabled());
        setUrlOpener({});
    }

};

QTEST_MAIN(TestHomeService)
#include "test_home_service.moc"
