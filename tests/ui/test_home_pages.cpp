// Home opens a secondary screen on top of itself with the controller the page factory
// makes for it, and reloads the account record once the user has left that screen.
// A screen this build does not carry, or one without a controller, is not opened.
#include "screen_fixture.h"

#include <QGuiApplication>
#include <QQuickStyle>

using namespace uitest;

// The page factory as the screens see it: records what it was asked for, and has no
// controller for the devices screen.
class StandInFactory : public QObject {
    Q_OBJECT
public:
    static inline QStringList asked;
    static inline QObject* lastHome = nullptr;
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
        qmlRegisterSingletonType<StandInFactory>(
            "Tamrik", 1, 0, "PageFactory",
            [](QQmlEngine*, QJSEngine*) -> QObject* { return new StandInFactory; });
    }

    void openAndReturn() {
        Screen s(true, {{"ok", true}, {"days_left", 9}});
        SHOW(s);
        QTRY_COMPARE(s.service.infoCalls, 1);
        QQuickItem* stack = s.find("rootStack");
        QVERIFY(stack);
        QCOMPARE(stack->property("depth").toInt(), 1);

        // Not in this build: the tap asks, nothing opens.
        QVERIFY(s.tap("row_support"));
        QTest::qWait(100);
        QCOMPARE(stack->property("depth").toInt(), 1);
        QCOMPARE(StandInFactory::asked, QStringList());
        // No controller: nothing opens either.
        QVERIFY(s.tap("row_devices"));
        QTest::qWait(100);
        QCOMPARE(stack->property("depth").toInt(), 1);
        QCOMPARE(StandInFactory::asked, QStringList{"devices"});
        StandInFactory::asked.clear();

        QVERIFY(s.tap("row_log"));
        QTRY_COMPARE(stack->property("depth").toInt(), 2);
        QCOMPARE(StandInFactory::asked, QStringList{"log"});
        QCOMPARE(StandInFactory::lastHome, static_cast<QObject*>(s.home.get()));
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
