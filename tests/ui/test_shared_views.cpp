// The shared views as a screen uses them: a button with no action is shown and refuses
// presses, one with an action runs it on a click; a card stacks its children inside its
// spacing; a note shows outside text as it is.
#include "render.h"
#include "ui/ui_module.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <functional>
#include <memory>

using namespace uitest;

class TestSharedViews : public QObject {
    Q_OBJECT

    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;

    QQuickItem* find(const char* name) {
        return window->findChild<QQuickItem*>(QString::fromLatin1(name));
    }

    // A window of its own holding a FontsAhead named "ahead"; `inside` is the element's
    // body (its fonts and any handler), `shown` whether the window starts visible.
    struct Ahead {
        std::unique_ptr<QQuickWindow> window;
        QObject* ahead = nullptr;
        QString error;
    };
    Ahead aheadWindow(const QString& inside, bool shown) {
        QQmlComponent component(&engine);
        component.setData(QStringLiteral(R"qml(
            import QtQuick
            import Tamrik.Ui
            Window {
                width: 200; height: 200; visible: %1
                FontsAhead {
                    objectName: "ahead"
                    %2
                }
            })qml")
                              .arg(shown ? "true" : "false", inside)
                              .toUtf8(),
                          QUrl("qrc:/test/ahead.qml"));
        Ahead made;
        made.window.reset(qobject_cast<QQuickWindow*>(component.create()));
        if (!made.window)
            made.error = component.errorString();
        else
            made.ahead = made.window->findChild<QObject*>(QStringLiteral("ahead"));
        return made;
    }

private slots:
    void initTestCase() {
        tamrik::initUiModule();
        engine.addImportPath(tamrik::qmlImportPath);
        QQmlComponent component(&engine);
        component.setData(R"qml(
            import QtQuick
            import QtQuick.Controls
            import QtQuick.Controls.Material
            import QtQuick.Layouts
            import Tamrik.Ui
            ApplicationWindow {
                width: 460; height: 560; visible: true
                Material.theme: Material.Light
                Material.primary: Colors.green
                Material.accent: Colors.green
                color: Colors.background
                property int clicks: 0
                property bool ready: false
                ColumnLayout {
                    x: 20; y: 20; width: parent.width - 40; spacing: 12
                    WideButton { objectName: "idle"; label: "Оплатить" }
                    WideButton { objectName: "filled"; label: "Я оплатил"; primary: true
                          action: () => clicks++ }
                    WideButton { objectName: "outlined"; label: "Войти"
                          action: ready ? () => clicks += 10 : null }
                    Card {
                        objectName: "card"
                        Label { objectName: "first"; text: "Пробный период до 1 мая (5 дн.)"
                                font.bold: true }
                        Label { objectName: "second"; text: "Подключений: 2"; color: Colors.secondary }
                        Note { objectName: "note"; text: "<b>не жирный</b> текст сервиса, " +
                               "длинный, чтобы перенестись на вторую строку внутри карточки" }
                    }
                }
            })qml",
                          QUrl("qrc:/test/views.qml"));
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        QVERIFY2(window, qPrintable(component.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void buttonsFollowTheirAction() {
        auto* idle = find("idle");
        auto* filled = find("filled");
        auto* outlined = find("outlined");
        QVERIFY(idle && filled && outlined);
        QVERIFY(idle->isVisible());
        QVERIFY(!idle->isEnabled());
        QVERIFY(filled->isEnabled());
        QVERIFY(!outlined->isEnabled());
        QCOMPARE(idle->height(), 48.0);
        QCOMPARE(idle->width(), 420.0);

        auto press = [&](QQuickItem* item) {
            QTest::mouseClick(window.get(), Qt::LeftButton, {},
                              item->mapToScene(QPointF(item->width() / 2, 24)).toPoint());
        };
        press(idle);
        press(filled);
        QCOMPARE(window->property("clicks").toInt(), 1);
        press(outlined);
        QCOMPARE(window->property("clicks").toInt(), 1);
        // Given an action, the same button takes presses at once.
        window->setProperty("ready", true);
        QVERIFY(outlined->isEnabled());
        press(outlined);
        QCOMPARE(window->property("clicks").toInt(), 11);
        // Labels keep their case (the style would upper-case them).
        auto* label = filled->findChild<QQuickItem*>(QString(), Qt::FindChildrenRecursively);
        QVERIFY(label);
        QCOMPARE(filled->findChild<QObject*>()->property("font").value<QFont>().capitalization(),
                 QFont::MixedCase);
    }

    void cardStacksItsChildren() {
        auto* card = find("card");
        auto* first = find("first");
        auto* second = find("second");
        auto* note = find("note");
        QVERIFY(card && first && second && note);
        QCOMPARE(card->width(), 420.0);
        const QPointF a = first->mapToItem(card, QPointF());
        const QPointF b = second->mapToItem(card, QPointF());
        const QPointF c = note->mapToItem(card, QPointF());
        QCOMPARE(a, QPointF(16, 16));
        QCOMPARE(b.x(), 16.0);
        QVERIFY(b.y() >= a.y() + first->height());
        QVERIFY(c.y() >= b.y() + second->height());
        QCOMPARE(c.y() + note->height() + 16, card->height());
        // The note fills the card's width and wraps its text, shown as given.
        QCOMPARE(note->width(), 420.0 - 32);
        auto* text = note->findChild<QQuickItem*>();
        QVERIFY(text);
        QCOMPARE(text->property("textFormat").toInt(), int(Qt::PlainText));
        QVERIFY(text->property("lineCount").toInt() >= 2);
    }

    // The fonts made ahead wait for the window's first frame (made before it, they would
    // hold that frame back), then are all made.
    void fontsMadeAfterTheFirstFrame() {
        Ahead made = aheadWindow(
            "fonts: [Qt.font({ pixelSize: 31, bold: true }), Qt.font({ pixelSize: 17 })]", false);
        QVERIFY2(made.ahead, qPrintable(made.error));
        QObject* ahead = made.ahead;
        QTest::qWait(50);
        QCOMPARE(ahead->property("made").toInt(), 0);
        made.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(made.window.get()));
        QTRY_COMPARE(ahead->property("made").toInt(), 2);
    }

    // While other work is ready at every turn (here a queued call that queues itself again,
    // as a chain of replies would), no font is made: they take only the turns nobody needs.
    void fontsWaitWhileOtherWorkIsReady() {
        Ahead made = aheadWindow(
            "fonts: [Qt.font({ pixelSize: 37 }), Qt.font({ pixelSize: 38, bold: true })]", false);
        QVERIFY2(made.ahead, qPrintable(made.error));
        QObject* ahead = made.ahead;
        QObject worker;
        bool busy = true;
        int turns = 0;
        std::function<void()> work = [&] {
            ++turns;
            if (busy)
                QMetaObject::invokeMethod(&worker, work, Qt::QueuedConnection);
        };
        QMetaObject::invokeMethod(&worker, work, Qt::QueuedConnection);
        made.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(made.window.get()));
        QTest::qWait(100);
        QVERIFY(turns > 100);
        QCOMPARE(ahead->property("made").toInt(), 0);
        busy = false;
        QTRY_COMPARE(ahead->property("made").toInt(), 2);
    }

    // Taken out of its window (its screen gave way to the next and waits to be deleted),
    // it makes no more: the next screen is being made then.
    void fontsStopWithTheirScreen() {
        Ahead made = aheadWindow("fonts: [Qt.font({ pixelSize: 33 }), Qt.font({ pixelSize: 34 }),"
                                 "        Qt.font({ pixelSize: 35 })]\n"
                                 "onMadeChanged: parent = null",
                                 true);
        QVERIFY2(made.ahead, qPrintable(made.error));
        QObject* ahead = made.ahead;
        QVERIFY(QTest::qWaitForWindowExposed(made.window.get()));
        QTRY_COMPARE(ahead->property("made").toInt(), 1);
        QTest::qWait(50);
        QCOMPARE(ahead->property("made").toInt(), 1);
    }

    void picture() { shoot(*window, "shared-views"); }
};

int main(int argc, char** argv) {
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QGuiApplication app(argc, argv);
    TestSharedViews test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_shared_views.moc"
