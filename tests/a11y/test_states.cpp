// What a screen reader is told of a control's state and a screen's role, as Qt's bridge to
// the reader reads it (the control's accessible interface and the events it sends): a
// greyed control is disabled, the connect button at work is busy, each with its change
// told, a screen is a pane named by its title with its top bar first, and each text an
// announcer says is still there when a late reader gets to it.
#include "ui/ui_module.h"

#include <QAccessible>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QPointer>
#include <QTest>
#include <memory>

namespace {

struct Told {
    QObject* control;
    QAccessible::State changed;
};
QList<Told> told;
// The objects that appeared, in order.
QList<QPointer<QObject>> appeared;

void record(QAccessibleEvent* event) {
    if (event->type() == QAccessible::StateChanged)
        told.append({event->object(),
                     static_cast<QAccessibleStateChangeEvent*>(event)->changedStates()});
    if (event->type() == QAccessible::ObjectShow)
        appeared.append(event->object());
}

} // namespace

class TestStates : public QObject {
    Q_OBJECT

    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;

    QQuickItem* find(const QString& name) { return window->findChild<QQuickItem*>(name); }

    // The control a reader meets at that item: the item itself, or the first accessible
    // one inside it (a WideButton is a layout item around its button).
    static QAccessibleInterface* accessibleAt(QQuickItem* item) {
        if (!item)
            return nullptr;
        if (QAccessibleInterface* seen = QAccessible::queryAccessibleInterface(item))
            return seen;
        for (QQuickItem* kid : item->childItems())
            if (QAccessibleInterface* seen = accessibleAt(kid))
                return seen;
        return nullptr;
    }
    QAccessibleInterface* readerSees(const QString& name) { return accessibleAt(find(name)); }

    // The names of the notifications that appeared, read now.
    static QStringList namesAppeared() {
        QStringList read;
        for (const QPointer<QObject>& object : appeared) {
            QAccessibleInterface* seen = object ? QAccessible::queryAccessibleInterface(object) : nullptr;
            if (!seen || seen->role() != QAccessible::Notification)
                read << QStringLiteral("(not a notification)");
            else
                read << seen->text(QAccessible::Name);
        }
        return read;
    }

private slots:
    void initTestCase() {
        tamrik::initUiModule();
        engine.addImportPath(tamrik::qmlImportPath);
        QQmlComponent component(&engine);
        component.setData(R"qml(
            import QtQuick
            import QtQuick.Controls
            import Tamrik.Ui
            Window {
                width: 400; height: 600; visible: true
                property bool working: false
                property bool on: true
                Column {
                    width: parent.width
                    WideButton { objectName: "noAction"; label: "Оплатить" }
                    WideButton { objectName: "withAction"; label: "Войти"; action: () => {} }
                    Switch { objectName: "switch"; text: "Блокировать рекламу"; enabled: on }
                    Button { objectName: "connect"; text: "Включить защиту"
                             AccessibleState.busy: working }
                    Page {
                        objectName: "screen"; title: "Устройства"; width: 400; height: 200
                        Label { objectName: "content"; text: "Ноутбук" }
                        footer: ToolBar { objectName: "bottom"
                                          Label { text: "Внизу" } }
                        header: ToolBar { objectName: "top"
                                          Label { text: "Устройства" } }
                    }
                }
                Item {
                    objectName: "announcerScreen"
                    Announcer { objectName: "announcer" }
                }
                Dialog {
                    title: "Удалить аккаунт?"
                    contentItem: Label { objectName: "question"; text: "Все устройства выйдут." }
                }
            })qml",
                          QUrl("qrc:/test/states.qml"));
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        QVERIFY2(window, qPrintable(component.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // As when a screen reader starts: Qt Quick makes its controls accessible then.
        QAccessible::installUpdateHandler(&record);
        QPlatformAccessibility* bridge = QGuiApplicationPrivate::platformIntegration()->accessibility();
        QVERIFY(bridge);
        bridge->setActive(true);
    }

    void statesAndRoles_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("disabled");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        QTest::newRow("a button without action is greyed")
            << "noAction" << true << int(QAccessible::Button) << "Оплатить";
        QTest::newRow("a button with one is not")
            << "withAction" << false << int(QAccessible::Button) << "Войти";
        QTest::newRow("an enabled switch")
            << "switch" << false << int(QAccessible::CheckBox) << "Блокировать рекламу";
        QTest::newRow("a screen is a pane named by its title")
            << "screen" << false << int(QAccessible::Pane) << "Устройства";
    }
    void statesAndRoles() {
        QFETCH(QString, control);
        QFETCH(bool, disabled);
        QFETCH(int, role);
        QFETCH(QString, name);
        QAccessibleInterface* seen = readerSees(control);
        QVERIFY(seen);
        QCOMPARE(bool(seen->state().disabled), disabled);
        // A greyed control is no Tab stop, and the reader does not offer it as one.
        if (disabled)
            QVERIFY(!seen->state().focusable);
        QCOMPARE(int(seen->role()), role);
        QCOMPARE(seen->text(QAccessible::Name), name);
        QVERIFY(!seen->state().busy);
    }

