#pragma once

#include "autostart.h"
#include "companion_rules.h"
#include "home/home_state.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <QtQml/qqml.h>
#include <functional>
#include <memory>

namespace tamrik {

class DesktopNotices;

// The app beside its window: the tray's look and menu, hiding to the tray while the
// tunnel runs, notices when protection changes without the user, a link check after a
// sleep or a network change, the start with the system and the version line. It follows
// the home controller and acts through it (the connect button's own routine) and through
// the host's window.
class Companion : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(tamrik::HomeState* home READ home WRITE setHome NOTIFY homeChanged)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)
    Q_PROPERTY(QString iconSource READ iconSource NOTIFY lookChanged)
    Q_PROPERTY(QString tooltip READ tooltip NOTIFY lookChanged)
    Q_PROPERTY(QString toggleText READ toggleText NOTIFY lookChanged)
    Q_PROPERTY(bool toggleEnabled READ toggleEnabled NOTIFY lookChanged)
    Q_PROPERTY(bool autostart READ autostart NOTIFY autostartChanged)
    Q_PROPERTY(bool autostartBusy READ autostartBusy NOTIFY autostartChanged)
    Q_PROPERTY(QString versionLine READ versionLine NOTIFY versionChanged)

public:
    // What the companion uses of the outside world; tests hand in their own.
    struct Parts {
        std::unique_ptr<Autostart> autostart;
        // A notice; empty: the tray's balloon (the view shows it, see balloon()).
        std::function<void(const QString& title, const QString& body)> notify;
        // The engine's name and version; empty: asks the engine beside the executable.
        std::function<QCoro::Task<QString>()> engineVersion;
        std::function<qint64()> nowMs;
        int wakeTickMs = 5000;
        bool watchNetwork = true;
    };
    explicit Companion(QObject* parent = nullptr);
    Companion(Parts parts, QObject* parent = nullptr);
    ~Companion() override;

    // The companion of the run (the last one made or started), for the host's close request.
    static Companion* current();

    HomeState* home() const { return homeState; }
    void setHome(HomeState* home);
    QVariantMap texts() const;
    QString iconSource() const;
    QString tooltip() const { return look.tooltip; }
    QString toggleText() const { return look.toggleText; }
    bool toggleEnabled() const { return look.toggleEnabled; }
    bool autostart() const { return autostartOn; }
    bool autostartBusy() const { return autostartWorking; }
    QString versionLine() const;
    bool trayAvailable() const { return trayUp; }
    TrayPicture picture() const { return look.picture; }

    // Starts following the home controller, the network and the clock. Once.
    Q_INVOKABLE void start();
    // Whether this desktop can show a tray icon at all (Windows' notification area; on
    // Linux a status-notifier host on the session bus). Without one the tray's view is not
    // made: its library would load Qt Widgets for nothing.
    Q_INVOKABLE bool trayPossible() const;
    // The view's tray icon is up (or could not be: no tray host on this desktop).
    Q_INVOKABLE void trayShown(bool available);
    // The tray icon was clicked (context: the menu was asked for instead).
    Q_INVOKABLE void activated(bool context);
    // The menu's lines.
    Q_INVOKABLE void open();
    Q_INVOKABLE void toggle();
    Q_INVOKABLE void setAutostart(bool on);
    Q_INVOKABLE void quit();

    // The user asked to close the window: true when the app keeps running (the window
    // hidden to the tray, or minimised without one), false to close as before.
    bool closeRequested();
    // The network's reachability changed; the computer woke from sleep.
    void networkChanged(bool reachable);
    void woke();

    QCoro::Task<> loadAutostart();
    QCoro::Task<> changeAutostart(bool on);

signals:
    void homeChanged();
    void lookChanged();
    void autostartChanged();
    void versionChanged();
    // A notice for the tray's balloon (where the system shows notices there).
    void balloon(const QString& title, const QString& body);

private:
    void observe();
    void notice(const QString& title, const QString& body);
    void trouble(const QString& text, bool& toldFlag);
    void recheckWith(const QString& why);
    void wakeTick();
    QCoro::Task<> loadVersion();
    void askEngineVersion();
    TunnelMoment moment() const;

    Parts parts;
    QPointer<HomeState> homeState;
    DesktopNotices* desktopNotices = nullptr;
    TrayLook look;
    TunnelMoment last;
    bool started = false;
    bool trayUp = false;
    bool trayAnswered = false; // the tray said whether it is up
    bool hiddenNoticeShown = false;
    bool autostartOn = false;
    bool autostartWorking = false;
    QString engineVersion;
    QTimer wakeTimer;
    qint64 lastTickMs = 0;
    // Each trouble is told once a run.
    bool toldNoTray = false;
    bool toldNoNotices = false;
    bool toldAutostart = false;
};

} // namespace tamrik
