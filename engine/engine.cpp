// The engine layer over Qt Quick: owns the application object, loads the module, runs
// its registration and entry inside a Quick view, and tells the host when a frame is up.
#include "engine_api.h"
#include "module_interface.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibrary>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickView>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#ifdef Q_OS_WIN
#include "renderer_choice.h"
// clang-format off
#include <windows.h>
#include <shellscalingapi.h>
// clang-format on
#endif

#include <QLoggingCategory>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// The layer's trace, silent unless switched on (QT_LOGGING_RULES='tamrik.*.debug=true').
Q_LOGGING_CATEGORY(logEmbedding, "tamrik.embedding", QtInfoMsg)

void trace(const QString& line) {
    qCDebug(logEmbedding).noquote() << line;
}

// A line for whoever reads the debug output (a debugger or the standard error), always.
void say(const QString& line) {
    std::fprintf(stderr, "engine: %s\n", line.toUtf8().constData());
    std::fflush(stderr);
#ifdef Q_OS_WIN
    const QString debug = QStringLiteral("engine: ") + line + QLatin1Char('\n');
    ::OutputDebugStringW(reinterpret_cast<const wchar_t*>(debug.utf16()));
#endif
}

// The application object lives for the rest of the process once made. Its own argument
// list is the program alone: the user's arguments belong to the module, not to Qt.
void ensureApplication() {
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "tamrik";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = nullptr;
    app = new QGuiApplication(argc, argv);
    // The view belongs to the host's window; closing that one ends the run.
    app->setQuitOnLastWindowClosed(true);
}

// Without a graphics device OpenGL is emulated on the processor, which costs a start some
// 50 ms and the run some 40 MB; Qt Quick's own software renderer draws these screens
// faster and in far less memory. On Windows each renderer is tried before it is taken
// (renderer_choice). A renderer named in the environment wins; the one that draws is
// named in the debug output.
void chooseRenderer() {
    if (qEnvironmentVariable("TAMRIK_QUICK_BACKEND") == u"software") {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        say(QStringLiteral("renderer: software, as TAMRIK_QUICK_BACKEND asks"));
        return;
    }
    const bool named = qEnvironmentVariableIsSet("QT_QUICK_BACKEND") ||
                       qEnvironmentVariableIsSet("QSG_RHI_BACKEND");
    if (named || QGuiApplication::platformName() == u"offscreen")
        return;
#ifdef Q_OS_WIN
    const tamrik::engine::Choice choice = tamrik::engine::chooseRenderer();
    for (const QString& why : choice.passedOver)
        say(QStringLiteral("renderer passed over: ") + why);
    QQuickWindow::setGraphicsApi(choice.api);
    say(QStringLiteral("renderer: ") + choice.name);
#elif defined(Q_OS_LINUX)
    const bool device =
        !QDir(QStringLiteral("/dev/dri")).entryList({QStringLiteral("renderD*")}, QDir::System).isEmpty();
    if (!device) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        trace(QStringLiteral("renderer: software, no graphics device"));
    }
#endif
}

const char* const qtQmlModulesPath = "qrc:/qt/qml";

QString resolved(const char* path) {
    const QString p = QString::fromUtf8(path ? path : "");
    if (p.isEmpty())
        return {};
    if (QFileInfo(p).isAbsolute())
        return QDir::cleanPath(p);
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + u'/' + p);
}

// Has the QML loader's own thread read Qt Quick and the style's controls (their plug-ins,
// types and templates) while this thread goes on: the module's first screen then finds
// them read. The component is never made; it stays with the engine.
void readControlsAhead(QQmlEngine* qml) {
    const QUrl url(QStringLiteral("qrc:/tamrik/engine/ControlsAhead.qml"));
    auto* ahead = new QQmlComponent(qml, url, QQmlComponent::Asynchronous, qml);
    auto done = [ahead] {
        if (ahead->isError())
            trace(QStringLiteral("controls not read ahead: ") + ahead->errorString());
    };
    if (ahead->isLoading())
        QObject::connect(ahead, &QQmlComponent::statusChanged, ahead, done,
                         Qt::SingleShotConnection);
    else
        done();
}

