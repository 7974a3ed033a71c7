// The page map gives each secondary screen's controller, built from what the home
// controller holds (its service among them) and left to the QML engine; without an access
// link (or, for the devices screen, an account record) there is none.
#include "await.h"
#include "home_fixture.h"
#include "main/page_map.h"
#include "ui/ui_module.h"
#include "pages/chat_state.h"
#include "pages/devices_state.h"
#include "pages/log_state.h"

#include <QQmlComponent>
#include <QQmlEngine>

using namespace tamrik;
using namespace hometest;

namespace {
// Nothing listens there: the chat built here polls without leaving the machine.
QString loopbackLink() {
    return Access{"https://127.0.0.1:9", "tok123", QString(64, u'a')}.url();
}
} // namespace

class TestPageMap : public QObject {
    Q_OBJECT

private slots:
    void buildsEachScreenFromTheHomeController() {
        Store store;
        tamrik::test::await(store.prefs().setString("access", loopbackLink()));
        ScriptedCore core;
        ScriptedService service;
        service.infoData = {{"ok", true}, {"logins", {{{"name", "Ноутбук"}, {"current", true}}}}};
        HomeState home(core, service, service.device(), quickTiming());
        PageMap factory;
        QCOMPARE(factory.devices(&home), nullptr); // signed out
        QCOMPARE(factory.support(&home), nullptr);
        QCOMPARE(factory.log(&home), nullptr);

        tamrik::test::await(home.init());
        QTRY_VERIFY(home.account().record().has_value());
        QQmlEngine engine;
        std::unique_ptr<DevicesState> d(factory.devices(&home));
        QVERIFY(d);
        QCOMPARE(d->devices()->rows().size(), size_t(1));
        QCOMPARE(d->devices()->rows()[0].heading, QString("Ноутбук · это устройство"));
        QCOMPARE(QQmlEngine::objectOwnership(d.get()), QQmlEngine::JavaScriptOwnership);
        QVERIFY(!d->parent());

        std::unique_ptr<ChatState> chat(factory.support(&home));
        QVERIFY(chat);
        QCOMPARE(QQmlEngine::objectOwnership(chat.get()), QQmlEngine::JavaScriptOwnership);
        chat->close();
        std::unique_ptr<LogState> log(factory.log(&home));
        QVERIFY(log);
        // The pages speak to the service the home controller was given.
        QTRY_VERIFY(service.chatCalls >= 1);

        QCOMPARE(factory.devices(nullptr), nullptr);
        QCOMPARE(factory.support(nullptr), nullptr);
        QTest::qWait(50); // the loads end before the controllers go
    }

    // The devices screen needs the account record: without one there is no controller.
    void noDevicesWithoutTheRecord() {
        Store store;
        tamrik::test::await(store.prefs().setString("access", loopbackLink()));
        ScriptedCore core;
        ScriptedService service;
        service.infoFailure = fail(ApiError("нет", 500));
        HomeState home(core, service, service.device(), quickTiming());
        tamrik::test::await(home.init());
        QTRY_COMPARE(service.infoCalls, 1);
        PageMap factory;
        QCOMPARE(factory.devices(&home), nullptr);
        std::unique_ptr<ChatState> chat(factory.support(&home));
        QVERIFY(chat);
        chat->close();
        QTest::qWait(50);
    }

    void screensReachItAsASingleton() {
        Store store;
        tamrik::test::await(store.prefs().setString("access", loopbackLink()));
        ScriptedCore core;
        ScriptedService service;
        HomeState home(core, service, service.device(), quickTiming());
        tamrik::test::await(home.init());
        initMainModule();
        QQmlEngine engine;
        engine.addImportPath(qmlImportPath);
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQml
            import Tamrik.Home
            import Tamrik.Main
            QtObject {
                property HomeState home
                property QtObject page: PageMap.support(home)
            })",
                          QUrl("qrc:/factory.qml"));
        std::unique_ptr<QObject> view(component.createWithInitialProperties(
            {{"home", QVariant::fromValue<QObject*>(&home)}}));
        QVERIFY2(view, qPrintable(component.errorString()));
        auto* chat = qobject_cast<ChatState*>(view->property("page").value<QObject*>());
        QVERIFY(chat);
        chat->close();
        QTest::qWait(50);
    }
};

QTEST_MAIN(TestPageMap)
#include "test_page_map.moc"
