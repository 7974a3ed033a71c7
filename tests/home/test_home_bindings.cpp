// A screen only binds: the controller's properties reach a QML object through bindings,
// follow each change of their group, and a tap calls its method.
#include "await.h"
#include "home/home_module.h"
#include "home_fixture.h"
#include "ui/ui_module.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

using namespace tamrik;
using namespace hometest;

// Builds small QML objects from inline source, with a HomeState in the engine's context as home,
// and checks from C++ that their bound properties follow it. One case takes a single view through
// start-up and a refused connect. The other is a table: each row names a property and a call,
// which are put into the QML text, and gives the values expected before and after the call. Both
// run initHomeModule() and add the import path before creating the component, and in both the view
// goes before the controller it reads.
class TestHomeBindings : public QObject {
    Q_OBJECT

private slots:
    void bindingsFollowTheController() {
        Store store;
        tamrik::test::await(store.prefs().setString("access", someAccess().url()));
        ScriptedCore core;
        ScriptedService service;
        service.infoData = {{"ok", true}, {"brand", "Щит"}, {"chat_unread", 1}};
        // The record must still be on its way when init() returns, or the card would no longer
        // show its loading line below.
        service.delayMs = 20;
        HomeState home(core, service, service.device(), quickTiming());
        initHomeModule();
        QQmlEngine engine;
        engine.addImportPath(qmlImportPath);
        engine.rootContext()->setContextProperty("home", &home);
        QQmlComponent component(&engine);
        // Row 1 of the menu is support once the record has arrived, because a devices row then
        // stands first; before that, row 1 is the messenger. The length check keeps the binding
        // from reading text of a row that is not there.
        component.setData(R"(
            import QtQml
            import Tamrik.Home
            QtObject {
                property int screen: home.screen
                property string title: home.title
                property string stateText: home.stateText
                property var stateColor: home.stateColor
                property string support: home.menu.length > 1 ? home.menu[1].text : ""
                property string card: home.cardStatus
                property string toast: home.toasts.text
                property string hint: HomeTexts.loginHint
                function tap() { home.toggle() }
            })",
                          QUrl("qrc:/bindings.qml"));
        std::unique_ptr<QObject> view(component.create());
        QVERIFY2(view, qPrintable(component.errorString()));
        QCOMPARE(view->property("screen").toInt(), int(HomeState::Loading));

        tamrik::test::await(home.init());
        QCOMPARE(view->property("screen").toInt(), int(HomeState::Home));
        QCOMPARE(view->property("card").toString(), QString("Загружаем данные…"));
        QCOMPARE(view->property("hint").toString(), QString("8 цифр"));
        // The title comes from the delayed record, hence the waiting compare. Once it has arrived
        // the same record has filled the menu too, so the support row is compared without waiting.
        QTRY_COMPARE(view->property("title").toString(), QString("Щит"));
        QCOMPARE(view->property("support").toString(), QString("Поддержка • новый ответ"));
        QCOMPARE(view->property("stateText").toString(), QString("Выключено"));

        service.xrayFailure = fail(ApiError("Доступ закончился", 403));
        QMetaObject::invokeMethod(view.get(), "tap");
        // The call runs directly in this thread, so toggle() has to change the state before it
        // returns; no events are processed between the tap and this check.
        QCOMPARE(view->property("stateText").toString(), QString("Подключаемся…"));
        QCOMPARE(view->property("stateColor").value<QColor>(), QColor::fromRgba(0xFFD08A1E));
        // The refusal's own message becomes the toast, and by the time it shows the button must
        // already be back to off.
        QTRY_COMPARE(view->property("toast").toString(), QString("Доступ закончился"));
        QCOMPARE(view->property("stateText").toString(), QString("Выключено"));
    }

    // Each group of properties has its own change signal: a property whose group did not
    // say it changed would keep its old value on the screen.
    void eachGroupRedrawsItsProperties_data() {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("tap");
        QTest::addColumn<QVariant>("before");
        // The values are QVariants because the rows mix switches, labels and screen numbers in one
        // column.
        QTest::addColumn<QVariant>("after");
        QTest::addRow("ad switch") << true << "ads" << "home.setAds(true)" << QVariant(false)
                                   << QVariant(true);
        QTest::addRow("update under way") << true << "updateLabel" << "home.update()"
                                          << QVariant("Обновить") << QVariant("Скачиваем…");
        QTest::addRow("pull to refresh") << true << "refreshing" << "home.refresh()"
                                         << QVariant(false) << QVariant(true);
        QTest::addRow("trial under way") << false << "startLabel" << "home.startTrial()"
                                         << QVariant("Начать — 7 дней бесплатно")
                                         << QVariant("Подключаем…");
        // A connect under way locks the ad switch, so the value goes from true to false.
        QTest::addRow("connect under way") << true << "adsEnabled" << "home.toggle()"
                                           << QVariant(true) << QVariant(false);
        QTest::addRow("sign-out") << true << "screen" << "home.choose(HomeState.Logout)"
                                  << QVariant(int(HomeState::Home))
                                  << QVariant(int(HomeState::Welcome));
    }
    void eachGroupRedrawsItsProperties() {
        QFETCH(bool, signedIn);
        QFETCH(QString, property);
        QFETCH(QString, tap);
        QFETCH(QVariant, before);
        QFETCH(QVariant, after);
        Store store;
        if (signedIn)
            tamrik::test::await(store.prefs().setString("access", someAccess().url()));
        ScriptedCore core;
        // These delays hold the passing values, such as a busy label, long enough for the compare
        // after the tap to catch them.
        core.startDelayMs = 50;
        ScriptedService service;
        service.registered = someAccess();
        service.registerDelayMs = 50;
        service.updateDelayMs = 50;
        auto home = std::make_unique<HomeState>(core, service, service.device(), quickTiming());
        initHomeModule();
        QQmlEngine engine;
        engine.addImportPath(qmlImportPath);
        engine.rootContext()->setContextProperty("home", home.get());
        QQmlComponent component(&engine);
        // Both markers are filled in one pass. The first row gives "value: home.ads" and a tap()
        // that runs home.setAds(true).
        component.setData(QString(R"(
            import QtQml
            import Tamrik.Home
            QtObject {
                property var value: home.%1
                function tap() { %2 }
            })")
                              .arg(property, tap)
                              .toUtf8(),
                          QUrl("qrc:/group.qml"));
        std::unique_ptr<QObject> view(component.create());
        QVERIFY2(view, qPrintable(component.errorString()));
        tamrik::test::await(home->init());
        QTRY_COMPARE(view->property("value"), before);
        // Set after the start-up, so that it slows what the tap asks for and not the first load.
        service.delayMs = 50;
        QMetaObject::invokeMethod(view.get(), "tap");
        QTRY_COMPARE(view->property("value"), after);
        // The order matters: the view's binding reads home, so the view goes first, then the
        // controller, whose delayed work may still be under way, and endPauses() comes last.
        view.reset();
        home.reset();
        endPauses();
    }
};

QTEST_MAIN(TestHomeBindings)
#include "test_home_bindings.moc"
