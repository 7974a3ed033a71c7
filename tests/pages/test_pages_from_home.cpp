// The whole way in the product's own root: a menu row on Home asks the root for its
// screen, the root pushes the real screen with the controller the page map builds, the screen talks to the
// service the home controller was given, and its back button returns to Home, which then
// reloads the account record.
#include "await.h"
#include "main/page_map.h"
#include "screen_fixture.h"

#include <QGuiApplication>
#include <QQuickStyle>

using namespace uitest;

// The root stack has finished sliding a screen in or out.
#define SETTLED(screen) QTRY_VERIFY(!(screen).object("rootStack")->property("busy").toBool())

class TestPagesFromHome : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { loadResources(); }

    void eachScreenOpensWithItsControllerAndGoesBack() {
        Screen screen(true,
                      {{"ok", true},
                       {"logins", {{{"name", "Ноутбук"}, {"login", "L1"}, {"current", true}}}}});
        screen.service.deviceCodeText = "24681357";
        screen.service.messages = {{{"from", "support"}, {"text", "Здравствуйте"}}};
        SHOW(screen);
        QTRY_VERIFY(screen.home->account().record().has_value());

        QVERIFY(screen.tap("row_devices"));
        QTRY_VERIFY(screen.shows("code0"));
        SETTLED(screen);
        const int infoCalls = screen.service.infoCalls;
        QVERIFY(screen.tap("code0"));
        QTRY_VERIFY(screen.opened("codeDialog"));
        QCOMPARE(screen.text("code"), QString("2468 1357"));
        QCOMPARE(screen.service.codeLogins, QStringList{"L1"});
        shoot(*screen.view, "home-devices-code");
        QVERIFY(screen.tap("done"));
        QTRY_VERIFY(screen.closed("codeDialog"));
        QVERIFY(screen.tap("back"));
        QTRY_COMPARE(screen.service.infoCalls, infoCalls + 1); // back on Home: reloaded
        QTRY_VERIFY(!screen.shows("code0"));
        SETTLED(screen);

        QVERIFY(screen.tap("row_support"));
        QTRY_VERIFY(screen.shows("messages"));
        SETTLED(screen);
        QTRY_VERIFY(screen.service.chatCalls >= 1);
        QTRY_VERIFY(!screen.shows("emptyHint"));
        shoot(*screen.view, "home-support");
        QVERIFY(screen.tap("back"));
        QTRY_COMPARE(screen.service.infoCalls, infoCalls + 2);
        SETTLED(screen);
        QVERIFY(screen.tap("row_log"));
        QTRY_VERIFY(screen.shows("sendLog"));
        SETTLED(screen);
        QVERIFY(screen.tap("back"));
        QTRY_COMPARE(screen.service.infoCalls, infoCalls + 3);
    }

    // The devices screen needs the account record: without one its row does not open it.
    void aPageWithoutItsControllerIsNotOpened() {
        Screen screen;
        screen.service.infoFailure = std::make_exception_ptr(tamrik::ApiError("нет", 500));
        SHOW(screen);
        QTRY_COMPARE(screen.service.infoCalls, 1);
        QVERIFY(!screen.home->account().record());
        // Its row is not shown; asked for all the same, the root opens nothing.
        QVERIFY(!screen.shows("row_devices"));
        QVERIFY(QMetaObject::invokeMethod(screen.view->rootObject(), "openPage",
                                          Q_ARG(QVariant, QVariant(int(HomeState::Devices)))));
        QTest::qWait(200);
        QCOMPARE(screen.object("rootStack")->property("depth").toInt(), 1);
        QCOMPARE(screen.service.infoCalls, 1);
    }
};

int main(int argc, char** argv) {
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QGuiApplication app(argc, argv);
    TestPagesFromHome test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_pages_from_home.moc"
