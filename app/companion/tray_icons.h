#pragma once

#include "companion_rules.h"

#include <QImage>
#include <QQuickImageProvider>

namespace tamrik {

// The tray's pictures: the connect button's ring and power symbol in its state's colour.
QImage trayPicture(TrayPicture picture, int side);

// "image://tamriktray/off" and the like, for the view's tray icon.
class TrayIcons : public QQuickImageProvider {
public:
    TrayIcons() : QQuickImageProvider(QQuickImageProvider::Image) {}
    QImage requestImage(const QString& id, QSize* size, const QSize& requested) override;
};

} // namespace tamrik
