// tamrik on Linux: the runner that stands where the Windows host stands. It makes the
// main window hidden, starts the engine inside it and shows the window on the engine's
// first frame; its arguments go to the module.
#include "engine_api.h"
#include "module_interface.h"
#include "url_launcher_plugin.h"

#include <QAccessible>
#include <QCloseEvent>
#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QGuiApplication>
#include <QPoint>
#include <QResizeEvent>
#include <QScreen>
#include <QSize>
#include <QWindow>
#include <QLoggingCategory>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace {

// The runner's trace, silent unless switched on (QT_LOGGING_RULES='tamrik.*.debug=true').
Q_LOGGING_CATEGORY(logHost, "tamrik.host", QtInfoMsg)

void trace(const QString& line) {
    qCDebug(logHost).noquote() << line;
}

struct EngineProject {
    std::string assetsPath;
    std::string icuDataPath;
    std::string modulePath;
    std::string entryName;
    std::vector<std::string> entryArguments;
};

// Paths under the folder "data" next to the executable; the engine resolves them there.
EngineProject projectFrom(const char* base, int argc, char** argv) {
    EngineProject p;
    p.assetsPath = std::string(base) + "/engine";
    p.icuDataPath = std::string(base) + "/icudtl.dat";
    p.modulePath = std::string(base) + "/app.so";
    for (int i = 1; i < argc; ++i)
        p.entryArguments.emplace_back(argv[i]);
    return p;
}

// The plain top-level window: placement by the screen's DPI, a content child filling it.
class HostWindow : public QWindow {
public:
    ~HostWindow() override { close(); }

    // Origin and size in logical pixels (96 per inch). The window stays hidden. On a
    // desktop with a window manager (an X or Wayland session) the origin only picks the
    // screen: the window manager places the window, frame and title bar included, as it
    // places every new window; only the offscreen platform puts it at the origin.
    bool open(const QString& title, QPoint origin, QSize size) {
        close();
        QScreen* screen = QGuiApplication::screenAt(origin);
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        const double scale =
            TamrikEngineGetDpiForMonitor(reinterpret_cast<TamrikMonitor>(screen)) / 96.0;
        // Physical pixels, truncated, then in the platform's own units.
        const QRect physical(int(origin.x() * scale), int(origin.y() * scale),
                             int(size.width() * scale), int(size.height() * scale));
        const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
        setScreen(screen);
        setTitle(title);
        const QSize logical(qRound(physical.width() / ratio), qRound(physical.height() / ratio));
        const bool managed = QGuiApplication::platformName() != u"offscreen";
        if (managed)
            resize(logical);
        else
            setGeometry(QRect(QPoint(qRound(physical.x() / ratio), qRound(physical.y() / ratio)),
                              logical));
        create();
        opened = true;
        if (managed)
            trace(QStringLiteral("window %1x%2 placed by the window manager, hidden")
                      .arg(physical.width())
                      .arg(physical.height()));
        else
            trace(QStringLiteral("window %1x%2 at %3,%4 hidden")
                      .arg(physical.width())
                      .arg(physical.height())
                      .arg(physical.x())
                      .arg(physical.y()));
        return afterCreate();
    }

    // The smallest size the user may give the window, in logical pixels: below it the
    // screens would be cut.
    void setSmallest(QSize size) {
        const double scale =
            TamrikEngineGetDpiForMonitor(reinterpret_cast<TamrikMonitor>(screen())) / 96.0;
        const QSize physical(int(size.width() * scale), int(size.height() * scale));
        setMinimumSize(physical / (screen() ? screen()->devicePixelRatio() : 1.0));
        trace(QStringLiteral("window at least %1x%2").arg(physical.width()).arg(physical.height()));
    }

    void reveal() {
        showNormal();
        if (content && !embedded)
            content->setVisible(true);
        trace(QStringLiteral("window shown"));
    }

    void setContent(QWindow* child) {
        content = child;
        // The offscreen platform has no child windows: there the view stays a window of
        // its own, shown together with this one.
        embedded = QGuiApplication::platformName() != u"offscreen";
        if (embedded)
            child->setParent(this);
        child->setGeometry(QRect(QPoint(0, 0), size()));
        if (embedded || isVisible())
            child->setVisible(true);
        child->requestActivate();
    }

    QSize clientArea() const { return size() * devicePixelRatio(); }
    QWindow* contentWindow() const { return embedded ? content : nullptr; }
    // A plain QWindow has none; this one leads to the engine's view.
    QAccessibleInterface* accessibleRoot() const override;
    void setQuitWhenClosed(bool quit) { quitWhenClosed = quit; }

    void close() {
        if (!opened)
            return;
        opened = false;
        beforeDestroy();
        content = nullptr;
        destroy();
    }