struct Plugin {
    TamrikPluginHandler handler = nullptr;
    void* userData = nullptr;
};

} // namespace

struct TamrikRegistrar_ {
    Plugin plugin;
};

struct TamrikEngine_ {
    QString assets;
    QString icuData;
    QString module;
    QByteArray entry;
    std::vector<QByteArray> args;
    std::map<std::string, std::unique_ptr<TamrikRegistrar_>> plugins;
    std::vector<std::pair<TamrikFrameCallback, void*>> frameCallbacks;
    TamrikModuleContext context{};
    QPointer<QQuickView> view;
#ifdef Q_OS_WIN
    // The host's window as Qt sees it, once the view is its child; it goes after the view.
    std::unique_ptr<QWindow> hostWindow;

    // The host has put the view's window into its own (SetParent). Qt is told, so that the
    // view is a real child window: WS_CHILD, over the host's client area, visible with
    // the host window and sized by Qt when the host moves it on WM_SIZE or a DPI change.
    void adoptHostParent() {
        if (!view || hostWindow)
            return;
        const HWND own = reinterpret_cast<HWND>(view->winId());
        const HWND parent = ::GetAncestor(own, GA_PARENT);
        if (!parent || parent == ::GetDesktopWindow())
            return;
        hostWindow.reset(QWindow::fromWinId(WId(parent)));
        view->setParent(hostWindow.get());
        RECT area{};
        ::GetClientRect(parent, &area);
        const qreal ratio = view->devicePixelRatio();
        view->setGeometry(0, 0, qRound((area.right - area.left) / ratio),
                          qRound((area.bottom - area.top) / ratio));
        view->show();
        trace(QStringLiteral("view is a child of the host's window, %1x%2")
                  .arg(area.right - area.left)
                  .arg(area.bottom - area.top));
    }
#endif

    // Runs the waiting callbacks once. A view that nobody sees yet (the host keeps its
    // window hidden until then) has its first frame ready once its scene is loaded: that
    // frame is drawn into the window as it is shown, by the view's one graphics context.
    // (Drawing it into an image first would take a second context and draw it twice.)
    void frameDrawn() {
        auto callbacks = std::move(frameCallbacks);
        frameCallbacks.clear();
        for (auto& [fn, data] : callbacks)
            fn(data);
    }
    void scheduleFrame() {
        if (!view)
            return;
#ifdef Q_OS_WIN
        adoptHostParent();
#endif
        if (view->isExposed()) {
            view->update();
            return;
        }
        QPointer<QQuickView> v = view;
        // After the loading's queued work, so the frame holds what the scene shows first.
        QTimer::singleShot(0, view, [this, v] {
            if (!v || frameCallbacks.empty() || v->isExposed())
                return;
            trace(QStringLiteral("first frame ready while hidden"));
            frameDrawn();
        });
    }
};

struct TamrikViewController_ {
    std::unique_ptr<TamrikEngine_> engine;
    // The view's QML engine, made before the module loads; it goes after the view.
    std::unique_ptr<QQmlEngine> qml;
    std::unique_ptr<QQuickView> view;
    TamrikModuleCloseFn closeRequested = nullptr;
};

namespace {

bool callPlugin(void* engine, const char* plugin, const char* method, const char* argument) {
    auto* e = static_cast<TamrikEngine_*>(engine);
    if (!e || !plugin)
        return false;
    const auto it = e->plugins.find(plugin);
    if (it == e->plugins.end() || !it->second->plugin.handler)
        return false;
    return it->second->plugin.handler(it->second->plugin.userData, method ? method : "",
                                      argument ? argument : "");
}

} // namespace

