#include "companion.h"

#include "../../engine/module_interface.h"
#include "base/detach.h"
#include "base/error.h"
#include "base/tool.h"
#include "companion_texts.h"
#include "desktop_notices.h"
#include "host_window.h"
#include "network_list.h"
#include "tray_icons.h"

#include <QCoreApplication>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformsystemtrayicon.h>
#include <qpa/qplatformtheme.h>
#include <QDateTime>
#include <QDir>
#include <QLoggingCategory>
#include <QNetworkInformation>
#include <QProcess>
#include <QQmlEngine>

namespace tamrik {

namespace {

// tamrik.companion: the notices it gives, silent unless switched on.
Q_LOGGING_CATEGORY(logCompanion, "tamrik.companion", QtInfoMsg)

using Tunnel = TunnelController::State;

// The core has an engine running (or coming up, or going): the app stays to watch it.
bool engineRuns(Tunnel s) {
    return s != Tunnel::Off && s != Tunnel::Fetching;
}

// The tunnel is up, so its link can be checked.
bool tunnelUp(Tunnel s) {
    return s == Tunnel::Up || s == Tunnel::On || s == Tunnel::NoLink;
}

QPointer<Companion>& currentCompanion() {
    static QPointer<Companion> c;
    return c;
}

QString enginePath() {
#ifdef Q_OS_WIN
    const QString name = QStringLiteral("xray.exe");
#else
    const QString name = QStringLiteral("xray");
#endif
    return QCoreApplication::applicationDirPath() + u'/' + name;
}

QStringList versionArgs() {
    return {QStringLiteral("version")};
}

Companion::Parts productParts() {
    Companion::Parts p;
    p.autostart = Autostart::forThisSystem();
    return p;
}

} // namespace

Companion::Companion(QObject* parent) : Companion(productParts(), parent) {}

Companion::Companion(Parts p, QObject* parent) : QObject(parent), parts(std::move(p)) {
    if (!parts.nowMs)
        parts.nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
    look = trayLook(HomeState::Off, QString(), false, false);
    wakeTimer.setInterval(parts.wakeTickMs);
    // On the second, with the tunnel's one-second poll: one wake-up of an idle app for both.
    if (parts.wakeTickMs % 1000 == 0)
        wakeTimer.setTimerType(Qt::VeryCoarseTimer);
    connect(&wakeTimer, &QTimer::timeout, this, &Companion::wakeTick);
    // Known to the host's close request from the start, before it starts itself.
    currentCompanion() = this;
}

Companion::~Companion() = default;

Companion* Companion::current() {
    return currentCompanion();
}

void Companion::setHome(HomeState* home) {
    if (homeState == home)
        return;
    if (homeState)
        disconnect(homeState, nullptr, this, nullptr);
    homeState = home;
    if (homeState && started) {
        connect(homeState, &HomeState::tunnelChanged, this, &Companion::observe);
        connect(homeState, &HomeState::screenChanged, this, &Companion::observe);
        observe();
    }
    emit homeChanged();
}

QVariantMap Companion::texts() const {
    namespace t = companion_texts;
    return {{QStringLiteral("open"), t::open},
            {QStringLiteral("autostart"), t::autostart},
            {QStringLiteral("quit"), t::quit},
            {QStringLiteral("trayName"), t::trayName}};
}

QString Companion::iconSource() const {
    switch (look.picture) {
    case TrayPicture::Working:
        return QStringLiteral("image://tamriktray/working");
    case TrayPicture::Protected:
        return QStringLiteral("image://tamriktray/protected");
    case TrayPicture::NoLink:
        return QStringLiteral("image://tamriktray/nolink");
    case TrayPicture::Off:
        break;
    }
    return QStringLiteral("image://tamriktray/off");
}

QString Companion::versionLine() const {
    const QString build = QString::number(TAMRIK_BUILD_NUMBER);
    return engineVersion.isEmpty() ? companion_texts::versionLineUnknown.arg(build)
                                   : companion_texts::versionLine.arg(build, engineVersion);
}

void Companion::start() {
    if (started)
        return;
    started = true;
    currentCompanion() = this;
    if (QQmlEngine* engine = qmlEngine(this); engine && !engine->imageProvider(QStringLiteral("tamriktray")))
        engine->addImageProvider(QStringLiteral("tamriktray"), new TrayIcons);
    if (!parts.notify) {
#if defined(Q_OS_LINUX)
        desktopNotices = new DesktopNotices(this);
        connect(desktopNotices, &DesktopNotices::failed, this, [this](const QString& reason) {
            trouble(companion_texts::noNotices + reason, toldNoNotices);
        });
#endif
    }
    if (homeState) {
        connect(homeState, &HomeState::tunnelChanged, this, &Companion::observe);
        connect(homeState, &HomeState::screenChanged, this, &Companion::observe);
        observe();
    }
    if (parts.watchNetwork && !networkListWalkEnds())
        qCDebug(logCompanion) << "network changes not watched: the system's network list does not end";
    else if (parts.watchNetwork && QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        connect(QNetworkInformation::instance(), &QNetworkInformation::reachabilityChanged, this,
                [this](QNetworkInformation::Reachability r) {
                    networkChanged(r == QNetworkInformation::Reachability::Online);
                });
    }
    lastTickMs = parts.nowMs();
    wakeTimer.start();
    detach(loadAutostart());
    detach(loadVersion());
}

bool Companion::trayPossible() const {
    // The platform's own tray icon is the only one this app can have: the Widgets one, the
    // tray view's fallback, needs a QApplication, and the app runs a QGuiApplication.
    QPlatformTheme* theme = QGuiApplicationPrivate::platformTheme();
    const std::unique_ptr<QPlatformSystemTrayIcon> icon(
        theme ? theme->createPlatformSystemTrayIcon() : nullptr);
    if (!icon)
        qCDebug(logCompanion) << "no tray on this desktop: the tray is not made";
    return icon != nullptr;
}

void Companion::trayShown(bool available) {
    trayUp = available;
    trayAnswered = true;
    // A start meant for the tray has nowhere to wait without one. (Otherwise the missing
    // tray is told when it matters: at the first close while connected.)
    if (!available && startedHidden()) {
        callHostWindow(TAMRIK_WINDOW_SHOW);
        trouble(companion_texts::noTray, toldNoTray);
    }
}

void Companion::activated(bool context) {
    if (!context)
        open();
}

void Companion::open() {
    callHostWindow(TAMRIK_WINDOW_SHOW);
}

void Companion::toggle() {
    // The button's routine with its own rules: a tap while busy is ignored there too.
    if (homeState && look.toggleEnabled)
        homeState->toggle();
}

void Companion::quit() {
    callHostWindow(TAMRIK_WINDOW_QUIT);
}

void Companion::setAutostart(bool on) {
    detach(changeAutostart(on));
}

bool Companion::closeRequested() {
    if (!homeState || !engineRuns(homeState->tunnel().state()))
        return false;
    // The tunnel runs: the app stays to watch it (its poll puts the proxy back at once if
    // the engine ends). A close that comes before the companion's own start (an engine
    // adopted at once) starts it now; its tray is not up yet, so the window is minimised.
    start();
    const bool hidden = trayUp && callHostWindow(TAMRIK_WINDOW_HIDE);
    if (!hidden && !callHostWindow(TAMRIK_WINDOW_MINIMIZE))
        return false;
    if (!hiddenNoticeShown) {
        hiddenNoticeShown = true;
        notice(companion_texts::hiddenTitle,
               hidden ? companion_texts::hiddenToTray : companion_texts::minimizedNoTray);
    }
    if (!hidden && trayAnswered)
        trouble(companion_texts::noTray, toldNoTray);
    return true;
}

void Companion::networkChanged(bool reachable) {
    if (reachable)
        recheckWith(companion_texts::networkChanged);
}

void Companion::woke() {
    recheckWith(companion_texts::woke);
}

void Companion::recheckWith(const QString& why) {
    if (!homeState || !tunnelUp(homeState->tunnel().state()) || homeState->busy())
        return;
    homeState->toasts()->show(why);
    detach(homeState->tunnel().recheck());
}

void Companion::wakeTick() {
    const qint64 now = parts.nowMs();
    const bool slept = sleptBetween(lastTickMs, now, parts.wakeTickMs);
    lastTickMs = now;
    if (slept)
        woke();
}

TunnelMoment Companion::moment() const {
    TunnelMoment m;
    if (!homeState)
        return m;
    m.button = homeState->buttonState();
    m.busy = homeState->busy();
    m.signOuts = homeState->tunnel().signOuts();
    m.signedIn = homeState->screen() == HomeState::Home;
    return m;
}

void Companion::observe() {
    if (!homeState)
        return;
    const TunnelMoment now = moment();
    const TrayLook next = trayLook(now.button, homeState->stateText(), now.busy, now.signedIn);
    if (next.picture != look.picture || next.tooltip != look.tooltip ||
        next.toggleText != look.toggleText || next.toggleEnabled != look.toggleEnabled) {
        look = next;
        emit lookChanged();
    }
    namespace t = companion_texts;
    switch (unaskedChange(last, now)) {
    case Unasked::EngineEnded:
        notice(t::droppedTitle, t::engineEnded);
        break;
    case Unasked::LinkLost:
        notice(t::droppedTitle, t::linkLost);
        break;
    case Unasked::LinkBack:
        notice(t::backTitle, t::linkBack);
        break;
    case Unasked::None:
        break;
    }
    last = now;
}

void Companion::notice(const QString& title, const QString& body) {
    qCDebug(logCompanion).noquote() << QStringLiteral("notice \"%1\"").arg(title);
    if (parts.notify)
        parts.notify(title, body);
    else if (desktopNotices)
        desktopNotices->show(title, body);
    else if (trayUp)
        emit balloon(title, body);
}

void Companion::trouble(const QString& text, bool& toldFlag) {
    if (toldFlag)
        return;
    toldFlag = true;
    if (homeState)
        homeState->toasts()->show(text);
}

QCoro::Task<> Companion::loadAutostart() {
    QPointer<Companion> self = this;
    if (!parts.autostart)
        co_return;
    bool on = false;
    try {
        on = co_await parts.autostart->enabled();
    } catch (...) {
        co_return;
    }
    if (!self)
        co_return;
    autostartOn = on;
    emit autostartChanged();
}

QCoro::Task<> Companion::changeAutostart(bool on) {
    QPointer<Companion> self = this;
    if (!parts.autostart || autostartWorking)
        co_return;
    autostartWorking = true;
    emit autostartChanged();
    QString failure;
    try {
        co_await parts.autostart->setEnabled(on);
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    if (!self)
        co_return;
    bool now = on;
    try {
        now = co_await parts.autostart->enabled();
    } catch (...) {
    }
    if (!self)
        co_return;
    autostartWorking = false;
    autostartOn = now;
    emit autostartChanged();
    if (!failure.isEmpty()) {
        // The user's own action: told every time, where it was asked for (the tray's
        // menu, so the window may well be hidden).
        const QString text = companion_texts::autostartFailed + failure;
        notice(companion_texts::appName, text);
        if (homeState)
            homeState->toasts()->show(text);
    }
}

// "xray version" of the engine beside the executable: its first line names it. (Read
// whatever the exit code: an engine that also complains afterwards still said it.) Its
// input is empty, so an engine that would read a configuration there ends at once. The
// process is the companion's own, so it ends with it.
void Companion::askEngineVersion() {
    auto* engine = new QProcess(this);
    engine->setProgram(enginePath());
    engine->setArguments(versionArgs());
    engine->setStandardInputFile(QProcess::nullDevice());
    engine->setProcessChannelMode(QProcess::MergedChannels);
    connect(engine, &QProcess::finished, this, [this, engine] {
        engine->deleteLater();
        engineVersion = engineVersionFrom(toolText(engine->readAll()));
        emit versionChanged();
    });
    connect(engine, &QProcess::errorOccurred, this, [engine](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            engine->deleteLater();
    });
    QTimer::singleShot(10000, engine, [engine] { engine->kill(); });
    engine->start();
}

QCoro::Task<> Companion::loadVersion() {
    QPointer<Companion> self = this;
    if (!parts.engineVersion) {
        askEngineVersion();
        co_return;
    }
    const QString v = co_await parts.engineVersion();
    if (!self)
        co_return;
    engineVersion = v;
    emit versionChanged();
}

} // namespace tamrik
