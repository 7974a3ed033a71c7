/*
 * Sends a notice over the D-Bus session bus without waiting for the answer, and reports failures
 * as a short reason through failed(). With no bus, or in a build without D-Bus, the signal comes
 * before show() returns; an error reply brings it later from the event loop. A listener therefore
 * has to be connected before show() is called.
 */
#include "desktop_notices.h"

#include "companion_texts.h"

#ifdef TAMRIK_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>
#endif

namespace tamrik {

DesktopNotices::DesktopNotices(QObject* parent) : QObject(parent) {}

void DesktopNotices::show(const QString& title, const QString& body) {
#ifdef TAMRIK_HAVE_DBUS
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        emit failed(QStringLiteral("нет сеанса рабочего стола"));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // Order and types must match the service's method: 0u is an unsigned id that replaces no
    // earlier notice, and -1 leaves the display time to the service.
    call << companion_texts::appName << 0u << QString() << title << body << QStringList()
         << QVariantMap() << -1;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* w) {
                // The watcher is still emitting its signal here, so it is deleted later rather
                // than at once.
                w->deleteLater();
                const QDBusPendingReply<uint> reply = *w;
                if (reply.isError())
                    emit failed(QStringLiteral("служба уведомлений не отвечает"));
            });
#else
    Q_UNUSED(title);
    Q_UNUSED(body);
    emit failed(QStringLiteral("в этой сборке их нет"));
#endif
}

} // namespace tamrik
