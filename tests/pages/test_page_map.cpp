// The page map gives each secondary screen's file and its controller, built from what the
// home controller holds and left to the QML engine; without an access link (or, for the
// devices screen, an account record) there is no screen to build.
#include "await.h"
#include "home_fixture.h"
#include "main/page_map.h"
#include "ui/ui_module.h"
#include "pages/chat_state.h"
#include "pages/devices_state.h"
#include "pages/log_state.h"

#include <QFile>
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
        QCOMPARE(factory.create("devices", &home), nullptr); // signed out
        QCOMPARE(factory.create("support", &home), nullptr);

        tamrik::test::await(home.init());
        QTRY_VERIFY(home.account().record().has_value());
        QQmlEngine engine;
        std::unique_ptr<QObject> devices(factory.create("devices", &home));
        auto* d = qobject_cast<DevicesState*>(devices.get());
        QVERIFY(d);
        QCOMPARE(d->devices()->rows().size(), size_t(1));
        QCOMPARE(d->devices()->rows()[0].heading, QString("Ноутбук · это устройство"));
        QCOMPARE(QQmlEngine::objectOwnership(d), QQmlEngine::JavaScriptOwnership);
        QVERIFY(!d->parent());

        std::unique_ptr<QObject> chat(factory.create("support", &home));
        QVERIFY(qobject_cast<ChatState*>(chat.get()));
        QCOMPARE(QQmlEngine::objectOwnership(chat.get()), QQmlEngine::JavaScriptOwnership);
        qobject_cast<ChatState*>(chat.get())->close();
        std::unique_ptr<QObject> log(factory.create("log", &home));
        QVERIFY(qobject_cast<LogState*>(log.get()));

        QCOMPARE(factory.create("settings", &home), nullptr);
        QCOMPARE(factory.create("devices", d), nullptr); // not a home controller
        QCOMPARE(factory.create("devices", nullptr), nullptr);
        QTest::qWait(50); // the refused loads end before the controllers go
    }

    void eachPageHasItsScreen_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("url");
        QTest::addRow("devices") << "devices" << "qrc:/qt/qml/Tamrik/Pages/DevicesPage.qml";
        QTest::addRow("support") << "support" << "qrc:/qt/qml/Tamrik/Pages/ChatPage.qml";
        QTest::addRow("log") << "log" << "qrc:/qt/qml/Tamrik/Pages/LogPage.qml";
        QTest::addRow("not a page") << "settings" << "";
    }
    void eachPageHasItsScreen() {
        QFETCH(QString, name);
        QFETCH(QString, url);
        initMainModule();
        QCOMPARE(PageMap::url(name), url);
        if (!url.isEmpty())
            QVERIFY2(QFile::exists(url.mid(3)), qPrintable(url));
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
            import Tamrik.Main
            QtObject {
                property var home
                property QtObject page: PageMap.create("support", home)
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
