// The connect button's power sign at the display scale this run is given (QT_SCALE_FACTOR),
// with the renderer the environment names: every part of it is drawn, the bar through
// the gap and the open circle all round, at any scale. Its picture lands under ui-shots/.
#include "home/home_module.h"
#include "render.h"
#include "ui/palette.h"
#include "ui/ui_module.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <memory>

using namespace uitest;

class TestPowerSign : public QObject {
    Q_OBJECT

    // Points of the sign in its own 84 × 84 box, laid out around (42, 46) with radius 32.
    static QList<QPointF> signPoints() {
        return {{42, 14}, {42, 30},             // the bar
                {10, 46}, {74, 46}, {42, 78},   // the circle's left, right and bottom
                {19.4, 68.6}, {64.6, 68.6},     // its lower quarters
                {19.4, 23.4}, {64.6, 23.4}};    // its upper ends beside the gap
    }

    static bool near(QRgb a, QRgb b) {
        return qAbs(qRed(a) - qRed(b)) < 40 && qAbs(qGreen(a) - qGreen(b)) < 40 &&
               qAbs(qBlue(a) - qBlue(b)) < 40;
    }

private slots:
    void signIsWhole_data() {
        QTest::addColumn<QRgb>("tint");
        QTest::newRow("off") << QRgb(tamrik::palette::secondary);
        QTest::newRow("protected") << QRgb(tamrik::palette::green);
    }
    void signIsWhole() {
        QFETCH(QRgb, tint);
        tamrik::initUiModule();
        tamrik::initHomeModule();
        QQmlEngine engine;
        engine.addImportPath(tamrik::qmlImportPath);
        QQmlComponent component(&engine);
        component.setData(QStringLiteral(R"qml(
            import QtQuick
            import Tamrik.Home
            Window {
                width: 240; height: 240; visible: true; color: "#f4f6f5"
                HomeConnectButton { objectName: "button"; x: 22; y: 22; tint: "%1" }
            }
        )qml").arg(QColor(tint).name()).toUtf8(), QUrl("qrc:/power_sign_test.qml"));
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
        QVERIFY2(window, qPrintable(component.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const qreal scale = window->devicePixelRatio();
        const QString name = QStringLiteral("power-sign-%1-%2-%3")
                                 .arg(QTest::currentDataTag())
                                 .arg(window->rendererInterface()->graphicsApi() ==
                                              QSGRendererInterface::Software
                                          ? "software"
                                          : "rhi")
                                 .arg(scale);
        const QImage shot = shoot(*window, name);
        auto* button = window->findChild<QQuickItem*>("button");
        QVERIFY(button);
        // The sign's box, centred in the button.
        const QPointF box = button->mapToScene(
            QPointF((button->width() - 84) / 2, (button->height() - 84) / 2));
        for (const QPointF& p : signPoints()) {
            const QPoint at = ((box + p) * scale).toPoint();
            // Any pixel of a small square around the point: the stroke is 8 px wide.
            bool drawn = false;
            for (int dy = -2; dy <= 2 && !drawn; ++dy)
                for (int dx = -2; dx <= 2 && !drawn; ++dx)
                    drawn = near(shot.pixel(at + QPoint(dx, dy)), tint);
            QVERIFY2(drawn, qPrintable(QStringLiteral("%1: nothing at (%2, %3) of the sign")
                                           .arg(name)
                                           .arg(p.x())
                                           .arg(p.y())));
        }
        // The gap above the circle's centre, left and right of the bar, stays open.
        for (const QPointF& p : {QPointF(32, 16), QPointF(52, 16)})
            QVERIFY(!near(shot.pixel(((box + p) * scale).toPoint()), tint));
    }
};

QTEST_MAIN(TestPowerSign)
#include "test_power_sign.moc"
