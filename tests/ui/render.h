#pragma once

// Pictures of the screens: each test saves what a window shows as a PNG in the build
// folder (to be looked at) and checks it is not blank.

#include <QColor>
#include <QDir>
#include <QImage>
#include <QQuickWindow>
#include <QString>
#include <QTest>

namespace uitest {

// How many distinct colours a picture holds, counted on a coarse grid; a blank or
// single-colour window gives 1.
inline int colourCount(const QImage& image) {
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            seen.insert(image.pixel(x, y));
    return int(seen.size());
}

// Waits for the window to draw, grabs it and saves it as NAME.png under TAMRIK_UI_SHOTS.
// Fails when the picture is empty or of one colour.
inline QImage shoot(QQuickWindow& window, const QString& name) {
    // Let layouts, bindings and short transitions settle.
    QTest::qWait(350);
    QImage image = window.grabWindow();
    if (image.isNull() || colourCount(image) < 8)
        QTest::qFail(qPrintable(QStringLiteral("blank picture: ") + name), __FILE__, __LINE__);
    const QString dir = QStringLiteral(TAMRIK_UI_SHOTS);
    QDir().mkpath(dir);
    image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    return image;
}

} // namespace uitest