    // The window brought forward: shown, restored, raised and activated.
    void bringForward() {
        if (!isVisible() || windowState() & Qt::WindowMinimized)
            reveal();
        raise();
        requestActivate();
        trace(QStringLiteral("window brought forward"));
    }
    // Closes and ends the run without asking the module, after the caller has returned.
    void quitSoon() {
        QMetaObject::invokeMethod(
            this,
            [this] {
                quitting = true;
                QWindow::close();
            },
            Qt::QueuedConnection);
    }

protected:
    virtual bool afterCreate() { return true; }
    virtual void beforeDestroy() {}
    virtual bool keepsRunningOnClose() { return false; }

    void resizeEvent(QResizeEvent* e) override {
        if (content)
            content->setGeometry(QRect(QPoint(0, 0), e->size()));
        QWindow::resizeEvent(e);
    }
    void focusInEvent(QFocusEvent* e) override {
        if (content)
            content->requestActivate();
        QWindow::focusInEvent(e);
    }
    void closeEvent(QCloseEvent* e) override {
        if (!quitting && keepsRunningOnClose()) {
            // The module keeps running and has hidden or minimised the window itself.
            trace(QStringLiteral("window close: the app keeps running"));
            e->ignore();
            return;
        }
        trace(QStringLiteral("window closing"));
        e->accept();
        close();
        trace(QStringLiteral("window closed"));
        if (quitWhenClosed)
            QCoreApplication::quit();
    }

    QWindow* content = nullptr;
    bool embedded = false;

private:
    bool quitWhenClosed = false;
    bool opened = false;
    bool quitting = false;
};

// What a screen reader (and anything else on the accessibility bus) sees of the host
// window: the engine's view inside it. Without this the view, a child window and so not
// one of the application's top-level windows, would be out of its reach.
class HostWindowAccessible : public QAccessibleInterface {
public:
    explicit HostWindowAccessible(HostWindow* window) : host(window) {}
    bool isValid() const override { return host != nullptr; }
    QObject* object() const override { return host; }
    QWindow* window() const override { return host; }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(qApp);
    }
    int childCount() const override { return view() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override { return index == 0 ? view() : nullptr; }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && child == view() ? 0 : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        QAccessibleInterface* v = view();
        return v && v->rect().contains(x, y) ? v : nullptr;
    }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name && host ? host->title() : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override { return host ? host->geometry() : QRect(); }
    QAccessible::Role role() const override { return QAccessible::Window; }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.active = host && host->isActive();
        s.invisible = !host || !host->isVisible();
        return s;
    }

private:
    QAccessibleInterface* view() const {
        QWindow* content = host ? host->contentWindow() : nullptr;
        return content ? QAccessible::queryAccessibleInterface(content) : nullptr;
    }
    HostWindow* host;
};

QAccessibleInterface* hostWindowAccessible(const QString&, QObject* object) {
    if (auto* host = dynamic_cast<HostWindow*>(object))
        return new HostWindowAccessible(host);
    return nullptr;
}

QAccessibleInterface* HostWindow::accessibleRoot() const {
    return QAccessible::queryAccessibleInterface(const_cast<HostWindow*>(this));
}

// The window that embeds the engine's view.
class EngineWindow : public HostWindow {
public:
    explicit EngineWindow(EngineProject p, bool hidden)
        : project(std::move(p)), startHidden(hidden) {}
    ~EngineWindow() override { HostWindow::close(); }

protected:
    bool afterCreate() override {
        if (!HostWindow::afterCreate())
            return false;
        const QSize area = clientArea();
        std::vector<const char*> argv;
        for (const std::string& a : project.entryArguments)
            argv.push_back(a.c_str());
        TamrikEngineProject desc{};
        desc.struct_size = sizeof desc;
        desc.assets_path = project.assetsPath.c_str();
        desc.icu_data_path = project.icuDataPath.c_str();
        desc.module_path = project.modulePath.c_str();
        desc.entry_name = project.entryName.c_str();
        desc.entry_argc = int(argv.size());
        desc.entry_argv = argv.data();
        TamrikEngineRef engine = TamrikEngineCreate(&desc);
        controller =
            engine ? TamrikViewControllerCreate(area.width(), area.height(), engine) : nullptr;
        if (!controller) {
            std::fprintf(stderr, "Failed to create view controller.\n");
            return false;
        }
        TamrikEngineRef running = TamrikViewControllerGetEngine(controller);
        TamrikUrlLauncherRegisterWithRegistrar(
            TamrikEngineGetRegistrarForPlugin(running, TAMRIK_URL_LAUNCHER_PLUGIN));
        TamrikRegistrarSetHandler(TamrikEngineGetRegistrarForPlugin(running, TAMRIK_WINDOW_PLUGIN),
                                  &EngineWindow::windowCall, this);
        setContent(reinterpret_cast<QWindow*>(
            TamrikViewGetNativeWindow(TamrikViewControllerGetView(controller))));
        // A start for the tray stays hidden until the user opens the window.
        if (!startHidden)
            TamrikEngineSetNextFrameCallback(
                running, [](void* self) { static_cast<EngineWindow*>(self)->reveal(); }, this);
        TamrikViewControllerForceRedraw(controller);
        return true;
    }