extern "C" {

void TamrikEngineInitPlatform(void) {
    ensureApplication();
}

unsigned TamrikEngineGetDpiForMonitor(TamrikMonitor monitor) {
#ifdef Q_OS_WIN
    // The host asks before it makes its window; the monitor is a system handle.
    UINT x = 96, y = 96;
    if (FAILED(GetDpiForMonitor(reinterpret_cast<HMONITOR>(monitor), MDT_EFFECTIVE_DPI, &x, &y)))
        return 96;
    return x;
#else
    ensureApplication();
    auto* screen = reinterpret_cast<QScreen*>(monitor);
    if (!screen || !QGuiApplication::screens().contains(screen))
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 96;
    // Physical pixels per inch: what the host multiplies its logical sizes by.
    return unsigned(qRound(screen->logicalDotsPerInch() * screen->devicePixelRatio()));
#endif
}

TamrikEngineRef TamrikEngineCreate(const TamrikEngineProject* project) {
    if (!project || project->struct_size < sizeof(TamrikEngineProject))
        return nullptr;
    ensureApplication();
    // The look is fixed before any QML is read.
    static const bool styled = [] {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        chooseRenderer();
        return true;
    }();
    (void)styled;
    auto engine = std::make_unique<TamrikEngine_>();
    engine->assets = resolved(project->assets_path);
    engine->icuData = resolved(project->icu_data_path);
    engine->module = resolved(project->module_path);
    engine->entry = QByteArray(project->entry_name ? project->entry_name : "");
    for (int i = 0; i < project->entry_argc; ++i)
        engine->args.emplace_back(project->entry_argv[i] ? project->entry_argv[i] : "");
    if (engine->module.isEmpty())
        return nullptr;
    return engine.release();
}

void TamrikEngineDestroy(TamrikEngineRef engine) {
    delete engine;
}

TamrikViewControllerRef TamrikViewControllerCreate(int width, int height,
                                                   TamrikEngineRef engineRef) {
    std::unique_ptr<TamrikEngine_> engine(engineRef);
    if (!engine || width <= 0 || height <= 0)
        return nullptr;

    // The view's QML engine comes first, so that Qt's loader thread reads the controls
    // while this one loads the module.
    auto qml = std::make_unique<QQmlEngine>();
    // Where a Qt build puts its QML modules' files (qt_add_qml_module's resource prefix),
    // set before the loader thread starts: import paths changed while that thread reads
    // them crash it. The module finds the path there and changes nothing.
    qml->addImportPath(QLatin1String(qtQmlModulesPath));
    readControlsAhead(qml.get());

    // The module stays loaded for the rest of the process: its types and resources are
    // in use until the end.
    QLibrary library(engine->module);
    if (!QFileInfo(engine->module).isFile() || !library.load()) {
        // The host writes the one line a user may see; the reason is for a trace.
        trace(QStringLiteral("cannot load the module %1: %2")
                  .arg(QDir::toNativeSeparators(engine->module), library.errorString()));
        return nullptr;
    }
    const QByteArray entryName =
        engine->entry.isEmpty() ? QByteArray(TAMRIK_MODULE_ENTRY_NAME) : engine->entry;
    auto reg =
        reinterpret_cast<TamrikModuleRegisterFn>(library.resolve(TAMRIK_MODULE_REGISTER_NAME));
    auto entry = reinterpret_cast<TamrikModuleEntryFn>(library.resolve(entryName.constData()));
    if (!entry) {
        trace(QStringLiteral("the module has no entry ") + QString::fromUtf8(entryName));
        return nullptr;
    }

    auto controller = std::make_unique<TamrikViewController_>();
    controller->closeRequested =
        reinterpret_cast<TamrikModuleCloseFn>(library.resolve(TAMRIK_MODULE_CLOSE_NAME));
    controller->qml = std::move(qml);
    controller->view = std::make_unique<QQuickView>(controller->qml.get(), nullptr);
    QQuickView* view = controller->view.get();
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    const qreal ratio = view->devicePixelRatio();
    view->resize(qRound(width / ratio), qRound(height / ratio));
    engine->view = view;
    engine->context.struct_size = sizeof(TamrikModuleContext);
    engine->context.view = view;
    engine->context.engine = engine.get();
    engine->context.call_plugin = &callPlugin;
    QObject::connect(
        view, &QQuickWindow::frameSwapped, view,
        [e = engine.get()] {
            if (!e->frameCallbacks.empty())
                trace(QStringLiteral("frame drawn"));
            e->frameDrawn();
        },
        Qt::QueuedConnection);
    if (logEmbedding().isDebugEnabled())
        // Where the frame is swapped (the render thread, when there is one): the moment
        // the first frame is up.
        QObject::connect(
            view, &QQuickWindow::frameSwapped, view,
            [] { trace(QStringLiteral("first frame on screen")); },
            Qt::ConnectionType(Qt::DirectConnection | Qt::SingleShotConnection));

    if (reg)
        reg(&engine->context);
    std::vector<const char*> argv;
    for (const QByteArray& a : engine->args)
        argv.push_back(a.constData());
    argv.push_back(nullptr);
    const int rc = entry(&engine->context, int(engine->args.size()), argv.data());
    if (rc != 0 || view->status() == QQuickView::Error) {
        for (const QQmlError& e : view->errors())
            trace(e.toString());
        trace(QStringLiteral("the module's entry failed"));
        return nullptr;
    }
    view->create();
    trace(QStringLiteral("module running, view %1x%2").arg(width).arg(height));
    controller->engine = std::move(engine);
    return controller.release();
}

void TamrikViewControllerDestroy(TamrikViewControllerRef controller) {
    if (!controller)
        return;
    // The view goes first: its items may still call into the engine's plug-ins, and it is
    // a child of the engine's record of the host window.
    controller->view.reset();
    controller->qml.reset();
    controller->engine.reset();
    delete controller;
}

TamrikEngineRef TamrikViewControllerGetEngine(TamrikViewControllerRef controller) {
    return controller ? controller->engine.get() : nullptr;
}

TamrikViewRef TamrikViewControllerGetView(TamrikViewControllerRef controller) {
    return controller ? reinterpret_cast<TamrikViewRef>(controller->view.get()) : nullptr;
}

void TamrikViewControllerForceRedraw(TamrikViewControllerRef controller) {
    if (controller && controller->engine)
        controller->engine->scheduleFrame();
}

bool TamrikViewControllerHandleTopLevelWindowProc(TamrikViewControllerRef, TamrikNativeWindow,
                                                  unsigned, uintptr_t, intptr_t, intptr_t*) {
    // Qt sees the top-level window's events itself.
    return false;
}

bool TamrikViewControllerCloseRequested(TamrikViewControllerRef controller) {
    if (!controller || !controller->engine || !controller->closeRequested)
        return false;
    return controller->closeRequested(&controller->engine->context) != 0;
}

TamrikNativeWindow TamrikViewGetNativeWindow(TamrikViewRef view) {
    auto* v = reinterpret_cast<QQuickView*>(view);
    if (!v)
        return 0;
#ifdef Q_OS_WIN
    // The host parents the view's own window handle into its main window.
    v->setFlags(v->flags() | Qt::FramelessWindowHint);
    return TamrikNativeWindow(v->winId());
#else
    return reinterpret_cast<TamrikNativeWindow>(static_cast<QWindow*>(v));
#endif
}

void TamrikEngineSetNextFrameCallback(TamrikEngineRef engine, TamrikFrameCallback callback,
                                      void* userData) {
    if (engine && callback)
        engine->frameCallbacks.emplace_back(callback, userData);
}

void TamrikEngineReloadSystemFonts(TamrikEngineRef) {
    // Qt offers no public way to read the installed fonts again; fonts installed while
    // the app runs show after the next start.
    trace(QStringLiteral("system fonts changed"));
}

void TamrikEngineResyncOutputStreams(void) {
    std::fflush(stdout);
    std::fflush(stderr);
}

TamrikRegistrarRef TamrikEngineGetRegistrarForPlugin(TamrikEngineRef engine,
                                                     const char* pluginName) {
    if (!engine || !pluginName)
        return nullptr;
    auto& slot = engine->plugins[pluginName];
    if (!slot)
        slot = std::make_unique<TamrikRegistrar_>();
    return slot.get();
}

bool TamrikEngineCallPlugin(TamrikEngineRef engine, const char* pluginName, const char* method,
                            const char* argument) {
    return callPlugin(engine, pluginName, method, argument);
}

void TamrikRegistrarSetHandler(TamrikRegistrarRef registrar, TamrikPluginHandler handler,
                               void* userData) {
    if (registrar)
        registrar->plugin = Plugin{handler, userData};
}

} // extern "C"