    // A dialog's own page (a Page inside the popup) stays a dialog.
    void dialogStaysDialog() {
        QQuickItem* question = find("question");
        QVERIFY(question && question->parentItem());
        QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(question->parentItem());
        QVERIFY(dialog);
        QCOMPARE(int(dialog->role()), int(QAccessible::Dialog));
    }

    // A screen is read top bar first, bottom bar last, whatever order its file gives them.
    void screenReadInOrder() {
        QAccessibleInterface* screen = readerSees("screen");
        QVERIFY(screen);
        const int count = screen->childCount();
        QVERIFY(count >= 3);
        QCOMPARE(screen->child(0)->object()->objectName(), "top");
        QCOMPARE(screen->child(count - 1)->object()->objectName(), "bottom");
        for (int i = 0; i < count; ++i)
            QCOMPARE(screen->indexOfChild(screen->child(i)), i);
    }

    // Each change is told as it happens, and the state read then is the new one.
    void changesTold_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<bool>("value");
        QTest::newRow("the switch greyed") << "switch" << QByteArray("on") << false;
        QTest::newRow("the switch back") << "switch" << QByteArray("on") << true;
        QTest::newRow("the button at work") << "connect" << QByteArray("working") << true;
        QTest::newRow("the button done") << "connect" << QByteArray("working") << false;
    }
    void changesTold() {
        QFETCH(QString, control);
        QFETCH(QByteArray, property);
        QFETCH(bool, value);
        QAccessibleInterface* seen = readerSees(control);
        QVERIFY(seen);
        const bool busy = property == "working";
        told.clear();
        window->setProperty(property, value);
        bool heard = false;
        for (const Told& t : told)
            heard |= t.control == seen->object() && (busy ? t.changed.busy : t.changed.disabled);
        QVERIFY2(heard, "no state change told");
        if (busy)
            QCOMPARE(bool(seen->state().busy), value);
        else
            QCOMPARE(bool(seen->state().disabled), !value);
    }

    // A reader takes the events from a queue, sometimes a second late, and reads the name of
    // the notification an event names when it gets to it: each text said is still there
    // then, however soon the next one came.
    void saidTextsStayForALateReader_data() {
        QTest::addColumn<QStringList>("said");
        QTest::newRow("a connect up at once")
            << QStringList{"Подключаемся…", "Интернет защищён"};
        QTest::newRow("a connect, then a drop")
            << QStringList{"Подключаемся…", "Интернет защищён", "Нет связи с сервером"};
        QTest::newRow("the same toast twice")
            << QStringList{"Ссылка скопирована", "Ссылка скопирована"};
    }
    void saidTextsStayForALateReader() {
        QFETCH(QStringList, said);
        QObject* announcer = window->findChild<QObject*>("announcer");
        QVERIFY(announcer);
        appeared.clear();
        for (const QString& text : said) {
            const qsizetype before = appeared.size();
            QVERIFY(QMetaObject::invokeMethod(announcer, "say", Q_ARG(QVariant, text)));
            QTRY_VERIFY2_WITH_TIMEOUT(appeared.size() > before, "no notification appeared", 1000);
        }
        // Read now, as the reader does.
        QCOMPARE(namesAppeared(), said);

        // What holds it hidden and shown again (a page closed over the screen, the toast
        // bar's next text): no text said before appears again.
        QQuickItem* screen = find("announcerScreen");
        QVERIFY(screen);
        appeared.clear();
        screen->setVisible(false);
        screen->setVisible(true);
        QTest::qWait(50);
        QCOMPARE(namesAppeared(), QStringList());
    }
};

QTEST_MAIN(TestStates)
#include "test_states.moc"