    bool keepsRunningOnClose() override {
        return controller && TamrikViewControllerCloseRequested(controller);
    }

    // The module's calls on this window.
    static bool windowCall(void* self, const char* method, const char*) {
        auto* w = static_cast<EngineWindow*>(self);
        const QByteArray m(method);
        trace(QStringLiteral("window: ") + QString::fromLatin1(m));
        if (m == TAMRIK_WINDOW_SHOW)
            w->bringForward();
        else if (m == TAMRIK_WINDOW_HIDE)
            w->hide();
        else if (m == TAMRIK_WINDOW_MINIMIZE)
            w->showMinimized();
        else if (m == TAMRIK_WINDOW_QUIT)
            w->quitSoon();
        else
            return false;
        return true;
    }

    void beforeDestroy() override {
        if (controller) {
            // The view is the engine's: take it out of this window before it goes.
            if (content && embedded)
                content->setParent(nullptr);
            TamrikViewControllerDestroy(controller);
            controller = nullptr;
        }
        HostWindow::beforeDestroy();
    }

private:
    EngineProject project;
    bool startHidden = false;
    TamrikViewControllerRef controller = nullptr;
};

// One run per user and support folder: the first holds a lock and listens on a local
// socket in the user's runtime folder; a later start asks it to bring its window forward
// and ends, so two runs never watch the same engine and files. The lock is the kernel's
// (flock) on a file that stays: it goes with the process however that ends, so a run
// that was killed leaves nothing for the next start to look into or clean up.
class SingleRun {
public:
    SingleRun() {
        QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
        // A socket's path has room for about a hundred bytes.
        if (dir.isEmpty() || !QDir(dir).exists() || dir.toLocal8Bit().size() > 70)
            dir = QDir::tempPath();
        // Named by the folder the app keeps its files in.
        const QByteArray where =
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toUtf8();
        const QString id = QString::fromLatin1(
            QCryptographicHash::hash(where, QCryptographicHash::Sha256).toHex().left(16));
        path = dir + QStringLiteral("/tamrik-") + id;
    }
    ~SingleRun() {
        if (lockFd >= 0)
            ::close(lockFd);
    }
    SingleRun(const SingleRun&) = delete;
    SingleRun& operator=(const SingleRun&) = delete;

    // True when this is the first run; otherwise the first one was asked to come forward.
    bool claim() {
        const QByteArray lockPath = QFile::encodeName(path + QStringLiteral(".lock"));
        lockFd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (lockFd >= 0 && ::flock(lockFd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (lockFd < 0) {
            const QString why = QString::fromLocal8Bit(strerror(errno));
            trace(QStringLiteral("cannot open the lock %1: %2")
                      .arg(QString::fromLocal8Bit(lockPath), why));
            return false;
        }
        QLocalSocket socket;
        socket.connectToServer(path + QStringLiteral(".sock"));
        if (socket.waitForConnected(2000)) {
            socket.write("show\n");
            socket.waitForBytesWritten(2000);
            // The first run answers once its window is forward.
            socket.waitForReadyRead(2000);
            trace(QStringLiteral("another run has the window: it was brought forward"));
        } else {
            trace(QStringLiteral("another run holds the lock but does not answer"));
        }
        return false;
    }

    void listen(HostWindow* window) {
        QLocalServer::removeServer(path + QStringLiteral(".sock"));
        server.setSocketOptions(QLocalServer::UserAccessOption);
        if (!server.listen(path + QStringLiteral(".sock"))) {
            trace(QStringLiteral("cannot listen for later starts: ") + server.errorString());
            return;
        }
        QObject::connect(&server, &QLocalServer::newConnection, &server, [this, window] {
            while (QLocalSocket* s = server.nextPendingConnection()) {
                QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
                QObject::connect(s, &QLocalSocket::readyRead, s, [s, window] {
                    if (!s->readAll().contains("show"))
                        return;
                    window->bringForward();
                    s->write("ok\n");
                    s->flush();
                });
            }
        });
    }

private:
    QString path;
    int lockFd = -1;
    QLocalServer server;
};

} // namespace

int main(int argc, char** argv) {
    // The desktop entry shipped beside the executable (tamrik.desktop): a session groups
    // the window under it and shows its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("tamrik"));
    TamrikEngineInitPlatform();
    QAccessible::installFactory(hostWindowAccessible);
    SingleRun single;
    if (!single.claim())
        return 0;
    bool hidden = false;
    for (int i = 1; i < argc; ++i)
        hidden = hidden || std::string(argv[i]) == TAMRIK_START_HIDDEN_ARG;
    EngineWindow window(projectFrom("data", argc, argv), hidden);
    if (!window.open(QStringLiteral("Тамрик"), QPoint(10, 10), QSize(460, 820)))
        return 1;
    window.setSmallest(QSize(360, 560));
    window.setQuitWhenClosed(true);
    single.listen(&window);
    QGuiApplication::exec();
    return 0;
}
