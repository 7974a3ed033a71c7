#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqml.h>

namespace tamrik {

// The bar at the bottom of a screen: each text shows for its time (4 seconds in the
// product), texts asked for in quick succession follow one another in order. Owned by the
// screen's state, so nothing shows once the screen is gone.
class Toasts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by a screen's controller")
    // The text on show, "" when the bar is hidden.
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    // Counts the texts shown so far, so a view restarts its bar for a repeated text.
    Q_PROPERTY(int serial READ serial NOTIFY textChanged)

public:
    explicit Toasts(int showMs = 4000, QObject* parent = nullptr);

    QString text() const { return current; }
    int serial() const { return shown; }
    // Texts waiting behind the one on show.
    QStringList waiting() const { return queue; }

    void show(const QString& text);
    // The user clicked the bar: the text on show goes at once, the next one (if any)
    // follows.
    Q_INVOKABLE void dismiss();
    // The screen is gone: nothing more shows.
    void clear();

signals:
    void textChanged();
    // A text was asked for (it shows now or after those before it).
    void asked(const QString& text);

private:
    void next();

    QTimer timer;
    QString current;
    QStringList queue;
    int shown = 0;
};

} // namespace tamrik
