#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace tamrik {

// Notices through the desktop's notification service (org.freedesktop.Notifications on
// the session bus). A service that is missing or refuses is reported through failed(),
// with the reason in words; nothing else depends on it.
class DesktopNotices : public QObject {
    Q_OBJECT

public:
    explicit DesktopNotices(QObject* parent = nullptr);
    void show(const QString& title, const QString& body);

signals:
    void failed(const QString& reason);
};

} // namespace tamrik
