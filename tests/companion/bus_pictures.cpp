// Draws what a desktop shows of the app from what it put on the bus: the tray icon with
// its menu (the labels, which are on or checked, as the menu exports them) and each
// notice as a card. Reads one JSON file, writes PNGs into a folder.
//
//   bus_pictures WHAT.json OUTDIR
//   {"icon": {"width": 22, "height": 22, "argb": "<base64, network order>"},
//    "tooltip": "…", "menu": [{"label": "…", "enabled": true, "toggle": "checkmark",
//    "checked": false, "separator": false}], "notices": [{"summary": "…", "body": "…"}]}
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTextOption>
#include <cstdio>

namespace {

// Turns the base64 pixel bytes into an image. A size of zero or less, or too few bytes, gives a
// null image, which the caller must check; spare bytes at the end are ignored. A 22 by 22 icon
// needs 22 * 22 * 4 = 1936 bytes.
QImage iconFrom(const QJsonObject& icon) {
    const int w = icon.value("width").toInt();
    const int h = icon.value("height").toInt();
    const QByteArray argb = QByteArray::fromBase64(icon.value("argb").toString().toLatin1());
    QImage image(w, h, QImage::Format_ARGB32);
    if (w <= 0 || h <= 0 || argb.size() < w * h * 4)
        return {};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Rows follow each other without padding, four bytes a pixel: at width 22, the pixel x
            // = 3, y = 2 starts at byte (2 * 22 + 3) * 4 = 188.
            const auto* p = reinterpret_cast<const uchar*>(argb.constData()) + (y * w + x) * 4;
            // Network order puts alpha first, while qRgba takes it last, hence p[0] at the end.
            // Reading single bytes keeps this independent of the machine's byte order.
            image.setPixel(x, y, qRgba(p[1], p[2], p[3], p[0]));
        }
    return image;
}

// The height grows with the menu: three entries give 56 + 3 * 34 + 12 = 170 pixels. The header
// with icon and tooltip takes the part above `top`.
void menuPicture(const QJsonObject& what, const QString& path) {
    const QJsonArray items = what.value("menu").toArray();
    const int width = 420, row = 34, top = 56;
    QImage image(width, top + row * items.size() + 12, QImage::Format_ARGB32);
    image.fill(QColor(0xF4, 0xF6, 0xF5));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font("DejaVu Sans");
    font.setPixelSize(15);
    p.setFont(font);
    const QImage icon = iconFrom(what.value("icon").toObject());
    // A missing or broken icon leaves its corner empty, and the tooltip and menu are still drawn.
    if (!icon.isNull())
        p.drawImage(QRect(12, 10, 32, 32), icon);
    p.setPen(QColor(0x1B, 0x24, 0x30));
    p.drawText(QRect(54, 10, width - 60, 32), Qt::AlignVCenter,
               what.value("tooltip").toString());
    // The white panel reaches 4 pixels beyond the rows above and below, so it must be painted
    // before them.
    p.fillRect(QRect(8, top - 4, width - 16, row * items.size() + 8), Qt::white);
    int y = top;
    for (const QJsonValue& v : items) {
        const QJsonObject item = v.toObject();
        // A separator takes a full row like any entry, which keeps the height computed from
        // items.size() right.
        if (item.value("separator").toBool()) {
            p.setPen(QColor(0xDD, 0xDD, 0xDD));
            p.drawLine(16, y + row / 2, width - 16, y + row / 2);
        } else {
            // An entry that does not say is taken as enabled, whereas a missing `separator` or
            // `checked` counts as false.
            const bool enabled = item.value("enabled").toBool(true);
            p.setPen(enabled ? QColor(0x1B, 0x24, 0x30) : QColor(0x9A, 0xA0, 0xA8));
            if (item.value("toggle").toString() == "checkmark")
                p.drawText(QRect(16, y, 24, row), Qt::AlignVCenter,
                           item.value("checked").toBool() ? QStringLiteral("☑") : QStringLiteral("☐"));
            // Labels start at 44 whether or not a box was drawn, so all of them line up.
            p.drawText(QRect(44, y, width - 60, row), Qt::AlignVCenter, item.value("label").toString());
        }
        y += row;
    }
    image.save(path);
}

// Every notice takes 118 pixels and a gap of 12: two give 12 + 2 * 130 = 272. With no notices the
// picture is just a strip 12 pixels high.
void noticesPicture(const QJsonObject& what, const QString& path) {
    const QJsonArray notices = what.value("notices").toArray();
    const int width = 460, card = 118;
    QImage image(width, 12 + (card + 12) * notices.size(), QImage::Format_ARGB32);
    image.fill(QColor(0x30, 0x34, 0x3A));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QFont bold("DejaVu Sans");
    bold.setPixelSize(15);
    bold.setBold(true);
    QFont plain("DejaVu Sans");
    plain.setPixelSize(13);
    int y = 12;
    for (const QJsonValue& v : notices) {
        const QJsonObject n = v.toObject();
        // The card is filled without an outline, so the pen has to be set again before the text,
        // and in every round, since the next card switches it off.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFA, 0xFA, 0xFA));
        p.drawRoundedRect(QRect(12, y, width - 24, card), 10, 10);
        p.setPen(QColor(0x1B, 0x24, 0x30));
        p.setFont(bold);
        p.drawText(QRect(26, y + 10, width - 52, 22), Qt::AlignVCenter,
                   n.value("app").toString() + QStringLiteral(" — ") + n.value("summary").toString());
        p.setFont(plain);
        QTextOption wrap;
        wrap.setWrapMode(QTextOption::WordWrap);
        // The body wraps at words inside the card, from 38 pixels below its top edge to 112,
        // leaving 6 of the 118 free.
        p.drawText(QRectF(26, y + 38, width - 52, card - 44), n.value("body").toString(), wrap);
        y += card + 12;
    }
    image.save(path);
}

} // namespace

// Returns 2 for a wrong number of arguments, 1 for an input file that cannot be opened, and 0 once
// both pictures were attempted. OUTDIR has to exist already, as saving an image creates no
// folders.
int main(int argc, char** argv) {
    // Must be set before the application object, which picks its platform plugin when constructed;
    // drawing text then works on a machine without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: bus_pictures WHAT.json OUTDIR\n");
        return 2;
    }
    QFile f(QString::fromLocal8Bit(argv[1]));
    if (!f.open(QIODevice::ReadOnly))
        return 1;
    // Text that is not a JSON object yields an empty object, so the pictures are still drawn, only
    // without entries.
    const QJsonObject what = QJsonDocument::fromJson(f.readAll()).object();
    const QString out = QString::fromLocal8Bit(argv[2]);
    menuPicture(what, out + "/tray-menu.png");
    noticesPicture(what, out + "/notices.png");
    return 0;
}
