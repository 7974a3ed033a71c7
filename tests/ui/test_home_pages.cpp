// The root opens a secondary screen on top of Home with the screen and controller the page
// map gives for it, and Home reloads the account record once the user has left that
// screen. A page without a controller is not opened.
#include "screen_fixture.h"

#include <QGuiApplication>
#include <QQuickStyle>

using namespace uitest;

// The page map as the root sees it: one stand-in screen for every page, records what it
// was asked for, and has no controller for the devices screen.
class StandInMap : public QObject {
    Q_OBJECT
public:
    static inline QStringList asked;
    static inline QObject* lastHome = nullptr;
    Q_INVOKABLE QString url(const QString&) { return "qrc:/tamrik/test/StandInPage.qml"; }
    Q_INVOKABLE QObject* create(const QString& page, QObject* home) {
        asked << page;
        lastHome = home;
        if (page == u"devices")
            return nullptr;
        auto* state = new QObject;
        state->setObjectName(page + "State");
        return state;
    }
};

class TestHomePages : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        loadResources();
        qmlRegisterSingletonType<StandInMap>(
            "Tamrik", 1, 0, "PageMap",
            [](QQmlEngine*, QJSEngine*) -> QObject* { return new StandInMap; });
    }

    void openAndReturn() {
        Screen s(true, {{"ok", true}, {"days_left", 9}});
        SHOW(s);
        QTRY_COMPARE(s.service.infoCalls, 1);
        QQuickItem* stack = s.find("rootStack");
        QVERIFY(stack);
        QCOMPARE(stack->property("depth").toInt(), 1);

        // No controller: nothing opens either.
        QVERIFY(s.tap("row_devices"));
        QTest::qWait(100);
        QCOMPARE(stack->property("depth").toInt(), 1);
        QCOMPARE(StandInMap::asked, QStringList{"devices"});
        StandInMap::asked.clear();

        QVERIFY(s.tap("row_log"));
        QTRY_COMPARE(stack->property("depth").toInt(), 2);
        QCOMPARE(StandInMap::asked, QStringList{"log"});
        QCOMPARE(StandInMap::lastHome, static_cast<QObject*>(s.home.get()));
        QTRY_VERIFY(s.shows("standInPage"));
        auto* state = s.find("standInPage")->property("state").value<QObject*>();
        QVERIFY(state);
        QCOMPARE(state->objectName(), QString("logState"));
        QTRY_VERIFY(!stack->property("busy").toBool());
        s.shot("page-pushed");
        QCOMPARE(s.service.infoCalls, 1);

        QVERIFY(s.tap("standInBack"));
        QTRY_COMPARE(stack->property("depth").toInt(), 1);
        QTRY_COMPARE(s.service.infoCalls, 2);
        QTRY_VERIFY(s.shows("homeList"));
    }
};

int main(int argc, char** argv) {
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QGuiApplication app(argc, argv);
    Q_INIT_RESOURCE(home);
    Q_INIT_RESOURCE(screens);
    Q_INIT_RESOURCE(stand_in);
    TestHomePages test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_home_pages.moc"
