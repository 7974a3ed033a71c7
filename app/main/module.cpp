// The module's two entries, called by the engine: the platform-service registration and
// the default entry that shows the root view.
#include "base/log.h"
#include "api/api.h"
#include "home/home_device.h"
#include "../../engine/module_interface.h"
#include "companion/companion.h"
#include "companion/host_window.h"
#include "main/page_map.h"
#include "platform/platform_services.h"
#include "ui/ui_module.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickView>
#include <QUrl>

namespace {
const char* rootUrl = "qrc:/qt/qml/Tamrik/Main/TamrikApp.qml";
} // namespace

extern "C" TAMRIK_MODULE_EXPORT void tamrik_module_register(const TamrikModuleContext* context) {
    auto call = context ? context->call_plugin : nullptr;
    void* engine = context ? context->engine : nullptr;
    tamrik::PluginCall caller;
    if (call)
        caller = [call, engine](const char* plugin, const char* method, const char* arg) {
            return call(engine, plugin, method, arg);
        };
    if (call)
        tamrik::setHostWindow([call, engine](const char* method) {
            return call(engine, TAMRIK_WINDOW_PLUGIN, method, "");
        });
    tamrik::registerPlatformServices(std::move(caller));
}

extern "C" TAMRIK_MODULE_EXPORT int tamrik_module_close_requested(const TamrikModuleContext*) {
    tamrik::Companion* companion = tamrik::Companion::current();
    return companion && companion->closeRequested() ? 1 : 0;
}

extern "C" TAMRIK_MODULE_EXPORT int tamrik_module_main(const TamrikModuleContext* context, int argc,
                                                       const char** argv) {
    // The arguments are not used; a trace shows what arrived.
    if (logMain().isDebugEnabled()) {
        QByteArray line = "arguments";
        for (int i = 0; i < argc; ++i)
            line += QByteArray(" [") + argv[i] + ']';
        qCDebug(logMain).noquote() << QString::fromUtf8(line);
    }
    for (int i = 0; i < argc; ++i)
        if (argv[i] && QByteArray(argv[i]) == TAMRIK_START_HIDDEN_ARG)
            tamrik::setStartedHidden(true);
    if (!context || context->struct_size < sizeof(TamrikModuleContext) || !context->view)
        return 1;
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Тамрик"));
    auto* view = static_cast<QQuickView*>(context->view);
    tamrik::initMainModule();
    // The account's card is what the home screen waits for: the sign-in is read before
    // the scene is built, and its request leaves at the first frame, before the home
    // controller starts (queued: the frame may be swapped on the render thread).
    if (!tamrik::startedHidden()) {
        tamrik::holdStartUp();
        QObject::connect(
            view, &QQuickWindow::frameSwapped, view, [] { tamrik::firstFrameUp(); },
            Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    }
    tamrik::askInfoEarly(tamrik::Api::product());
    // The engine layer gives the path before its loader thread reads the controls ahead;
    // changing the import paths while that thread reads them would crash it.
    const QString imports = QLatin1String(tamrik::qmlImportPath);
    if (!view->engine()->importPathList().contains(imports))
        view->engine()->addImportPath(imports);
    view->setSource(QUrl(QLatin1String(rootUrl)));
    return view->status() == QQuickView::Ready ? 0 : 1;
}
