// The baseline of the window benchmarks: a bare Qt Quick Controls window in the Material
// style, of tamrik's size, on the same Qt. It says "bare: first frame on screen" on
// standard error when its first frame is up; with --timer a one-second timer ticks, as
// tamrik's poll does. The line is written where the frame is swapped, on the render
// thread when there is one.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    // The renderer tamrik is asked for (under Wine: software), so both draw alike.
    if (qgetenv("TAMRIK_QUICK_BACKEND") == "software")
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QQmlApplicationEngine engine;
    engine.loadData(R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
ApplicationWindow {
    x: 10; y: 10; width: 460; height: 820
    visible: true
    title: "bare"
    Material.theme: Material.Light
}
)");
    if (engine.rootObjects().isEmpty())
        return 1;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [] {
            std::fprintf(stderr, "bare: first frame on screen\n");
            std::fflush(stderr);
        },
        Qt::ConnectionType(Qt::DirectConnection | Qt::SingleShotConnection));
    QTimer tick;
    if (app.arguments().contains(QStringLiteral("--timer"))) {
        QObject::connect(&tick, &QTimer::timeout, [] {});
        tick.start(1000);
    }
    return app.exec();
}
