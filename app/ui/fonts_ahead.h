#pragma once

#include <QFont>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>
#include <QtQml/qqml.h>

namespace tamrik {

// Makes the fonts a screen will need (each size and weight is a font of its own, looked up
// in the system's font configuration the first time it is used) while that screen is not
// there yet: one font at a time, each in a turn of the event loop that has nothing else to
// do, once the window has put its first frame on screen, so that neither that frame nor
// other work waits for them. The screen made later finds them made. Nothing is drawn; it stops when it goes.
//     FontsAhead { fonts: [Qt.font({ pixelSize: 30, bold: true }), Qt.font({ pixelSize: 14 })] }
class FontsAhead : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // The fonts, in the order they are made.
    Q_PROPERTY(QVariantList fonts READ fonts WRITE setFonts NOTIFY fontsChanged)
    // How many of them are made so far.
    Q_PROPERTY(int made READ made NOTIFY madeChanged)

public:
    explicit FontsAhead(QQuickItem* parent = nullptr);
    ~FontsAhead() override;

    QVariantList fonts() const { return wanted; }
    void setFonts(const QVariantList& fonts);
    int made() const { return done; }

signals:
    void fontsChanged();
    void madeChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;

private:
    void watch(QQuickWindow* window);
    void next();
    void makeNext();

    QVariantList wanted;
    int done = 0;
    bool drawn = false;
    bool gone = false;
    bool queued = false;
    QPointer<QQuickWindow> watched;
    unsigned idleSource = 0; // GLib's id of the turn asked for, while one is
};

} // namespace tamrik
