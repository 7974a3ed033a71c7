// A module for the engine layer's tests: it notes what the engine calls and with what,
// and offers entries that succeed, fail, or show a broken view.
#include "module_interface.h"

#include <QByteArray>
#include <QQmlEngine>
#include <QQuickView>
#include <QUrl>

namespace {
QByteArray events;
const TamrikModuleContext* context = nullptr;

void note(const QByteArray& e) {
    events += (events.isEmpty() ? "" : " | ") + e;
}
} // namespace

extern "C" {

TAMRIK_MODULE_EXPORT const char* probe_events() {
    return events.constData();
}
TAMRIK_MODULE_EXPORT void probe_clear() {
    events.clear();
}

// Calls a plug-in the way the app's services do.
TAMRIK_MODULE_EXPORT bool probe_call_plugin(const char* plugin, const char* method,
                                            const char* argument) {
    return context && context->call_plugin(context->engine, plugin, method, argument);
}

TAMRIK_MODULE_EXPORT void tamrik_module_register(const TamrikModuleContext* ctx) {
    context = ctx;
    note(QByteArray("register view ") + (ctx && ctx->view ? "yes" : "no"));
}

TAMRIK_MODULE_EXPORT int tamrik_module_main(const TamrikModuleContext* ctx, int argc,
                                            const char** argv) {
    QByteArray e = "main";
    for (int i = 0; i < argc; ++i)
        e += QByteArray(" [") + argv[i] + ']';
    note(e);
    auto* view = static_cast<QQuickView*>(ctx->view);
    if (view->engine()->importPathList().contains("qrc:/qt/qml"))
        note("imports qrc:/qt/qml");
    view->setSource(QUrl("qrc:/probe/Probe.qml"));
    return 0;
}

TAMRIK_MODULE_EXPORT int probe_failing_entry(const TamrikModuleContext*, int, const char**) {
    note("failing entry");
    return 1;
}

TAMRIK_MODULE_EXPORT int probe_broken_view(const TamrikModuleContext* ctx, int, const char**) {
    note("broken view");
    static_cast<QQuickView*>(ctx->view)->setSource(QUrl("qrc:/probe/Broken.qml"));
    return 0;
}
}
