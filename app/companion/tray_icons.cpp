/*
 * Paints the tray picture for a tunnel state and serves it to QML by name. requestImage turns the
 * id into a state and the requested size into a side, then trayPicture draws a square image
 * afresh. Measures scale with the side, but line widths have a lower limit so small icons stay
 * readable.
 */
#include "tray_icons.h"

#include "ui/palette.h"

#include <QPainter>
#include <QPainterPath>

namespace tamrik {

QImage trayPicture(TrayPicture picture, int side) {
    QColor colour;
    switch (picture) {
    case TrayPicture::Working:
        colour = QColor::fromRgba(palette::amber);
        break;
    case TrayPicture::Protected:
        colour = QColor::fromRgba(palette::green);
        break;
    case TrayPicture::NoLink:
        colour = QColor::fromRgba(palette::red);
        break;
    case TrayPicture::Off:
        colour = QColor::fromRgba(palette::secondary);
        break;
    }
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = side;
    // A tenth of the side, but at least 1.5 pixels: 64 gives 6.4, and 10 gives 1.5 instead of 1.
    const qreal ring = qMax<qreal>(1.5, s / 10);
    // A filled disc when on, so the state reads at 16 pixels; a ring when off.
    QColor fill = colour;
    fill.setAlphaF(picture == TrayPicture::Off ? 0.12 : 1.0);
    p.setPen(QPen(colour, ring));
    p.setBrush(fill);
    // The pen is centred on the outline, so an inset of half its width keeps the ring from being
    // cut off at the image's edge.
    p.drawEllipse(QRectF(ring / 2, ring / 2, s - ring, s - ring));
    const QColor symbol = picture == TrayPicture::Off ? colour : QColor(Qt::white);
    QPen pen(symbol, qMax<qreal>(1.5, s / 9), Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QRectF arc(s * 0.28, s * 0.30, s * 0.44, s * 0.44);
    // Angles are in sixteenths of a degree, counter-clockwise from three o'clock: from 120° the
    // arc sweeps 300° to 60°, leaving a gap at the top for the line.
    p.drawArc(arc, 120 * 16, 300 * 16);
    p.drawLine(QPointF(s / 2, s * 0.22), QPointF(s / 2, s * 0.50));
    return image;
}

QImage TrayIcons::requestImage(const QString& id, QSize* size, const QSize& requested) {
    // "off" and unknown ids both keep this value.
    TrayPicture picture = TrayPicture::Off;
    if (id == u"working")
        picture = TrayPicture::Working;
    else if (id == u"protected")
        picture = TrayPicture::Protected;
    else if (id == u"nolink")
        picture = TrayPicture::NoLink;
    // The height is ignored: a request for 32 by 16 gives 32 by 32, and one without a usable width
    // gives 64.
    const int side = requested.isValid() && requested.width() > 0 ? requested.width() : 64;
    QImage image = trayPicture(picture, side);
    if (size)
        *size = image.size();
    return image;
}

} // namespace tamrik
