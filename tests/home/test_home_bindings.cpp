// A screen only binds: the controller's properties reach a QML object through bindings,
// follow each change of their group, and a tap calls its method.
#include "home_fixture.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

using namespace tamrik;
using namespace hometest;

class TestHomeBindings : public QObject {
    Q_OBJECT

private slots:
    void bindingsFollowTheController() {
        Store store;
        QCoro::waitFor(store.prefs().setString("access", someAccess().url()));
        ScriptedCore core;
        ScriptedService service;
        service.infoData = {{"ok", true}, {"brand", "Щит"}, {"chat_unread", 1}};
        service.delayMs = 20;
        HomeState home(core, service.backend(), quickTiming());
        QQmlEngine engine;
        engine.rootContext()->setContextProperty("home", &home);
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQml
            QtObject {
                property int screen: home.screen
                property string title: home.title
                property string stateText: home.stateText
                property var stateColor: home.stateColor
                property string support: home.menu.length > 1 ? home.menu[1].text : ""
                property string card: home.cardStatus
                property string toast: home.toasts.text
                property string hint: home.texts.loginHint
                function tap() { home.toggle() }
            })",
                          QUrl("qrc:/bindings.qml"));
        std::unique_ptr<QObject> view(component.create());
        QVERIFY2(view, qPrintable(component.errorString()));
        QCOMPARE(view->property("screen").toInt(), int(HomeState::Loading));

        QCoro::waitFor(home.init());
        QCOMPARE(view->property("screen").toInt(), int(HomeState::Home));
        QCOMPARE(view->property("card").toString(), QString("Загружаем данные…"));
        QCOMPARE(view->property("hint").toString(), QString("8 цифр"));
        QTRY_COMPARE(view->property("title").toString(), QString("Щит"));
        QCOMPARE(view->property("support").toString(), QString("Поддержка • новый ответ"));
        QCOMPARE(view->property("stateText").toString(), QString("Выключено"));

        service.xrayFailure = fail(ApiError("Доступ закончился", 403));
        QMetaObject::invokeMethod(view.get(), "tap");
        QCOMPARE(view->property("stateText").toString(), QString("Подключаемся…"));
        QCOMPARE(view->property("stateColor").value<QColor>(), QColor::fromRgba(0xFFD08A1E));
        QTRY_COMPARE(view->property("toast").toString(), QString("Доступ закончился"));
        QCOMPARE(view->property("stateText").toString(), QString("Выключено"));
    }
};

QTEST_MAIN(TestHomeBindings)
#include "test_home_bindings.moc"
